// Member extraction and lookup against their plain peers, in interleaved
// rounds (bench/common/Rounds.h):
//   a stored 64 MB member against a buffered read of the same bytes;
//   a compressed 64 MB member against zlib's uncompress of the same stream;
//   opening a 10,000-member archive and looking up every member once,
//   against reading its entry table once with a buffered read.
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "linkage/Linkage.h"
#include "bench/common/Rounds.h"
#include "tests/support/TempDir.h"

namespace tavlo::linkage {
namespace {

using bench::Rounds;
using bench::Summary;

constexpr size_t kMemberSize = 64u << 20;
constexpr int kManyMembers = 10000;

// Picture-like bytes: runs of similar pixels with some noise.
std::string PictureBytes(size_t size) {
  std::string out;
  out.reserve(size);
  uint32_t state = 12345;
  unsigned char pixel = 0;
  while (out.size() < size) {
    state = state * 1664525u + 1013904223u;
    const size_t run = 1 + (state >> 27);
    if ((state >> 8 & 3) == 0) pixel = static_cast<unsigned char>(state >> 16);
    for (size_t i = 0; i < run && out.size() < size; ++i) {
      out.push_back(static_cast<char>(pixel + ((state >> (i % 24)) & 1)));
    }
  }
  return out;
}

struct Fixture {
  const test::TempDir folder{"bench-linkage"};
  const std::filesystem::path dir = folder.Path();
  std::string archive, many;
  std::string original;
  std::string stream;  // the compressed member's stored bytes
  uint64_t storedAt = 0;
  std::vector<std::string> names;  // of the many-member archive, in table order

  Fixture() {
    archive = (dir / "bench.tvp").string();
    original = PictureBytes(kMemberSize);
    linkage::LinkageWriter writer;
    writer.SetSignature("TVL21");
    writer.BeginArchive(archive, (dir / "e").string(), (dir / "d").string());
    writer.AddMember("stored.bmp", original, false);
    writer.AddMember("packed.bmp", original, true);
    writer.FinishArchive();
    linkage::LinkageReader reader(linkage::LinkageMode::Manager);
    reader.OpenArchive(archive);
    reader.ExtractToStream("packed.bmp", stream);
    storedAt = reader.DataStart() + reader.FindEntry("stored.bmp")->Offset;

    many = (dir / "many.tvp").string();
    linkage::LinkageWriter manyWriter;
    manyWriter.SetSignature("TVL21");
    manyWriter.BeginArchive(many, (dir / "e2").string(), (dir / "d2").string());
    for (int i = 0; i < kManyMembers; ++i) {
      names.push_back("scene" + std::to_string(i) + ".bmp");
      manyWriter.AddMember(names.back(), "x", false);
    }
    manyWriter.FinishArchive();
  }
};

bool Extract(const Fixture& f, const char* member, std::string& out) {
  out.clear();
  linkage::LinkageReader reader(linkage::LinkageMode::Player);
  reader.OpenArchive(f.archive);
  return reader.ExtractToStream(member, out) && out.size() == kMemberSize;
}

bool BufferedRead(const std::string& path, uint64_t at, std::string& out) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file || std::fseek(file.get(), static_cast<long>(at), SEEK_SET) != 0) return false;
  return std::fread(out.data(), 1, out.size(), file.get()) == out.size();
}

bool Uncompress(const Fixture& f, std::string& out) {
  uLongf size = static_cast<uLongf>(out.size());
  return uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                    reinterpret_cast<const Bytef*>(f.stream.data()),
                    static_cast<uLong>(f.stream.size())) == Z_OK &&
         size == kMemberSize;
}

// Every member looked up once, in table order, by a newly opened reader.
bool LookUpEveryMember(const Fixture& f) {
  linkage::LinkageReader reader(linkage::LinkageMode::Player);
  if (!reader.OpenArchive(f.many)) return false;
  for (const std::string& name : f.names)
    if (!reader.FindEntry(name)) return false;
  return true;
}

}  // namespace
}  // namespace tavlo::linkage

int main() {
  using namespace tavlo::linkage;
  const Fixture f;
  bool ok = true;
  // Touched before timing, alike for every figure.
  std::string out(kMemberSize, '\0');
  std::string table(size_t(kLinkageEntrySize) * kManyMembers, '\0');

  Rounds rounds;
  rounds.Add("extract stored", [&] { ok &= Extract(f, "stored.bmp", out); });
  rounds.Add("buffered read", [&] { ok &= BufferedRead(f.archive, f.storedAt, out); });
  rounds.Add("extract compressed", [&] { ok &= Extract(f, "packed.bmp", out); });
  rounds.Add("zlib uncompress", [&] { ok &= Uncompress(f, out); });
  rounds.Add("look up 10,000 members", [&] { ok &= LookUpEveryMember(f); });
  rounds.Add("read the entry table", [&] { ok &= BufferedRead(f.many, kLinkageHeaderSize, table); });
  rounds.Run();
  rounds.Print("Linkage archives, time per call");
  std::printf("  compressed member: %zu bytes stored for %zu\n", f.stream.size(), kMemberSize);
  if (!ok) std::printf("  a figure failed: the results are void\n");

  Summary summary("linkage archives");
  summary.AtMost(rounds, "stored member <= 1.25 x plain read", "extract stored", "buffered read", 1.25);
  summary.AtMost(rounds, "compressed member <= 1.11 x uncompress", "extract compressed",
                 "zlib uncompress", 1.11);
  summary.Within("10,000 lookups <= 50 ms", "look up 10,000 members",
                 rounds.MedianOf("look up 10,000 members") * 1e3, "read the entry table",
                 rounds.MedianOf("read the entry table") * 1e3, 50, "ms");
  return summary.Print() && ok ? 0 : 1;
}
