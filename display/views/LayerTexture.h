#pragma once
// A layer of a view's frame drawn into a texture that covers the view and a margin on every side,
// and the view it was drawn for. Later paints draw the texture where the world puts it instead of
// drawing the layer again: replaying it costs the software rasteriser more than a mouse move may
// take. The texture holds the layer's colours multiplied by their alpha, so that it composes over
// what lies under it as the layer itself would have been drawn. The main view keeps two: its
// tracings and the statistics group's members; the jaw view one, opaque, of its whole frame.
// Every call needs the view's context current.

#include <cstddef>
#include <memory>

#include "display/drawing/TracingGeometry.h"
#include "display/interaction/ViewTransform.h"

class QImage;
class QOpenGLFramebufferObject;

class TLayerTexture {
public:
  TLayerTexture();
  ~TLayerTexture();
  TLayerTexture(const TLayerTexture&) = delete;
  TLayerTexture& operator=(const TLayerTexture&) = delete;

  // Makes the texture (again at another size) of the view's size and MarginX, MarginY pixels more
  // on every side, and binds it to draw the layer into: the view's projection widened by the
  // margins (the same scale), cleared transparent, colour blended as on the screen and alpha
  // accumulated. Invalid until End. False, ViewFramebuffer bound again, when the view is empty or
  // the driver cannot make the texture.
  // Opaque: a texture without alpha, for a layer that holds the whole frame, its background
  // included, cleared to the clear colour instead.
  bool Begin(const TViewGeometry& View, double PixelRatio, double MarginX, double MarginY, unsigned ViewFramebuffer,
             bool Opaque = false);
  // Bound again to draw more of the layer over what it holds: as Begin bound it, with the
  // projection and the world transform of the view it was drawn for (which the view may have
  // left by a pan), nothing cleared. False, ViewFramebuffer bound again, where it holds nothing.
  bool Resume(unsigned ViewFramebuffer);
  // The affine map of world units to its pixels as drawn: x = M[0] X + M[1] Y + M[2],
  // y = M[3] X + M[4] Y + M[5], from its bottom-left corner.
  void WorldToPixel(double (&M)[6]) const;
  // What it holds (for tests); the context current.
  QImage Image() const;
  // The layer is drawn: the screen's blending and ViewFramebuffer back, the view and the corners
  // recorded, valid. The view's projection is the caller's to set up again.
  void End(unsigned ViewFramebuffer);
  // Binds the texture, valid, to draw a part of the layer anew into it: the pixels from (X0, Y0) up
  // to (X1, Y1), exclusive, from the bottom-left corner, cleared transparent, the rest kept as it
  // is, under the projection and blending of the Begin that made it. What is drawn then must be
  // what the layer holds but there: its pixels there come out as the whole layer drawn anew would
  // give them. Invalid until End; false, ViewFramebuffer bound again, when it cannot be bound.
  bool Reopen(int X0, int Y0, int X1, int Y1, unsigned ViewFramebuffer);
  // Where a world position lies in the texture, in its pixels from the bottom-left corner.
  TPoint2 PixelOf(TPoint2 World) const;
  // Drawn (and still valid) for a view of this size, pixel ratio and mirror.
  bool SameView(const TViewGeometry& View, double PixelRatio) const;
  // Bound to draw from, with the texture filter (GL_NEAREST, GL_LINEAR), blending its
  // premultiplied colours, in white.
  void Bind(int Filter) const;
  // The whole texture drawn at its corners, under the current modelview matrix.
  void DrawAtCorners() const;
  // The texture's size in pixels; 0 before the first Begin.
  int PixelWidth() const;
  int PixelHeight() const;
  // The memory its pixels take (four bytes each).
  std::size_t Bytes() const { return std::size_t(PixelWidth()) * std::size_t(PixelHeight()) * 4; }

  bool Valid = false;
  // The view it was drawn for: its size in pixels, pixel ratio, zoom ratio, rotation and mirror.
  int Width = 0, Height = 0;
  double Ratio = 0, Zoom = 0, Rotation = 0;
  bool Mirrored = false;
  // World positions of the texture's corners: bottom-left, bottom-right, top-right, top-left.
  TPoint2 Corners[4];

private:
  // The view's projection widened by the margins, over the whole texture.
  void SetProjection() const;
  // The texture bound again to draw into, under its projection; false (the view's framebuffer
  // bound) when it holds nothing or cannot be bound.
  bool Rebind(unsigned ViewFramebuffer);

  std::unique_ptr<QOpenGLFramebufferObject> FFbo;
  TViewGeometry FView;
  double FRatio = 0, FMarginX = 0, FMarginY = 0;
  bool FOpaque = false;
};
