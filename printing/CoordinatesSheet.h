#pragma once
// The cephalometric coordinates sheet.

#include <string>

#include "printing/Sheet.h"

class TCoordinatesSheet : public TSheet {
public:
  using TSheet::TSheet;

  // The landmark coordinates in millimetres (signs turned, as on the tracing) of every visible
  // stage with the analysis and of the first simulation that qualifies; landmarks and columns
  // beyond the page continue on further pages. "Articulator": no job, not printed, with a
  // message saying why.
  TSheetResult PrintCephalometricCoordinates(const std::string& Analysis);
};
