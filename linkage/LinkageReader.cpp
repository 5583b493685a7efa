#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/Cp932.h"
#include "linkage/Linkage.h"
#include "linkage/LinkageFile.h"
#include "platform/MessageBox.h"

namespace tavlo::linkage {

using detail::BinaryFile;
using detail::LoadLE32;

namespace detail {

// Where extracted bytes go: room at the end, then how much of it to keep.
// A string is filled in place; a sink through one reused block.
class MemberOutput {
 public:
  virtual ~MemberOutput() = default;
  // At most this many bytes follow; told before the first Room.
  virtual void Expect(uint64_t /*bytes*/) {}
  virtual char* Room(size_t size) = 0;
  virtual bool Keep(size_t used) = 0;
};

}  // namespace detail

namespace {

constexpr size_t kCopyBlock = 512 * 1024;
constexpr size_t kInflateInBlock = 64 * 1024;
constexpr size_t kInflateOutBlock = 256 * 1024;
// The table a manager-mode reader preallocates before it knows how many
// entries the file really holds.
constexpr size_t kTableReserveLimit = 4096;
// Deflate never expands one input byte to more than this many.
constexpr uint64_t kMaxInflateRatio = 1032;

// The form in which two names that match are equal: ASCII letters outside
// double-byte characters in upper case.
std::string FoldedName(std::string_view name) { return platform::AsciiUpperCase(name); }

// Entries read at a time while the name index is built.
constexpr uint32_t kIndexBlockEntries = 64;

std::string TextUpToZero(const unsigned char* field, size_t size) {
  const auto* end = static_cast<const unsigned char*>(std::memchr(field, 0, size));
  return std::string(reinterpret_cast<const char*>(field), end ? size_t(end - field) : size);
}

LinkageEntry DecodeEntry(uint32_t index, const unsigned char* raw) {
  LinkageEntry entry;
  entry.Index = index;
  entry.Name = TextUpToZero(raw, kLinkageNameSize);
  entry.Flags = LoadLE32(raw + 256);
  entry.Reserved = LoadLE32(raw + 260);
  entry.Offset = LoadLE32(raw + 264);
  entry.Size = LoadLE32(raw + 268);
  return entry;
}

class StringOutput final : public detail::MemberOutput {
 public:
  explicit StringOutput(std::string& out) : out_(out) {}
  // Room for the whole member at once: growing block by block would move
  // the bytes kept so far again and again, and the last growth could leave
  // twice the member allocated. Pages reserved but never filled cost no
  // memory.
  void Expect(uint64_t bytes) override {
    if (bytes > out_.max_size() - out_.size()) return;
    try {
      out_.reserve(out_.size() + static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
      // Without the room the string grows as it fills.
    }
  }
  char* Room(size_t size) override {
    base_ = out_.size();
    out_.resize(base_ + size);
    return out_.data() + base_;
  }
  bool Keep(size_t used) override {
    out_.resize(base_ + used);
    return true;
  }

 private:
  std::string& out_;
  size_t base_ = 0;
};

class SinkOutput final : public detail::MemberOutput {
 public:
  explicit SinkOutput(LinkageSink& sink) : sink_(sink) {}
  char* Room(size_t size) override {
    if (block_.size() < size) block_.resize(size);
    return block_.data();
  }
  bool Keep(size_t used) override {
    return used == 0 || sink_.Append(std::string_view(block_.data(), used));
  }

 private:
  LinkageSink& sink_;
  std::vector<char> block_;
};

class FileSink final : public LinkageSink {
 public:
  explicit FileSink(std::unique_ptr<BinaryFile> file) : file_(std::move(file)) {}
  bool Append(std::string_view bytes) override { return file_->Write(bytes); }
  bool Close() { return file_->Close(); }

