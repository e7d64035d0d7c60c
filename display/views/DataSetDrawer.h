#pragma once
// What a tracing view records of one data set into the display list being compiled: the analysis
// rebuilds its constructed points, the drawing takes the data set's colour from the settings
// (faded: alpha $3F) and draws with the data set's drawing conditions and the switches'. Within
// one full paint a data set's outline and fill share one rebuild of its points. It also holds the
// view's label glyphs. Every call needs the view's context current.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/drawing/Drawing.h"
#include "model/DataSetColor.h"
#include "model/XMLForward.h"

class TGLLabelFont;
class TQOGLComponent;

class TDataSetDrawer {
public:
  explicit TDataSetDrawer(TQOGLComponent& View);
  ~TDataSetDrawer();
  TDataSetDrawer(const TDataSetDrawer&) = delete;
  TDataSetDrawer& operator=(const TDataSetDrawer&) = delete;

  void StageOutline(const IXMLStage& Stage, const IXMLDrawing& Drawing, bool Faded, const IXMLPointData& Analysis);
  void StageFill(const IXMLStage& Stage, const IXMLDrawing& Drawing, const IXMLPointData& Analysis);
  void SimulationOutline(const IXMLSimulation& Simulation, const IXMLDrawing& Drawing, bool Faded,
                         const IXMLPointData& Analysis);
  void SimulationFill(const IXMLSimulation& Simulation, const IXMLDrawing& Drawing, const IXMLPointData& Analysis);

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
  // One data set's tracing of its type (TypeOf) in its kind's colour of that type.
  // A failure, reading the type included, is reported, never raised: it may happen while a display
  // list is recorded.
  void DrawDataSet(const std::function<std::string()>& TypeOf, EDataSetKind Kind,
                   const std::function<void(std::vector<std::string>&)>& Conditions, const IXMLDrawing& Drawing,
                   const IXMLPointData& Analysis, bool Faded, bool Fill);

  TQOGLComponent& FView;
  std::unique_ptr<TGLLabelFont> FFont;
  unsigned FFontBase = 0;
  // The analyses whose points this full paint has rebuilt already (only while it runs).
  std::vector<const TXMLPointData*> FRebuilt;
  bool FRebuiltValid = false;
};
