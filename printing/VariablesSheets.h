#pragma once
// The variables sheets: the ruled table of an analysis's variables, and the structured sheet of
// the lateral summary grids.

#include <string>

#include "printing/Sheet.h"

class TVariablesSheet : public TSheet {
public:
  using TSheet::TSheet;

  // The ruled table of the analysis View: one row per group and visible definition of Defs, one
  // column per visible stage, then simulation, that has the analysis. Rows and columns the page
  // cannot hold continue on further pages, which repeat the headings.
  TSheetResult PrintVariables(const std::string& View, const IXMLVariableDefs& Defs);
  // The table on the open job, from its current page on; each page is headed by the patient and
  // View, and numbered when there are several.
  void PrintTable(const std::string& View, const IXMLVariableDefs& Defs);
  // The caption row of the data sets First to First + Count - 1 (in table order) at the table's
  // left edge XOffset and row top POffset, fields PFieldWidth by PFieldHeight device pixels.
  void PrintCaption(const std::string& View, int XOffset, int POffset, int PFieldWidth, int PFieldHeight,
                    int First = 0, int Count = 4);
  // Header line and lateral summary grid of every visible stage with a Lateral analysis and of
  // the simulations that start from it; the grids interleave, as many per page as fit.
  TSheetResult PrintStructuredVariables(const std::string& View, const IXMLVariableDefs& Defs);
};
