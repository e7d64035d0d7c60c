// Checks the picture textures in an offscreen OpenGL context: rows upside down and RGBA bytes,
// grey pictures as luminance, the picture's own size without mipmaps, linear filtering and
// modulation, pictures larger than the renderer takes shrunk, refusals, and the pictures' texture
// life (made when first drawn and on filter change, deleted on Clean). Skips without a display.

#include "display/render/PictureTexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <GL/gl.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "model/PictureFile.h"
#include "tests/display/GLTestContext.h"

namespace {

using GLContext = TGLTestContext;

class PictureTexture : public ::testing::Test {
protected:
  void SetUp() override {
    if (!GLContext::Get()) GTEST_SKIP() << "no display or OpenGL context";
  }
  void TearDown() override { TXMLPicture::SetTextures(nullptr); }

  // The texture's level as RGBA bytes, rows from the texture's first.
  static std::vector<GLubyte> Level(unsigned id, int level, GLint& w, GLint& h) {
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    std::vector<GLubyte> bytes(std::size_t(w) * std::size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
  }
};

TEST_F(PictureTexture, RowsUpsideDownAsRgba) {
  TBitmap32 bmp(4, 2);
  for (int x = 0; x < 4; ++x) {
    bmp.SetPixel(x, 0, Color32(std::uint8_t(10 + x), 20, 30, 255));   // top row
    bmp.SetPixel(x, 1, Color32(200, std::uint8_t(100 + x), 50, 128));  // bottom row
  }
  const unsigned id = CreateTextureFromBitmap(bmp);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(glIsTexture(id), GL_TRUE);
  GLint w = 0, h = 0;
  const std::vector<GLubyte> level0 = Level(id, 0, w, h);
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 2);
  for (int x = 0; x < 4; ++x) {
    const GLubyte* first = &level0[std::size_t(4 * x)];
    const GLubyte* second = &level0[std::size_t(16 + 4 * x)];
    EXPECT_EQ(std::vector<int>(first, first + 4), (std::vector<int>{200, 100 + x, 50, 128})) << x;
    EXPECT_EQ(std::vector<int>(second, second + 4), (std::vector<int>{10 + x, 20, 30, 255})) << x;
  }
  // No mipmaps: nothing reads them with linear filtering.
  GLint maxLevel = -1;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
  EXPECT_EQ(maxLevel, 0);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 0);

  GLint minFilter = 0, magFilter = 0, envMode = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
  EXPECT_EQ(minFilter, GL_LINEAR);
  EXPECT_EQ(magFilter, GL_LINEAR);
  EXPECT_EQ(envMode, GL_MODULATE);

