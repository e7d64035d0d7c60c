#pragma once
// OpenGL textures of pictures. Every call needs the view's rendering context current; a texture
// belongs to the context that was current when it was made.

#include "model/Bitmap32.h"
#include "model/Bitmap8.h"
#include "model/Picture.h"

// A new texture of the bitmap at its own size (no mipmaps: the filtering is linear) with the
// environment mode modulate. The rows are turned upside down (the bitmap's last row is the
// texture's first). A 32-bit bitmap gives RGBA texels, a grey one luminance texels (one byte a
// pixel, drawn as opaque grey). A bitmap larger than the renderer takes is shrunk for the texture
// by a whole factor, each texel the mean of its pixels. The texture stays bound. Answers 0,
// making nothing, for an empty bitmap or when the renderer refuses the texture.
unsigned CreateTextureFromBitmap(const TBitmap32& Bmp);
unsigned CreateTextureFromBitmap(const TBitmap8& Bmp);

// Deletes the texture; nothing for 0.
void DeletePictureTexture(unsigned TextureId);

// The pictures' texture maker for the current OpenGL context (see TXMLPicture::SetTextures).
class TGLPictureTextures : public IPictureTextures {
public:
  unsigned CreateTexture(const TBitmap32& Bitmap) override { return CreateTextureFromBitmap(Bitmap); }
  unsigned CreateTexture(const TBitmap8& Bitmap) override { return CreateTextureFromBitmap(Bitmap); }
  void DeleteTexture(unsigned TextureId) override { DeletePictureTexture(TextureId); }
};
