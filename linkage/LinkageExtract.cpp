/*
 * Vets a member's name, then has the reader push the bytes through a sink into a work file in the
 * destination folder. Renaming to the final name comes last, after extraction and closing have
 * both succeeded. A failure once the work file exists leads to its removal, and the sink's memory
 * of write errors helps choose the result.
 */
#include "linkage/LinkageExtract.h"

#include <unistd.h>

#include <string>

namespace tavlo::linkage {
namespace {

class DescriptorSink final : public LinkageSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  bool Append(std::string_view bytes) override {
    // The first failed write sticks: later blocks are refused without touching the descriptor.
    failed_ = failed_ || !platform::WriteAll(fd_, bytes);
    return !failed_;
  }
  bool Failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

// Where the member's bytes wait until they are complete.
std::string WorkName() { return ".tvlink-" + std::to_string(::getpid()) + ".tmp"; }

}  // namespace

LinkageExtractResult ExtractEntryBelow(LinkageReader& reader, const LinkageEntry& entry,
                                       const platform::TFileDescriptor& folder) {
  if (entry.Name.empty()) return LinkageExtractResult::BadName;
  const std::string native = platform::ToNativePath(entry.Name);
  if (native.front() == '/') return LinkageExtractResult::BadName;
  // Compares whole path parts, so "a/../b" is refused at its second part while "a/..b" passes.
  for (size_t start = 0; start <= native.size();) {
    size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    if (native.compare(start, end - start, "..") == 0) return LinkageExtractResult::BadName;
    start = end + 1;
  }
  if (native.back() == '/') return LinkageExtractResult::BadName;
  auto place = platform::PlaceBelow(folder, entry.Name, true);
  if (!place) return LinkageExtractResult::CannotWrite;

  const std::string work = WorkName();
  platform::TFileDescriptor file = platform::CreateFileExclusive(place->Folder, work);
  if (!file) return LinkageExtractResult::CannotWrite;
  DescriptorSink sink(file.Get());
  const bool intact = reader.Intact(entry);
  const bool extracted = intact && reader.ExtractEntry(entry, sink);
  const bool closed = file.Close();
  if (extracted && closed && platform::RenameReplacing(place->Folder, work, place->Folder, place->Name))
    return LinkageExtractResult::Extracted;
  ::unlinkat(place->Folder.Get(), work.c_str(), 0);
  // Blames the archive only when no write failed. A full disk stops extraction too, but the sink
  // has recorded it, so that gives CannotWrite, as does a failed close or rename.
  const bool damaged = !extracted && !sink.Failed();
  return damaged ? LinkageExtractResult::Damaged : LinkageExtractResult::CannotWrite;
}

}  // namespace tavlo::linkage
