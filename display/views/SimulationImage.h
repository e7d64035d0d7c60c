#pragma once
// The simulated photo: the facial photo of the simulation's reference stage warped so that its
// profile follows the predicted one.
//
// The photo is cut into 4 x 28 cells spanned over its placement landmarks ("photo.re1" top left,
// "photo.re2" bottom left, "photo.re3" top right, for a face looking left): grid rows run across
// the face (row 0 on the edge re2-re1, row 1 just in front of the profile, row 2 on it, row 3 on a
// skeletal anchor inside the head, row 4 on the far edge), columns up it (column 0 at
// "photo.re2", 28 at "photo.re1"). The corners on the profile take the reference stage's lateral landmarks where the
// photo shows them and the simulation's where they are drawn; each cell is drawn as a textured
// quad from the one to the other. World coordinates are hundredths of a millimetre; texture
// coordinates run 0 to 1 over the photo, v upwards as the photo's texture is stored.

#include <array>
#include <cstddef>

#include "display/drawing/TracingGeometry.h"
#include "model/XMLForward.h"

class TDrawingSettings;
class TPatientSelector;

// One corner of a drawn quad: where it is drawn (world) and where it reads the photo.
struct TWarpVertex {
  double X = 0, Y = 0, U = 0, V = 0;
};

class TQoglSimulationImage {
public:
  static constexpr int kRows = 5, kColumns = 29;
  struct TGridPoint {
    float X = 0, Y = 0;
    friend bool operator==(const TGridPoint&, const TGridPoint&) = default;
  };
  using TGrid = std::array<std::array<TGridPoint, kColumns>, kRows>;

  // How a cell is drawn: not at all (its output collapses on two opposite edges, or it is
  // degenerate), as one quad, or as 8 x 8 sub-quads (an output edge collapsed that the photo keeps,
  // so its texture is spread over the remaining triangle instead of being cut in two).
  enum class ECell { Skipped, Single, Subdivided };

  IXMLSimulation Simulation;
  TPatientSelector* PS = nullptr;  // not owned
  TDrawingSettings* DS = nullptr;  // not owned

  // The analyses the grids are built from: the reference stage's lateral (the photo's landmarks
  // and its placement) and the simulation's; Mirror: the photo is shown mirrored. Render sets
  // them from the selector's current simulation.
  void SetAnalyses(const IXMLPointData& StageAnalysis, const IXMLPointData& SimulationAnalysis, bool Mirror);
  // Rebuilds the three grids; false (grids left as they were) without both analyses or without
  // the photo's three placement landmarks. A profile landmark missing from either analysis leaves
  // its grid point at the regular position in both world grids.
  bool Update();
  // Draws the simulated photo into the current OpenGL context (world transform loaded), then the
  // input and output grids when the drawing switches ask for them; the photo is decoded and made
  // a texture when it is first drawn. False, drawing nothing and reporting nothing, without a
  // selector, a current simulation, its reference stage, both lateral analyses or a photo to
  // show. Raises the photo's EFileError the first time it cannot be decoded.
  bool Render();

  const TGrid& InputTextureGrid() const { return FInputTextureGrid; }
  const TGrid& InputWorldGrid() const { return FInputWorldGrid; }
  const TGrid& OutputWorldGrid() const { return FOutputWorldGrid; }

  // The cell between rows Row, Row + 1 and columns Column, Column + 1 (0 <= Row < 4,
  // 0 <= Column < 28). A cell with a corner or texture coordinate that is not finite, or whose
  // output has no area, is skipped.
  ECell Classify(int Row, int Column) const;
  // Every quad the photo is drawn with, in drawing order, each as its corners A, B, C, D (rows
  // i + 1, i, i, i + 1 and columns j, j, j + 1, j + 1). A sub-quad that comes out degenerate is
  // left out. Emit(const TWarpVertex (&Corners)[4]).
  template <class F>
  void ForEachQuad(F&& Emit) const;

private:
  TWarpVertex Corner(int Row, int Column) const;
  static bool Drawable(const TWarpVertex (&Q)[4]);

  TGrid FInputTextureGrid{};
  TGrid FInputWorldGrid{};
  TGrid FOutputWorldGrid{};
  IXMLPointData StageAnalysis;
  IXMLPointData SimulationAnalysis;
  bool FMirror = false;
};

template <class F>
void TQoglSimulationImage::ForEachQuad(F&& Emit) const {
  for (int i = 0; i < kRows - 1; ++i)
    for (int j = 0; j < kColumns - 1; ++j) {
      const ECell kind = Classify(i, j);
      if (kind == ECell::Skipped) continue;
      const TWarpVertex a = Corner(i + 1, j), b = Corner(i, j), c = Corner(i, j + 1), d = Corner(i + 1, j + 1);
      if (kind == ECell::Single) {
        const TWarpVertex q[4] = {a, b, c, d};
        Emit(q);
        continue;
      }
      // Bilinear in the grid's own terms: s along the rows (B -> A), t along the columns (B -> C).
      TWarpVertex sub[9][9];
      for (int s = 0; s <= 8; ++s)
        for (int t = 0; t <= 8; ++t) {
          const double wb = (8 - s) * (8 - t) / 64.0, wa = s * (8 - t) / 64.0, wc = (8 - s) * t / 64.0,
                       wd = s * t / 64.0;
          sub[s][t] = {wb * b.X + wa * a.X + wc * c.X + wd * d.X, wb * b.Y + wa * a.Y + wc * c.Y + wd * d.Y,
                       wb * b.U + wa * a.U + wc * c.U + wd * d.U, wb * b.V + wa * a.V + wc * c.V + wd * d.V};
        }
      for (int s = 0; s < 8; ++s)
        for (int t = 0; t < 8; ++t) {
          const TWarpVertex q[4] = {sub[s + 1][t], sub[s][t], sub[s][t + 1], sub[s + 1][t + 1]};
          if (Drawable(q)) Emit(q);
        }
    }
}
