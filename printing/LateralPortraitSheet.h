#pragma once
// The portrait lateral sheets: the sheet of one data set with its ages, parameters and the
// lateral morphological summary, the full-head sheet of all of them (reduced, and saying so, when
// the head is too large for its page), and the one-stage variants.

#include <string>

#include "printing/Sheet.h"

class TLateralPortraitSheet : public TSheet {
public:
  using TSheet::TSheet;

  // The portrait lateral sheet; Raw: the full-head sheet (every data set, no ages, no summary).
  // Defs: the lateral definitions of the active definition set.
  TSheetResult PrintLateralPortrait(double Enlargement, const IXMLVariableDefs& Defs, bool Raw);
  // "Lateral - OneStage" and "Lateral2 - OneStage": the portrait lateral sheet titled "Lateral 2"
  // with the parameter column at x 0.75 and only the extraction type below it. The two print
  // the same page.
  TSheetResult PrintLateralPortrait2(double Enlargement, const IXMLVariableDefs& Defs, bool Raw);
  TSheetResult PrintLateralPortrait3(double Enlargement, const IXMLVariableDefs& Defs, bool Raw);
  // The fixed grid of 34 lateral measurement cells in three columns (device pixels); the
  // structured variables sheet prints it too.
  void PrintLateralMorphologicalSummary(const IXMLVariables& DV, const IXMLVariableDefs& Defs, int PX1, int PX2,
                                        int PX3, int PY, int Spacing, int PFieldWidth, int PFieldHeight,
                                        bool ShowCaption);

private:
  // The portrait lateral sheet with its parameter column at LabelX and ValueX.
  TSheetResult PrintLateralPortraitSheet(const std::string& Name, double Enlargement, const IXMLVariableDefs& Defs,
                                         bool Raw, double LabelX, double ValueX, EParameterTail Tail);
};
