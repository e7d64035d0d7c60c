// Checks the window dump of a real tracing view: a BMP read back with the view's pixels and the
// resolution fields in pixels per metre, and a file that cannot be written reported as failed.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <string>

#include "display/interaction/PatientSelector.h"
#include "display/views/MainView.h"
#include "display/views/WindowDump.h"
#include "tests/common/ShippedReferences.h"
#include "tests/display/GLTestContext.h"

namespace {

namespace fs = std::filesystem;

std::uint32_t LE32(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

TEST(WindowDump, PixelsPerMetreRoundsHalvesToEven) {
  EXPECT_EQ(PixelsPerMetre(127.0 / 2), 2500);
  EXPECT_EQ(PixelsPerMetre(127), 5000);
  EXPECT_EQ(PixelsPerMetre(0.0127), 0);     // 0.5 goes to 0
  EXPECT_EQ(PixelsPerMetre(0.0381), 2);     // 1.5 goes to 2
}

TEST(WindowDump, WritesTheViewAsABmpWithItsScale) {
  if (!TGLTestContext::Get()) GTEST_SKIP() << "no OpenGL display";
  TPatientSelector ps("");  // without a patient: the background alone
  ps.View.BackgroundColor = 0xFF00FF00;
  TQOGLMainView view;
  view.PS = &ps;
  view.resize(320, 240);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const fs::path file = fs::current_path() / "window-dump.bmp";
  fs::remove(file);
  std::string error = "unchanged";
  ASSERT_TRUE(SaveControlAsBitmap(file.string(), view, error, 127.0 / 2, 127.0 / 2)) << error;
  EXPECT_EQ(error, "");
  const std::string bytes = FileBytes(file);
  ASSERT_GT(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(LE32(bytes, 38), 2500u);
  EXPECT_EQ(LE32(bytes, 42), 2500u);
  const QImage back(QString::fromStdString(file.string()));
  ASSERT_FALSE(back.isNull());
  const double ratio = view.devicePixelRatioF();
  EXPECT_EQ(back.width(), int(320 * ratio));
  EXPECT_EQ(back.height(), int(240 * ratio));
  EXPECT_EQ(qGreen(back.pixel(5, 5)), 254);  // 255 / 256 of full green
  EXPECT_EQ(qRed(back.pixel(5, 5)), 0);
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(fs::current_path()))
    files += e.path().filename().string().rfind("window-dump", 0) == 0;
  EXPECT_EQ(files, 1);

  // A folder that does not exist: reported, never a success.
  error.clear();
  EXPECT_FALSE(SaveControlAsBitmap((fs::current_path() / "no-such-folder" / "dump.bmp").string(), view, error, 127, 127));
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error, "");
  // The old dump is untouched by a failed one.
  EXPECT_EQ(FileBytes(file), bytes);
}

}  // namespace
