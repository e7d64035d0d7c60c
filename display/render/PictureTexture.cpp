#include "display/render/PictureTexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <GL/gl.h>

#include "display/render/GLObjects.h"

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif

namespace {

int MaxTextureSize() {
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size > 0 ? size : 1024;  // every renderer takes that much
}

// The factor by which a picture shrinks to fit the renderer; 1 when it fits.
int ShrinkFactor(int w, int h) {
  const int most = MaxTextureSize();
  return std::max({1, (w + most - 1) / most, (h + most - 1) / most});
}

// The picture reduced by Factor in both directions, each pixel the mean of its box (the boxes
// at the right and bottom edges may be smaller).
template <class TBitmap, int Channels, class TGet, class TMake>
TBitmap Shrunk(const TBitmap& Src, int Factor, TGet Get, TMake Make) {
  const int w = (Src.Width() + Factor - 1) / Factor;
  const int h = (Src.Height() + Factor - 1) / Factor;
  TBitmap out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned sum[Channels] = {};
      unsigned n = 0;
      for (int sy = y * Factor; sy < std::min(Src.Height(), (y + 1) * Factor); ++sy)
        for (int sx = x * Factor; sx < std::min(Src.Width(), (x + 1) * Factor); ++sx, ++n)
          for (int c = 0; c < Channels; ++c) sum[c] += Get(Src.Pixel(sx, sy), c);
      out.SetPixel(x, y, Make(sum, n));
    }
  return out;
}

// A texture of W x H texels from the picture's rows, handed over bottom row first (the
// texture's first row is the picture's last) in strips through a small buffer.
template <class TRow>
unsigned Upload(int W, int H, GLint InternalFormat, GLenum Format, GLenum Type, std::size_t RowBytes, TRow Row) {
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint id = 0;
  glGenTextures(1, &id);
  if (id == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, InternalFormat, W, H, 0, Format, Type, nullptr);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &id);
    return 0;
  }
  const int strip = int(std::clamp<std::size_t>((std::size_t(1) << 18) / std::max<std::size_t>(RowBytes, 1), 1, H));
  std::vector<unsigned char> buffer(RowBytes * std::size_t(strip));
  for (int first = 0; first < H; first += strip) {
    const int rows = std::min(strip, H - first);
    for (int j = 0; j < rows; ++j) std::memcpy(buffer.data() + RowBytes * std::size_t(j), Row(H - 1 - (first + j)), RowBytes);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, W, rows, Format, Type, buffer.data());
  }
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &id);
    return 0;
  }
  CountGLTextures(1);
  return id;
}

}  // namespace

unsigned CreateTextureFromBitmap(const TBitmap32& Bmp) {
  if (Bmp.Empty()) return 0;
  if (const int f = ShrinkFactor(Bmp.Width(), Bmp.Height()); f > 1)
    return CreateTextureFromBitmap(Shrunk<TBitmap32, 4>(
        Bmp, f, [](TColor32 c, int channel) { return unsigned((c >> (8 * channel)) & 0xFF); },
        [](const unsigned* sum, unsigned n) {
          TColor32 c = 0;
          for (int channel = 0; channel < 4; ++channel) c |= TColor32((sum[channel] + n / 2) / n) << (8 * channel);
          return c;
        }));
  // 0xAARRGGBB values as they are: no conversion to RGBA bytes.
  return Upload(Bmp.Width(), Bmp.Height(), GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                std::size_t(Bmp.Width()) * 4, [&](int y) { return Bmp.ScanLine(y); });
}

unsigned CreateTextureFromBitmap(const TBitmap8& Bmp) {
  if (Bmp.Empty()) return 0;
  if (const int f = ShrinkFactor(Bmp.Width(), Bmp.Height()); f > 1)
    return CreateTextureFromBitmap(Shrunk<TBitmap8, 1>(
        Bmp, f, [](std::uint8_t v, int) { return unsigned(v); },
        [](const unsigned* sum, unsigned n) { return std::uint8_t((sum[0] + n / 2) / n); }));
  return Upload(Bmp.Width(), Bmp.Height(), GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, std::size_t(Bmp.Width()),
                [&](int y) { return Bmp.ScanLine(y); });
}

void DeletePictureTexture(unsigned TextureId) {
  if (TextureId == 0) return;
  const GLuint id = TextureId;
  glDeleteTextures(1, &id);
  CountGLTextures(-1);
}
