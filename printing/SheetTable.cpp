/*
 * Keeps the report's sheets as data and answers questions about them by scanning the rows. Each
 * Print entry builds a short-lived sheet object on the context's printer and returns the result of
 * its one call. PrintsIn is the shared test of a row against an analysis: BoxPrintsIn applies it
 * to rows that have a box, OfferedSheets to rows that have none, where the row's own Offered test
 * is added. When is only stored here, since it needs the context of an actual print. The table is
 * built during static initialization, so other static initializers must not depend on it.
 */
#include "printing/SheetTable.h"

#include <algorithm>
#include <utility>

#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "printing/ArchSheets.h"
#include "printing/ArticulatorSheet.h"
#include "printing/CoordinatesSheet.h"
#include "printing/FrontalSheet.h"
#include "printing/LateralPortraitSheet.h"
#include "printing/LateralSheet.h"
#include "printing/PatientLetter.h"
#include "printing/VariablesSheets.h"

namespace {

// One sheet a line, in print order: the view's tracing sheet, the full head tracing, the
// cephalometric coordinates, the variables, the structured variables, the letter, then the
// sheets of the tree (those TQuarnPrinterEx added). The tree's lateral sheets print the Lateral
// analysis, so they take LateralDefs whatever the view.
const std::vector<TSheetRow> kSheets = {
    {"Lateral portrait", EPrintBox::Tracing, {"Lateral"},
     [](const TSheetContext& c) { return c.VisibleAnalyses < 2; }, nullptr,
     [](TSheetContext& c) { return TLateralPortraitSheet(c.Printer).PrintLateralPortrait(c.Enlargement, c.Defs, false); }},
    {"Lateral", EPrintBox::Tracing, {"Lateral"},
     [](const TSheetContext& c) { return c.VisibleAnalyses >= 2; }, nullptr,
     [](TSheetContext& c) { return TLateralSheet(c.Printer).PrintLateral(c.Enlargement); }},
    {"Full head", EPrintBox::FullHeadTracing, {"Lateral"}, nullptr, nullptr,
     [](TSheetContext& c) { return TLateralPortraitSheet(c.Printer).PrintLateralPortrait(c.Enlargement, c.Defs, true); }},
    {"Frontal portrait", EPrintBox::Tracing, {"Frontal"},
     [](const TSheetContext& c) { return c.VisibleAnalyses < 2; }, nullptr,
     [](TSheetContext& c) { return TFrontalSheet(c.Printer).PrintFrontalPortrait(c.Enlargement, c.Defs); }},
    {"Frontal", EPrintBox::Tracing, {"Frontal"},
     [](const TSheetContext& c) { return c.VisibleAnalyses >= 2; }, nullptr,
     [](TSheetContext& c) { return TFrontalSheet(c.Printer).PrintFrontal(c.Enlargement); }},
    {"Lower arch", EPrintBox::Tracing, {"LowerArch"}, nullptr, nullptr,
     [](TSheetContext& c) { return TArchSheet(c.Printer).PrintLowerArch(c.Enlargement, c.Defs); }},
    {"Upper arch", EPrintBox::Tracing, {"UpperArch"}, nullptr, nullptr,
     [](TSheetContext& c) { return TArchSheet(c.Printer).PrintUpperArch(c.Enlargement, c.Defs); }},
    {"Articulator", EPrintBox::Tracing, {"Articulator"}, nullptr, nullptr,
     [](TSheetContext& c) { return TArticulatorSheet(c.Printer).PrintArticulator(c.Enlargement, c.Defs); }},
    // The Articulator analysis has no landmarks to list.
    {"Cephalometric coordinates", EPrintBox::CephalometricCoordinates,
     {"Lateral", "Frontal", "UpperArch", "LowerArch"}, nullptr, nullptr,
     [](TSheetContext& c) { return TCoordinatesSheet(c.Printer).PrintCephalometricCoordinates(c.Analysis); }},
    {"Variables", EPrintBox::Variables, {}, nullptr, nullptr,
     [](TSheetContext& c) { return TVariablesSheet(c.Printer).PrintVariables(c.Analysis, c.Defs); }},
    {"Structured variables", EPrintBox::StructuredVariable, {"Lateral"}, nullptr, nullptr,
     [](TSheetContext& c) { return TVariablesSheet(c.Printer).PrintStructuredVariables("Lateral", c.Defs); }},
    {"Explanation", EPrintBox::Explanation, {}, nullptr, nullptr,
     [](TSheetContext& c) {
       // The environment may be null; the letter then receives an empty language.
       const IXMLEnvironment& environment = c.Environment;
       return TPatientLetter(c.Printer).PrintLetter(environment ? environment->GetPropertyText("Main.Language")
                                                                : std::string());
     }},
    {"Lateral - MoreStages - NoArches", std::nullopt, {}, nullptr, nullptr,
     [](TSheetContext& c) { return TLateralSheet(c.Printer).PrintLateral2(c.Enlargement); }},
    {"Lateral - OneStage", std::nullopt, {}, nullptr, nullptr,
     [](TSheetContext& c) {
       return TLateralPortraitSheet(c.Printer).PrintLateralPortrait2(c.Enlargement, c.LateralDefs, true);
     }},
    {"Lateral2 - MoreStages", std::nullopt, {}, nullptr, nullptr,
     [](TSheetContext& c) { return TLateralSheet(c.Printer).PrintLateral3(c.Enlargement); }},
    {"Lateral2 - OneStage", std::nullopt, {}, nullptr, nullptr,
     [](TSheetContext& c) {
       return TLateralPortraitSheet(c.Printer).PrintLateralPortrait3(c.Enlargement, c.LateralDefs, true);
     }},
    {"Upper/Lower Arch", std::nullopt, {}, nullptr, OffersUpperLowerArch,
     [](TSheetContext& c) {
       // Defs covers only the current analysis, so this page with two arches is given the whole
       // definition set.
       return TArchesPortraitSheet(c.Printer).PrintUpperLowerArchPortrait(c.Enlargement, c.DefinitionSet);
     }},
};

// Rows that print the page of another row: the one-stage variants print the same page.
const std::pair<const char*, const char*> kSamePage[] = {{"Lateral2 - OneStage", "Lateral - OneStage"}};

}  // namespace

