// Checks the print command: the sheets printed in the table's order whatever the view and n,
// each view offering only the sheets that print there, a refused sheet reported (never with an
// empty message) while the next one still prints, the enlargement proposals (also for a
// first stage without X-ray), the "Upper/Lower Arch" offer, PDF files one per job named after
// their sheets (read back with pdftotext), a page two sheets share printed once, and the whole
// command through the real dialog. PDFs are left in the build tree: print-command/*.pdf.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "app/commands/PrintCommand.h"
#include "app/dialogs/PrintDialog.h"
#include "app/dialogs/Prompt.h"
#include "tests/app/ScriptedPrompt.h"
#include "model/MathLib.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Variable.h"
#include "tests/printing/PrinterFixture.h"

namespace fs = std::filesystem;

namespace {

struct PrintFixture : TPrinterFixture {
  TPrintSources Sources;
  PrintFixture() {
    Sources.Patient = Patient;
    Sources.Environment = Printer.Environment;
    Sources.DS = &DS;
    Sources.VariableDefinitions = Shipped().Refs.VariableDefinitions;
  }
  // Each job as "landscape", "portrait" (with the morphological summary) or "full head".
  std::vector<std::string> Jobs() const {
    std::vector<std::string> jobs;
    for (const auto& job : Device.Jobs) {
      bool summary = false;
      for (const auto& c : job->Canvas.Calls)
        summary |= c.Op == TRecordingCanvas::EOp::TextOut && c.Text == "Morphological Summary";
      const bool landscape = job->Orientation == EPageOrientation::Landscape;
      jobs.push_back(landscape ? "landscape" : summary ? "portrait" : "full head");
    }
    return jobs;
  }
};

fs::path OutputFolder() {
  const fs::path folder = fs::absolute("print-command");
  fs::create_directories(folder);
  return folder;
}

}  // namespace

