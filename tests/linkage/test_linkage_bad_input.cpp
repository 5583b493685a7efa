// Archives that are cut short, lie about their sizes or hold bad zlib data:
// a member that does not lie wholly within the file is damaged (false, no
// bytes), bad zlib data gives false and the zlib messages.
#include <gtest/gtest.h>

#include "linkage/Linkage.h"
#include "tests/linkage/LinkageTestUtil.h"

namespace tavlo::linkage {
namespace {

using test::RawArchive;
using test::RawEntry;
using test::SampleBytes;
using test::TempDir;
using test::ZlibCompress;

constexpr uint32_t kZ = kLinkageCompressed;
const std::string kDecompressFail = "zlib decompress fail";

// What one extraction gave: the result, the bytes handed out and the texts of the boxes in the
// order they came up.
struct Outcome {
  bool ok;
  std::string bytes;
  std::vector<std::string> boxes;
};

// One archive and one query with an expected outcome per mode, since the player expands compressed
// members while the manager hands out the stored bytes.
struct BadCase {
  std::string label;
  std::string archive;
  std::string query;
  Outcome player;
  Outcome manager;
};

// The recorder exists before the archive is opened, so boxes from opening count as well. A failed
// open and a failed extraction both end as ok = false.
Outcome Extract(const std::string& path, LinkageMode mode, const std::string& query,
                uint64_t expandLimit = kLinkageDefaultExpandLimit) {
  test::BoxRecorder boxes;
  LinkageReader reader(mode);
  reader.SetExpandLimit(expandLimit);
  Outcome outcome{false, {}, {}};
  if (reader.OpenArchive(path)) outcome.ok = reader.ExtractToStream(query, outcome.bytes);
  for (const auto& box : boxes.Boxes()) {
    EXPECT_EQ(box.kind, platform::BoxKind::Error);
    EXPECT_EQ(box.buttons, platform::BoxButtons::Ok);
    outcome.boxes.push_back(box.text);
  }
  return outcome;
}

void ExpectOutcome(const Outcome& got, const Outcome& want, const std::string& what) {
  EXPECT_EQ(got.ok, want.ok) << what;
  // Compared inside EXPECT_TRUE so that a failure prints the length instead of thousands of bytes.
  EXPECT_TRUE(got.bytes == want.bytes) << what << ": " << got.bytes.size() << " bytes";
  EXPECT_EQ(got.boxes, want.boxes) << what;
}

std::vector<BadCase> BadCases() {
  const std::string ten = "0123456789";
  const std::string packed = ZlibCompress(SampleBytes(20000));
  const std::string cut = packed.substr(0, packed.size() / 2);
  const std::string name256(256, 'N');
  std::vector<BadCase> cases;
  // Eleven bytes, where a whole header takes 268.
  cases.push_back({"header cut short", std::string("TVL21\0\0\0abc", 11), "a",
                   {false, "", {}}, {false, "", {}}});
  cases.push_back({"empty file", "", "a", {false, "", {}}, {false, "", {}}});
  // With this count the data would start at 268 + 272 * 4294967295 = 1168231104508. The entry
  // itself is readable and matches, but its data cannot lie within the file.
  cases.push_back({"count larger than the file, member found",
                   RawArchive("TVL21", 0xFFFFFFFFu, {{"a", 0, 0, 10}}, ten), "A",
                   {false, "", {}}, {false, "", {}}});
  // The search has to end where the file ends, not after four billion entries.
  cases.push_back({"count larger than the file, member missing",
                   RawArchive("TVL21", 0xFFFFFFFFu, {{"a", 0, 0, 10}}, ten), "b",
                   {false, "", {}}, {false, "", {}}});
  // No box is expected even from the player: the range is refused before zlib sees a byte.
  cases.push_back({"count larger than the file, compressed member",
                   RawArchive("TVL21", 0xFFFFFFFFu, {{"a", kZ, 0, 10}}, ten), "a",
                   {false, "", {}}, {false, "", {}}});
  // The second entry would run from 540 to 812, but the file ends at 640.
  cases.push_back({"entry table cut inside the second entry",
                   RawArchive("TVL21", 2, {{"a", 0, 0, 10}}, std::string(100, 'b')), "b",
                   {false, "", {}}, {false, "", {}}});
  cases.push_back({"offset beyond the end",
                   RawArchive("TVL21", 1, {{"a", 0, 1000000, 10}}, ten), "a",
                   {false, "", {}}, {false, "", {}}});
  cases.push_back({"size beyond the end", RawArchive("TVL21", 1, {{"a", 0, 4, 1000}}, ten), "a",
                   {false, "", {}}, {false, "", {}}});
  // 4 + 7 = 11 is one more than the ten data bytes; the next case, 4 + 6 = 10, just fits.
  cases.push_back({"size one byte beyond the end", RawArchive("TVL21", 1, {{"a", 0, 4, 7}}, ten), "a",
                   {false, "", {}}, {false, "", {}}});
  cases.push_back({"size up to the end", RawArchive("TVL21", 1, {{"a", 0, 4, 6}}, ten), "a",
                   {true, "456789", {}}, {true, "456789", {}}});
  cases.push_back({"compressed member beyond the end",
                   RawArchive("TVL21", 1, {{"z", kZ, 0, uint32_t(packed.size() + 1)}}, packed), "z",
                   {false, "", {}}, {false, "", {}}});
  // In 32 bits the sum 0xFFFFFFF0 + 0x100 would wrap to 0xF0, so the check needs wider arithmetic.
  cases.push_back({"offset plus size beyond 32 bits",
                   RawArchive("TVL21", 1, {{"a", 0, 0xFFFFFFF0u, 0x100}}, ten), "a",
                   {false, "", {}}, {false, "", {}}});
  // A name may fill its whole field; the reader must stop at 256 bytes and not run on into the
  // flags.
  cases.push_back({"name without a zero byte",
                   RawArchive("TVL21", 2, {{name256, 0, 0, 4}, {"b", 0, 4, 6}}, ten), name256,
                   {true, "0123", {}}, {true, "0123", {}}});
  cases.push_back({"name without a zero byte is not its first 255 bytes",
                   RawArchive("TVL21", 1, {{name256, 0, 0, 4}}, ten), name256.substr(0, 255),
                   {false, "", {}}, {false, "", {}}});
  // The manager does not expand, so bad zlib data is no error there and comes back as stored.
  cases.push_back({"not zlib data",
                   RawArchive("TVL21", 1, {{"z", kZ, 0, 10}}, ten), "z",
                   {false, "", {kDecompressFail}}, {true, ten, {}}});
  cases.push_back({"zlib stream cut in half",
                   RawArchive("TVL21", 1, {{"z", kZ, 0, uint32_t(cut.size())}}, cut), "z",
                   {false, SampleBytes(20000).substr(0, 0), {kDecompressFail}}, {true, cut, {}}});
  // A stream of no bytes is not a valid zlib stream, so the player fails although the range is
  // fine.
  cases.push_back({"empty compressed member", RawArchive("TVL21", 1, {{"z", kZ, 0, 0}}, ""), "z",
                   {false, "", {kDecompressFail}}, {true, "", {}}});
  // The four bytes left out are the checksum that ends a zlib stream. They do follow in the file,
  // so this also catches a reader that feeds zlib from beyond the member.
  cases.push_back({"zlib stream whose size stops short of its end",
                   RawArchive("TVL21", 2, {{"z", kZ, 0, uint32_t(packed.size() - 4)}, {"n", 0, 0, 4}},
                              packed),
                   "z", {false, "", {kDecompressFail}}, {true, packed.substr(0, packed.size() - 4), {}}});
  return cases;
}

TEST(LinkageBadInput, ReaderAnswersWithinTheFile) {
  for (const BadCase& c : BadCases()) {
    TempDir dir;
    test::WriteBytes(dir / "bad.tvp", c.archive);
    Outcome player = Extract(dir / "bad.tvp", LinkageMode::Player, c.query);
    // A cut stream may have handed out part of the member before failing.
    if (!c.player.ok && !player.bytes.empty()) {
      // Whatever came out before the failure must be a true beginning of the original. It is then
      // cleared, because how much comes out is not fixed and the table expects no bytes.
      EXPECT_EQ(player.bytes, SampleBytes(20000).substr(0, player.bytes.size())) << c.label;
      player.bytes.clear();
    }
    ExpectOutcome(player, c.player, c.label + " (player)");
    ExpectOutcome(Extract(dir / "bad.tvp", LinkageMode::Manager, c.query), c.manager,
                  c.label + " (manager)");
  }
}

TEST(LinkageBadInput, EntriesBeyondTheFileAreNone) {
  TempDir dir;
  test::WriteBytes(dir / "bad.tvp",
                   RawArchive("TVL21", 0xFFFFFFFFu, {{"a", 0, 0, 1}, {"b", 0, 1, 1}}, "xy"));
  for (const LinkageMode mode : {LinkageMode::Player, LinkageMode::Manager}) {
    LinkageReader reader(mode);
    ASSERT_TRUE(reader.OpenArchive(dir / "bad.tvp"));
    // The count is reported as the header states it; the file's length limits the entries, not
    // this number.
    EXPECT_EQ(reader.Count(), 0xFFFFFFFFu);
    EXPECT_EQ(reader.DataStart(), 268u + 272ull * 0xFFFFFFFFull);
    EXPECT_TRUE(reader.ReadEntry(1));
    // Entry 2 would start at 268 + 2 * 272 = 812, where only the two data bytes are left. The
    // larger indexes check that the position is not computed in 32 bits.
    EXPECT_FALSE(reader.ReadEntry(2));
    EXPECT_FALSE(reader.ReadEntry(0xFFFFFFFEu));
    EXPECT_FALSE(reader.ReadEntry(0xFFFFFFFFu));
  }
}

TEST(LinkageBadInput, ExpansionStopsAtTheLimit) {
  TempDir dir;
  const std::string zeros(1 << 20, '\0');
  const std::string packed = ZlibCompress(zeros);
  ASSERT_LT(packed.size(), 2000u) << "a tiny member that expands a thousandfold";
  test::WriteBytes(dir / "bomb.tvp",
                   RawArchive("TVL21", 1, {{"z", kZ, 0, uint32_t(packed.size())}}, packed));
  // The limit is inclusive: 1048576 bytes pass with a limit of 1048576 and fail with one less.
  const Outcome atLimit = Extract(dir / "bomb.tvp", LinkageMode::Player, "z", zeros.size());
  EXPECT_TRUE(atLimit.ok);
  EXPECT_TRUE(atLimit.bytes == zeros);
  EXPECT_TRUE(atLimit.boxes.empty());
  const Outcome over = Extract(dir / "bomb.tvp", LinkageMode::Player, "z", zeros.size() - 1);
  EXPECT_FALSE(over.ok);
  // Some output may have been handed out before the stop, but never the full member.
  EXPECT_LT(over.bytes.size(), zeros.size());
  EXPECT_EQ(over.boxes, std::vector<std::string>{kDecompressFail});
  EXPECT_EQ(kLinkageDefaultExpandLimit, 256ull << 20);
}

TEST(LinkageBadInput, ZlibStreamWithTrailingBytesEndsAtItsEnd) {
  TempDir dir;
  const std::string original = SampleBytes(3000);
  // The member's size covers 13 bytes more than the stream needs. Expansion ends at the stream's
  // own end, and the rest is neither output nor an error.
  const std::string stored = ZlibCompress(original) + "trailing junk";
  test::WriteBytes(dir / "t.tvp",
                   RawArchive("TVL21", 1, {{"z", kZ, 0, uint32_t(stored.size())}}, stored));
  const Outcome out = Extract(dir / "t.tvp", LinkageMode::Player, "z");
  EXPECT_TRUE(out.ok);
  EXPECT_TRUE(out.bytes == original);
  EXPECT_TRUE(out.boxes.empty());
}

}  // namespace
}  // namespace tavlo::linkage
