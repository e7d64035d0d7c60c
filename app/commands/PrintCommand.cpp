#include "app/commands/PrintCommand.h"

#include <algorithm>

#include "app/dialogs/PrintDialog.h"
#include "app/dialogs/Prompt.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/StringLib.h"
#include "model/VariableDefinition.h"

namespace {

using V = EAnalysisView;

// One sheet a line, in print order: the view's tracing sheet, the full head tracing, the
// cephalometric coordinates, the variables, the structured variables, the letter, then the
// sheets of the tree. The tree's lateral sheets print the Lateral analysis, so they take
// LateralDefs whatever the view.
const std::vector<TSheetRow> kSheets = {
    {"Lateral portrait", EPrintBox::Tracing, {V::AVLateral},
     [](const TSheetContext& c) { return c.VisibleAnalyses < 2; }, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintLateralPortrait(c.Enlargement, c.Defs, false); }},
    {"Lateral", EPrintBox::Tracing, {V::AVLateral},
     [](const TSheetContext& c) { return c.VisibleAnalyses >= 2; }, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintLateral(c.Enlargement); }},
    {"Full head", EPrintBox::FullHeadTracing, {V::AVLateral}, nullptr, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintLateralPortrait(c.Enlargement, c.Defs, true); }},
    {"Frontal portrait", EPrintBox::Tracing, {V::AVFrontal},
     [](const TSheetContext& c) { return c.VisibleAnalyses < 2; }, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintFrontalPortrait(c.Enlargement, c.Defs); }},
    {"Frontal", EPrintBox::Tracing, {V::AVFrontal},
     [](const TSheetContext& c) { return c.VisibleAnalyses >= 2; }, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintFrontal(c.Enlargement); }},
    {"Lower arch", EPrintBox::Tracing, {V::AVLowerArch}, nullptr, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintLowerArch(c.Enlargement, c.Defs); }},
    {"Upper arch", EPrintBox::Tracing, {V::AVUpperArch}, nullptr, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintUpperArch(c.Enlargement, c.Defs); }},
    {"Articulator", EPrintBox::Tracing, {V::AVArticulator}, nullptr, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintArticulator(c.Enlargement, c.Defs); }},
    // The Articulator analysis has no landmarks to list.
    {"Cephalometric coordinates", EPrintBox::CephalometricCoordinates,
     {V::AVLateral, V::AVFrontal, V::AVUpperArch, V::AVLowerArch}, nullptr, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintCephalometricCoordinates(c.Analysis); }},
    {"Variables", EPrintBox::Variables, {}, nullptr, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintVariables(c.Analysis, c.Defs); }},
    {"Structured variables", EPrintBox::StructuredVariable, {V::AVLateral}, nullptr, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintStructuredVariables("Lateral", c.Defs); }},
    {"Explanation", EPrintBox::Explanation, {}, nullptr, nullptr,
     [](TSheetContext& c) {
       const IXMLEnvironment& environment = c.Sources.Environment;
       return c.Printer.PrintLetter(environment ? environment->GetPropertyText("Main.Language") : std::string());
     }},
    {"Lateral - MoreStages - NoArches", std::nullopt, {}, nullptr, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintLateral2(c.Enlargement); }},
    {"Lateral - OneStage", std::nullopt, {}, nullptr, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintLateralPortrait2(c.Enlargement, c.LateralDefs, true); }},
    {"Lateral2 - MoreStages", std::nullopt, {}, nullptr, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintLateral3(c.Enlargement); }},
    {"Lateral2 - OneStage", std::nullopt, {}, nullptr, nullptr,
     [](TSheetContext& c) { return c.Printer.PrintLateralPortrait3(c.Enlargement, c.LateralDefs, true); }},
    {"Upper/Lower Arch", std::nullopt, {}, nullptr, [](const TPrintSources& s) { return OffersUpperLowerArch(s); },
     [](TSheetContext& c) {
       return c.Printer.PrintUpperLowerArchPortrait(c.Enlargement, c.Sources.VariableDefinitions);
     }},
};

