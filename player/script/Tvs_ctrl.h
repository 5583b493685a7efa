// TTavloFileCtrl, a script document in memory: head blocks of key=value settings and books
// of named pages, kept as a list of CP932 lines with a block index and a
// one-block cache.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IntConv.h"

namespace tavlo::player {

class TTavloFileCtrl {
 public:
  // The largest document read: beyond either limit a file or stream is
  // refused, so that its memory stays bounded (every line costs some tens
  // of bytes besides its text).
  static constexpr size_t MaxBytes = size_t{32} << 20;
  static constexpr size_t MaxLines = 2'000'000;

  TTavloFileCtrl() = default;

  // Filling and writing. A file or stream over the limits leaves the
  // document empty: the file's refusal is a platform::EInOutError naming the limit,
  // the stream's an error box and the answer false.
  void NewDocument();                         // the fifteen-line template
  void Clear();                               // no lines at all
  void LoadFromFile(std::string_view path);   // CP932 path; throws platform::EInOutError
  bool LoadFromStream(std::string_view data); // the whole stream's bytes
  void SaveToFile(std::string_view path) const;  // CP932 path; throws platform::EInOutError

  // Head blocks.
  std::string ReadHeadValue(std::string_view head, std::string_view key,
                            std::string_view defaultValue);
  void WriteHeadValue(std::string_view head, std::string_view key, std::string_view value);
  void ListHeadKeys(std::string_view head, std::vector<std::string>& list);
  void AddHead(std::string_view head);

  // Books and pages.
  void AddBook(std::string_view book);
  void AddPage(std::string_view book, std::string_view page);
  bool DeleteBook(std::string_view book);     // whether a book was found
  bool BookExists(std::string_view book);
  bool PageExists(std::string_view book, std::string_view page);
  void ListBooks(std::vector<std::string>& list);
  void ListPages(std::string_view book, std::vector<std::string>& list);

  // Page lines by position (0 = the line after the page's opening line).
  int32_t GetPageLineCount(std::string_view book, std::string_view page);
  std::string GetPageLine(std::string_view book, std::string_view page, int32_t i);
  void SetPageLine(std::string_view book, std::string_view page, int32_t i, std::string_view text);
  void InsertPageLine(std::string_view book, std::string_view page, int32_t i);
  void AppendPageLine(std::string_view book, std::string_view page);
  void DeletePageLine(std::string_view book, std::string_view page, int32_t i);

  // Block positions: indices into the lines of the first and last content
  // line (end = start - 1 for an empty block).
  bool FindHead(std::string_view head, int32_t& start, int32_t& end);
  bool FindPage(std::string_view book, std::string_view page, int32_t& start, int32_t& end);

  // Rebuilds the block index; reports a malformed document.
  void Reindex();
  // Off: the faults a document reports with a box (a malformed or too large
  // document, a duplicate block) are kept quiet, for a look at a title from
  // another thread. On by default.
  void SetReportErrors(bool on) { ReportErrors = on; }

  const std::vector<std::string>& GetLines() const { return Lines; }
  const std::vector<std::string>& GetBlockIndex() const { return BlockIndex; }
  bool GetIndexDirty() const { return IndexDirty; }

 private:
  bool FindBlock(const std::string& key, int32_t& start, int32_t& end);
  bool ValidRange(int32_t start, int32_t end) const;
  int32_t FindLine(std::string_view text, size_t from) const;
  void InsertLine(size_t at, std::string text);
  void Reject(std::string_view utf8Message) const;

  std::vector<std::string> Lines;
  std::vector<std::string> BlockIndex;
  bool IndexDirty = true;
  bool ReportErrors = true;
  std::string CachedKey;
  int32_t CachedStart = 0;
  int32_t CachedEnd = 0;
};

}  // namespace tavlo::player
