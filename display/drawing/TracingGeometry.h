#pragma once
// The geometry of a tracing: what a regimen's drawing puts on the screen, the page or a bitmap
// for one analysis, computed once into a list of primitives that each renderer only issues.
//
// Coordinates are world units of the analysis (hundredths of a millimetre). Colours are named by
// their source (the drawing's outline or fill colour, black, blue) and by how often they are made
// lighter, so every renderer resolves them in its own colour format with its own lightening and
// alpha. What differs between the renderers (tick lengths, which kinds shade or get labels, the
// collinearity test of a cut fill) comes in as the renderer's pass rules; curves stay as their
// four Bezier control points so each renderer evaluates them its own way.
//
// A structure that cannot be read (a "Weight" that is not an integer, a "Tooth" without "Style",
// a curve attribute that is not a number, an outline without its reference point) adds nothing
// and is named in the problems instead; building never raises for a structure. A primitive with a
// coordinate that is not finite is dropped.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/drawing/Drawing.h"
#include "model/XMLForward.h"

struct TPoint2 {
  double X = 0, Y = 0;
  friend bool operator==(const TPoint2&, const TPoint2&) = default;
};

enum class EPrimitiveKind {
  Segment,  // one line, two points
  Strip,    // a polyline through the points
  Bezier,   // a cubic Bezier segment: its four control points
  Polygon,  // a filled contour
  Label,    // a landmark Id at one point
};

enum class EPrimitiveColor { Outline, Fill, Black, Blue };

// What a primitive stands for, for the renderers' own rules and for tests.
enum class EPrimitiveRole {
  Line,          // the body of a reference line, line, guide line, arch, tooth or cut outline
  Curve,         // a Bezier segment of a curve
  Tick,          // a tick of a reference line, arch or hatch structure
  CurveHatch,    // a hatch across a curve at one of its inner points
  DefinitionArm, // a curve's control arm
  Symbol,        // a part of a point symbol
  ToothFill,
  CutFill,
  Label,
};

struct TPrimitive {
  EPrimitiveKind Kind = EPrimitiveKind::Segment;
  EPrimitiveRole Role = EPrimitiveRole::Line;
  EPrimitiveColor Color = EPrimitiveColor::Outline;
  // How many times the colour is made lighter (each time 40 % of the way towards white).
  int Lighten = 0;
  // Depth in the OpenGL views; fills lie behind outlines.
  double Z = 0;
  std::vector<TPoint2> Points;
  // A label's landmark Id.
  std::string Text;
};

// Which structures shade ("DrawingStyle" lightens the colour).
enum class EShading {
  ShaPrefix,    // "DrawingStyle" begins with "Sha" (also "Shadow")
  ExactShadow,  // "DrawingStyle" is exactly "Shadow"
  Never,
};

enum class ECurveLabels { EveryPoint, Never, WithHatches };

// A renderer's own rules for the shared geometry.
struct TPassRules {
  double ReferenceTick = 200;             // half-length of a reference line's ticks
  bool ReferenceLineOfNoLength = false;   // the line is drawn even when its ends coincide
  EShading ReferenceLineShading = EShading::ShaPrefix;
  EShading Shading = EShading::ShaPrefix; // lines, curves, arches, teeth, hatch structures
  EShading GuideLineShading = EShading::ShaPrefix;
  EShading ArchTickShading = EShading::ShaPrefix;
  EShading PointShading = EShading::ShaPrefix;
  EShading SurgicalCutShading = EShading::ShaPrefix;
  bool HatchShadowLightensTwice = false;  // a "Shadow" hatch structure is lightened once more
  bool SymbolAtEveryPoint = false;        // a "Point" structure marks all valid points, not only the first
  bool CrossOnly = false;                 // every point symbol is the cross
  bool CutCollinearityTest = true;        // a cut moved along its own line fills nothing
  bool DefinitionLines = true;            // draws the curves' control arms when asked
  bool LabelTeeth = true;
  bool LabelSurgicalCuts = true;
  ECurveLabels CurveLabels = ECurveLabels::EveryPoint;
};

