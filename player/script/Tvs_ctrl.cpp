/*
 * Holds a script as a flat list of lines and finds its blocks through a text index built by
 * scanning for lines that begin with '<'. Loading and the structural edits change the list and
 * rebuild the index at once. Readers and line edits go through FindBlock, which answers from a
 * one-block cache or the index. A line edit that shifts positions corrects the cached end and
 * marks the index dirty, so a run of edits in one block needs no rescan until another block is
 * looked up.
 */
#include "player/script/Tvs_ctrl.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "platform/IntConv.h"
#include "platform/MessageBox.h"

namespace tavlo::player {
namespace {

constexpr std::string_view kPageEnd = "<Page End>";
constexpr std::string_view kBookEnd = "<Book End>";
constexpr std::string_view kHeadEnd = "<Head End>";
// Fills a new block or line. With two slashes and a space it is neither empty nor a "///" line, so
// LoadFromFile keeps it when a saved document is read again.
constexpr std::string_view kPlaceholder = "// ";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The name of an opening block line: from its 6th character on, the text
// between the first two double quotes (or all of it / all after the first
// quote when the quotes are missing).
std::string BlockName(std::string_view line) {
  // From index 5 a page line named Intro reads ="Intro">, which gives Intro. The search may go
  // byte by byte: a second byte in CP932 is 0x40 or higher and so cannot be a quote.
  if (line.size() <= 5) return {};
  std::string_view rest = line.substr(5);
  const size_t open = rest.find('"');
  if (open == std::string_view::npos) return std::string(rest);
  rest.remove_prefix(open + 1);
  const size_t close = rest.find('"');
  return std::string(close == std::string_view::npos ? rest : rest.substr(0, close));
}

std::string BookOpening(std::string_view book) {
  return "<Book=\"" + std::string(book) + "\">";
}

// Visits the lines of text, split at CR LF, CR or LF; a line end at the
// very end adds no line.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  // begin and i move together past each line end. Two line ends in a row give an empty line
  // between them.
  size_t begin = 0;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) break;
    visit(text.substr(begin, end - begin));
    i = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    begin = i;
  }
  if (begin < text.size()) visit(text.substr(begin));
}

// The lines of text that keep() accepts, or nothing when they are more than
// a document holds (counted before any is stored).
template <typename Keep>
std::optional<std::vector<std::string>> SplitLines(std::string_view text, Keep keep) {
  size_t count = 0;
  ForEachLine(text, [&](std::string_view line) { count += keep(line) ? 1 : 0; });
  if (count > TTavloFileCtrl::MaxLines) return std::nullopt;
  std::vector<std::string> lines;
  lines.reserve(count);
  ForEachLine(text, [&](std::string_view line) {
    if (keep(line)) lines.emplace_back(line);
  });
  return lines;
}

// "ファイルが大きすぎます" and the limit that the document would pass.
std::string TooLargeMessage(bool lines) {
  return platform::Sj("ファイルが大きすぎます\r\n") +
         (lines ? "[More than " + platform::IntToStr(static_cast<int32_t>(TTavloFileCtrl::MaxLines)) + " lines]"
                : "[More than " + platform::IntToStr(static_cast<int32_t>(TTavloFileCtrl::MaxBytes)) + " bytes]");
}

}  // namespace

void TTavloFileCtrl::Reject(std::string_view utf8Message) const {
  if (ReportErrors) platform::ShowError(platform::Sj(utf8Message));
}

void TTavloFileCtrl::NewDocument() {
  Lines.clear();
  for (const char* line : {"<Head=\"Tavlo\">", "FileType=TVL21", "CmdVer=0",
                           "StartBook=スタートブック", "StartPage=スタートページ",
                           "MciMusic=Sequencer", "MciSound=WaveAudio", "SelectChange=1",
                           "ShowKeyWaitChar=1", "<Head End>", "<Book=\"スタートブック\">",
                           "<Page=\"スタートページ\">", "// ", "<Page End>", "<Book End>"})
    Lines.push_back(platform::Sj(line));
  Reindex();
}

void TTavloFileCtrl::Clear() {
  Lines.clear();
  Reindex();
}

