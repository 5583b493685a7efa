/*
 * Builds an archive of a header, fixed-size entry records and a data area. Records and member
 * bytes first go to two work files, because the header needs the final count and the records stand
 * before the data. BeginArchive opens the files, members are added one at a time through
 * BeginEntry, WriteData and EndEntry or the methods built on them, and FinishArchive joins the
 * parts in the output. A failed write sets failed_, which lasts until the next archive begins and
 * makes FinishArchive return false.
 */
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "linkage/Linkage.h"
#include "linkage/LinkageFile.h"

namespace tavlo::linkage {

using detail::BinaryFile;
using detail::StoreLE32;

namespace {

// Input reaches Deflater::Feed in pieces of at most this size, so the length fits zlib's uInt
// counter.
constexpr size_t kCopyBlock = 256 * 1024;
constexpr size_t kDeflateOutBlock = 256 * 1024;
// Offsets and sizes are 32-bit: the data area must stay below 4 GiB.
constexpr uint64_t kDataAreaLimit = 0xFFFFFFFFull;

// Copies a whole work file behind what the output already holds.
bool AppendFile(BinaryFile& from, BinaryFile& to) {
  // A read shorter than the block marks the end. 600 KiB arrive as 256, 256 and 88 KiB; exactly
  // 512 KiB need a third read that gives 0 bytes and writes nothing.
  std::vector<char> block(kCopyBlock);
  uint64_t at = 0;
  for (;;) {
    const size_t got = from.ReadAt(at, block.data(), block.size());
    if (got > 0 && !to.Write(block.data(), got)) return false;
    at += got;
    if (got < block.size()) return true;
  }
}

// One zlib stream at the default level, ended on every path.
class Deflater {
 public:
  Deflater() { ok_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK; }
  ~Deflater() {
    if (ok_) deflateEnd(&stream_);
  }
  // zlib's internal state points back to its z_stream, so a copy would not work, and both objects
  // would end the same state.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  bool Started() const { return ok_; }

  // Compresses bytes (and with finish the end of the stream), handing every
  // filled output block to write.
  template <typename Write>
  bool Feed(std::string_view bytes, bool finish, Write&& write) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(bytes.size());
    const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
      stream_.next_out = out_.data();
      stream_.avail_out = static_cast<uInt>(out_.size());
      const int rc = deflate(&stream_, flush);
      if (rc == Z_STREAM_ERROR) return false;
      const size_t produced = out_.size() - stream_.avail_out;
      if (produced > 0 &&
          !write(std::string_view(reinterpret_cast<const char*>(out_.data()), produced))) {
        return false;
      }
      // Without finish, the input is done only when it is used up and output space is left over; a
      // completely filled block may mean more output is waiting, so the loop goes round again.
      // That extra call can give Z_BUF_ERROR with nothing produced, which is why this test must
      // come before the one below.
      if (finish ? rc == Z_STREAM_END : (stream_.avail_in == 0 && stream_.avail_out != 0)) {
        return true;
      }
      if (rc == Z_BUF_ERROR && produced == 0) return false;
    }
  }

 private:
  z_stream stream_{};
  std::vector<Bytef> out_ = std::vector<Bytef>(kDeflateOutBlock);
  bool ok_ = false;
};

}  // namespace

LinkageWriter::LinkageWriter() : comment_(kDefaultComment) { SetSignature(kInitialSignature); }

LinkageWriter::~LinkageWriter() { Discard(); }

void LinkageWriter::SetSignature(std::string_view text) {
  // Shorter text is padded with zeros and longer text is cut; a text that fills the field has no
  // terminating zero.
  std::memset(signature_, 0, sizeof signature_);
  std::memcpy(signature_, text.data(), std::min(text.size(), sizeof signature_));
}

void LinkageWriter::SetComment(std::string_view text) {
  comment_.assign(text.substr(0, kLinkageCommentSize - 1));
}

bool LinkageWriter::IsOpen() const { return output_ != nullptr; }

