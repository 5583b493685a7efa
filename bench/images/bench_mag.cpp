// MAG and BMP decoding on the real pictures, in interleaved rounds
// (bench/common/Rounds.h): MAG to BMP against decoding the resulting BMP
// and against Qt's BMP reader (QImageReader) on that same BMP. For scale, a
// plain copy of the BMP's pixel bytes (memcpy into a kept buffer) runs in
// the same rounds: Qt's reader on an 8-bit BMP is little more than that.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/FileSystem.h"
#include "player/images/M2bc_bcb.h"
#include "bench/common/Rounds.h"

namespace {

using tavlo::bench::Rounds;
using tavlo::bench::Summary;

struct Picture {
  std::string label;
  std::string mag;
  std::vector<uint8_t> bmp;  // the MAG's result
  QByteArray bmpBytes;        // the same for Qt
  size_t pixelOffset = 0;     // of the BMP's pixel bytes
};

Picture LoadPicture(const std::string& label, const std::string& file) {
  Picture p;
  p.label = label;
  p.mag = tavlo::platform::ReadWholeFile(std::string(TAVLO_TESTDATA) + "/mag/" + file).value_or("");
  p.bmp.resize(tavlo::player::TM2BC::GetBmpSizeFromMemory(p.mag));
  if (tavlo::player::TM2BC::MMAG_MagtoBmpFromMemory(p.mag, p.bmp) != 0) p.bmp.clear();
  p.bmpBytes = QByteArray(reinterpret_cast<const char*>(p.bmp.data()), qsizetype(p.bmp.size()));
  if (p.bmp.size() >= 14) {
    p.pixelOffset = p.bmp[10] | p.bmp[11] << 8 | p.bmp[12] << 16 | size_t{p.bmp[13]} << 24;
    if (p.pixelOffset > p.bmp.size()) p.bmp.clear();
  }
  return p;
}

}  // namespace

int main() {
  const Picture pictures[] = {LoadPicture("16-colour", "real-16c-640x400.mag"),
                              LoadPicture("256-colour", "encoded-test2_640x400_256c.mag")};
  bool ok = true;
  Rounds rounds;
  std::vector<uint8_t> out;
  std::vector<uint8_t> copied;
  tavlo::platform::TBitmap bitmap;
  for (const Picture& p : pictures) {
    if (p.bmp.empty()) {
      std::printf("%s: the picture did not decode\n", p.label.c_str());
      return 1;
    }
    rounds.Add(p.label + " MAG to BMP", [&p, &out, &ok] {
      out.resize(p.bmp.size());
      ok &= tavlo::player::TM2BC::MMAG_MagtoBmpFromMemory(p.mag, out) == 0;
    });
    rounds.Add(p.label + " BMP decode", [&p, &bitmap, &ok] {
      const std::string_view bytes(reinterpret_cast<const char*>(p.bmp.data()), p.bmp.size());
      ok &= tavlo::platform::LoadBitmapFromMemory(bytes, bitmap);
    });
    rounds.Add(p.label + " Qt BMP reader", [&p, &ok] {
      QBuffer buffer;
      buffer.setData(p.bmpBytes);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer, "bmp");
      const QImage image = reader.read();
      ok &= !image.isNull();
      tavlo::bench::KeepValue(image.constBits());
    });
    rounds.Add(p.label + " plain copy", [&p, &copied] {
      const size_t bytes = p.bmp.size() - p.pixelOffset;
      copied.resize(bytes);
      std::memcpy(copied.data(), p.bmp.data() + p.pixelOffset, bytes);
      tavlo::bench::KeepMemory();
    });
  }
  rounds.Run();
  rounds.Print("MAG and BMP decoding, 640 x 400, time per picture");
  if (!ok) std::printf("  a decoder failed: the results are void\n");

  Summary summary("MAG and BMP decoding");
  summary.AtMost(rounds, "256-colour MAG <= its BMP decode", "256-colour MAG to BMP", "256-colour BMP decode",
                 1.0);
  summary.AtMost(rounds, "256-colour MAG <= 0.5 x Qt BMP reader", "256-colour MAG to BMP",
                 "256-colour Qt BMP reader", 0.5);
  summary.AtMost(rounds, "4-bit BMP decode <= Qt BMP reader", "16-colour BMP decode",
                 "16-colour Qt BMP reader", 1.0);
  std::printf("  for information: 16-colour MAG / its BMP decode %.3f, / Qt BMP reader %.3f\n",
              rounds.Ratio("16-colour MAG to BMP", "16-colour BMP decode"),
              rounds.Ratio("16-colour MAG to BMP", "16-colour Qt BMP reader"));
  // Qt's reader copies the pixel rows of an 8-bit BMP as they are; the MAG
  // decode has to write the same bytes and decode the flags besides.
  const double qtOverCopy = rounds.Ratio("256-colour Qt BMP reader", "256-colour plain copy");
  std::printf("  for information: 256-colour Qt BMP reader / plain copy of its pixel bytes %.3f, "
              "256-colour MAG to BMP / that copy %.3f;\n"
              "    MAG <= 0.5 x Qt BMP reader asks the MAG decode for %.3f x a plain copy of its own result\n",
              qtOverCopy, rounds.Ratio("256-colour MAG to BMP", "256-colour plain copy"), 0.5 * qtOverCopy);
  return summary.Print() && ok ? 0 : 1;
}