void TTavloFileCtrl::LoadFromFile(std::string_view path) {
  Lines.clear();
  const auto refuse = [this](const std::string& message) {
    // Reindexes the emptied list before throwing, so no index entry or cached range of the
    // previous document outlives its lines.
    Reindex();
    throw platform::EInOutError(message);
  };
  // A file too large is refused before it is read.
  if (const auto native = platform::ResolveCaseInsensitive(path)) {
    std::error_code error;
    const auto size = std::filesystem::file_size(*native, error);
    // On an error file_size returns the largest value of its type, so error has to be tested
    // first. A size equal to MaxBytes still passes.
    if (!error && size > MaxBytes) refuse(TooLargeMessage(false));
  }
  const std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) refuse("Cannot open file \"" + std::string(path) + "\"");
  // Needed although the size was looked up before: the lookup may have failed, or the file may
  // have grown before it was read.
  if (bytes->size() > MaxBytes) refuse(TooLargeMessage(false));
  std::string_view text = *bytes;
  // An end-of-file mark closing the file is not part of the text.
  if (!text.empty() && text.back() == '\x1A') text.remove_suffix(1);
  // Empty lines and lines starting with three slashes are dropped here, so a later save no longer
  // contains them; LoadFromStream keeps both.
  auto lines = SplitLines(text, [](std::string_view line) { return !line.empty() && !StartsWith(line, "///"); });
  if (!lines) refuse(TooLargeMessage(true));
  Lines = std::move(*lines);
  Reindex();
}

bool TTavloFileCtrl::LoadFromStream(std::string_view data) {
  Lines.clear();
  std::optional<std::vector<std::string>> lines;
  if (data.size() <= MaxBytes) lines = SplitLines(data, [](std::string_view) { return true; });
  if (lines) Lines = std::move(*lines);
  else if (ReportErrors) platform::ShowError(TooLargeMessage(data.size() <= MaxBytes));
  Reindex();
  return lines.has_value();
}

void TTavloFileCtrl::SaveToFile(std::string_view path) const {
  std::string bytes;
  for (const std::string& line : Lines) {
    bytes += line;
    bytes += "\r\n";
  }
  // An existing file spelled in another letter case is the one replaced.
  if (!platform::WriteFileAtomically(path, bytes))
    throw platform::EInOutError("Cannot write file \"" + std::string(path) + "\"");
}

void TTavloFileCtrl::Reindex() {
  // Writes entries of the form head:first,last or book/page:first,last. The cache goes first
  // because its positions belong to the old lines. A fault ends the scan, leaving the blocks
  // completed up to there in the index and IndexDirty as it was.
  CachedKey.clear();
  CachedStart = 0;
  CachedEnd = 0;
  BlockIndex.clear();
  std::string headName, bookName, pageName;
  int32_t headStart = 0, pageStart = 0;
  const int32_t count = static_cast<int32_t>(Lines.size());
  for (int32_t i = 0; i < count; ++i) {
    const std::string& line = Lines[i];
    // Lines not beginning with '<' are content. Those that do must carry one of three block words,
    // so a content line starting with '<' and another word stops the scan.
    if (line.empty() || line[0] != '<') continue;
    const std::string_view word = std::string_view(line).substr(1, 4);
    if (word == "Page") {
      if (line == kPageEnd) {
        if (bookName.empty()) return Reject("ファイルが破損しています\r\n[Book/Page block construction error]");
        // 0 can stand for no open page, since a real start is i + 1 and so at least 1.
        if (pageStart == 0) return Reject("ファイルが破損しています\r\n[Page block miss start flag]");
        BlockIndex.push_back(bookName + "/" + pageName + ":" + platform::IntToStr(pageStart) + "," +
                             platform::IntToStr(i - 1));
        pageStart = 0;
      } else {
        pageName = BlockName(line);
        pageStart = i + 1;
      }
    } else if (word == "Book") {
      bookName = line == kBookEnd ? std::string() : BlockName(line);
    } else if (word == "Head") {
      if (line == kHeadEnd) {
        if (headName.empty()) return Reject("ファイルが破損しています\r\n[Header block miss start flag]");
        BlockIndex.push_back(headName + ":" + platform::IntToStr(headStart) + "," + platform::IntToStr(i - 1));
        headName.clear();
      } else {
        headName = BlockName(line);
        headStart = i + 1;
      }
    } else {
      return Reject("ファイル内に未知のブロックが存在します\r\nファイル保護のため処理を停止します");
    }
  }
  IndexDirty = false;
}

bool TTavloFileCtrl::ValidRange(int32_t start, int32_t end) const {
  return start >= 0 && end >= start - 1 && end < static_cast<int32_t>(Lines.size());
}

bool TTavloFileCtrl::FindBlock(const std::string& key, int32_t& start, int32_t& end) {
  // Looked at before IndexDirty, because the line edits keep the cached range correct for the
  // block they change. After an insertion into page 12,12 the cache says 12,13 while the index
  // still holds 12,12.
  if (!CachedKey.empty() && key == CachedKey) {
    start = CachedStart;
    end = CachedEnd;
    return true;
  }
  if (IndexDirty) Reindex();
  for (const std::string& entry : BlockIndex) {
    // Entries are tried in document order, so of two blocks with the same name the first is found.
    // start and end stay untouched unless an entry is accepted.
    if (!StartsWith(entry, key)) continue;
    const std::string_view rest = std::string_view(entry).substr(key.size());
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos) continue;
    int32_t first = 0, last = 0;
    // An entry whose name only begins with the key does not parse here.
    if (!platform::TryStrToInt(rest.substr(0, comma), first) || !platform::TryStrToInt(rest.substr(comma + 1), last))
      continue;
    if (!ValidRange(first, last)) continue;
    CachedKey = key;
    CachedStart = start = first;
    CachedEnd = end = last;
    return true;
  }
  return false;
}