  DeletePictureTexture(id);
  EXPECT_EQ(glIsTexture(id), GL_FALSE);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PictureTexture, OddSizesAndRefusals) {
  // Sizes that are not powers of two stay as they are, texel for pixel.
  TBitmap32 bmp(3, 5);
  TBitmap8 grey(3, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x) {
      bmp.SetPixel(x, y, Color32(std::uint8_t(50 * x), std::uint8_t(40 * y), 7, std::uint8_t(255 - y)));
      grey.SetPixel(x, y, std::uint8_t(10 * x + 60 * y));
    }
  for (const bool isGrey : {false, true}) {
    SCOPED_TRACE(isGrey ? "grey" : "colour");
    const unsigned odd = isGrey ? CreateTextureFromBitmap(grey) : CreateTextureFromBitmap(bmp);
    ASSERT_NE(odd, 0u);
    GLint w = 0, h = 0;
    const std::vector<GLubyte> texels = Level(odd, 0, w, h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 3; ++x) {
        const GLubyte* t = &texels[std::size_t(4 * (3 * (4 - y) + x))];  // the last row first
        // Read back as RGBA, luminance comes as red alone (drawn, it is grey: see MainViewPictures).
        const TColor32 c = isGrey ? Color32(grey.Pixel(x, y), 0, 0) : bmp.Pixel(x, y);
        EXPECT_EQ(std::vector<int>(t, t + 4),
                  (std::vector<int>{RedComponent(c), GreenComponent(c), BlueComponent(c), AlphaComponent(c)}))
            << x << "," << y;
      }
    if (isGrey) {  // one byte a texel
      GLint luminance = 0, red = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_LUMINANCE_SIZE, &luminance);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &red);
      EXPECT_EQ(luminance, 8);
      EXPECT_EQ(red, 0);
    }
    DeletePictureTexture(odd);
  }
  EXPECT_EQ(CreateTextureFromBitmap(TBitmap32()), 0u);
  EXPECT_EQ(CreateTextureFromBitmap(TBitmap8()), 0u);
  DeletePictureTexture(0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PictureTexture, APictureLargerThanTheRendererTakesIsShrunk) {
  GLint most = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  ASSERT_GT(most, 0);
  // Three times as wide as the renderer takes (the old 16-bit limit of 65535 is passed too on
  // small renderers): shrunk by 3, each texel the mean of its pixels.
  const int wide = 3 * most;
  TBitmap8 grey(wide, 2);
  for (int x = 0; x < wide; ++x) {
    grey.SetPixel(x, 0, std::uint8_t(x % 3 == 0 ? 90 : 0));  // mean 30
    grey.SetPixel(x, 1, 200);
  }
  TBitmap32 colour(wide, 1, Color32(10, 20, 30, 255));
  colour.SetPixel(wide - 1, 0, Color32(40, 50, 60, 255));
  for (const bool isGrey : {true, false}) {
    SCOPED_TRACE(isGrey ? "grey" : "colour");
    const unsigned id = isGrey ? CreateTextureFromBitmap(grey) : CreateTextureFromBitmap(colour);
    ASSERT_NE(id, 0u);
    GLint w = 0, h = 0;
    const std::vector<GLubyte> texels = Level(id, 0, w, h);
    EXPECT_EQ(w, most);
    if (isGrey) {
      ASSERT_EQ(h, 1);  // two rows shrunk by 3 give one
      EXPECT_EQ(texels[0], 115);  // the box of 3 x 2: (90 + 3 * 200) / 6 = 115.5, rounded down
    } else {
      ASSERT_EQ(h, 1);
      EXPECT_EQ((std::vector<int>{texels[0], texels[1], texels[2]}), (std::vector<int>{10, 20, 30}));
      const GLubyte* last = &texels[std::size_t(4 * (most - 1))];
      EXPECT_EQ((std::vector<int>{last[0], last[1], last[2]}), (std::vector<int>{20, 30, 40}));
    }
    DeletePictureTexture(id);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

class TestAnalysis : public TXMLNode {
protected:
  void AfterConstruction() override { RegisterChildNode<TXMLPicture>("Xray"); }
};

TEST_F(PictureTexture, PictureMakesAndFreesItsTexture) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("quarn_texture_" + std::to_string(::getpid()) + ".bmp");
  TBitmap32 bmp(4, 4, Color32(100, 150, 200));
  WriteBmpFile(bmp, file.string());

  TGLPictureTextures textures;
  TXMLPicture::SetTextures(&textures);
  TXMLDocument doc;
  doc.LoadFromString("<Lateral><Xray><Filename>" + file.string() + "</Filename></Xray></Lateral>");
  const IXMLPicture xray = doc.GetDocBinding<TestAnalysis>("Lateral")->FindChild("Xray")->As<TXMLPicture>();
  ASSERT_EQ(xray->Load(), (TPoint{4, 4}));
  EXPECT_EQ(xray->GetTextureId(), 0u);  // made when it is first drawn
  ASSERT_TRUE(xray->Prepare());
  const unsigned first = xray->GetTextureId();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(glIsTexture(first), GL_TRUE);

  xray->EnsureChild("Filters")->SetChildText("Invert", "True");
  xray->UpdateBitmap();
  const unsigned second = xray->GetTextureId();
  ASSERT_NE(second, 0u);
  EXPECT_EQ(glIsTexture(first), GL_FALSE);
  GLint w = 0, h = 0;
  const std::vector<GLubyte> texels = Level(second, 0, w, h);
  EXPECT_EQ(std::vector<int>(texels.begin(), texels.begin() + 4), (std::vector<int>{155, 105, 55, 255}));

  xray->Clean();
  EXPECT_EQ(xray->GetTextureId(), 0u);
  EXPECT_EQ(glIsTexture(second), GL_FALSE);
  std::filesystem::remove(file);
}

}  // namespace