 private:
  std::unique_ptr<BinaryFile> file_;
};

// Ends the inflater on every path; reports a failing end once.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit(&stream_) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool Started() const { return ok_; }
  z_stream& Stream() { return stream_; }
  bool End() {
    ok_ = false;
    return inflateEnd(&stream_) == Z_OK;
  }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

bool LinkageNamesMatch(std::string_view a, std::string_view b) { return platform::SameIgnoringAsciiCase(a, b); }

LinkageReader::LinkageReader(LinkageMode mode) : mode_(mode) {}
LinkageReader::~LinkageReader() = default;

bool LinkageReader::HasSignature(std::string_view path, std::string_view text) {
  const auto file = BinaryFile::Open(path, BinaryFile::Access::Read);
  if (!file) return false;
  std::string head(text.size(), '\0');
  return file->ReadAt(0, head.data(), head.size()) == head.size() && head == text;
}

bool LinkageReader::OpenArchive(std::string_view path) {
  CloseArchive();
  file_ = BinaryFile::Open(path, BinaryFile::Access::Read);
  if (!file_) return false;
  fileSize_ = file_->Size();
  count_ = ReadHeader().Count;
  dataStart_ = kLinkageHeaderSize + uint64_t(kLinkageEntrySize) * count_;
  if (mode_ == LinkageMode::Manager) LoadTable();
  BuildNameIndex();
  return true;
}

void LinkageReader::CloseArchive() {
  file_.reset();
  table_.clear();
  table_.shrink_to_fit();
  nameIndex_.clear();
  current_.reset();
  count_ = 0;
  dataStart_ = kLinkageHeaderSize;
  position_ = 0;
  fileSize_ = 0;
}

bool LinkageReader::IsOpen() const { return file_ != nullptr; }

LinkageHeader LinkageReader::ReadHeader() {
  unsigned char raw[kLinkageHeaderSize] = {};
  if (file_) file_->ReadAt(0, raw, sizeof raw);
  LinkageHeader header;
  header.Signature = TextUpToZero(raw, kLinkageSignatureSize);
  header.Comment = TextUpToZero(raw + kLinkageSignatureSize, kLinkageCommentSize);
  header.Count = LoadLE32(raw + kLinkageSignatureSize + kLinkageCommentSize);
  return header;
}

std::optional<LinkageEntry> LinkageReader::ReadEntryFromFile(uint32_t index) {
  if (!file_ || index >= count_) return std::nullopt;
  unsigned char raw[kLinkageEntrySize];
  const uint64_t at = kLinkageHeaderSize + uint64_t(kLinkageEntrySize) * index;
  if (file_->ReadAt(at, raw, sizeof raw) != sizeof raw) return std::nullopt;
  return DecodeEntry(index, raw);
}

void LinkageReader::LoadTable() {
  table_.reserve(std::min<size_t>(count_, kTableReserveLimit));
  for (uint32_t i = 0; i < count_; ++i) {
    auto entry = ReadEntryFromFile(i);
    if (!entry) break;  // the table ends with the file
    table_.push_back(std::move(*entry));
  }
}

std::optional<LinkageEntry> LinkageReader::ReadEntry(uint32_t index) {
  if (mode_ == LinkageMode::Player) return ReadEntryFromFile(index);
  if (index >= table_.size()) return std::nullopt;
  return table_[index];
}

// The entries are read in blocks up to the first one the file cuts short,
// as a search through the table would stop there.
void LinkageReader::BuildNameIndex() {
  nameIndex_.clear();
  if (mode_ == LinkageMode::Manager) {
    for (const LinkageEntry& entry : table_) nameIndex_.try_emplace(FoldedName(entry.Name), entry.Index);
    return;
  }
  std::vector<unsigned char> block;
  for (uint32_t first = 0; first < count_; first += kIndexBlockEntries) {
    const uint32_t n = std::min(kIndexBlockEntries, count_ - first);
    block.resize(size_t(n) * kLinkageEntrySize);
    const uint64_t at = kLinkageHeaderSize + uint64_t(kLinkageEntrySize) * first;
    const size_t got = file_->ReadAt(at, block.data(), block.size()) / kLinkageEntrySize;
    for (size_t k = 0; k < got; ++k) {
      const unsigned char* raw = block.data() + k * kLinkageEntrySize;
      nameIndex_.try_emplace(FoldedName(TextUpToZero(raw, kLinkageNameSize)), first + uint32_t(k));
    }
    if (got < n) return;
  }
}

std::optional<LinkageEntry> LinkageReader::FindEntry(std::string_view name) {
  const auto found = nameIndex_.find(FoldedName(name));
  if (found == nameIndex_.end()) return std::nullopt;
  return ReadEntry(found->second);
}

bool LinkageReader::Intact(const LinkageEntry& entry) const {
  return file_ && dataStart_ + entry.Offset + entry.Size <= fileSize_;
}

void LinkageReader::SelectMember(const LinkageEntry& entry) {
  current_ = entry;
  position_ = dataStart_ + entry.Offset;
}

size_t LinkageReader::ReadMember(void* buffer, size_t itemSize, size_t itemCount) {
  if (!file_ || !current_ || itemSize == 0 || itemCount == 0) return 0;
  const uint64_t end = dataStart_ + current_->Offset + current_->Size;
  const uint64_t remaining = position_ < end ? end - position_ : 0;
  const uint64_t wanted =
      itemCount > remaining / itemSize ? remaining : uint64_t(itemSize) * itemCount;
  const size_t got = file_->ReadAt(position_, buffer, static_cast<size_t>(wanted));
  position_ += got;
  return got / itemSize;
}

bool LinkageReader::CopyStored(detail::MemberOutput& out) {
  const uint64_t end = dataStart_ + current_->Offset + current_->Size;
  out.Expect(current_->Size);
  for (;;) {
    const uint64_t remaining = position_ < end ? end - position_ : 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(remaining, kCopyBlock));
    if (want == 0) return true;
    const size_t got = ReadMember(out.Room(want), 1, want);
    if (!out.Keep(got)) return false;
    if (got < want) return false;  // the file ended inside the member after all
  }
}

bool LinkageReader::Expand(detail::MemberOutput& out) {
  Inflater inflater;
  if (!inflater.Started()) {
    if (reportFailures_) platform::ShowError("zlib initialize fail");
    return false;
  }
  std::vector<unsigned char> in(kInflateInBlock);
  // The most the stored bytes can expand to, within the limit, plus the
  // block the last inflate call is given.
  out.Expect(std::min(expandLimit_, uint64_t(current_->Size) * kMaxInflateRatio) + kInflateOutBlock);
  z_stream& zs = inflater.Stream();
  uint64_t expanded = 0;
  for (;;) {
    if (zs.avail_in == 0) {
      zs.next_in = in.data();
      zs.avail_in = static_cast<uInt>(ReadMember(in.data(), 1, in.size()));
    }
    zs.next_out = reinterpret_cast<Bytef*>(out.Room(kInflateOutBlock));
    zs.avail_out = static_cast<uInt>(kInflateOutBlock);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t produced = kInflateOutBlock - zs.avail_out;
    expanded += produced;
    const bool failed = (rc != Z_OK && rc != Z_STREAM_END) || expanded > expandLimit_;
    if (!out.Keep(failed ? 0 : produced)) return false;
    if (failed) {
      if (reportFailures_) platform::ShowError("zlib decompress fail");
      return false;
    }
    if (rc == Z_STREAM_END) break;
  }
  if (!inflater.End()) {
    if (reportFailures_) platform::ShowError("zlib inflate_end error");
    return false;
  }
  return true;
}

bool LinkageReader::ExtractTo(const LinkageEntry& entry, detail::MemberOutput& out) {
  if (!file_ || !Intact(entry)) return false;
  SelectMember(entry);
  if (mode_ == LinkageMode::Player && entry.Compressed()) return Expand(out);
  return CopyStored(out);
}

bool LinkageReader::ExtractEntry(const LinkageEntry& entry, LinkageSink& sink) {
  SinkOutput out(sink);
  return ExtractTo(entry, out);
}

bool LinkageReader::ExtractEntry(const LinkageEntry& entry, std::string& stream) {
  StringOutput out(stream);
  return ExtractTo(entry, out);
}

bool LinkageReader::ExtractToStream(std::string_view name, LinkageSink& sink) {
  const auto entry = FindEntry(name);
  return entry && ExtractEntry(*entry, sink);
}

bool LinkageReader::ExtractToStream(std::string_view name, std::string& stream) {
  const auto entry = FindEntry(name);
  return entry && ExtractEntry(*entry, stream);
}

bool LinkageReader::ExtractEntryToFile(const LinkageEntry& entry, std::string_view path) {
  if (!file_) return false;
  auto file = BinaryFile::Open(path, BinaryFile::Access::Create);
  if (!file) return false;
  FileSink sink(std::move(file));
  const bool copied = ExtractEntry(entry, sink);
  return sink.Close() && copied;
}

bool LinkageReader::ExtractToFile(std::string_view name, std::string_view path) {
  const auto entry = FindEntry(name);
  return entry && ExtractEntryToFile(*entry, path);
}

}  // namespace tavlo::linkage
