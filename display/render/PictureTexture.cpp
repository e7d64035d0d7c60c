#include "display/render/PictureTexture.h"

#include <vector>

#include <GL/gl.h>
#include <GL/glu.h>

#include "display/render/GLObjects.h"

unsigned CreateTextureFromBitmap(const TBitmap32& Bmp) {
  const int w = Bmp.Width();
  const int h = Bmp.Height();
  // The texture's size is handed over in 16 bits; a larger picture would come out garbled.
  if (Bmp.Empty() || w > 65535 || h > 65535) return 0;

  std::vector<GLubyte> rgba(std::size_t(w) * std::size_t(h) * 4);
  GLubyte* d = rgba.data();
  for (int y = h - 1; y >= 0; --y) {
    const TColor32* line = Bmp.ScanLine(y);
    for (int x = 0; x < w; ++x, d += 4) {
      d[0] = RedComponent(line[x]);
      d[1] = GreenComponent(line[x]);
      d[2] = BlueComponent(line[x]);
      d[3] = AlphaComponent(line[x]);
    }
  }

  GLuint id = 0;
  glGenTextures(1, &id);
  if (id == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data()) != 0) {
    glDeleteTextures(1, &id);
    return 0;
  }
  CountGLTextures(1);
  return id;
}

void DeletePictureTexture(unsigned TextureId) {
  if (TextureId == 0) return;
  const GLuint id = TextureId;
  glDeleteTextures(1, &id);
  CountGLTextures(-1);
}
