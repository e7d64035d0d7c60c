// Checks the main view's pictures decoded when first drawn, as a real widget under Xvfb: switching
// stages shows each stage's X-ray pixel for pixel as a frame drawn from the eagerly decoded
// 32-bit picture, going back is served from the cache, the pictures of stages not shown stay
// undecoded, a truncated file is reported once and draws nothing, and a picture kept decoded
// follows its file when the file is replaced, rewritten (also with its time put back), truncated
// or deleted.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "display/drawing/DrawingSettings.h"
#include "display/drawing/Regimen.h"
#include "display/render/GLObjects.h"
#include "display/render/PictureTexture.h"
#include "display/views/MainView.h"
#include "model/PictureFile.h"
#include "model/PointData.h"
#include "tests/display/GLTestContext.h"
#include "tests/display/SelectorFixture.h"

namespace {

namespace fs = std::filesystem;

// A textured grey X-ray (gradients and noise) as a JPEG in the build tree.
std::string GreyXrayJpeg(const std::string& name, int w, int h, unsigned seed) {
  QImage image(w, h, QImage::Format_Grayscale8);
  unsigned r = seed;
  for (int y = 0; y < h; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < w; ++x) {
      r = r * 1664525u + 1013904223u;
      line[x] = uchar(std::clamp(int(120 * x / w + 90 * y / h) + int(r >> 27) - 16, 0, 255));
    }
  }
  const std::string path = (fs::current_path() / name).string();
  EXPECT_TRUE(image.save(QString::fromStdString(path), "JPEG", 90));
  return path;
}

// The bytes of a grey BMP of that size: every seed gives other pixels in the same number of bytes.
std::string GreyBmpBytes(int w, int h, unsigned seed) {
  TBitmap32 bitmap(w, h);
  unsigned r = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      r = r * 1664525u + 1013904223u;
      const auto v = std::uint8_t(std::clamp(int(200 * x / w + 40 * y / h) + int(r >> 27) - 16, 0, 255));
      bitmap.SetPixel(x, y, Color32(v, v, v));
    }
  const fs::path file = fs::current_path() / ("grey-bmp-" + std::to_string(seed) + ".bmp");
  WriteBmpFile(bitmap, file.string());
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  fs::remove(file);
  return bytes;
}

class MainViewPictures : public SampleSelector {
protected:
  void SetUp() override {
    if (!TGLTestContext::Get()) GTEST_SKIP() << "no OpenGL display";
    SampleSelector::SetUp();
    Regimens.SetBaseRegimen("Complete");
    for (int no : {1, 2}) Stage(no)->SetVisible(no == 1);
    MakeCurrent(1);
    PS.State = EState::SStage;
    PS.ImageView = EImageView::IVXray;
    PS.AnalysisView = EAnalysisView::AVLateral;
    PS.SelectView = ESelectView::SVCurrent;
    PS.DetermineInputPictures();
    View = std::make_unique<TQOGLMainView>();
    View->PS = &PS;
    View->DS = &Settings;
    View->PredefinedStructures = Shipped().Refs.PredefinedStructures;
    View->Regimens = &Regimens;
    View->OnNotification = [this](TQOGLComponent&, const std::string& text, ENotification kind) {
      if (kind == ENotification::NError) Errors.push_back(text);
    };
    View->resize(700, 600);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    View->ResetWorld();
    View->World().ZoomRatio = 1.5;
    TXMLPicture::SetTextures(&Textures);
  }
  void TearDown() override {
    if (View && View->MakeCurrentContext())
      for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s))
        if (IXMLPointData a = s->Lateral())
          if (IXMLPicture x = a->Xray()) x->Release();
    TXMLPicture::SetTextures(nullptr);
    View.reset();
  }
  void Show(int no) {
    for (int n : {1, 2}) Stage(n)->SetVisible(n == no);
    MakeCurrent(no);
    PS.DetermineInputPictures();
  }
  QImage Paint() {
    View->Repaint();
    return View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
  IXMLPicture Xray(int no) const { return Stage(no)->Lateral()->Xray(); }

  TXMLRegimens Regimens{kQuarnFolder};
  TDrawingSettings Settings;
  TGLPictureTextures Textures;
  std::unique_ptr<TQOGLMainView> View;
  std::vector<std::string> Errors;
};

