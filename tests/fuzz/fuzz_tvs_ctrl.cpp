// Script documents from arbitrary bytes: loading, every lookup, and a few
// edits chosen by the input, after which each page must read the same as in
// a document freshly loaded from the edited lines (cache and index agree).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageBox.h"
#include "player/script/Tvs_ctrl.h"

namespace {

// The input is split into edit bytes and a script. The script is loaded and read through once
// before any edit, so that whatever the document keeps from reading is already in place and a
// stale page would show. After each edit a second document is built from the current lines and
// compared page by page. A failed check aborts, which the fuzzer reports as a crash.
bool SwallowBox(void*, tavlo::platform::BoxKind, tavlo::platform::BoxButtons, std::string_view,
                tavlo::platform::BoxAnswer&) {
  return true;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

void ReadEverything(tavlo::player::TTavloFileCtrl& doc) {
  for (const char* key : {"FileType", "CmdVer", "Title", "StartBook"})
    (void)doc.ReadHeadValue("Tavlo", key, "d");
  std::vector<std::string> keys;
  doc.ListHeadKeys("ValueFlag", keys);
  for (const auto& key : keys) (void)doc.ReadHeadValue("ValueFlag", key, "0");
  std::vector<std::string> books, pages;
  doc.ListBooks(books);
  for (const auto& book : books) {
    Require(doc.BookExists(book));
    doc.ListPages(book, pages);
    for (const auto& page : pages) {
      const int32_t count = doc.GetPageLineCount(book, page);
      Require(count >= 0);
      // Starts one before the first line and ends one past the last, so both out-of-range sides
      // are asked for too.
      for (int32_t i = -1; i <= count; ++i) (void)doc.GetPageLine(book, page, i);
    }
  }
}

// Pages read the same in `doc` and in a fresh document of the same lines.
void RequireSameAsFresh(tavlo::player::TTavloFileCtrl& doc) {
  tavlo::player::TTavloFileCtrl fresh;
  fresh.LoadFromStream(Joined(doc.GetLines()));
  std::vector<std::string> books, pages;
  fresh.ListBooks(books);
  for (const auto& book : books) {
    fresh.ListPages(book, pages);
    for (const auto& page : pages) {
      // The counts must match before the lines are compared, so i is in range for both documents.
      const int32_t count = fresh.GetPageLineCount(book, page);
      Require(doc.GetPageLineCount(book, page) == count);
      for (int32_t i = 0; i < count; ++i)
        Require(doc.GetPageLine(book, page, i) == fresh.GetPageLine(book, page, i));
    }
  }
}

// One byte picks everything: with 3 books and 2 pages, op 13 takes book 13 % 3 = 1, page (13 / 4)
// % 2 = 1 and action 13 % 8 = 5, which deletes the book.
void Edit(tavlo::player::TTavloFileCtrl& doc, uint8_t op) {
  std::vector<std::string> books, pages;
  doc.ListBooks(books);
  // Deleting can leave no books; adding one here avoids a modulo by zero below.
  if (books.empty()) {
    doc.AddBook("B");
    return;
  }
  const std::string& book = books[op % books.size()];
  doc.ListPages(book, pages);
  const std::string& page = pages[(op / 4) % pages.size()];
  const int32_t count = doc.GetPageLineCount(book, page);
  switch (op % 8) {
    case 0:
      doc.AppendPageLine(book, page);
      // count was taken before the append, so it is the index of the new last line.
      doc.SetPageLine(book, page, count, "MsgDlg x");
      break;
    // Position count is allowed and inserts at the end: with 3 lines, op 9 gives 9 % 4 = 1.
    case 1: doc.InsertPageLine(book, page, count ? op % (count + 1) : 0); break;
    case 2: if (count) doc.DeletePageLine(book, page, op % count); break;
    case 3: doc.WriteHeadValue("Tavlo", "K" + std::to_string(op % 3), "v"); break;
    // Few different names are used, so repeated edits also meet names that already exist.
    case 4: doc.AddPage(book, "P" + std::to_string(op % 5)); break;
    case 5: doc.DeleteBook(book); break;
    case 6: doc.AddBook("N" + std::to_string(op % 3)); break;
    default: doc.WriteHeadValue("ValueFlag", "x", std::to_string(op)); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavlo::platform::SetBoxObserver(&SwallowBox, nullptr);
  // Up to eight leading bytes before a 0xFF byte choose the edits.
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view ops;
  // Nine bytes are searched, so the mark can sit at index 8 with eight edits before it. Bytes 05
  // 0C FF give two edits and a script from the fourth byte; without a mark the whole input is
  // script.
  const size_t mark = bytes.substr(0, 9).find('\xFF');
  if (mark != std::string_view::npos) {
    ops = bytes.substr(0, mark);
    bytes.remove_prefix(mark + 1);
  }

  tavlo::player::TTavloFileCtrl doc;
  doc.LoadFromStream(bytes);
  ReadEverything(doc);
  // Comparing after every edit stops the run at the first one that breaks agreement.
  for (const char op : ops) {
    Edit(doc, static_cast<uint8_t>(op));
    RequireSameAsFresh(doc);
  }
  ReadEverything(doc);
  return 0;
}