TEST(PrintCommand, SheetsPrintInTableOrderByViewAndVisibleDataSets) {
  struct Case {
    const char* Name;
    EAnalysisView View;
    std::set<EPrintBox> Boxes;
    const char *Stages, *Simulations;
    std::vector<std::string> Jobs;
  };
  const Case cases[] = {
      // Several lateral data sets: the landscape sheet, then the full head (portrait).
      {"several", EAnalysisView::AVLateral, {EPrintBox::FullHeadTracing, EPrintBox::Tracing}, "123", "1",
       {"landscape", "full head"}},
      // One: the portrait sheet.
      {"one", EAnalysisView::AVLateral, {EPrintBox::Tracing}, "1", "", {"portrait"}},
      {"full head only", EAnalysisView::AVLateral, {EPrintBox::FullHeadTracing}, "12", "", {"full head"}},
      // The full head is not printed outside the Lateral view.
      {"frontal", EAnalysisView::AVFrontal, {EPrintBox::FullHeadTracing}, "12", "", {}},
      {"nothing chosen", EAnalysisView::AVLateral, {}, "12", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PrintFixture f;
    f.ShowOnly(c.Stages, c.Simulations);
    f.Sources.AnalysisView = c.View;
    const TPrintReport report = PrintChosenSheets(f.Printer, f.Sources, {c.Boxes, {}, 10});
    EXPECT_TRUE(report.Failures.empty()) << report.Failures.front();
    EXPECT_EQ(f.Jobs(), c.Jobs);
    EXPECT_EQ(report.Printed.size(), c.Jobs.size());
    for (const auto& job : f.Device.Jobs) {
      EXPECT_EQ(job->Title, "Quarn4 - Lateral");
      EXPECT_TRUE(job->Ended);
    }
  }
  EXPECT_TRUE(BoxPrintsIn(EPrintBox::Tracing, "Lateral"));
  EXPECT_TRUE(BoxPrintsIn(EPrintBox::FullHeadTracing, "Lateral"));
  EXPECT_FALSE(BoxPrintsIn(EPrintBox::FullHeadTracing, "Frontal"));
}

TEST(PrintCommand, EveryViewPrintsItsSheetsInTheTablesOrder) {
  struct Case {
    const char* Name;
    EAnalysisView View;
    std::set<EPrintBox> Boxes;
    std::set<std::string> Items;
    const char* Stages;
    const char* Simulations;
    std::vector<std::string> Printed;
  };
  const std::set<EPrintBox> all = {EPrintBox::Explanation,       EPrintBox::Variables,
                                   EPrintBox::Tracing,           EPrintBox::StructuredVariable,
                                   EPrintBox::FullHeadTracing,   EPrintBox::CephalometricCoordinates};
  const Case cases[] = {
      {"lateral, every box", EAnalysisView::AVLateral, all, {}, "12", "",
       {"Lateral", "Full head", "Cephalometric coordinates", "Variables", "Structured variables", "Explanation"}},
      // Only stage 1 has a frontal analysis; its simulation 1 has one too.
      {"frontal, two data sets", EAnalysisView::AVFrontal, all, {}, "1", "1",
       {"Frontal", "Cephalometric coordinates", "Variables", "Explanation"}},
      {"frontal, one stage", EAnalysisView::AVFrontal, {EPrintBox::Tracing}, {}, "12", "", {"Frontal portrait"}},
      {"lower arch", EAnalysisView::AVLowerArch, {EPrintBox::Tracing}, {}, "1", "", {"Lower arch"}},
      {"upper arch", EAnalysisView::AVUpperArch, {EPrintBox::Tracing}, {}, "1", "", {"Upper arch"}},
      {"articulator", EAnalysisView::AVArticulator, {EPrintBox::Tracing}, {}, "3", "", {"Articulator"}},
      // The tree's sheets after the boxes', in the table's order whatever the order chosen.
      {"tree", EAnalysisView::AVFrontal, {EPrintBox::Tracing},
       {"Lateral2 - OneStage", "Lateral - MoreStages - NoArches", "Lateral2 - MoreStages", "Lateral - OneStage"}, "1",
       "1",
       {"Frontal", "Lateral - MoreStages - NoArches", "Lateral - OneStage", "Lateral2 - MoreStages"}},
      // Alone, the second one-stage sheet prints.
      {"tree, one of the twins", EAnalysisView::AVLateral, {}, {"Lateral2 - OneStage"}, "1", "", {"Lateral2 - OneStage"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PrintFixture f;
    f.Printer.LetterFolder = (kResources / "System" / "Letter").string() + "/";
    f.ShowOnly(c.Stages, c.Simulations);
    f.Sources.AnalysisView = c.View;
    const TPrintReport report = PrintChosenSheets(f.Printer, f.Sources, {c.Boxes, c.Items, 10});
    EXPECT_TRUE(report.Failures.empty()) << report.Failures.front();
    EXPECT_EQ(report.Printed, c.Printed);
  }
}

// What the dialog offers in each view prints there, each box alone; a sheet that is not printed
// always says why, also one that gives no reason of its own.
TEST(PrintCommand, EveryViewOffersOnlyWhatPrintsThereAndEveryFailureSaysWhy) {
  const struct {
    EAnalysisView View;
    const char* Stages;  // visible: data sets with the view's analysis
    std::set<EPrintBox> Offered;
  } views[] = {
      {EAnalysisView::AVLateral, "12",
       {EPrintBox::Tracing, EPrintBox::Variables, EPrintBox::Explanation, EPrintBox::StructuredVariable,
        EPrintBox::CephalometricCoordinates, EPrintBox::FullHeadTracing}},
      {EAnalysisView::AVFrontal, "1",
       {EPrintBox::Tracing, EPrintBox::Variables, EPrintBox::Explanation, EPrintBox::CephalometricCoordinates}},
      {EAnalysisView::AVUpperArch, "1",
       {EPrintBox::Tracing, EPrintBox::Variables, EPrintBox::Explanation, EPrintBox::CephalometricCoordinates}},
      {EAnalysisView::AVLowerArch, "1",
       {EPrintBox::Tracing, EPrintBox::Variables, EPrintBox::Explanation, EPrintBox::CephalometricCoordinates}},
      // The articulator has no landmarks: no coordinates sheet.
      {EAnalysisView::AVArticulator, "3", {EPrintBox::Tracing, EPrintBox::Variables, EPrintBox::Explanation}},
  };
  for (const auto& v : views) {
    SCOPED_TRACE(AnalysisViewName(v.View));
    PrintFixture f;
    f.Printer.LetterFolder = (kResources / "System" / "Letter").string() + "/";
    f.ShowOnly(v.Stages, "");
    f.Sources.AnalysisView = v.View;
    const TPrintOffer offer = PrintOffer(f.Sources);
    EXPECT_EQ(offer.Boxes, v.Offered);
    for (const EPrintBox box : offer.Boxes) {
      const std::size_t jobs = f.Device.Jobs.size();
      const TPrintReport report = PrintChosenSheets(f.Printer, f.Sources, {{box}, {}, 10});
      EXPECT_TRUE(report.Failures.empty()) << int(box) << ": " << report.Failures.front();
      EXPECT_EQ(report.Printed.size(), 1u) << int(box);
      ASSERT_EQ(f.Device.Jobs.size(), jobs + 1) << int(box);
      EXPECT_TRUE(f.Device.Jobs.back()->Ended);
    }
    for (const std::string& item : offer.Sheets) {
      const TPrintReport report = PrintChosenSheets(f.Printer, f.Sources, {{}, {item}, 10});
      EXPECT_TRUE(report.Failures.empty()) << item << ": " << report.Failures.front();
    }
    // A box the view cannot print, chosen anyway, prints nothing and fails nothing.
    for (const EPrintBox box : {EPrintBox::CephalometricCoordinates, EPrintBox::FullHeadTracing})
      if (!offer.Boxes.count(box)) {
        const TPrintReport report = PrintChosenSheets(f.Printer, f.Sources, {{box}, {}, 10});
        EXPECT_TRUE(report.Printed.empty() && report.Failures.empty()) << int(box);
      }
  }

  // A sheet that is not printed and gives no reason: the error names it all the same.
  const std::vector<TSheetRow> silent = {{"Silent", EPrintBox::Tracing, {}, nullptr, nullptr,
                                          [](TSheetContext&) { return TSheetResult{}; }}};
  PrintFixture f;
  const TPrintReport report = PrintChosenSheets(f.Printer, f.Sources, {{EPrintBox::Tracing}, {}, 10}, silent);
  EXPECT_EQ(report.Failures, std::vector<std::string>{"The sheet \"Silent\" was not printed, and gave no reason."});
  EXPECT_EQ(FailureText("Any", {false, "  ", 0}), "The sheet \"Any\" was not printed, and gave no reason.");
  EXPECT_EQ(FailureText("Any", {false, "out of paper", 0}), "out of paper");
}

// A measurement of stage 1 whose value cannot be read: the sheets that print it fail.
static void UnreadableMeasurement(PrintFixture& f) {
  f.Patient->GetStageByNo(1)->Lateral()->GetVariables()->GetVariable("NSL/ML")->SetVarValue("12,5");
}

TEST(PrintCommand, AFailingSheetIsReportedAndTheNextOneStillPrints) {
  PrintFixture f;
  f.Device.RefuseNextJob = true;
  const TPrintReport report =
      PrintChosenSheets(f.Printer, f.Sources, {{EPrintBox::Tracing, EPrintBox::FullHeadTracing}, {}, 10});
  ASSERT_EQ(report.Failures.size(), 1u);
  EXPECT_NE(report.Failures[0].find("refused"), std::string::npos) << report.Failures[0];
  EXPECT_EQ(report.Failures[0].rfind("The sheet \"Lateral\" was not printed", 0), 0u) << report.Failures[0];
  EXPECT_EQ(report.Printed, std::vector<std::string>{"Full head"});
  ASSERT_EQ(f.Device.Jobs.size(), 1u);
  EXPECT_TRUE(f.Device.Jobs[0]->Ended);
  EXPECT_FALSE(f.Device.Printing()) << "no job is left open";

  // An unreadable measurement fails the portrait sheet inside its job: dropped, not left open.
  PrintFixture g;
  g.ShowOnly("1", "");
  UnreadableMeasurement(g);
  const TPrintReport dangling = PrintChosenSheets(g.Printer, g.Sources, {{EPrintBox::Tracing}, {}, 10});
  ASSERT_EQ(dangling.Failures.size(), 1u);
  EXPECT_EQ(dangling.Failures[0].rfind("The sheet \"Lateral\" was not printed", 0), 0u) << dangling.Failures[0];
  ASSERT_EQ(g.Device.Jobs.size(), 1u);
  EXPECT_TRUE(g.Device.Jobs[0]->Aborted);
  EXPECT_FALSE(g.Device.Printing());
}

TEST(PrintCommand, TreeSheetsPrintTheLateralDefinitionsInEveryViewAndEscapingErrorsDoNotStopTheNext) {
  // Stand-ins for sheets of the tree, as their rows will read: each notes what it was given.
  std::vector<std::string> calls;
  const auto note = [&](const char* name) {
    return [&calls, name](TSheetContext& c) {
      calls.push_back(std::string(name) + " " + (c.Defs ? c.Defs->Attribute("Id") : "-") + " " +
                      (c.LateralDefs ? c.LateralDefs->Attribute("Id") : "-") + " " + FloatToStrDot(c.Enlargement));
      TSheetResult r;
      r.Printed = true;
      return r;
    };
  };
  const std::vector<TSheetRow> sheets = {
      {"Frontal tracing", EPrintBox::Tracing, {"Frontal"}, nullptr, nullptr, note("frontal")},
      {"Thrower", std::nullopt, {}, nullptr, nullptr,
       [](TSheetContext&) -> TSheetResult { throw EPrintError("out of paper"); }},
      {"Lateral - OneStage", std::nullopt, {}, nullptr, nullptr, note("one stage")},
      {"Offered never", std::nullopt, {}, nullptr, [](const IXMLPatient&, const std::string&) { return false; }, note("never")},
  };
  PrintFixture f;
  f.Sources.AnalysisView = EAnalysisView::AVFrontal;
  EXPECT_EQ(OfferedSheets(f.Sources, sheets), (std::vector<std::string>{"Thrower", "Lateral - OneStage"}));
  const TPrintReport report = PrintChosenSheets(
      f.Printer, f.Sources, {{EPrintBox::Tracing}, {"Lateral - OneStage", "Thrower"}, 7.5}, sheets);
  EXPECT_EQ(calls, (std::vector<std::string>{"frontal Frontal Lateral 7.5", "one stage Frontal Lateral 7.5"}));
  EXPECT_EQ(report.Printed, (std::vector<std::string>{"Frontal tracing", "Lateral - OneStage"}));
  EXPECT_EQ(report.Failures, std::vector<std::string>{"The sheet \"Thrower\" was not printed: out of paper"});
}

TEST(PrintCommand, EnlargementProposals) {
  struct Case {
    const char* Name;
    EAnalysisView View;
    std::function<void(const IXMLPatient&)> Change;
    double Want;
  };
  const auto stage = [](const IXMLPatient& p, int no) { return p->GetStageByNo(no); };
  const auto xray = [&](const IXMLPatient& p, int no) { return stage(p, no)->Lateral()->Xray(); };
  const Case cases[] = {
      {"first stage's lateral X-ray", EAnalysisView::AVLateral, nullptr, 10},
      {"first stage's frontal X-ray", EAnalysisView::AVFrontal, nullptr, 8},
      // The first stage has no X-ray: the next stage's is proposed.
      {"first stage without X-ray", EAnalysisView::AVLateral,
       [&](const IXMLPatient& p) {
         IXMLPointData l = stage(p, 1)->Lateral();
         l->RemoveChild(l->FindChild("Xray"));
         xray(p, 2)->SetEnlargement(12);
       },
       12},
      {"unreadable enlargement", EAnalysisView::AVLateral,
       [&](const IXMLPatient& p) {
         xray(p, 1)->SetChildText("Enlargement", "ten");
         xray(p, 2)->SetEnlargement(11);
       },
       11},
      {"no frontal X-ray anywhere", EAnalysisView::AVFrontal,
       [&](const IXMLPatient& p) { stage(p, 1)->RemoveChild(stage(p, 1)->Frontal()); }, 0},
      {"no stage", EAnalysisView::AVLateral,
       [&](const IXMLPatient& p) { p->Stages()->RemoveAllChildren(); }, 0},
      {"arches: the setting", EAnalysisView::AVUpperArch, nullptr, -1},
      {"articulator", EAnalysisView::AVArticulator, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PrintFixture f;
    if (c.Change) c.Change(f.Patient);
    const double want = c.Want >= 0 ? c.Want : f.Printer.Environment->GetReal("Stage.ArchEnlargement");
    EXPECT_DOUBLE_EQ(ProposedEnlargement(f.Patient, c.View, f.Printer.Environment), want);
  }
  EXPECT_EQ(ProposedEnlargement(nullptr, EAnalysisView::AVLateral, nullptr), 0);
}

TEST(PrintCommand, UpperLowerArchIsOfferedForOneDataSetAndACurrentStageWithBothArches) {
  PrintFixture f;
  f.Sources.AnalysisView = EAnalysisView::AVUpperArch;
  f.ShowOnly("1", "");
  const auto offered = [&] { return OffersUpperLowerArch(f.Sources.Patient, AnalysisViewName(f.Sources.AnalysisView)); };
  EXPECT_FALSE(offered()) << "no current stage";
  f.Patient->Stages()->SetCurrent(f.Patient->GetStageByNo(1));
  EXPECT_TRUE(offered());
  f.Sources.AnalysisView = EAnalysisView::AVLateral;
  f.ShowOnly("12", "");
  EXPECT_FALSE(offered()) << "two visible lateral data sets";
  f.ShowOnly("1", "");
  EXPECT_TRUE(offered());
  f.Patient->Stages()->SetCurrent(f.Patient->GetStageByNo(2));
  EXPECT_FALSE(offered()) << "stage 2 has no arches";
}

TEST(PrintCommand, PdfFilesOneForEachJobNamedAfterTheirSheets) {
  PrintFixture f;
  const fs::path named = OutputFolder() / "sheets.pdf";
  const fs::path first = OutputFolder() / "sheets - Lateral.pdf", second = OutputFolder() / "sheets - Full head.pdf";
  for (const fs::path& file : {named, first, second}) fs::remove(file);
  TPdfFilesDevice device(named, 150);
  f.Printer.Device = &device;
  const TPrintReport report =
      PrintChosenSheets(f.Printer, f.Sources, {{EPrintBox::Tracing, EPrintBox::FullHeadTracing}, {}, 10});
  f.Printer.Device = &f.Device;
  EXPECT_TRUE(report.Failures.empty()) << report.Failures.front();
  EXPECT_EQ(device.Files(), (std::vector<std::string>{first.string(), second.string()}));
  EXPECT_FALSE(fs::exists(named)) << "several sheets: none goes to the name itself";
  const std::string text = Output("pdftotext -layout '" + first.string() + "' -");
  EXPECT_NE(text.find("SP-0001 - Ida Sample"), std::string::npos) << text;
  EXPECT_NE(text.find("Enlargement: 10%"), std::string::npos);
  EXPECT_NE(Output("pdfinfo '" + first.string() + "'").find("842 x 595 pts (A4)"), std::string::npos) << "A4 landscape";
  EXPECT_NE(Output("pdftotext '" + second.string() + "' -").find("SP-0001 - Ida Sample"), std::string::npos);

  // One sheet goes to the file as named; a sheet's name that holds "/" becomes "-"; a name
  // already written gets a number.
  TPdfFilesDevice single(named, 150);
  f.Printer.Device = &single;
  EXPECT_TRUE(PrintChosenSheets(f.Printer, f.Sources, {{EPrintBox::Variables}, {}, 10}).Failures.empty());
  f.Printer.Device = &f.Device;
  EXPECT_EQ(single.Files(), std::vector<std::string>{named.string()});
  EXPECT_NE(Output("pdftotext '" + named.string() + "' -").find("Saddle angle"), std::string::npos) << "the variables";
  EXPECT_EQ(single.SheetFile("Upper/Lower Arch"), OutputFolder() / "sheets - Upper-Lower Arch.pdf");
  for (int job = 0; job < 2; ++job) {
    single.SetSheet("Lateral");
    single.BeginDocument("Quarn4 - Lateral", EPageOrientation::Portrait);
    single.EndDocument();
  }
  EXPECT_EQ(single.Files(), (std::vector<std::string>{named.string(), first.string(),
                                                       (OutputFolder() / "sheets - Lateral-2.pdf").string()}));

  // A sheet that fails inside its job leaves no file.
  const fs::path broken = OutputFolder() / "broken.pdf";
  fs::remove(broken);
  TPdfFilesDevice brokenDevice(broken, 150);
  f.Printer.Device = &brokenDevice;
  f.ShowOnly("1", "");
  UnreadableMeasurement(f);
  const TPrintReport failed = PrintChosenSheets(f.Printer, f.Sources, {{EPrintBox::Tracing}, {}, 10});
  f.Printer.Device = &f.Device;
  EXPECT_EQ(failed.Failures.size(), 1u);
  EXPECT_FALSE(fs::exists(broken));
  EXPECT_TRUE(brokenDevice.Files().empty());
}

TEST(PrintCommand, TheCommandThroughTheDialogPrintsToPdfAndShowsFailures) {
  PrintFixture f;
  ScriptedPrompt prompt;
  TQuarnPrintDialog dialog(prompt);
  TPrintCommand command(dialog, f.Printer, prompt);
  f.Printer.Device = nullptr;
  const fs::path pdf = OutputFolder() / "command.pdf";
  fs::remove(pdf);

  // Cancel prints nothing and leaves the printer as it was.
  QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
  EXPECT_TRUE(command.Execute(f.Sources).Printed.empty());
  EXPECT_EQ(f.Printer.Device, nullptr);

  bool shown = false;
  QTimer::singleShot(0, &dialog, [&] {
    shown = dialog.isVisible();
    EXPECT_EQ(dialog.windowTitle(), "Print - Lateral");
    dialog.PrinterList()->setCurrentIndex(dialog.PrinterList()->findText(TQuarnPrintDialog::PdfEntry));
    dialog.PdfFileEdit()->setText(QString::fromStdString(pdf.string()));
    dialog.EnlargementEdit()->setText("5");
    dialog.Box(EPrintBox::Tracing)->setChecked(true);
    QTest::mouseClick(dialog.PrintButton(), Qt::LeftButton);
  });
  const TPrintReport report = command.Execute(f.Sources);
  EXPECT_TRUE(shown);
  EXPECT_EQ(report.Printed, std::vector<std::string>{"Lateral"});
  EXPECT_EQ(report.Files, std::vector<std::string>{pdf.string()});
  EXPECT_TRUE(prompt.Errors.empty());
  EXPECT_NE(Output("pdftotext '" + pdf.string() + "' -").find("Enlargement: 5%"), std::string::npos);
  EXPECT_EQ(f.Printer.Patient, f.Patient);
  EXPECT_EQ(f.Printer.Device, nullptr) << "the device of the command is gone with it";

  // A folder that does not exist: one error box while the dialog is still open, nothing printed
  // when it is then cancelled.
  bool stayed = false;
  QTimer::singleShot(0, &dialog, [&] {
    dialog.PdfFileEdit()->setText(QString::fromStdString((OutputFolder() / "no such folder" / "x.pdf").string()));
    QTest::mouseClick(dialog.PrintButton(), Qt::LeftButton);
    stayed = dialog.isVisible();
    dialog.reject();
  });
  EXPECT_TRUE(command.Execute(f.Sources).Printed.empty());
  EXPECT_TRUE(stayed);
  ASSERT_EQ(prompt.Errors.size(), 1u);
  EXPECT_NE(prompt.Errors[0].find("does not exist"), std::string::npos);
}

TEST(PrintCommand, EverySheetIntoAFileOfItsOwnAndAPageTwoSheetsShareOnce) {
  PrintFixture f;
  f.Printer.LetterFolder = (kResources / "System" / "Letter").string() + "/";
  f.ShowOnly("1", "");
  f.Patient->Stages()->SetCurrent(f.Patient->GetStageByNo(1));
  const fs::path folder = OutputFolder() / "all";
  fs::remove_all(folder);
  fs::create_directories(folder);
  TPdfFilesDevice device(folder / "SP-0001.pdf", 100);
  f.Printer.Device = &device;
  const std::set<EPrintBox> boxes = {EPrintBox::Tracing,   EPrintBox::Variables,
                                     EPrintBox::Explanation, EPrintBox::StructuredVariable,
                                     EPrintBox::CephalometricCoordinates, EPrintBox::FullHeadTracing};
  const std::vector<std::string> offered = OfferedSheets(f.Sources);
  const std::set<std::string> items(offered.begin(), offered.end());
  ASSERT_EQ(items.count("Lateral2 - OneStage"), 1u);
  ASSERT_EQ(SamePageAs("Lateral2 - OneStage"), "Lateral - OneStage");
  const TPrintReport report = PrintChosenSheets(f.Printer, f.Sources, {boxes, items, 10});
  f.Printer.Device = &f.Device;
  EXPECT_TRUE(report.Failures.empty()) << report.Failures.front();
  EXPECT_EQ(std::count(report.Printed.begin(), report.Printed.end(), "Lateral2 - OneStage"), 0);
  EXPECT_NE(std::find(report.Messages.begin(), report.Messages.end(),
                      "\"Lateral2 - OneStage\" prints the same page as \"Lateral - OneStage\": printed once."),
            report.Messages.end());
  // Each file named after its sheet, and no two of them the same page.
  ASSERT_EQ(device.Files().size(), report.Printed.size());
  std::set<std::string> contents;
  for (std::size_t i = 0; i < report.Printed.size(); ++i) {
    EXPECT_EQ(device.Files()[i], device.SheetFile(report.Printed[i]).string());
    std::string bytes = FileBytes(device.Files()[i]);
    bytes = std::regex_replace(bytes, std::regex("/CreationDate ?\\([^)]*\\)"), "");
    EXPECT_TRUE(contents.insert(bytes).second) << device.Files()[i] << " repeats an earlier sheet";
  }
  EXPECT_GE(report.Printed.size(), 9u);
}
