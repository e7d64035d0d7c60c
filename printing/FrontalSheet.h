#pragma once
// The frontal sheets: the landscape sheet of all visible frontal tracings with its legend, and
// the portrait sheet of one stage with its ages and the frontal morphological summary.

#include "printing/Sheet.h"

class TFrontalSheet : public TSheet {
public:
  using TSheet::TSheet;

  // The landscape frontal sheet: every visible data set's frontal tracing, the legend of the
  // stages with their skeletal ages and one simulation.
  TSheetResult PrintFrontal(double Enlargement);
  // The portrait frontal sheet: the tracings, the stages with their ages and the frontal summary
  // of seven cells. Defs: the frontal definitions of the active definition set.
  TSheetResult PrintFrontalPortrait(double Enlargement, const IXMLVariableDefs& Defs);

private:
  // The two sheets, one body.
  TSheetResult PrintFrontalSheet(double Enlargement, const IXMLVariableDefs& Defs, bool Portrait);
};
