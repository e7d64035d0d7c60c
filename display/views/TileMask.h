#pragma once
// The part of a layer's texture a change reaches, in square tiles of its pixels: what is drawn
// anew there is confined to those tiles, and only what reaches them is drawn. Pixels count from
// the texture's bottom-left corner, as the framebuffer's.

#include <cstddef>
#include <vector>

class TTileMask {
public:
  // A rectangle of pixels: its bottom-left pixel and its size.
  struct TRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const TRect&) const = default;
  };

  TTileMask(int Width, int Height, int Tile);
  // Every tile the box reaches (its corners in either order; a box not finite reaches them all).
  void Mark(double X0, double Y0, double X1, double Y1);
  // Whether the box reaches a tile marked.
  bool Reaches(double X0, double Y0, double X1, double Y1) const;
  std::size_t MarkedTiles() const { return FMarked; }
  // The tiles marked: each row's runs of them, cut at the texture's edges.
  std::vector<TRect> Rects() const;

private:
  // The tiles the box reaches, as column and row ranges; false where it reaches none.
  bool Span(double X0, double Y0, double X1, double Y1, int& C0, int& R0, int& C1, int& R1) const;

  int FWidth, FHeight, FTile, FColumns, FRows;
  std::vector<unsigned char> FTiles;
  std::size_t FMarked = 0;
};