// Rows that print the page of another row: the one-stage variants print the same page.
const std::pair<const char*, const char*> kSamePage[] = {{"Lateral2 - OneStage", "Lateral - OneStage"}};

bool InView(const TSheetRow& Row, EAnalysisView View) {
  return Row.Views.empty() || std::find(Row.Views.begin(), Row.Views.end(), View) != Row.Views.end();
}

// The enlargement of the X-ray of Stage's analysis Name; none when it is missing or unreadable.
std::optional<double> XrayEnlargement(const IXMLStage& Stage, const std::string& Name) {
  try {
    const IXMLPointData analysis = Stage->GetAnalysis(Name);
    const IXMLPicture xray = analysis ? analysis->Xray() : nullptr;
    if (!xray) return std::nullopt;
    return xray->GetEnlargement();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::string FailureText(const std::string& Sheet, const TSheetResult& Result) {
  if (!TrimBlanks(Result.Message).empty()) return Result.Message;
  return "The sheet \"" + Sheet + "\" was not printed, and gave no reason.";
}

const std::vector<TSheetRow>& PrintSheets() { return kSheets; }

bool BoxPrintsIn(EPrintBox Box, EAnalysisView View) {
  return std::any_of(kSheets.begin(), kSheets.end(),
                     [&](const TSheetRow& r) { return r.Box == Box && InView(r, View); });
}

std::vector<std::string> OfferedSheets(const TPrintSources& Sources, const std::vector<TSheetRow>& Sheets) {
  std::vector<std::string> names;
  for (const TSheetRow& row : Sheets)
    if (!row.Box && InView(row, Sources.AnalysisView) && (!row.Offered || row.Offered(Sources)))
      names.push_back(row.Name);
  return names;
}

bool OffersUpperLowerArch(const TPrintSources& Sources) {
  if (!Sources.Patient || Sources.Patient->GetNoVisibleAnalyses(AnalysisViewName(Sources.AnalysisView)) != 1)
    return false;
  const IXMLStages stages = Sources.Patient->Stages();
  const IXMLStage current = stages ? stages->Current() : nullptr;
  return current && current->UpperArch() && current->LowerArch();
}

double ProposedEnlargement(const IXMLPatient& Patient, EAnalysisView View, const IXMLEnvironment& Environment) {
  switch (View) {
    case V::AVLateral:
    case V::AVFrontal: {
      const IXMLStages stages = Patient ? Patient->Stages() : nullptr;
      if (!stages) return 0;
      const std::string name = AnalysisViewName(View);
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s))
        if (const std::optional<double> e = XrayEnlargement(s, name)) return *e;
      return 0;
    }
    case V::AVUpperArch:
    case V::AVLowerArch:
      try {
        return Environment ? Environment->GetReal("Stage.ArchEnlargement") : 0;
      } catch (const std::exception&) {
        return 0;
      }
    case V::AVArticulator: break;
  }
  return 0;
}

TPrintOffer PrintOffer(const TPrintSources& Sources) {
  TPrintOffer offer;
  for (const TSheetRow& row : kSheets)
    if (row.Box && InView(row, Sources.AnalysisView)) offer.Boxes.insert(*row.Box);
  offer.Sheets = OfferedSheets(Sources);
  offer.Enlargement = ProposedEnlargement(Sources.Patient, Sources.AnalysisView, Sources.Environment);
  return offer;
}

std::string SamePageAs(const std::string& Name, const std::vector<TSheetRow>& Sheets) {
  const auto has = [&](const std::string& row) {
    return std::any_of(Sheets.begin(), Sheets.end(), [&](const TSheetRow& r) { return r.Name == row; });
  };
  for (const auto& [one, other] : kSamePage) {
    if (Name == one && has(other)) return other;
    if (Name == other && has(one)) return one;
  }
  return {};
}

