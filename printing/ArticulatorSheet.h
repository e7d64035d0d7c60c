#pragma once
// The articulator sheet.

#include "printing/Sheet.h"

class TArticulatorSheet : public TSheet {
public:
  using TSheet::TSheet;

  // The portrait articulator sheet: the mirrored articulator tracings, the legend with pin
  // heights and the table of the articulator landmarks in millimetres, one column per listed
  // stage or simulation; columns past the fourth continue on further pages. Defs is not read.
  TSheetResult PrintArticulator(double Enlargement, const IXMLVariableDefs& Defs);
};
