#pragma once
// The OpenGL pass of the tracings: a drawing's outlines and fills issued in world units
// (hundredths of a millimetre) into the current context, meant to be recorded into a view's
// display lists. OpenGL 1.1 in a compatibility context: curves as chords on the one-dimensional
// evaluator's parameter steps, as few as keep them within a hundredth of a millimetre of the curve
// (at most the evaluator's 50 a segment), fills through the GLU tessellator, labels from glyph
// display lists. Every call needs the view's rendering context current. A structure that cannot be read
// is skipped and reported once; nothing raises while a display list is being recorded.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display/drawing/Drawing.h"
#include "display/drawing/TracingGeometry.h"

// The OpenGL pass: reference-line ticks of 200, shading for every "DrawingStyle" beginning with
// "Sha", the labels of curves and teeth, the symbol at the first point only, a "Shadow" hatch
// structure lightened twice.
extern const TPassRules kGLPassRules;

// The OpenGL colour of a 32-bit colour: every channel divided by 256.
void GLSetColor(TColor32 Color);

// For every visible structure its outline, in the drawing's colours; labels only with
// FontBase above 0 (the display list of the blank of a TGLLabelFont).
void GLDraw(const IXMLDrawing& Drawing, const IXMLPointData& Analysis, const std::vector<std::string>& Conditions,
            unsigned FontBase);
// The tooth and surgical-cut fills of every visible structure; nothing without "Fill".
void GLDrawFill(const IXMLDrawing& Drawing, const IXMLPointData& Analysis, const std::vector<std::string>& Conditions);

// The same from the landmarks of a source (what a statistics member kept of its analysis).
void GLDraw(const IXMLDrawing& Drawing, const TLandmarkSource& Landmarks, const std::vector<std::string>& Conditions,
            unsigned FontBase);
void GLDrawFill(const IXMLDrawing& Drawing, const TLandmarkSource& Landmarks,
                const std::vector<std::string>& Conditions);

// How many chords a curve (a Bezier primitive) is drawn with: as few as keep every point of the
// curve within a hundredth of a millimetre (a world unit) of them, at most 50. Most curves of a
// tracing are gentle: 50 steps each give the rasteriser far more segments than pixels, and it pays
// for every segment, smoothed or not.
int GLCurveSteps(const TPrimitive& Curve);

// Issues primitives built with kGLPassRules. Color and FillColor resolve the primitives' colours;
// fills take the fill colour's red, green and blue with alpha 0.2 (black likewise).
void GLIssuePrimitives(const std::vector<TPrimitive>& Primitives, TColor32 Color, TColor32 FillColor,
                       unsigned FontBase);

// A vertex as a batch issues it to the driver.
struct TGLVertex {
  float X, Y, Z, R, G, B, A;
};

// One primitive of a batch as its Draw issues it: a segment of a GL_LINES run, a point of a
// GL_POINTS run, a whole run of any other mode (the tessellator's strips and fans), or a label.
struct TGLPiece {
  // The primitive's mode; a label has none.
  unsigned Mode = 0;
  const TGLVertex* Vertices = nullptr;
  int Count = 0;
  // A label's colour, position (world units), 8-bit text and glyph lists' base.
  const float* Color = nullptr;
  const double* Position = nullptr;
  const std::string* Text = nullptr;
  unsigned FontBase = 0;
  bool Label() const { return Text != nullptr; }
};

