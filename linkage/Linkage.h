// Linkage archives: one file holding named members after a fixed header and a
// table of fixed-size entries. Members are stored unchanged or as one zlib
// stream (flags bit 31). All numbers are 32-bit little-endian.
//
//   header  268 bytes: signature[8], comment[256], count
//   entry   272 bytes: name[256], flags, reserved, offset, size
//   data    starts at 268 + 272 * count; offsets count from there
//
// Paths are CP932 texts; member names are CP932 and compare without regard to
// the case of ASCII letters (double-byte characters match exactly).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/FileSystem.h"

namespace tavlo::linkage {

inline constexpr size_t kLinkageSignatureSize = 8;
inline constexpr size_t kLinkageCommentSize = 256;
inline constexpr size_t kLinkageHeaderSize = 268;
inline constexpr size_t kLinkageNameSize = 256;
inline constexpr size_t kLinkageMaxNameLength = kLinkageNameSize - 1;
inline constexpr size_t kLinkageEntrySize = 272;
inline constexpr uint32_t kLinkageCompressed = 0x80000000u;
// Largest expanded member the reader accepts; a bigger one is reported like
// corrupt zlib data.
inline constexpr uint64_t kLinkageDefaultExpandLimit = 256ull << 20;

struct LinkageHeader {
  std::string Signature;  // up to 8 bytes, without the zero fill
  std::string Comment;    // up to its zero byte
  uint32_t Count = 0;
};

struct LinkageEntry {
  uint32_t Index = 0;  // position in the entry table
  std::string Name;    // up to its zero byte (all 256 bytes when it has none)
  uint32_t Flags = 0;
  uint32_t Reserved = 0;
  uint32_t Offset = 0;  // from the start of the data area
  uint32_t Size = 0;    // stored bytes
  bool Compressed() const { return (Flags & kLinkageCompressed) != 0; }
};

// Member-name comparison: ASCII letters without regard to case, every other
// byte (both bytes of a double-byte character) exactly.
bool LinkageNamesMatch(std::string_view a, std::string_view b);

// Receives a member's bytes block by block; answers false to stop.
class LinkageSink {
 public:
  virtual ~LinkageSink() = default;
  virtual bool Append(std::string_view bytes) = 0;
};

// The player reads the entry it looks up from the file and expands
// compressed members; the manager holds the entry table in memory and hands
// out stored bytes unchanged. Both index the member names when the archive
// opens.
enum class LinkageMode { Player, Manager };

namespace detail {
class BinaryFile;
class MemberOutput;
}

class LinkageReader {
 public:
  explicit LinkageReader(LinkageMode mode);
  ~LinkageReader();
  LinkageReader(const LinkageReader&) = delete;
  LinkageReader& operator=(const LinkageReader&) = delete;

  // The file opens and its first text.size() bytes equal text.
  static bool HasSignature(std::string_view path, std::string_view text);

  // Opens the file and reads the header; false when it cannot be opened.
  // The signature is not examined. A header cut short reads as zeros.
  bool OpenArchive(std::string_view path);
  void CloseArchive();
  bool IsOpen() const;
  LinkageMode Mode() const { return mode_; }

  LinkageHeader ReadHeader();
  uint32_t Count() const { return count_; }
  uint64_t DataStart() const { return dataStart_; }

  // Entry i for 0 <= i < count; none when it is out of range or does not lie
  // wholly within the file.
  std::optional<LinkageEntry> ReadEntry(uint32_t index);
  // The first entry in table order whose name matches.
  std::optional<LinkageEntry> FindEntry(std::string_view name);

  // The entry's stored bytes lie wholly within the file. A member that is
  // not intact (an archive cut short, a size or offset beyond its end) is
  // damaged: extracting or copying it fails.
  bool Intact(const LinkageEntry& entry) const;

  // Makes entry current and positions the reader at its stored bytes.
  void SelectMember(const LinkageEntry& entry);
  const std::optional<LinkageEntry>& CurrentEntry() const { return current_; }
  // Reads up to itemCount items from the current position and answers the
  // number of whole items that lie within the current member. Never reads
  // past the member.
  size_t ReadMember(void* buffer, size_t itemSize, size_t itemCount);

  // Appends the member to the sink: player mode expands compressed members
  // (zlib failures are reported in a message box), manager mode copies the
  // stored bytes. False when there is no such member, it is not intact,
  // expansion fails or the sink refuses.
  bool ExtractToStream(std::string_view name, std::string& stream);
  bool ExtractToStream(std::string_view name, LinkageSink& sink);
  bool ExtractEntry(const LinkageEntry& entry, LinkageSink& sink);
  bool ExtractEntry(const LinkageEntry& entry, std::string& stream);
  // The member written to a newly created (or truncated) file.
  bool ExtractToFile(std::string_view name, std::string_view path);
  bool ExtractEntryToFile(const LinkageEntry& entry, std::string_view path);

