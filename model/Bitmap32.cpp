#include "model/Bitmap32.h"

void TBitmap32::SetSize(int Width, int Height, TColor32 Fill) {
  if (Width <= 0 || Height <= 0) Width = Height = 0;
  FWidth = Width;
  FHeight = Height;
  FPixels.assign(std::size_t(Width) * std::size_t(Height), Fill);
}

void TBitmap32::Allocate(int Width, int Height) {
  if (Width <= 0 || Height <= 0) Width = Height = 0;
  FWidth = Width;
  FHeight = Height;
  FPixels.clear();
  FPixels.resize(std::size_t(Width) * std::size_t(Height));
}