bool TTavloFileCtrl::FindHead(std::string_view head, int32_t& start, int32_t& end) {
  // The closing colon makes the name match in full: Tav: does not match the entry Tavlo:1,8.
  return FindBlock(std::string(head) + ":", start, end);
}

bool TTavloFileCtrl::FindPage(std::string_view book, std::string_view page, int32_t& start,
                              int32_t& end) {
  return FindBlock(std::string(book) + "/" + std::string(page) + ":", start, end);
}

std::string TTavloFileCtrl::ReadHeadValue(std::string_view head, std::string_view key,
                                          std::string_view defaultValue) {
  int32_t start = 0, end = 0;
  if (FindHead(head, start, end) && ValidRange(start, end)) {
    for (int32_t i = start; i <= end; ++i) {
      const std::string& line = Lines[i];
      // The character after the key must be '=', so the key Start passes over StartBook=. The
      // first match wins, and a key with nothing behind its '=' gives an empty text, not the
      // default.
      if (line.size() > key.size() && StartsWith(line, key) && line[key.size()] == '=')
        return line.substr(key.size() + 1);
    }
  }
  return std::string(defaultValue);
}

void TTavloFileCtrl::WriteHeadValue(std::string_view head, std::string_view key,
                                    std::string_view value) {
  int32_t start = 0, end = 0;
  if (!FindHead(head, start, end)) {
    AddHead(head);
    // A malformed document may keep the new block out of the index.
    if (!FindHead(head, start, end)) return;
  }
  if (!ValidRange(start, end)) return;
  const std::string prefix = std::string(key) + "=";
  for (int32_t i = start; i <= end; ++i) {
    if (StartsWith(Lines[i], prefix)) {
      Lines[i] = prefix + std::string(value);
      return;
    }
  }
  InsertLine(end + 1, prefix + std::string(value));
  // FindHead has just put this block into the cache, so raising its end by one matches the
  // insertion; later blocks have moved and wait for the next Reindex.
  CachedEnd = end + 1;
  IndexDirty = true;
}

void TTavloFileCtrl::ListHeadKeys(std::string_view head, std::vector<std::string>& list) {
  list.clear();
  int32_t start = 0, end = 0;
  if (!FindHead(head, start, end) || !ValidRange(start, end)) return;
  for (int32_t i = start; i <= end; ++i) {
    const std::string& line = Lines[i];
    if (StartsWith(line, "//")) continue;
    const size_t equals = line.find('=');
    if (equals != std::string::npos) list.push_back(line.substr(0, equals));
  }
}

void TTavloFileCtrl::AddHead(std::string_view head) {
  Lines.push_back("<Head=\"" + std::string(head) + "\">");
  Lines.emplace_back(kPlaceholder);
  Lines.emplace_back(kHeadEnd);
  Reindex();
}

void TTavloFileCtrl::AddBook(std::string_view book) {
  if (BookExists(book)) return Reject("ブック名が重複しています");
  Lines.push_back(BookOpening(book));
  // Books are known through their page entries, so the new one gets a page at once; without it
  // ListBooks would not report it.
  Lines.push_back(platform::Sj("<Page=\"最初のページ\">"));
  Lines.emplace_back(kPlaceholder);
  Lines.emplace_back(kPageEnd);
  Lines.emplace_back(kBookEnd);
  Reindex();
}

void TTavloFileCtrl::AddPage(std::string_view book, std::string_view page) {
  if (PageExists(book, page)) return Reject("ページ名が重複しています");
  const int32_t opening = FindLine(BookOpening(book), 0);
  if (opening < 0) return;
  const int32_t closing = FindLine(kBookEnd, opening);
  if (closing < 0) return;
  Lines.insert(Lines.begin() + closing,
               {"<Page=\"" + std::string(page) + "\">", std::string(kPlaceholder),
                std::string(kPageEnd)});
  Reindex();
}

