#pragma once
// Laying out a sheet around its tracings: a canvas that moves and clips what is drawn on it
// before it reaches the page, and the geometry of what a dry run drew on a recording canvas.

#include <climits>
#include <vector>

#include "display/drawing/PageCanvas.h"

// A rectangle of device pixels, edges included; empty when Left > Right.
struct TPageRect {
  int Left = INT_MAX, Top = INT_MAX, Right = INT_MIN, Bottom = INT_MIN;
  bool Empty() const { return Left > Right || Top > Bottom; }
  bool Intersects(const TPageRect& R) const {
    return !Empty() && !R.Empty() && Left <= R.Right && R.Left <= Right && Top <= R.Bottom && R.Top <= Bottom;
  }
  void Add(TCanvasPoint P);
};

// The lines a recording canvas holds (lines from the current position, polylines, polygon
// edges), in device pixels.
struct TPageGeometry {
  std::vector<std::pair<TCanvasPoint, TCanvasPoint>> Segments;
  TPageRect Bounds;
  explicit TPageGeometry(const TRecordingCanvas& Canvas, int Dx = 0, int Dy = 0);
  // True when a line runs through the rectangle.
  bool Crosses(const TPageRect& R) const;
};

// How a dry run's drawing is moved into Room: just enough to lie inside it; a drawing taller
// than the room keeps its bottom edge at the room's and is cut at its top, a wider one keeps its
// left edge and is cut at its right.
struct TPageFit {
  int Dx = 0, Dy = 0;
  TPageRect Box;  // where the drawing lies on the page once moved and cut
};
TPageFit FitInto(const TPageRect& Drawn, const TPageRect& Room);

// Forwards to the page, drawings moved by (Dx, Dy) and then cut at Clip (page pixels); texts and
// images are moved only. Remembers the font colour, which the page canvas does not tell.
class TPlacedCanvas : public TPageCanvas {
public:
  explicit TPlacedCanvas(TPageCanvas& Page, int Dx = 0, int Dy = 0, TPageRect Clip = {INT_MIN, INT_MIN, INT_MAX, INT_MAX})
      : FPage(Page), FDx(Dx), FDy(Dy), FClip(Clip) {}

  TColor FontColor() const { return FFontColor; }
  TPageCanvas& Page() const { return FPage; }

  void SetPenColor(TColor Color) override { FPage.SetPenColor(Color); }
  void SetPenWidth(int Width) override { FPage.SetPenWidth(Width); }
  void SetBrushColor(TColor Color) override { FPage.SetBrushColor(Color); }
  void SetBrushStyle(EBrushStyle Style) override { FPage.SetBrushStyle(Style); }
  void SetFont(const std::string& Family, int Size, bool Bold) override { FPage.SetFont(Family, Size, Bold); }
  void SetFontColor(TColor Color) override {
    FFontColor = Color;
    FPage.SetFontColor(Color);
  }
  void MoveTo(int X, int Y) override;
  void LineTo(int X, int Y) override;
  void Polyline(const std::vector<TCanvasPoint>& Points) override;
  void Polygon(const std::vector<TCanvasPoint>& Points) override;
  void TextOut(int X, int Y, const std::string& Text) override { FPage.TextOut(X + FDx, Y + FDy, Text); }
  void DrawImage(int X, int Y, int Width, int Height, const TBitmap32& Image) override {
    FPage.DrawImage(X + FDx, Y + FDy, Width, Height, Image);
  }
  int TextWidth(const std::string& Text) override { return FPage.TextWidth(Text); }
  int TextHeight(const std::string& Text) override { return FPage.TextHeight(Text); }

private:
  bool Unclipped() const { return FClip.Left == INT_MIN && FClip.Right == INT_MAX; }
  // The part of the segment inside the clip, moved; false when none is.
  bool Cut(TCanvasPoint& A, TCanvasPoint& B) const;

  TPageCanvas& FPage;
  int FDx, FDy;
  TPageRect FClip;
  TCanvasPoint FAt;
  TColor FFontColor = 0;
};