  void SetExpandLimit(uint64_t bytes) { expandLimit_ = bytes; }
  uint64_t ExpandLimit() const { return expandLimit_; }
  // Off: a failed expansion only answers false, without its message box
  // (a reader working apart from the user interface, on another thread).
  void SetReportFailures(bool on) { reportFailures_ = on; }

 private:
  bool ExtractTo(const LinkageEntry& entry, detail::MemberOutput& out);
  bool CopyStored(detail::MemberOutput& out);
  bool Expand(detail::MemberOutput& out);
  std::optional<LinkageEntry> ReadEntryFromFile(uint32_t index);
  void LoadTable();
  void BuildNameIndex();

  const LinkageMode mode_;
  std::unique_ptr<detail::BinaryFile> file_;
  uint32_t count_ = 0;
  uint64_t dataStart_ = kLinkageHeaderSize;
  std::vector<LinkageEntry> table_;  // manager mode only
  // Folded member name -> index of the first entry with that name.
  std::unordered_map<std::string, uint32_t> nameIndex_;
  std::optional<LinkageEntry> current_;
  uint64_t position_ = 0;  // file position of the next ReadMember
  uint64_t fileSize_ = 0;
  uint64_t expandLimit_ = kLinkageDefaultExpandLimit;
  bool reportFailures_ = true;
};

class LinkageWriter {
 public:
  static constexpr std::string_view kDefaultEntryWorkFile = "$LHTEMP$.TMP";
  static constexpr std::string_view kDefaultDataWorkFile = "$LDTEMP$.TMP";
  static constexpr std::string_view kDefaultComment = "Create by \"Linkage file unit Rev.8c\"";
  static constexpr std::string_view kInitialSignature = "LINKAGE";

  LinkageWriter();
  ~LinkageWriter();  // an unfinished archive: files closed, work files deleted
  LinkageWriter(const LinkageWriter&) = delete;
  LinkageWriter& operator=(const LinkageWriter&) = delete;

  // Up to 8 bytes of text, the rest zero-filled.
  void SetSignature(std::string_view text);
  // Up to 255 bytes; the default is kDefaultComment.
  void SetComment(std::string_view text);

  // Creates the output and both work files (empty paths: the default names
  // in the working folder); false when any cannot be created.
  bool BeginArchive(std::string_view output, std::string_view entryWorkFile = {},
                    std::string_view dataWorkFile = {});
  // The same on files the caller created (and removes afterwards): the
  // writer takes the descriptors and closes them.
  bool BeginArchive(platform::TFileDescriptor output, platform::TFileDescriptor entryWorkFile,
                    platform::TFileDescriptor dataWorkFile);
  bool IsOpen() const;
  uint32_t Count() const { return count_; }

  // One member: name (at most 255 bytes, no zero byte), flags as they go into
  // the entry, then its stored bytes. False on misuse, a name that does not
  // fit, a data area beyond 4 GiB or a write error.
  bool BeginEntry(std::string_view name, uint32_t flags = 0);
  bool WriteData(std::string_view bytes);
  bool EndEntry();

  // Whole members: bytes or a file's contents, stored or compressed.
  bool AddMember(std::string_view name, std::string_view bytes, bool compress);
  bool AddFile(std::string_view name, std::string_view path, bool compress);
  // A member of another archive under a new name: its flags and stored bytes
  // unchanged. False for a member that is not intact or comes out short.
  bool CopyMember(LinkageReader& source, const LinkageEntry& entry, std::string_view name);

  // Writes header, entries and data to the output, closes the three files and
  // deletes the work files. False when anything failed on the way.
  bool FinishArchive();

 private:
  template <typename Feed>
  bool AddDeflated(std::string_view name, Feed&& feed);
  bool StartArchive();
  void Discard();

  char signature_[kLinkageSignatureSize] = {};
  std::string comment_;
  std::unique_ptr<detail::BinaryFile> output_;
  std::unique_ptr<detail::BinaryFile> entries_;
  std::unique_ptr<detail::BinaryFile> data_;
  std::string entryWorkPath_;
  std::string dataWorkPath_;
  uint32_t count_ = 0;
  uint64_t dataSize_ = 0;
  bool failed_ = false;
  // The entry being written.
  bool inEntry_ = false;
  std::string entryName_;
  uint32_t entryFlags_ = 0;
  uint32_t entryOffset_ = 0;
};

}  // namespace tavlo::linkage
