#pragma once
// The statistics group's members as the main view draws them: each member's data sets recorded
// once from what the group keeps of it, and a texture of all of them that the paints compose.
// What they are kept by lives in the view's caches (TFrameCaches: MembersKey, Members,
// MembersTexture); this is how they are made and drawn. Every call that draws needs the view's
// context current.

#include <array>
#include <string>
#include <vector>

#include "display/views/FrameCaches.h"
#include "model/XMLForward.h"

class QImage;
class TGLBatch;
class TQOGLMainView;
struct TGLVertex;

class TMembersLayer {
public:
  explicit TMembersLayer(TQOGLMainView& View) : FView(View) {}
  TMembersLayer(const TMembersLayer&) = delete;
  TMembersLayer& operator=(const TMembersLayer&) = delete;

  // Records the members unless their recording still holds them for what is drawn now.
  void Update(const std::string& Analysis, const IXMLDrawing& Drawing);
  // The members are drawn from a texture of their recording that covers the view and half of it
  // again on every side, made when the members were recorded anew or the view no longer lies within
  // it, or was zoomed, turned, mirrored or resized; pans within it replay nothing. Made before any
  // other drawing of a paint, so that it never interrupts another framebuffer's. False when it
  // cannot be made: the recording is drawn instead.
  bool PrepareTexture();
  // The members under the world transform: from their texture, else their recordings replayed.
  void Draw();
  // The next full render records the members anew.
  void Forget();
  // False: the members' recordings are replayed on every paint instead of drawn from their texture.
  bool Texture = true;

  // The members' texture as it holds them (premultiplied), and the part of it they lie in (U0, V0,
  // U1, V1); empty before it is drawn.
  QImage TextureImage();
  std::array<double, 4> TexturePart() const;
  // The members' segments as their texture was last drawn with them, in its pixels from its
  // bottom-left corner, and its size in pixels (for the benchmarks' floor: a bare drawing of the
  // same segments); none before it is drawn.
  std::vector<TGLVertex> Segments(int& Width, int& Height) const;

private:
  // The texture drawn for members shown before with the members that joined after them drawn
  // over it; false, nothing changed, where members left or joined amid them.
  bool DrawJoined();
  // The members' sets, each recorded as it is first drawn, the rasteriser waited for as they go.
  void DrawBatches(const std::vector<TFrameCaches::TMemberRecordings::TDrawnSet>& Sets) const;
  // A member's set as recorded, recorded now when it was not yet; empty when the group no longer
  // answers what it was asked for.
  const TGLBatch& Recorded(const TFrameCaches::TMemberRecordings::TDrawnSet& Set) const;
  // Where in the texture bound the members lie. Within (x0, y0, x1, y1, its pixels): only those
  // there were drawn since it was last measured.
  static void MeasurePart(TFrameCaches::TMembersTexture& Texture, const int* Within = nullptr);
  // The members' recordings in drawing order: each data set of the mean, and in it every member.
  void DrawMembers() const;

  TQOGLMainView& FView;
};