bool TTavloFileCtrl::DeleteBook(std::string_view book) {
  // The opening line is found by its name, as the index reads it, so that a
  // book whose opening line carries more than the name can be deleted too.
  const auto opens = [book](const std::string& line) {
    return StartsWith(line, "<Book") && line != kBookEnd && BlockName(line) == book;
  };
  const auto opening = std::find_if(Lines.begin(), Lines.end(), opens);
  const bool found = opening != Lines.end();
  if (found) {
    const auto closing = std::find(opening + 1, Lines.end(), kBookEnd);
    Lines.erase(opening, closing == Lines.end() ? closing : closing + 1);
  }
  Reindex();
  return found;
}

bool TTavloFileCtrl::BookExists(std::string_view book) {
  std::vector<std::string> books;
  ListBooks(books);
  return std::find(books.begin(), books.end(), book) != books.end();
}

bool TTavloFileCtrl::PageExists(std::string_view book, std::string_view page) {
  std::vector<std::string> pages;
  ListPages(book, pages);
  return std::find(pages.begin(), pages.end(), page) != pages.end();
}

void TTavloFileCtrl::ListBooks(std::vector<std::string>& list) {
  list.clear();
  // IndexDirty is not tested: it concerns the positions, while only names are read here. The list
  // keeps document order and drops repeats.
  for (const std::string& entry : BlockIndex) {
    const size_t slash = entry.find('/');
    if (slash == std::string::npos) continue;  // a head block
    std::string book = entry.substr(0, slash);
    if (std::find(list.begin(), list.end(), book) == list.end()) list.push_back(std::move(book));
  }
}

void TTavloFileCtrl::ListPages(std::string_view book, std::vector<std::string>& list) {
  list.clear();
  const std::string prefix = std::string(book) + "/";
  for (const std::string& entry : BlockIndex) {
    if (!StartsWith(entry, prefix)) continue;
    // The search starts behind the prefix, so a colon in the book's name does not cut the entry
    // short: A/Intro:12,14 with the prefix A/ gives Intro.
    const size_t colon = entry.find(':', prefix.size());
    list.push_back(entry.substr(prefix.size(), colon == std::string::npos ? std::string::npos
                                                                         : colon - prefix.size()));
  }
}

int32_t TTavloFileCtrl::GetPageLineCount(std::string_view book, std::string_view page) {
  int32_t start = 0, end = 0;
  if (!FindPage(book, page, start, end) || !ValidRange(start, end)) return 0;
  return end - start + 1;
}

std::string TTavloFileCtrl::GetPageLine(std::string_view book, std::string_view page, int32_t i) {
  int32_t start = 0, end = 0;
  if (!FindPage(book, page, start, end) || !ValidRange(start, end)) return {};
  if (i < 0 || i > end - start) return {};
  return Lines[start + i];
}

void TTavloFileCtrl::SetPageLine(std::string_view book, std::string_view page, int32_t i,
                                 std::string_view text) {
  int32_t start = 0, end = 0;
  if (!FindPage(book, page, start, end) || !ValidRange(start, end)) return;
  if (i < 0 || i > end - start) return;
  Lines[start + i] = std::string(text);
}

void TTavloFileCtrl::InsertPageLine(std::string_view book, std::string_view page, int32_t i) {
  int32_t start = 0, end = 0;
  if (!FindPage(book, page, start, end) || !ValidRange(start, end)) return;
  // i may equal the line count, which inserts in front of the page's closing line; SetPageLine and
  // DeletePageLine stop one earlier.
  if (i < 0 || i > end - start + 1) return;
  InsertLine(start + i, std::string(kPlaceholder));
  CachedEnd = end + 1;
  IndexDirty = true;
}

void TTavloFileCtrl::AppendPageLine(std::string_view book, std::string_view page) {
  int32_t start = 0, end = 0;
  if (!FindPage(book, page, start, end) || !ValidRange(start, end)) return;
  InsertLine(end + 1, std::string(kPlaceholder));
  CachedEnd = end + 1;
  IndexDirty = true;
}

void TTavloFileCtrl::DeletePageLine(std::string_view book, std::string_view page, int32_t i) {
  int32_t start = 0, end = 0;
  if (!FindPage(book, page, start, end) || !ValidRange(start, end)) return;
  if (i < 0 || i > end - start) return;
  Lines.erase(Lines.begin() + start + i);
  // Deleting the last remaining line leaves end at start - 1, still a valid range, so lines can be
  // added again.
  CachedEnd = end - 1;
  IndexDirty = true;
}

int32_t TTavloFileCtrl::FindLine(std::string_view text, size_t from) const {
  for (size_t i = from; i < Lines.size(); ++i)
    if (Lines[i] == text) return static_cast<int32_t>(i);
  return -1;
}

void TTavloFileCtrl::InsertLine(size_t at, std::string text) {
  // Moves the later lines without telling the cache or index: the caller has to correct CachedEnd
  // and set IndexDirty. A position past the end appends.
  Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, Lines.size())),
               std::move(text));
}

}  // namespace tavlo::player