// Returns the table itself, not a copy, so the reference stays valid while the program runs. It is
// also the default Sheets argument of OfferedSheets and SamePageAs.
const std::vector<TSheetRow>& PrintSheets() { return kSheets; }

// Names are compared exactly, case included. "Structured variables" lists only "Lateral" and so
// fails for "Frontal", while "Variables" has an empty list and passes for any name.
bool PrintsIn(const TSheetRow& Row, const std::string& Analysis) {
  return Row.Analyses.empty() || std::find(Row.Analyses.begin(), Row.Analyses.end(), Analysis) != Row.Analyses.end();
}

// Several rows may share a box, and one match is enough. For "Lateral" both the portrait row and
// the landscape row answer to Tracing; When is not asked, so the box does not depend on how many
// analyses are visible. CephalometricCoordinates with "Articulator" finds no row and gives false.
// Rows without a box hold an empty optional, which equals no box value.
bool BoxPrintsIn(EPrintBox Box, const std::string& Analysis) {
  return std::any_of(kSheets.begin(), kSheets.end(),
                     [&](const TSheetRow& r) { return r.Box == Box && PrintsIn(r, Analysis); });
}

// Only rows without a box are listed, as the others are chosen by their check box. Offered is
// tested for null before it is called because calling an empty std::function throws.
std::vector<std::string> OfferedSheets(const IXMLPatient& Patient, const std::string& Analysis,
                                       const std::vector<TSheetRow>& Sheets) {
  std::vector<std::string> names;
  for (const TSheetRow& row : Sheets)
    if (!row.Box && PrintsIn(row, Analysis) && (!row.Offered || row.Offered(Patient, Analysis)))
      names.push_back(row.Name);
  return names;
}

// Serves as the Offered test of the "Upper/Lower Arch" row, so it runs each time that row is
// considered for the tree.
bool OffersUpperLowerArch(const IXMLPatient& Patient, const std::string& Analysis) {
  // The null test has to come first, since the count is read through the patient. Two visible data
  // sets with the analysis already rule the sheet out, as does none.
  if (!Patient || Patient->GetNoVisibleAnalyses(Analysis) != 1) return false;
  const IXMLStages stages = Patient->Stages();
  const IXMLStage current = stages ? stages->Current() : nullptr;
  // A missing stage list or current stage ends here as false, like a stage that has only one of
  // the arches.
  return current && current->UpperArch() && current->LowerArch();
}

// Each pair in kSamePage is read in both directions, so either name finds the other and a pair is
// entered once. The partner must also be present in Sheets: with a list holding only "Lateral -
// OneStage", asking for its partner gives an empty string.
std::string SamePageAs(const std::string& Name, const std::vector<TSheetRow>& Sheets) {
  const auto has = [&](const std::string& row) {
    return std::any_of(Sheets.begin(), Sheets.end(), [&](const TSheetRow& r) { return r.Name == row; });
  };
  for (const auto& [one, other] : kSamePage) {
    // Name is a std::string, so these comparisons look at the characters and not at the pointers
    // stored in the pair.
    if (Name == one && has(other)) return other;
    if (Name == other && has(one)) return one;
  }
  return {};
}
