// The further lateral sheets: the plain landscape sheet in a larger font, the landscape sheet
// with the narrower change column, and the one-stage portrait sheets.

#include <cmath>

#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "printing/QuarnPrinter.h"

TSheetResult TQuarnPrinter::PrintLateral3(double Enlargement) {
  return PrintLateralSheet("Lateral 2", Enlargement, 0.87, EParameterTail::ExtractionType);
}

TSheetResult TQuarnPrinter::PrintLateralPortrait2(double Enlargement, const IXMLVariableDefs& Defs, bool Raw) {
  return PrintLateralPortraitSheet("Lateral 2", Enlargement, Defs, Raw, 0.75, 0.90, EParameterTail::ExtractionTypeRow);
}

TSheetResult TQuarnPrinter::PrintLateralPortrait3(double Enlargement, const IXMLVariableDefs& Defs, bool Raw) {
  return PrintLateralPortrait2(Enlargement, Defs, Raw);
}

TSheetResult TQuarnPrinter::PrintLateral2(double Enlargement) {
  // The larger font is the sheet's own: the next sheet starts from the size before it.
  struct TRestoreSize {
    int& Size;
    int Value;
    ~TRestoreSize() { Size = Value; }
  } restore{FFontSize, FFontSize};
  return RunSheet("Lateral 2", EPageOrientation::Landscape, false, [&] {
    TPageCanvas& c = Canvas();
    c.SetPenWidth(4);
    SetFont("Arial", static_cast<int>(std::floor(1.5 * restore.Value)), false);
    c.SetBrushStyle(EBrushStyle::Clear);
    // The texts first: the tracings go below them, the change column where nothing else is.
    OpenBand(12);
    if (!Patient) return PrintLateralTracingsFitted(Enlargement, false);

    const IXMLSimulations simulations = Patient->Simulations();
    int legendRow = 0;
    bool simulationPrinted = false;
    IXMLStage previous;
    std::vector<TChangeLine> changes;
    if (IXMLStages stages = Patient->Stages())
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) {
        if (!s->Visible()) continue;
        legendRow += 2;
        if (IXMLPointData lateral = s->Lateral()) {
          const TColor color = StageColor(s);
          c.SetFontColor(color);
          PrintTextAt("Stage " + s->No() + " - " + s->StageType(), legendRow, 0.12);
          const IXMLAge chronological = s->CDS() ? s->CDS()->ChronologicalAge() : nullptr;
          if (chronological && !chronological->Text().empty()) {
            PrintTextAt("ChronAge", legendRow, 0.22);
            PrintTextAt(chronological->Text(), legendRow, 0.29);
          }
          if (const std::string age = PositiveSkeletalAge(s); !age.empty()) {
            PrintTextAt("SkelAge", legendRow, 0.34);
            PrintTextAt(age, legendRow, 0.40);
          }
          if (previous) {
            changes.push_back({"Changes: Stage " + previous->No() + " to " + s->No(), "", color, false, true});
            changes.push_back({});
            CollectChanges(changes, lateral, color);
          }
          // One simulation only, the first visible one with a lateral analysis, on the first
          // stage's row, whatever stage it refers to.
          if (simulations)
            for (IXMLSimulation m = simulations->GetFirst(); m && !simulationPrinted; m = simulations->GetNext(m)) {
              if (!m->Visible() || !m->Lateral()) continue;
              simulationPrinted = true;
              const TColor simColor = SimulationColor(m);
              c.SetFontColor(simColor);
              const std::string reference = m->Reference1();
              PrintTextAt("Sim " + m->No() + " - " + m->SimulationType() + " - Based on Stage " + reference, legendRow,
                          0.5);
              if (reference != "None") {
                int parameterRow = 4;
                PrintSimulationParameterColumn(parameterRow, m, 0.5, 0.64, EParameterTail::ExtractionType);
              }
              changes.push_back({reference == s->No() ? "Changes: Stage " + reference + " to Sim " + m->No()
                                                      : std::string("Differences: Stage to Sim"),
                                 "", simColor, false, true});
              changes.push_back({});
              CollectChanges(changes, m->Lateral(), simColor);
              changes.push_back({});
            }
        }
        previous = s;
      }
    CloseBand();
    PrintLateralTracingsFitted(Enlargement, false);
    PrintChangeColumn(changes, {2, 0.75, 0.15});
    PrintKeptTexts();
    SetFont("Arial", restore.Value, false);
  });
}
