/*
 * Keeps one byte for each square tile of a pixel area and tells which tiles a box touches. Marking
 * and asking both turn the box into column and row ranges through Span, so they agree at the
 * edges, and Rects turns the marked bytes back into pixel rectangles. Tiles are stored row by row.
 */
#include "display/views/TileMask.h"

#include <algorithm>
#include <cmath>

// Tile counts round up to cover a partial last tile: width 100 with tile 32 gives (100 + 31) / 32
// = 4 columns.
TTileMask::TTileMask(int Width, int Height, int Tile)
    : FWidth(std::max(Width, 0)), FHeight(std::max(Height, 0)), FTile(std::max(Tile, 1)),
      FColumns((FWidth + FTile - 1) / FTile), FRows((FHeight + FTile - 1) / FTile),
      FTiles(std::size_t(FColumns) * std::size_t(FRows), 0) {}

bool TTileMask::Span(double X0, double Y0, double X1, double Y1, int& C0, int& R0, int& C1, int& R1) const {
  if (FColumns == 0 || FRows == 0) return false;
  if (!std::isfinite(X0) || !std::isfinite(Y0) || !std::isfinite(X1) || !std::isfinite(Y1)) {
    C0 = R0 = 0;
    C1 = FColumns - 1;
    R1 = FRows - 1;
    return true;
  }
  if (X1 < X0) std::swap(X0, X1);
  if (Y1 < Y0) std::swap(Y0, Y1);
  if (X1 < 0 || Y1 < 0 || X0 >= FWidth || Y0 >= FHeight) return false;
  // Clamped while still a double, because casting a double outside the range of int is undefined.
  C0 = int(std::max(X0, 0.0)) / FTile;
  R0 = int(std::max(Y0, 0.0)) / FTile;
  // With width 100 and tile 32, X1 = 100 is cut to pixel 99, in column 3.
  C1 = std::min(int(std::min(X1, double(FWidth - 1))) / FTile, FColumns - 1);
  R1 = std::min(int(std::min(Y1, double(FHeight - 1))) / FTile, FRows - 1);
  return true;
}

void TTileMask::Mark(double X0, double Y0, double X1, double Y1) {
  int c0, r0, c1, r1;
  if (!Span(X0, Y0, X1, Y1, c0, r0, c1, r1)) return;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      unsigned char& t = FTiles[std::size_t(r) * std::size_t(FColumns) + std::size_t(c)];
      // Counts a tile on its first mark only, so overlapping boxes do not inflate FMarked.
      FMarked += t == 0;
      t = 1;
    }
}

bool TTileMask::Reaches(double X0, double Y0, double X1, double Y1) const {
  int c0, r0, c1, r1;
  if (FMarked == 0 || !Span(X0, Y0, X1, Y1, c0, r0, c1, r1)) return false;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      if (FTiles[std::size_t(r) * std::size_t(FColumns) + std::size_t(c)]) return true;
  return false;
}

std::vector<TTileMask::TRect> TTileMask::Rects() const {
  std::vector<TRect> rects;
  for (int r = 0; r < FRows; ++r)
    for (int c = 0; c < FColumns;) {
      if (!FTiles[std::size_t(r) * std::size_t(FColumns) + std::size_t(c)]) {
        ++c;
        continue;
      }
      const int from = c;
      while (c < FColumns && FTiles[std::size_t(r) * std::size_t(FColumns) + std::size_t(c)]) ++c;
      const int x = from * FTile, y = r * FTile;
      rects.push_back({x, y, std::min(c * FTile, FWidth) - x, std::min(y + FTile, FHeight) - y});
    }
  return rects;
}