TEST_F(MainViewPictures, SwitchingStagesShowsEachXrayAsTheEagerlyDecodedOne) {
  const std::string files[] = {GreyXrayJpeg("lazy-xray-1.jpg", 301, 257, 3), GreyXrayJpeg("lazy-xray-2.jpg", 280, 310, 9)};
  ASSERT_TRUE(View->MakeCurrentContext());
  for (int no : {1, 2}) {
    Xray(no)->SetFilename(files[no - 1]);
    EXPECT_EQ(Xray(no)->Load().X, no == 1 ? 301 : 280);
    EXPECT_FALSE(Xray(no)->IsDecoded());
  }

  Show(1);
  const QImage lazy1 = Paint();
  EXPECT_TRUE(Xray(1)->IsDecoded());
  EXPECT_TRUE(Xray(1)->IsGrey());
  EXPECT_FALSE(Xray(2)->IsDecoded()) << "a stage not shown keeps no picture";
  Show(2);
  const QImage lazy2 = Paint();
  EXPECT_TRUE(Xray(2)->IsDecoded());
  // Going back is served from the cache: the same bitmap, no decoding.
  const TBitmap8* kept = Xray(1)->GetGreyBitmap();
  Show(1);
  const QImage again1 = Paint();
  EXPECT_EQ(Xray(1)->GetGreyBitmap(), kept);
  EXPECT_TRUE(again1 == lazy1);
  EXPECT_FALSE(lazy1 == lazy2);
  lazy1.save("main-view-lazy-xray-1.png");
  lazy2.save("main-view-lazy-xray-2.png");

  // The frames drawn from the whole picture decoded at once into 32 bits (RGBA textures).
  for (int no : {1, 2}) {
    ASSERT_TRUE(View->MakeCurrentContext());
    Xray(no)->Release();
    Xray(no)->SetOriginalBitmap(std::make_unique<TBitmap32>(ReadPictureFile(files[no - 1])));
    Xray(no)->UpdateBitmap();
    ASSERT_NE(Xray(no)->GetBitmap(), nullptr);
    Show(no);
    const QImage eager = Paint();
    EXPECT_TRUE(eager == (no == 1 ? lazy1 : lazy2)) << "stage " << no;
  }
  EXPECT_TRUE(Errors.empty());
}

// The window's texture maker makes the view's context current itself: whoever loads, filters
// or frees a picture (a patient replaced, a photo deleted, the statistics mean freed) needs no
// context of its own, whichever one is current, and a paint keeps the framebuffer it has bound.
TEST_F(MainViewPictures, TheTextureMakerMakesAndFreesTexturesInTheViewsContext) {
  TGLPictureTextures textures([this] { return View->EnsureContextCurrent(); });
  TXMLPicture::SetTextures(&textures);
  const int before = LiveGLObjects().Textures;
  Xray(1)->SetFilename(GreyXrayJpeg("maker-xray.jpg", 120, 90, 5));
  TGLTestContext::Get();  // another context current while the picture is loaded
  EXPECT_EQ(Xray(1)->Load().X, 120);
  Show(1);
  Paint();
  const unsigned first = Xray(1)->GetTextureId();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(LiveGLObjects().Textures, before + 1);

  // Filtered, then freed, each with the test's context current: the old textures go in the view's.
  TGLTestContext::Get();
  Xray(1)->EnsureChild("Filters")->SetChildText("Invert", "True");
  Xray(1)->UpdateBitmap();
  TGLTestContext::Get();
  Xray(1)->Clean();
  EXPECT_EQ(Xray(1)->GetTextureId(), 0u);
  EXPECT_EQ(LiveGLObjects().Textures, before);
  ASSERT_TRUE(View->MakeCurrentContext());
  EXPECT_EQ(glIsTexture(first), GL_FALSE);

  // Already current, the context keeps the framebuffer bound (a paint drawing into a layer).
  QOpenGLFramebufferObject layer(16, 16);
  ASSERT_TRUE(layer.bind());
  EXPECT_TRUE(View->EnsureContextCurrent());
  GLint bound = 0;
  glGetIntegerv(0x8CA6 /* GL_FRAMEBUFFER_BINDING */, &bound);
  EXPECT_EQ(GLuint(bound), layer.handle());
  layer.release();

  // Without a context to make current nothing is made, and nothing is deleted in another one.
  TGLPictureTextures none([] { return false; });
  EXPECT_EQ(none.CreateTexture(TBitmap32(4, 4, Color32(1, 2, 3))), 0u);
  none.DeleteTexture(first);
  EXPECT_EQ(LiveGLObjects().Textures, before);
  TXMLPicture::SetTextures(&Textures);
}

