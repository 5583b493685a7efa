/*
 * Runs the plug-in host against small test libraries and against the real picture plug-ins. A test
 * copies libraries into a fresh folder under names of its choice, loads them through a mask, and
 * hands picture bytes to the host, which tries its plug-ins in name order until one decodes them
 * into a TBitmap. As a test library answers a single colour, the first pixel tells which one did
 * the work. The real plug-ins are loaded from their own folder and compared with a second decoder.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "player/images/M2bc_bcb.h"
#include "player/images/TSPlug.h"
#include "tests/support/TempDir.h"

using tavlo::player::TSusiePlugIn;
using tavlo::platform::TBitmap;
namespace fs = std::filesystem;

namespace {

const fs::path kTestSpi = TAVLO_TEST_SPI_DIR;
const fs::path kBin = TAVLO_BIN_DIR;
// The lengths are given because the tail is ten zero bytes; the test plug-ins look only at the
// first six of the 16.
const std::string kPicture = std::string("TSTPIC", 6) + std::string(10, '\0');

// A fresh folder for plug-ins, removed with everything in it.
class TempFolder : public tavlo::test::TempDir {
 public:
  TempFolder() : TempDir("tavlo-spi") {}
  std::string Mask(const std::string& pattern = "*.SPI") const { return *this / pattern; }
  // The library gets a new name on the way, so a test can set the load order. copy_file throws
  // when the name is already taken in the folder.
  void Add(const fs::path& library, const std::string& name) const { fs::copy_file(library, *this / name); }
};

fs::path TestSpi(const char* name) { return kTestSpi / (std::string(name) + ".spi"); }

// Answers the first pixel, or 0xDEAD when nothing decoded, a value that neither red (0xFF0000) nor
// blue (0x0000FF) can give. The size checks are EXPECT because ASSERT needs a function returning
// void.
uint32_t DecodedColour(TSusiePlugIn& host) {
  TBitmap bitmap;
  if (!host.LoadPictureFromMemory(kPicture.data(), kPicture.size(), &bitmap)) return 0xDEAD;
  EXPECT_EQ(bitmap.Width, 2);
  EXPECT_EQ(bitmap.Height, 2);
  return bitmap.Pixels.empty() ? 0xDEAD : bitmap.Pixels[0];
}

TEST(PlugInHost, TheFirstInNameOrderDecodes) {
  struct Case {
    const char* First;
    const char* Second;
    uint32_t Colour;
  };
  // Both orders are tried, so neither the colour nor the order of copying can decide the result by
  // chance.
  const Case cases[] = {{"red", "blue", 0xFF0000}, {"blue", "red", 0x0000FF}};
  for (const Case& c : cases) {
    TempFolder folder;
    // Name order ignores nothing but bytes: "A..." before "b...".
    folder.Add(TestSpi(c.Second), "b-second.spi");
    folder.Add(TestSpi(c.First), "A-first.SPI");
    TSusiePlugIn host;
    // Must be ASSERT: the next line dereferences the plug-in at index 0.
    ASSERT_EQ(host.LoadPlugIns(folder.Mask()), 2);
    EXPECT_EQ(host.GetPlugIn(0, nullptr)->FileName, folder.Path() + "/A-first.SPI");
    EXPECT_EQ(DecodedColour(host), c.Colour) << c.First;
  }
}

TEST(PlugInHost, UnusableLibrariesAreSkippedSilently) {
  TempFolder folder;
  // Just 4-red.spi may count. The files 0 to 3 fit the mask but are refused while loading, and
  // 5-blue.dll works as a library but falls outside *.SPI.
  folder.Write("0-text.spi", "this is not a library\r\n");
  folder.Add(TestSpi("noentry"), "1-noentry.spi");
  folder.Add(TestSpi("archive"), "2-archive.spi");
  folder.Add(TestSpi("infoonly"), "3-infoonly.spi");
  folder.Add(TestSpi("red"), "4-red.spi");
  folder.Add(TestSpi("blue"), "5-blue.dll");
  TSusiePlugIn host;
  EXPECT_EQ(host.LoadPlugIns(folder.Mask()), 1);
  ASSERT_EQ(host.PlugInCount(), 1);
  const tavlo::player::TPlug* plug = host.GetPlugIn(0, nullptr);
  EXPECT_EQ(plug->FileName, folder.Path() + "/4-red.spi");
  EXPECT_EQ(plug->ApiVersion, "00IN");
  EXPECT_EQ(plug->PlugInName, "test plug-in");
  // The plug-in itself answers "*.tst"; the host keeps the mask in upper case.
  EXPECT_EQ(plug->FileMask, "*.TST");
  EXPECT_EQ(plug->FormatName, "Test picture");
  // GetPictureInfo is optional: the test plug-ins have none.
  EXPECT_EQ(plug->GetPictureInfo, nullptr);
  EXPECT_NE(plug->GetPicture, nullptr);
}

TEST(PlugInHost, FilterAndRepeatedLoading) {
  TempFolder folder;
  folder.Add(TestSpi("red"), "red.spi");
  TSusiePlugIn host;
  // The filter starts with the catch-all pair, and a loaded plug-in appends its own "name
  // [mask]|mask|" pair.
  EXPECT_EQ(host.Filter, "AllType   [*.*]|*.*|");
  EXPECT_EQ(host.LoadPlugIns(folder.Mask()), 1);
  EXPECT_EQ(host.Filter, "AllType   [*.*]|*.*|Test picture   [*.TST]|*.TST|");
  // The result counts newly added plug-ins, so loading the same folder again gives 0 and leaves
  // the list at one.
  EXPECT_EQ(host.LoadPlugIns(folder.Mask()), 0);
  EXPECT_EQ(host.PlugInCount(), 1);
  EXPECT_EQ(host.GetPlugIn(1, nullptr), nullptr);
  // With a negative index the second argument decides: the plug-in passed in comes back.
  EXPECT_EQ(host.GetPlugIn(-1, host.GetPlugIn(0, nullptr)), host.GetPlugIn(0, nullptr));
  host.UnloadPlugIns();
  EXPECT_EQ(host.PlugInCount(), 0);
  EXPECT_EQ(DecodedColour(host), 0xDEADu);
}

TEST(PlugInHost, MaskIgnoresLetterCase) {
  TempFolder folder;
  folder.Add(TestSpi("red"), "lower.spi");
  folder.Add(TestSpi("blue"), "Mixed.Spi");
  TSusiePlugIn host;
  EXPECT_EQ(host.LoadPlugIns(folder.Mask("*.spi")), 2);
}

TEST(PlugInHost, FailingDecodersPassToTheNext) {
  for (const char* broken : {"failing", "garbage"}) {
    TempFolder folder;
    folder.Add(TestSpi(broken), "1.spi");
    folder.Add(TestSpi("blue"), "2.spi");
    TSusiePlugIn host;
    // Both libraries must load, which proves that the first one fails at decoding and not at
    // loading.
    ASSERT_EQ(host.LoadPlugIns(folder.Mask()), 2);
    EXPECT_EQ(DecodedColour(host), 0x0000FFu) << broken;
  }
}

TEST(PlugInHost, ProgressReachesOnWorking) {
  TempFolder folder;
  folder.Add(TestSpi("red"), "red.spi");
  TSusiePlugIn host;
  host.LoadPlugIns(folder.Mask());
  std::vector<std::pair<int, int>> calls;
  host.OnWorking = [&](TSusiePlugIn& sender, int num, int denom) {
    EXPECT_EQ(&sender, &host);
    calls.emplace_back(num, denom);
  };
  EXPECT_EQ(DecodedColour(host), 0xFF0000u);
  // These are the two calls GetPicture makes, 1 of 2 before building the picture and 2 of 2 after
  // it.
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
}

TEST(PlugInHost, MissingDataOrUnknownPicture) {
  TempFolder folder;
  folder.Add(TestSpi("red"), "red.spi");
  TSusiePlugIn host;
  host.LoadPlugIns(folder.Mask());
  TBitmap bitmap;
  EXPECT_FALSE(host.LoadPictureFromMemory(nullptr, 10, &bitmap));
  EXPECT_FALSE(host.LoadPictureFromMemory(kPicture.data(), kPicture.size(), nullptr));
  const std::string other = "NOTPIC";
  // Also six bytes long, so IsSupported has enough to compare and refuses it for its content.
  EXPECT_FALSE(host.LoadPictureFromMemory(other.data(), other.size(), &bitmap));
  // A picture shorter than the head handed to IsSupported.
  EXPECT_TRUE(host.LoadPictureFromStream(kPicture, 6, bitmap));
  EXPECT_FALSE(host.LoadPictureFromFile(folder.Path() + "/missing.tst", bitmap));
  EXPECT_TRUE(fs::is_directory(folder.Path()));
  EXPECT_EQ(TSusiePlugIn().LoadPlugIns(folder.Path() + "/no-folder/*.SPI"), 0);
}

// --- the real plug-ins ---------------------------------------------------------

std::string Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes.toStdString();
}

// Returns void so that ASSERT can be used; a failure leaves only this helper, not the calling
// test. Sizes are compared first, which keeps Row(y)[x] within the bitmap. The mask drops the
// alpha byte, which Qt sets to 0xFF in this format.
void ExpectSamePixels(const TBitmap& bitmap, const QImage& reference) {
  const QImage rgb = reference.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(bitmap.Width, rgb.width());
  ASSERT_EQ(bitmap.Height, rgb.height());
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x)
      ASSERT_EQ(bitmap.Row(y)[x], rgb.pixel(x, y) & 0xFFFFFFu) << x << "," << y;
}

// The three channels follow different formulas, so swapped channels, rows or columns show up:
// pixel (6, 4) is 216, 240 and 312 & 0xFF = 56.
QImage TestImage() {
  QImage image(7, 5, QImage::Format_RGB32);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) image.setPixel(x, y, qRgb(x * 36, y * 60, (x * y * 13) & 0xFF));
  return image;
}

TEST(QtImagePlugIn, DecodesPngJpegAndGif) {
  TSusiePlugIn host;
  ASSERT_EQ(host.LoadPlugIns((kBin / "qtimage.spi").string()), 1);
  EXPECT_EQ(host.GetPlugIn(0, nullptr)->FileMask, "*.PNG;*.JPG;*.JPEG;*.GIF");
  const QImage image = TestImage();
  // One red pixel.
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\x00"
                        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                        35);
  const std::string pictures[] = {Encode(image, "PNG"), Encode(image, "JPEG"), gif};
  for (const std::string& bytes : pictures) {
    TBitmap bitmap;
    ASSERT_TRUE(host.LoadPictureFromMemory(bytes.data(), bytes.size(), &bitmap)) << bytes.substr(0, 4);
    // The reference is Qt's decoding of the same bytes, not the source image, because JPEG does
    // not give the source back exactly.
    ExpectSamePixels(bitmap, QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                              static_cast<int>(bytes.size())));
  }
  TBitmap png;
  ASSERT_TRUE(host.LoadPictureFromStream(pictures[0], pictures[0].size(), png));
  ExpectSamePixels(png, image);  // lossless
}

TEST(QtImagePlugIn, BrokenPngIsRefused) {
  TSusiePlugIn host;
  ASSERT_EQ(host.LoadPlugIns((kBin / "qtimage.spi").string()), 1);
  // Twenty bytes hold the 8-byte PNG signature, the length and type of the first chunk and the
  // width, so the picture is still recognisable as PNG but cannot be decoded.
  const std::string png = Encode(TestImage(), "PNG").substr(0, 20);
  TBitmap bitmap;
  EXPECT_FALSE(host.LoadPictureFromMemory(png.data(), png.size(), &bitmap));
}

TEST(MagPlugIn, DecodesLikeTheBuiltInConverter) {
  TSusiePlugIn host;
  ASSERT_EQ(host.LoadPlugIns((kBin / "mag.spi").string()), 1);
  for (const char* name : {"real-16c-640x400.mag", "encoded-rgb24_128x64_256c.mag"}) {
    const std::string path = std::string(TAVLO_TESTDATA) + "/mag/" + name;
    TBitmap viaPlugIn, direct;
    ASSERT_TRUE(host.LoadPictureFromFile(path, viaPlugIn)) << name;
    tavlo::player::TM2BC converter;
    ASSERT_TRUE(tavlo::player::LoadMagPicture(converter, path, direct));
    // The width is checked too, as equal pixel lists could belong to pictures of different shape.
    EXPECT_EQ(viaPlugIn.Width, direct.Width);
    EXPECT_EQ(viaPlugIn.Pixels, direct.Pixels);
  }
  TBitmap bitmap;
  EXPECT_FALSE(host.LoadPictureFromFile(std::string(TAVLO_TESTDATA) + "/mag/not-mag-maki01.mki", bitmap));
}

}  // namespace