// Where a tracing takes its landmarks from: an analysis's valid points as it answers them
// (TXMLPointData::GetValidPoint), or what was kept of them (a statistics member).
class TLandmarkSource {
public:
  static constexpr std::size_t kNoSlot = std::size_t(-1);
  // False when there is no landmark of that Id valid in two dimensions.
  virtual bool ValidPoint(std::string_view Id, TPoint2& P) const = 0;
  // A source may keep its landmarks in slots: the table of which Id is in which slot, one object
  // for every source that keeps the same Ids in the same slots; null where the source keeps none.
  // A drawing's structures are then resolved to slots once for all the sources of a table.
  virtual std::shared_ptr<const void> SlotTable() const { return nullptr; }
  // The slot of the landmark of that Id in SlotTable (valid in two dimensions); kNoSlot without one.
  virtual std::size_t Slot(std::string_view) const { return kNoSlot; }
  // The landmark in a slot of SlotTable: what ValidPoint answers for its Id.
  virtual TPoint2 SlotPoint(std::size_t) const { return {}; }

protected:
  ~TLandmarkSource() = default;
};

// An analysis as a landmark source.
class TAnalysisLandmarks final : public TLandmarkSource {
public:
  explicit TAnalysisLandmarks(TXMLPointData& Analysis) : FAnalysis(Analysis) {}
  bool ValidPoint(std::string_view Id, TPoint2& P) const override;

private:
  TXMLPointData& FAnalysis;
};

struct TTracing {
  std::vector<TPrimitive> Primitives;
  // One line per structure that could not be read.
  std::vector<std::string> Problems;
};

// The outlines of every visible structure of the drawing, in document order: what each
// renderer's outline pass issues. Nothing for a null drawing or analysis. The drawing's
// predefined structures place the teeth.
void BuildTracingOutlines(const IXMLDrawing& Drawing, const IXMLPointData& Analysis,
                          const std::vector<std::string>& Conditions, const TPassRules& Rules, TTracing& Out);
// The tooth and surgical-cut fills of every visible structure; nothing unless "Fill" is a condition.
void BuildTracingFills(const IXMLDrawing& Drawing, const IXMLPointData& Analysis,
                       const std::vector<std::string>& Conditions, const TPassRules& Rules, TTracing& Out);

// The same from the landmarks of a source, the drawing's predefined structures placing the teeth.
void BuildTracingOutlines(const IXMLDrawing& Drawing, const TLandmarkSource& Landmarks,
                          const std::vector<std::string>& Conditions, const TPassRules& Rules, TTracing& Out);
void BuildTracingFills(const IXMLDrawing& Drawing, const TLandmarkSource& Landmarks,
                       const std::vector<std::string>& Conditions, const TPassRules& Rules, TTracing& Out);

// One structure's outline or fill, visibility not tested. Raises for a structure that cannot be
// read (the builders above catch it); the primitives are appended only on success.
void BuildStructureOutline(const IXMLStructure& Structure, TXMLPointData& Analysis,
                           const IXMLPredefinedStructures& Outlines, const std::vector<std::string>& Conditions,
                           const TPassRules& Rules, std::vector<TPrimitive>& Out);
void BuildStructureFill(const IXMLStructure& Structure, TXMLPointData& Analysis,
                        const IXMLPredefinedStructures& Outlines, const TPassRules& Rules,
                        std::vector<TPrimitive>& Out);

// The control points of a curve structure, four per pair of consecutive points; empty unless
// every point is valid and there are at least two. Raises EConvertError for an "Angle",
// "Prescale" or "Postscale" whose numbers cannot be read.
std::vector<TPoint2> CurveControlPoints(const IXMLStructure& Curve, TXMLPointData& Analysis);

// The collinearity test of a cut fill with A = P1, B = P2, C = P4, D = P3: false (nothing to fill)
// when the absolute slopes of AB, AC and AD, rounded to 5 decimals, are all equal, or when one is
// 0 and the other two are equal.
bool CompareCutSlopes(TPoint2 A, TPoint2 B, TPoint2 C, TPoint2 D);

// Where the problems of the renderers go: each distinct text once per run. The default writes
// to the standard log stream; the main window may send them to its status line.
void SetTracingProblemSink(std::function<void(const std::string&)> Sink);
void ReportTracingProblems(const std::vector<std::string>& Problems);