bool LinkageWriter::BeginArchive(std::string_view output, std::string_view entryWorkFile,
                                 std::string_view dataWorkFile) {
  // Discard leaves all three pointers null, so when one open fails the later ones stay null too.
  // StartArchive therefore needs to test only data_, the last in the chain.
  Discard();
  entryWorkPath_ = entryWorkFile.empty() ? kDefaultEntryWorkFile : entryWorkFile;
  dataWorkPath_ = dataWorkFile.empty() ? kDefaultDataWorkFile : dataWorkFile;
  output_ = BinaryFile::Open(output, BinaryFile::Access::Create);
  if (output_) entries_ = BinaryFile::Open(entryWorkPath_, BinaryFile::Access::CreateReadWrite);
  if (entries_) data_ = BinaryFile::Open(dataWorkPath_, BinaryFile::Access::CreateReadWrite);
  return StartArchive();
}

bool LinkageWriter::BeginArchive(platform::TFileDescriptor output, platform::TFileDescriptor entryWorkFile,
                                 platform::TFileDescriptor dataWorkFile) {
  Discard();
  // With empty paths Discard removes no files, so work files given as descriptors are only
  // released.
  entryWorkPath_.clear();
  dataWorkPath_.clear();
  output_ = BinaryFile::FromDescriptor(std::move(output), BinaryFile::Access::Create);
  if (output_) entries_ = BinaryFile::FromDescriptor(std::move(entryWorkFile), BinaryFile::Access::CreateReadWrite);
  if (entries_) data_ = BinaryFile::FromDescriptor(std::move(dataWorkFile), BinaryFile::Access::CreateReadWrite);
  return StartArchive();
}

// The three files are open (or one failed): a fresh archive, or nothing.
bool LinkageWriter::StartArchive() {
  if (!data_) {
    Discard();
    return false;
  }
  count_ = 0;
  dataSize_ = 0;
  failed_ = false;
  inEntry_ = false;
  return true;
}

void LinkageWriter::Discard() {
  // Note which work files were open before the pointers go: a path that was not opened here must
  // not be removed. The files are released first and removed afterwards; the output file is not
  // removed.
  const bool hadEntries = entries_ != nullptr;
  const bool hadData = data_ != nullptr;
  output_.reset();
  entries_.reset();
  data_.reset();
  if (hadEntries && !entryWorkPath_.empty()) detail::RemoveFile(entryWorkPath_);
  if (hadData && !dataWorkPath_.empty()) detail::RemoveFile(dataWorkPath_);
  inEntry_ = false;
}

bool LinkageWriter::BeginEntry(std::string_view name, uint32_t flags) {
  if (!IsOpen() || inEntry_) return false;
  // Zeros pad the name in its record, so it may not contain one. A refusal here leaves failed_
  // alone, and the archive can go on without this member.
  if (name.size() > kLinkageMaxNameLength || name.find('\0') != std::string_view::npos) {
    return false;
  }
  inEntry_ = true;
  entryName_.assign(name);
  entryFlags_ = flags;
  // Offsets count from the start of the data area, not of the output file. The cast loses nothing
  // because WriteData keeps dataSize_ within 32 bits.
  entryOffset_ = static_cast<uint32_t>(dataSize_);
  return true;
}

bool LinkageWriter::WriteData(std::string_view bytes) {
  if (!inEntry_) return false;
  // The subtraction cannot wrap, since dataSize_ never passes the limit. With 10 bytes left, a
  // piece of 11 is refused before anything is written.
  if (bytes.size() > kDataAreaLimit - dataSize_ || !data_->Write(bytes)) {
    failed_ = true;
    return false;
  }
  dataSize_ += bytes.size();
  return true;
}

bool LinkageWriter::EndEntry() {
  if (!inEntry_) return false;
  inEntry_ = false;
  unsigned char raw[kLinkageEntrySize] = {};
  std::memcpy(raw, entryName_.data(), entryName_.size());
  StoreLE32(raw + 256, entryFlags_);
  StoreLE32(raw + 260, 0);
  // An entry begun at dataSize_ 1000 that received 300 bytes gets offset 1000 and size 300. For a
  // compressed member that is the compressed size.
  StoreLE32(raw + 264, entryOffset_);
  StoreLE32(raw + 268, static_cast<uint32_t>(dataSize_ - entryOffset_));
  if (!entries_->Write(raw, sizeof raw)) {
    failed_ = true;
    return false;
  }
  ++count_;
  return true;
}

