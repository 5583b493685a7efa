// The archive reader in both modes on arbitrary files: header, entries,
// lookups, member reads and extraction. Extracted members must never be
// longer than the expansion limit; stored copies come out whole or not at all.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "linkage/Linkage.h"
#include "platform/MessageBox.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Each input becomes a file on disk that a fresh reader opens twice, first in Player mode and then
// in Manager mode. Exercise checks the header, walks the first entries comparing extraction with
// what the mode allows, then reads entry 0 piece by piece. The path is fixed for the process and
// the file is removed at the end, so inputs do not affect each other.
constexpr uint64_t kFuzzExpandLimit = 1u << 20;
constexpr uint32_t kEntriesVisited = 16;

bool SilentBox(void*, tavlo::platform::BoxKind, tavlo::platform::BoxButtons, std::string_view,
               tavlo::platform::BoxAnswer&) {
  return true;
}

const std::string& InputPath() {
  // Built once; the process id keeps fuzzers running side by side from overwriting each other's
  // file.
  static const std::string path = [] {
    const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    return std::string(base) + "/fuzz-linkage-" + std::to_string(::getpid()) + ".tvp";
  }();
  return path;
}

void Exercise(tavlo::linkage::LinkageMode mode, const uint8_t* data, size_t size) {
  tavlo::linkage::LinkageReader reader(mode);
  reader.SetExpandLimit(kFuzzExpandLimit);
  if (!reader.OpenArchive(InputPath())) return;
  const tavlo::linkage::LinkageHeader header = reader.ReadHeader();
  fuzz::Require(header.Signature.size() <= tavlo::linkage::kLinkageSignatureSize);
  fuzz::Require(header.Comment.size() <= tavlo::linkage::kLinkageCommentSize);
  fuzz::Require(header.Count == reader.Count());

  // The count comes from the input and may be huge, so the cap bounds the work per input.
  for (uint32_t i = 0; i < reader.Count() && i < kEntriesVisited; ++i) {
    const auto entry = reader.ReadEntry(i);
    if (!entry) break;
    fuzz::Require(entry->Name.size() <= tavlo::linkage::kLinkageNameSize);
    std::string out;
    const bool ok = reader.ExtractEntry(*entry, out);
    // In Manager mode even compressed entries are held to their stored size. In Player mode a
    // compressed entry may fail or expand to another length, so just the limit is checked.
    if (mode == tavlo::linkage::LinkageMode::Manager || !entry->Compressed()) {
      // Stored bytes come out whole exactly when they lie within the file.
      fuzz::Require(ok == reader.Intact(*entry));
      fuzz::Require(ok ? out.size() == entry->Size : out.empty());
    } else {
      fuzz::Require(out.size() <= kFuzzExpandLimit);
    }
    // Names may repeat: if entries 2 and 5 share one, looking up 5 may give 2, but not a later
    // entry.
    const auto found = reader.FindEntry(entry->Name);
    fuzz::Require(found && found->Index <= i);
  }

  // Odd item sizes from the input's last byte.
  if (const auto first = reader.ReadEntry(0)) {
    // Item sizes run from 1 to 7: a last byte of 13 gives 1 + 13 % 7 = 7, so 9 items fill 63 of
    // the 64 bytes. Empty input has no last byte and uses 3.
    const size_t itemSize = size ? 1 + data[size - 1] % 7 : 3;
    char buffer[64];
    reader.SelectMember(*first);
    uint64_t total = 0;
    // Later rounds may start at or past the member's end, and the sum must still not exceed its
    // size.
    for (int round = 0; round < 8; ++round) {
      const size_t items = reader.ReadMember(buffer, itemSize, sizeof buffer / itemSize);
      fuzz::Require(items <= sizeof buffer / itemSize);
      total += items * itemSize;
    }
    fuzz::Require(total <= first->Size);
  }
  std::string out;
  reader.ExtractToStream("Tavlo.tvs", out);
  fuzz::Require(!reader.FindEntry(std::string(300, 'x')));
  reader.CloseArchive();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavlo::platform::SetBoxObserver(&SilentBox, nullptr);
  {
    std::FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  (void)tavlo::linkage::LinkageReader::HasSignature(InputPath(), "TVL21");
  Exercise(tavlo::linkage::LinkageMode::Player, data, size);
  Exercise(tavlo::linkage::LinkageMode::Manager, data, size);
  std::remove(InputPath().c_str());
  return 0;
}