// Primitives kept as vertex arrays instead of being issued: what GLDraw, GLDrawFill and
// GLIssuePrimitives issue while a TGLBatchRecording is alive, in the same order, with the same
// vertices and colours in single precision (as the driver keeps them). Draw issues it all again:
// the lines as GL_LINES from client arrays, the fills as the tessellator's primitives, the labels as
// they were. For many tracings that are drawn once or twice (the statistics members): recording
// them into a display list costs the driver far more than the drawing.
//
// A group holds thousands of these, so a vertex is kept in 8 bytes, not the 28 the arrays take:
// its colour and depth once for the run of vertices that share them, and a segment that starts
// where the segment before it ended (a polyline, a curve) without that start again. Draw makes the
// full arrays anew in a buffer of its own.
class TGLBatch {
public:
  // Keeps the storage for the next recording.
  void Clear();
  bool Empty() const { return FRuns.empty(); }
  // The vertices Draw issues.
  int VertexCount() const;
  // The bytes the recording keeps, its containers' room to grow included.
  std::size_t KeptBytes() const;
  // Room for Count kept vertices in all, so that a large recording does not move them as it grows.
  void Reserve(std::size_t Count) { FPlaces.reserve(Count); }
  // Needs a current context; leaves the colour of the last primitive current, as the primitives do.
  void Draw() const;
  // Each primitive Draw issues, in its order; the piece lives for the call only.
  void Pieces(const std::function<void(const TGLPiece&)>& Each) const;

private:
  friend class TGLBatchWriter;
  struct TRun {
    bool Label = false;
    unsigned Mode = 0;
    // Its kept vertices (FPlaces), and how many it issues.
    int First = 0, Count = 0, Issued = 0;
    // A label's colour, position and 8-bit text, and its glyph lists' base.
    float Color[4] = {0, 0, 0, 0};
    double Position[3] = {0, 0, 0};
    std::string Text;
    unsigned FontBase = 0;
  };
  // A kept vertex: where it lies in the plane, in world units.
  struct TPlace {
    float X, Y;
  };
  // The depth and colour of the kept vertices from FirstPlace on, until the next style's.
  struct TStyle {
    int FirstPlace = 0;
    float Z = 0;
    float Color[4] = {0, 0, 0, 0};
  };
  using TIssuedVertex = TGLVertex;
  // The arrays of the lines as Draw gives them to the driver.
  void IssuedVertices(std::vector<TIssuedVertex>& Out) const;
  std::vector<TPlace> FPlaces;
  // By kept vertex of a GL_LINES run: it ends a segment that starts at the kept vertex before it,
  // itself the end of the segment before.
  std::vector<bool> FContinues;
  std::vector<TStyle> FStyles;
  std::vector<TRun> FRuns;
  float FLast[4] = {0, 0, 0, 1};
  bool FColored = false;
  // While recording a GL_LINES run: the vertices issued to it, the last one, and whether the next
  // kept vertex continues from the one before.
  int FRunIssued = 0;
  TIssuedVertex FLastIssued{};
  bool FJoinNext = false;
};

// What one primitive of the GL pass draws, for telling where two recordings differ: a digest of
// everything that makes its pixels (kind, vertices, depth, colour, text and glyphs) and the world box
// it lies in (a curve within its control points). A label draws Glyphs glyphs from its box's corner,
// in window pixels, rightwards and about a line up; 0 for every other primitive and a label without
// glyphs.
struct TGLMark {
  std::uint64_t Digest = 0;
  float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  int Glyphs = 0;
  bool operator==(const TGLMark&) const = default;
};

// While alive, every primitive the GL pass issues also leaves its mark in Marks (appended), in the
// order issued; one at a time, GUI thread only. Beside a display list's or a batch's recording.
class TGLFootprintRecording {
public:
  explicit TGLFootprintRecording(std::vector<TGLMark>& Marks);
  ~TGLFootprintRecording();
  TGLFootprintRecording(const TGLFootprintRecording&) = delete;
  TGLFootprintRecording& operator=(const TGLFootprintRecording&) = delete;
};

// While alive, what the GL pass issues goes into Batch (appended); one at a time, GUI thread only.
class TGLBatchRecording {
public:
  explicit TGLBatchRecording(TGLBatch& Batch);
  ~TGLBatchRecording();
  TGLBatchRecording(const TGLBatchRecording&) = delete;
  TGLBatchRecording& operator=(const TGLBatchRecording&) = delete;
};

// The label glyphs: one display list per character of the 8-bit code page from the blank on,
// rendered from a bold monospace font ("Courier New", which fontconfig maps to Liberation Mono).
class TGLLabelFont {
public:
  TGLLabelFont() = default;
  TGLLabelFont(const TGLLabelFont&) = delete;
  TGLLabelFont& operator=(const TGLLabelFont&) = delete;
  // Deletes the lists; the context that made them must be current.
  ~TGLLabelFont();

  // Makes the lists in the current context; false (and Base 0) when none could be made. Needs a
  // QGuiApplication.
  bool Create(int PixelSize = 12);
  // The display list of the blank (character 32); 0 before Create.
  unsigned Base() const { return FBase; }

private:
  unsigned FFirst = 0;
  unsigned FBase = 0;
};