TEST_F(MainViewPictures, ATruncatedXrayIsReportedOnceAndDrawsNothing) {
  const std::string whole = GreyXrayJpeg("lazy-xray-cut.jpg", 200, 160, 5);
  std::string bytes;
  {
    std::ifstream in(whole, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_TRUE(View->MakeCurrentContext());
  Xray(1)->SetFilename("");
  PS.DetermineInputPictures();
  const QImage without = Paint();
  {
    std::ofstream out(whole, std::ios::binary | std::ios::trunc);
    out << bytes.substr(0, bytes.size() / 2);
  }
  Xray(1)->SetFilename(whole);
  ASSERT_EQ(Xray(1)->Load().X, 200);  // the header is whole
  PS.DetermineInputPictures();
  const QImage first = Paint();
  const QImage second = Paint();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("lazy-xray-cut.jpg"), std::string::npos) << Errors[0];
  EXPECT_TRUE(first == without);
  EXPECT_TRUE(second == without);
  EXPECT_EQ(Xray(1)->GetTextureId(), 0u);
  EXPECT_EQ(Xray(1)->GetFilename(), whole);  // the document keeps the name
}

TEST_F(MainViewPictures, AKeptXrayFollowsItsFileWhenTheFileChanges) {
  const std::string file = (fs::current_path() / "followed-xray.bmp").string();
  const std::string original = GreyBmpBytes(240, 200, 11);
  const auto write = [&](const std::string& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
  };
  write(file, original);
  ASSERT_TRUE(View->MakeCurrentContext());
  Xray(1)->SetFilename("");
  PS.DetermineInputPictures();
  const QImage without = Paint();
  Xray(1)->SetFilename(file);
  ASSERT_EQ(Xray(1)->Load().X, 240);
  PS.DetermineInputPictures();
  const QImage first = Paint();
  ASSERT_FALSE(first == without);
  ASSERT_TRUE(Xray(1)->IsDecoded());

  const struct {
    const char* Name;
    std::function<void()> Change;
    bool Readable;
  } cases[] = {
      // Other pixels in as many bytes: only the time tells (a second later, as a slow copy gives).
      {"rewritten in place, same size, a later time",
       [&] {
         const auto time = fs::last_write_time(file);
         write(file, GreyBmpBytes(240, 200, 12));
         fs::last_write_time(file, time + std::chrono::seconds(1));
       },
       true},
      // Other pixels in as many bytes with the old time put back ("touch -r", a restore or a
      // sync): only the change time tells.
      {"rewritten in place, same size, its time put back",
       [&] {
         const auto time = fs::last_write_time(file);
         write(file, GreyBmpBytes(240, 200, 14));
         fs::last_write_time(file, time);
       },
       true},
      // A copy that keeps the time, renamed over the name: only the file's identity tells.
      {"replaced by another file of the same size and time",
       [&] {
         const std::string other = file + ".new";
         write(other, GreyBmpBytes(240, 200, 13));
         fs::last_write_time(other, fs::last_write_time(file));
         fs::rename(other, file);
       },
       true},
      {"truncated", [&] { fs::resize_file(file, 1000); }, false},
      {"deleted", [&] { fs::remove(file); }, false},
      {"there again", [&] { write(file, original); }, true},
  };
  QImage before = first;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Errors.clear();
    c.Change();
    const QImage followed = Paint();
    const QImage again = Paint();
    EXPECT_TRUE(again == followed);
    if (c.Readable) {
      EXPECT_TRUE(Errors.empty()) << Errors.front();
      EXPECT_FALSE(followed == before) << "the old picture is still drawn";
      EXPECT_FALSE(followed == without);
      // What a fresh load of the file draws.
      Xray(1)->Load();
      EXPECT_TRUE(Paint() == followed);
    } else {
      // Said once, as at the first drawing, and nothing drawn.
      ASSERT_EQ(Errors.size(), 1u);
      EXPECT_NE(Errors[0].find("followed-xray.bmp"), std::string::npos) << Errors[0];
      EXPECT_TRUE(followed == without);
      EXPECT_EQ(Xray(1)->GetTextureId(), 0u);
    }
    before = followed;
  }
  EXPECT_TRUE(before == first);
  before.save("main-view-followed-xray.png");
}

}  // namespace
