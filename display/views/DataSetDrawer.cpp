#include "display/views/DataSetDrawer.h"

#include <algorithm>
#include <exception>

#include "display/drawing/DrawingSettings.h"
#include "display/drawing/StatisticsGroup.h"
#include "display/interaction/PatientSelector.h"
#include "display/render/GLTracing.h"
#include "display/views/OGLComponent.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"

namespace {

TColor32 WithAlpha(TColor32 Color, std::uint8_t Alpha) { return (Color & 0x00FFFFFF) | (TColor32(Alpha) << 24); }

// Runs one data set's recording; a construction or condition that cannot be computed drops that
// data set from the list and is reported, it never escapes a display list being compiled.
template <class F, class R>
void Guarded(F&& Body, R&& Report) {
  try {
    Body();
  } catch (const std::exception& e) {
    Report(e.what());
  }
}

}  // namespace

TDataSetDrawer::TDataSetDrawer(TQOGLComponent& View) : FView(View) {}

TDataSetDrawer::~TDataSetDrawer() = default;

void TDataSetDrawer::BeginPaint() {
  if (!FFont) {
    FFont = std::make_unique<TGLLabelFont>();
    FFontBase = FFont->Create() ? FFont->Base() : 0;
  }
  FRebuilt.clear();
  FRebuiltValid = true;
}

void TDataSetDrawer::EndPaint() {
  FRebuiltValid = false;
  FRebuilt.clear();
}

void TDataSetDrawer::ReleaseFont() { FFont.reset(); }

TColor32 TDataSetDrawer::SettingsColor(EDataSetKind Kind, const std::string& Type) const {
  if (!FView.Environment) return 0xFF000000;
  try {
    return Color32FromWindowsColor(DataSetColor(FView.Environment, Kind, Type));
  } catch (const std::exception&) {
    return 0xFF000000;
  }
}

TDataSetDrawer::TLook TDataSetDrawer::LookOf(TXMLPatient& Patient, const IXMLDataSet& DataSet) {
  TLook look;
  if (IXMLStage stage = DataSet ? DataSet->TryAs<TXMLStage>() : nullptr) {
    look.Type = stage->StageType();
    look.Kind = EDataSetKind::Stage;
    Patient.DetermineDrawingConditionsFromStage(stage, look.Conditions);
  } else if (IXMLSimulation simulation = DataSet ? DataSet->TryAs<TXMLSimulation>() : nullptr) {
    look.Type = simulation->SimulationType();
    look.Kind = EDataSetKind::Simulation;
    Patient.DetermineDrawingConditionsFromSimulation(simulation, look.Conditions);
  }
  return look;
}

void TDataSetDrawer::DataSetOutline(const IXMLDataSet& DataSet, const IXMLDrawing& Drawing, bool Faded,
                                    const IXMLPointData& Analysis) {
  DrawDataSet(DataSet, Drawing, Analysis, Faded, false);
}

void TDataSetDrawer::DataSetFill(const IXMLDataSet& DataSet, const IXMLDrawing& Drawing,
                                 const IXMLPointData& Analysis) {
  DrawDataSet(DataSet, Drawing, Analysis, false, true);
}

void TDataSetDrawer::MemberOutline(const TMemberDataSet& DataSet, const IXMLDrawing& Drawing,
                                   const TLandmarkSource& Landmarks) {
  if (!Drawing) return;
  std::vector<std::string> c = DataSet.Conditions;
  Draw(DataSet.Simulation ? EDataSetKind::Simulation : EDataSetKind::Stage, DataSet.Type, c, Drawing, Landmarks, true, false);
}

template <class A>
void TDataSetDrawer::Draw(EDataSetKind Kind, const std::string& Type, std::vector<std::string>& Conditions,
                          const IXMLDrawing& Drawing, const A& Analysis, bool Faded, bool Fill) {
  if (FView.DS) FView.DS->AddConditions(Conditions);
  const TColor32 color = SettingsColor(Kind, Type);
  Drawing->SetColor(Faded ? WithAlpha(color, 0x3F) : color);
  Drawing->SetFillColor(WithAlpha(color, 0x3F));
  if (Fill)
    GLDrawFill(Drawing, Analysis, Conditions);
  else
    GLDraw(Drawing, Analysis, Conditions, FFontBase);
}

void TDataSetDrawer::DrawDataSet(const IXMLDataSet& DataSet, const IXMLDrawing& Drawing,
                                 const IXMLPointData& Analysis, bool Faded, bool Fill) {
  if (!DataSet || !Drawing || !Analysis || !FView.PS || !FView.PS->Patient) return;
  Guarded([&] {
    TLook look = LookOf(*FView.PS->Patient, DataSet);
    if (!look.Kind) return;
    const std::string& Type = look.Type;
    const TXMLPointData* key = Analysis.get();
    if (!FRebuiltValid || std::find(FRebuilt.begin(), FRebuilt.end(), key) == FRebuilt.end()) {
      Analysis->Update(FView.PredefinedStructures, Type);
      if (FRebuiltValid) FRebuilt.push_back(key);
    }
    Draw(*look.Kind, Type, look.Conditions, Drawing, Analysis, Faded, Fill);
  }, [&](const std::string& t) { FView.Notify(t, ENotification::NError); });
}
