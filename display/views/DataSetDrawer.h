#pragma once
// What a tracing view records of one data set into the display list being compiled: the analysis
// rebuilds its constructed points, the drawing takes the data set's colour from the settings
// (faded: alpha $3F) and draws with the data set's drawing conditions and the switches'. Within
// one full paint a data set's outline and fill share one rebuild of its points. It also holds the
// view's label glyphs. Every call needs the view's context current.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/drawing/Drawing.h"
#include "model/DataSetColor.h"
#include "model/XMLForward.h"

class TGLLabelFont;
class TLandmarkSource;
struct TMemberDataSet;
class TQOGLComponent;

class TDataSetDrawer {
public:
  explicit TDataSetDrawer(TQOGLComponent& View);
  ~TDataSetDrawer();
  TDataSetDrawer(const TDataSetDrawer&) = delete;
  TDataSetDrawer& operator=(const TDataSetDrawer&) = delete;

  // What a data set is drawn by: its type (a stage's StageType, a simulation's SimulationType),
  // its kind (with the type, its colour: DataSetColor) and its drawing conditions. No kind for a
  // node that is neither; raises what reading raises.
  struct TLook {
    std::string Type;
    std::optional<EDataSetKind> Kind;
    std::vector<std::string> Conditions;
  };
  static TLook LookOf(TXMLPatient& Patient, const IXMLDataSet& DataSet);

  // DrawStageOutline and DrawSimulationOutline: the data set's tracing (faded: alpha $3F).
  void DataSetOutline(const IXMLDataSet& DataSet, const IXMLDrawing& Drawing, bool Faded,
                      const IXMLPointData& Analysis);
  // DrawStageFill and DrawSimulationFill: the data set's fills.
  void DataSetFill(const IXMLDataSet& DataSet, const IXMLDrawing& Drawing, const IXMLPointData& Analysis);

  // A statistics member's data set (faded), drawn from the landmarks it kept through the same
  // geometry, in the colour and with the switches' conditions a data set of its type gets.
  void MemberOutline(const TMemberDataSet& DataSet, const IXMLDrawing& Drawing, const TLandmarkSource& Landmarks);

  // A full paint begins: the label glyphs are made on the first, and the analyses rebuilt from now
  // on are remembered until EndPaint.
  void BeginPaint();
  void EndPaint();
  // The display list of the labels' blank; 0 until the first full paint, or without glyphs.
  unsigned FontBase() const { return FFontBase; }
  // The glyphs go (in the view's context, current).
  void ReleaseFont();
  // The settings colour of a data set of that kind and type (a stage "GA"), opaque; black without
  // settings or key.
  TColor32 SettingsColor(EDataSetKind Kind, const std::string& Type) const;

private:
  // One data set's tracing of its type in its colour from the settings (LookOf). A failure,
  // reading the type included, is reported, never raised: it may happen while a display list is
  // recorded.
  void DrawDataSet(const IXMLDataSet& DataSet, const IXMLDrawing& Drawing, const IXMLPointData& Analysis, bool Faded,
                   bool Fill);

  // A data set's tracing of that kind and type in its colour, the switches' conditions added.
  template <class A>
  void Draw(EDataSetKind Kind, const std::string& Type, std::vector<std::string>& Conditions, const IXMLDrawing& Drawing,
            const A& Analysis, bool Faded, bool Fill);

  TQOGLComponent& FView;
  std::unique_ptr<TGLLabelFont> FFont;
  unsigned FFontBase = 0;
  // The analyses whose points this full paint has rebuilt already (only while it runs).
  std::vector<const TXMLPointData*> FRebuilt;
  bool FRebuiltValid = false;
};
