#pragma once
// A 32-bit ARGB bitmap: decoded pictures, their filtered copies and the bitmap renderer's canvas.
//
// Pixels are 0xAARRGGBB values, row 0 is the top row, rows follow each other without padding.

#include <cstdint>
#include <vector>

#include "model/DefaultInitAllocator.h"

using TColor32 = std::uint32_t;

constexpr TColor32 Color32(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A = 255) {
  return (TColor32(A) << 24) | (TColor32(R) << 16) | (TColor32(G) << 8) | TColor32(B);
}
// A Windows colour value as the settings store it (red in the lowest byte, then green, then
// blue; $FFAAAA is a light blue) as an opaque ARGB colour. The byte above blue is ignored.
constexpr TColor32 Color32FromWindowsColor(int Value) {
  const auto v = static_cast<std::uint32_t>(Value);
  return Color32(std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16));
}
constexpr std::uint8_t AlphaComponent(TColor32 C) { return std::uint8_t(C >> 24); }
constexpr std::uint8_t RedComponent(TColor32 C) { return std::uint8_t(C >> 16); }
constexpr std::uint8_t GreenComponent(TColor32 C) { return std::uint8_t(C >> 8); }
constexpr std::uint8_t BlueComponent(TColor32 C) { return std::uint8_t(C); }

class TBitmap32 {
public:
  TBitmap32() = default;
  // A bitmap of that size filled with Fill; a negative size counts as 0.
  TBitmap32(int Width, int Height, TColor32 Fill = 0) { SetSize(Width, Height, Fill); }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // True for a bitmap without pixels (either side 0).
  bool Empty() const { return FPixels.empty(); }

  // New size; every pixel becomes Fill (old contents are not kept). Negative sizes count as 0.
  void SetSize(int Width, int Height, TColor32 Fill = 0);

  // New size with the pixel values left unset, for a writer that sets every pixel.
  void Allocate(int Width, int Height);

  // Pixel access without range checks: 0 <= X < Width, 0 <= Y < Height.
  TColor32 Pixel(int X, int Y) const { return FPixels[Index(X, Y)]; }
  void SetPixel(int X, int Y, TColor32 C) { FPixels[Index(X, Y)] = C; }
  TColor32* ScanLine(int Y) { return FPixels.data() + Index(0, Y); }
  const TColor32* ScanLine(int Y) const { return FPixels.data() + Index(0, Y); }
  // All pixels, row after row from the top.
  using TPixels = std::vector<TColor32, TDefaultInitAllocator<TColor32>>;
  const TPixels& Pixels() const { return FPixels; }

  bool operator==(const TBitmap32&) const = default;

private:
  std::size_t Index(int X, int Y) const { return std::size_t(Y) * std::size_t(FWidth) + std::size_t(X); }

  int FWidth = 0;
  int FHeight = 0;
  TPixels FPixels;
};
