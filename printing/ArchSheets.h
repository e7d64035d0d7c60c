#pragma once
// The arch sheets: one arch's tracings of every stage that has it, and the portrait sheet of both
// arches of the current stage with the arches summary.

#include <string>

#include "printing/Sheet.h"

class TArchSheet : public TSheet {
public:
  using TSheet::TSheet;

  // The portrait arch sheets: one arch's tracings, every stage that has the arch and the
  // simulations of those stages. Defs is accepted and not read.
  TSheetResult PrintUpperArch(double Enlargement, const IXMLVariableDefs& Defs);
  TSheetResult PrintLowerArch(double Enlargement, const IXMLVariableDefs& Defs);

private:
  // The two sheets, one body.
  TSheetResult PrintArchSheet(const std::string& Analysis, double Enlargement);
};

class TArchesPortraitSheet : public TSheet {
public:
  using TSheet::TSheet;

  // "Upper/Lower Arch": both arches of the current stage (lower left, upper right, both in the
  // middle with the upper one mirrored), its legend line and the arches summary. Without a
  // current stage nothing is printed and the result says so. Defs: the active definition set.
  TSheetResult PrintUpperLowerArchPortrait(double Enlargement, const IXMLVariableDefsSet& Defs);
  // The arches summary: the lower arch's teeth and dimensions in the first column, its
  // discrepancies and Bolton ratios in the second, the upper arch's in the third; row i at
  // PY + i x PFieldHeight x Spacing (device pixels), row 12 empty.
  void PrintArchesMorphologicalSummary(const IXMLVariables& UpperDV, const IXMLVariables& LowerDV,
                                       const IXMLVariableDefsSet& DefsSet, int PX1, int PX2, int PX3, int PY,
                                       int Spacing, int PFieldWidth, int PFieldHeight, bool ShowCaption);
};
