#pragma once
// A greyscale bitmap with one byte a pixel: X-rays and models that hold no colour.
//
// Row 0 is the top row, rows follow each other without padding. Every pixel is opaque; a pixel
// of value v stands for the 32-bit colour (v, v, v, 255).

#include <cstdint>
#include <vector>

#include "model/DefaultInitAllocator.h"

class TBitmap8 {
public:
  TBitmap8() = default;
  // A bitmap of that size filled with Fill; a negative size counts as 0.
  TBitmap8(int Width, int Height, std::uint8_t Fill = 0) { SetSize(Width, Height, Fill); }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FPixels.empty(); }

  // New size; every pixel becomes Fill. Negative sizes count as 0.
  void SetSize(int Width, int Height, std::uint8_t Fill = 0) {
    if (Width <= 0 || Height <= 0) Width = Height = 0;
    FWidth = Width;
    FHeight = Height;
    FPixels.assign(std::size_t(Width) * std::size_t(Height), Fill);
  }

  // New size with the pixel values left unset, for a reader that writes every pixel.
  void Allocate(int Width, int Height) {
    if (Width <= 0 || Height <= 0) Width = Height = 0;
    FWidth = Width;
    FHeight = Height;
    FPixels.clear();
    FPixels.resize(std::size_t(Width) * std::size_t(Height));
  }

  // Pixel access without range checks: 0 <= X < Width, 0 <= Y < Height.
  std::uint8_t Pixel(int X, int Y) const { return FPixels[Index(X, Y)]; }
  void SetPixel(int X, int Y, std::uint8_t V) { FPixels[Index(X, Y)] = V; }
  std::uint8_t* ScanLine(int Y) { return FPixels.data() + Index(0, Y); }
  const std::uint8_t* ScanLine(int Y) const { return FPixels.data() + Index(0, Y); }
  using TPixels = std::vector<std::uint8_t, TDefaultInitAllocator<std::uint8_t>>;
  const TPixels& Pixels() const { return FPixels; }

  bool operator==(const TBitmap8&) const = default;

private:
  std::size_t Index(int X, int Y) const { return std::size_t(Y) * std::size_t(FWidth) + std::size_t(X); }

  int FWidth = 0;
  int FHeight = 0;
  TPixels FPixels;
};