// feed receives a consume function and calls it for each piece of input. Empty input still gives a
// complete zlib stream, because the finishing Feed runs even if consume was never called.
template <typename Feed>
bool LinkageWriter::AddDeflated(std::string_view name, Feed&& feed) {
  if (!BeginEntry(name, kLinkageCompressed)) return false;
  Deflater deflater;
  const auto write = [this](std::string_view bytes) { return WriteData(bytes); };
  const bool fed = deflater.Started() &&
                   feed([&](std::string_view bytes) { return deflater.Feed(bytes, false, write); }) &&
                   deflater.Feed({}, true, write);
  // EndEntry must run after a failure too, or inEntry_ would stay set and block the next member. A
  // deflate or read failure does not pass through WriteData, so failed_ is set here.
  const bool ended = EndEntry();
  if (!fed) failed_ = true;
  return fed && ended;
}

bool LinkageWriter::AddMember(std::string_view name, std::string_view bytes, bool compress) {
  if (compress) {
    return AddDeflated(name, [bytes](auto&& consume) {
      for (size_t at = 0; at < bytes.size(); at += kCopyBlock) {
        if (!consume(bytes.substr(at, kCopyBlock))) return false;
      }
      return true;
    });
  }
  if (!BeginEntry(name)) return false;
  const bool written = WriteData(bytes);
  // EndEntry stands first so that it runs even when writing failed.
  return EndEntry() && written;
}

bool LinkageWriter::AddFile(std::string_view name, std::string_view path, bool compress) {
  if (!IsOpen() || inEntry_) return false;
  // The source is opened before the entry begins, so a file that cannot be opened leaves no record
  // and does not spoil the archive.
  const auto source = BinaryFile::Open(path, BinaryFile::Access::Read);
  if (!source) return false;
  const auto stream = [&source](auto&& consume) {
    std::vector<char> block(kCopyBlock);
    for (uint64_t at = 0;;) {
      const size_t got = source->ReadAt(at, block.data(), block.size());
      at += got;
      if (got > 0 && !consume(std::string_view(block.data(), got))) return false;
      if (got < block.size()) return true;
    }
  };
  if (compress) return AddDeflated(name, stream);
  if (!BeginEntry(name)) return false;
  const bool written = stream([this](std::string_view bytes) { return WriteData(bytes); });
  return EndEntry() && written;
}

bool LinkageWriter::CopyMember(LinkageReader& source, const LinkageEntry& entry,
                               std::string_view name) {
  if (!source.IsOpen() || !source.Intact(entry) || !BeginEntry(name, entry.Flags)) return false;
  source.SelectMember(entry);
  std::vector<char> block(kCopyBlock);
  bool written = true;
  uint64_t copied = 0;
  for (;;) {
    const size_t got = source.ReadMember(block.data(), 1, block.size());
    if (got > 0) written = WriteData(std::string_view(block.data(), got));
    copied += got;
    if (!written || got < block.size()) break;
  }
  // A member that comes out shorter than its entry is damaged.
  if (copied != entry.Size) {
    // Bytes already in the data work file are not taken back, so the whole archive is given up.
    written = false;
    failed_ = true;
  }
  return EndEntry() && written;
}

bool LinkageWriter::FinishArchive() {
  if (!IsOpen()) return false;
  if (inEntry_) EndEntry();
  unsigned char header[kLinkageHeaderSize] = {};
  std::memcpy(header, signature_, kLinkageSignatureSize);
  std::memcpy(header + kLinkageSignatureSize, comment_.data(), comment_.size());
  StoreLE32(header + kLinkageSignatureSize + kLinkageCommentSize, count_);
  bool ok = !failed_ && output_->Write(header, sizeof header) && AppendFile(*entries_, *output_) &&
            AppendFile(*data_, *output_);
  // Close stands before ok so that it runs in any case, and a failure it reports also makes the
  // result false.
  ok = output_->Close() && ok;
  entries_->Close();
  data_->Close();
  Discard();
  return ok;
}

}  // namespace tavlo::linkage