TPrintReport PrintChosenSheets(TQuarnPrinter& Printer, const TPrintSources& Sources, const TPrintChoices& Choices,
                               const std::vector<TSheetRow>& Sheets) {
  TPrintReport report;
  const std::string analysis = AnalysisViewName(Sources.AnalysisView);
  const IXMLVariableDefsSet set = Sources.VariableDefinitions;
  TSheetContext context{Printer,
                        Sources,
                        analysis,
                        Choices.Enlargement,
                        set ? set->GetVariableDefs(analysis) : nullptr,
                        set ? set->GetVariableDefs("Lateral") : nullptr,
                        Sources.Patient ? Sources.Patient->GetNoVisibleAnalyses(analysis) : 0};
  std::vector<const TSheetRow*> rows;
  for (const TSheetRow& row : Sheets) {
    const bool chosen = row.Box ? Choices.Boxes.count(*row.Box) > 0 : Choices.Sheets.count(row.Name) > 0;
    if (!chosen || !InView(row, Sources.AnalysisView) || (row.When && !row.When(context))) continue;
    const std::string twin = SamePageAs(row.Name, Sheets);
    if (!twin.empty() && std::any_of(rows.begin(), rows.end(), [&](const TSheetRow* r) { return r->Name == twin; })) {
      report.Messages.push_back("\"" + row.Name + "\" prints the same page as \"" + twin + "\": printed once.");
      continue;
    }
    rows.push_back(&row);
  }
  // Several sheets into PDF files: each file says which sheet it holds.
  auto* pdf = dynamic_cast<TPdfFilesDevice*>(Printer.Device);
  for (const TSheetRow* chosen : rows) {
    const TSheetRow& row = *chosen;
    if (pdf) pdf->SetSheet(rows.size() > 1 ? row.Name : std::string());
    TSheetResult result;
    try {
      result = row.Print(context);
    } catch (const std::exception& e) {
      // The sheets catch their own errors; whatever escapes still must not stop the next sheet.
      if (Printer.Device && Printer.Device->Printing()) Printer.Device->AbortDocument();
      result.Message = "The sheet \"" + row.Name + "\" was not printed: " + e.what();
    }
    if (result.Printed) {
      report.Printed.push_back(row.Name);
      // A printed sheet may still have something to say (the letter's left-out sentences).
      if (!result.Message.empty()) report.Messages.push_back(result.Message);
    } else {
      report.Failures.push_back(FailureText(row.Name, result));
    }
  }
  return report;
}

// ---------------------------------------------------------------- the command

TPrintCommand::TPrintCommand(TQuarnPrintDialog& Dialog, TQuarnPrinter& Printer, IPrompt& Prompt)
    : FDialog(Dialog), FPrinter(Printer), FPrompt(Prompt) {}

TPrintReport TPrintCommand::Execute(const TPrintSources& Sources) {
  FDialog.Prepare(Sources, PrintOffer(Sources));
  if (FDialog.exec() != QDialog::Accepted) return {};
  FPrinter.Patient = Sources.Patient;
  FPrinter.Environment = Sources.Environment;
  FPrinter.DS = Sources.DS;
  TPrintReport report;
  std::unique_ptr<TPrintDevice> device;
  try {
    device = FDialog.CreateDevice();
  } catch (const std::exception& e) {
    const std::string why = e.what();
    report.Failures.push_back(TrimBlanks(why).empty() ? "The printer could not be opened." : why);
  }
  if (device) {
    FPrinter.Device = device.get();
    report = PrintChosenSheets(FPrinter, Sources, FDialog.Choices());
    FPrinter.Device = nullptr;
    if (auto* pdf = dynamic_cast<TPdfFilesDevice*>(device.get())) report.Files = pdf->Files();
  }
  if (!report.Failures.empty()) {
    std::string text;
    for (const std::string& f : report.Failures) text += (text.empty() ? "" : "\n") + f;
    FPrompt.ShowError(QString::fromStdString(text));
  }
  if (!report.Messages.empty()) {
    std::string text;
    for (const std::string& m : report.Messages) text += (text.empty() ? "" : "\n") + m;
    FPrompt.ShowInformation(QString::fromStdString(text));
  }
  return report;
}
