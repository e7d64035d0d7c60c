#pragma once
// OpenGL textures of pictures. The free functions need the view's rendering context current; a
// texture belongs to the context that was current when it was made.

#include <functional>
#include <utility>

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

// The pictures' texture maker (see TXMLPicture::SetTextures). Given a way to make the views'
// context current, it makes it current itself before it makes or deletes a texture, so whoever
// loads, filters or frees a picture needs no context of its own; without one, the context
// current at the call is used. A texture that cannot get its context is not made, and one whose
// context is gone went with it.
class TGLPictureTextures : public IPictureTextures {
public:
  // True when the context is current.
  using TMakeCurrent = std::function<bool()>;
  explicit TGLPictureTextures(TMakeCurrent MakeCurrent = nullptr) : FMakeCurrent(std::move(MakeCurrent)) {}
  unsigned CreateTexture(const TBitmap32& Bitmap) override { return Current() ? CreateTextureFromBitmap(Bitmap) : 0; }
  unsigned CreateTexture(const TBitmap8& Bitmap) override { return Current() ? CreateTextureFromBitmap(Bitmap) : 0; }
  void DeleteTexture(unsigned TextureId) override {
    if (TextureId != 0 && Current()) DeletePictureTexture(TextureId);
  }

private:
  bool Current() const { return !FMakeCurrent || FMakeCurrent(); }
  TMakeCurrent FMakeCurrent;
};
