#pragma once
// What every report sheet has: the printer core it prints through, and the parts several sheets
// print alike (the heading with the enlargement, the legend lines of stages and simulations, a
// simulation's parameter column). A sheet is made for one printing and printed by its Print...
// operations; each is one print job.

#include <string>

#include "model/XMLForward.h"
#include "printing/PlacedCanvas.h"
#include "printing/QuarnPrinter.h"

class TSheet {
public:
  explicit TSheet(TQuarnPrinter& Core) : Printer(Core) {}

protected:
  TQuarnPrinter& Printer;

  // Brush clear, "Arial" black; the patient header on row 1 and "Enlargement: " + the
  // enlargement + "%" on row 3, both at X.
  void PrintSheetHeading(double Enlargement, double X);
  // A whole head is reduced rather than cut at its vault or occiput: the whole percent a drawing
  // that lies in Drawn is printed at so that it fits into Room; 100 when it fits as it is.
  static int PercentToFit(const TPageRect& Drawn, const TPageRect& Room);
  // The note that tells a tracing was reduced: "Reduced to " + Percent + "% to fit", in black on
  // Row at X.
  void PrintReducedNote(int Percent, int Row, double X);
  // A stage's legend line in its colour: "Stage N (type)" at StageX, "- " + its date at DateX
  // when valid, "SkelAge" at SkelX and the skeletal age at AgeX when it is more than zero days.
  void PrintStageLegend(const IXMLStage& Stage, int Row, double StageX, double DateX, double SkelX, double AgeX);
  // The stage's ages that are not empty, in the current colour, each label at LabelX and its
  // text at TextX: "ChronologicalAge" on Row, "DentalAge" on Row + 1, "SkeletalAge" on Row + 2.
  void PrintStageAges(const IXMLStage& Stage, int Row, double LabelX, double TextX);
  // A simulation's legend line in its colour: "Sim N (type)" at SimX, "- " + its expected date
  // at DateX when its reference stage has a valid date.
  void PrintSimulationLegend(const IXMLSimulation& Simulation, int Row, double SimX, double DateX);
  // The skeletal age's text when it is a period of more than zero days; empty otherwise
  // (empty, "Adult", not an age).
  static std::string PositiveSkeletalAge(const IXMLStage& Stage);
  // The reference stage's date plus the period in months x 365.25 / 12 days; -1 for a
  // simulation of no stage or of a stage without a valid date.
  double SimulationDate(const IXMLSimulation& Simulation) const;

  // What follows the parameter lines of a simulation.
  enum class EParameterTail {
    ExtractionType,       // the extraction-type line, its row taken only when printed
    ExtractionTypeRow,    // the extraction-type line, its row taken whether printed or not
    ExtractedTeeth,       // the extraction type, then the extracted teeth (empty when none)
    TeethAndDescription,  // the extraction type, the teeth ("None" when none) and the description
  };
  // The simulation's parameter lines from Row on, then its Tail. Right: where a wrapped
  // description ends, in device pixels; 0 for near the page's edge.
  void PrintSimulationParameterColumn(int& Row, const IXMLSimulation& Simulation, double LabelX, double ValueX,
                                      EParameterTail Tail, int Right = 0);
};
