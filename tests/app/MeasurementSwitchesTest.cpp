// Checks on the real main window that the switches a patient is measured and labelled with reach
// every patient: "Use Stage1 As DiffRef" over every road by which a patient becomes the window's
// (New, Open, each kind of Import, the statistics commands and their mean) and over a change of the
// definition set in the options; the options' designation reaching the grid and the printer.
#include <gtest/gtest.h>

#include <QAction>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/CommandWindow.h"
#include "app/commands/Recomputation.h"
#include "app/dialogs/EnvironmentDialog.h"
#include "app/editors/VariableGrid.h"
#include "exchange/PatientTools.h"
#include "exchange/QuarnArchive.h"
#include "exchange/QuarnExporter.h"
#include "exchange/Statistics.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/VariableDefinition.h"
#include "printing/QuarnPrinter.h"
#include "tests/app/PatientTexts.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

const fs::path kQrn = fs::path(QUARN_TEST_DATA).parent_path() / "exchange" / "data" / "WholePatient.qrn";

// Every value and deviation the grid shows, by column heading and definition.
std::vector<std::string> GridValues(TQuarnForm& Form) {
  const TVariableGridModel& grid = Form.VariableView().Model();
  std::vector<std::string> values;
  for (int column = 1; column < grid.ColumnCount(); ++column)
    for (int row = 1; row < grid.RowCount(); ++row)
      if (const TVariableCell cell = grid.Cell(row, column); cell.Present)
        values.push_back(grid.Heading(column) + " " + grid.DefinitionId(row) + ": " + cell.Value + " " + cell.Deviation);
  return values;
}

// The value the grid shows for a definition in a column; "absent" when it shows none.
std::string GridValue(TQuarnForm& Form, const std::string& Heading, const std::string& Definition) {
  const TVariableGridModel& grid = Form.VariableView().Model();
  for (int column = 1; column < grid.ColumnCount(); ++column)
    for (int row = 1; row < grid.RowCount(); ++row)
      if (grid.Heading(column) == Heading && grid.DefinitionId(row) == Definition) return grid.Cell(row, column).Value;
  return "absent";
}

// The window with a second definition set ("Nordic", a copy of the shipped one) to choose.
struct TwoSetWindow {
  Installation Inst;
  ScriptedPrompt Prompt;
  std::unique_ptr<TQuarnForm> Form;
  TwoSetWindow() {
    const fs::path quarn = Inst.Program / "System" / "Quarn";
    std::string set = ReadText(quarn / "Scandinavian.xml");
    const std::string id = "Id=\"Scandinavian\"";
    set.replace(set.find(id), id.size(), "Id=\"Nordic\"");
    WriteText(quarn / "Nordic.xml", set);
    Form = std::make_unique<TQuarnForm>(Prompt, Inst.Settings());
    Form->FormCreate();
    Form->setGeometry(0, 0, 1600, 1000);
    Form->show();
  }
  void Trigger(const char* Name) {
    QAction* action = Form->Action(Name);
    ASSERT_TRUE(action) << Name;
    ASSERT_TRUE(action->isEnabled()) << Name;
    action->trigger();
  }
  // The options dialog confirmed after Change has edited the settings.
  void Options(const std::function<void(const IXMLEnvironment&)>& Change) {
    Form->Groups().Tools().ShowToolDialog = [&](QDialog& dialog) {
      Change(Form->Context().Environment);
      dialog.accept();
      return dialog.result();
    };
    Trigger("ToolsEnvironmentAction");
  }
  bool Checked(const char* Name) { return Form->Action(Name)->isChecked(); }
};

}  // namespace

// The files of every road into the window: the sample twice, the same patient in the previous
// edition's file and in an archive of its own name, and the statistics file written on the way.
struct RoadFiles {
  fs::path Sample, Copy, Qxd, Archive, Csv;
  explicit RoadFiles(TwoSetWindow& w)
      : Sample(w.Inst.Patients / "SP-0001.q4xd"), Copy(w.Inst.Patients / "SP-0002.q4xd"),
        Qxd(w.Inst.Patients / "SP-0001.qxd"), Archive(w.Inst.Patients / "Archived.q4xa"),
        Csv(w.Inst.Patients / "Group.csv") {
    fs::copy_file(kSample, Sample);
    fs::copy_file(kSample, Copy);
    TXMLDocument doc;
    doc.LoadFromFile(kSample);
    TQuarnExporter(w.Inst.Program / "System" / "Quarn2000").ExportQuarn2005(Qxd, GetPatient(doc), nullptr);
    const fs::path archived = w.Inst.Patients / "Archived.q4xd";
    fs::copy_file(kSample, archived);
    TQuarnArchive packer(Archive.string());
    packer.Environment = w.Form->Context().Environment;
    packer.PatientFolderName = PatientFolderName(GetPatient(doc));
    packer.CreateArchive(GetPatient(doc), archived.string());
    fs::remove(archived);  // extracted again by the import, without a question
  }
};

// Each road measures the patient it brings once, when it shows it: with the window's switches and
// every data set shown, so that the patient is what the full recomputation makes of it, with the
// switch on and off; a loader's own measurement before it (with the file's switch and no data
// set shown) would be a second one.
TEST(MeasurementSwitches, EveryRoadMeasuresItsPatientOnceAsTheFullRecomputationDoes) {
  TwoSetWindow w;
  const RoadFiles files(w);
  // A statistics file of each round's own, so that saving it asks nothing.
  fs::path csv = files.Csv;
  const auto open = [&](const fs::path& File, const char* Action) {
    return [&w, &File, Action] {
      w.Prompt.OpenNames = {File.string()};
      w.Trigger(Action);
    };
  };
  const std::function<void()> none;
  const struct {
    const char* Road;
    std::function<void()> Before, Take, After;  // only Take is counted
    int Patients = 1;                           // the patients Take brings into the window
  } roads[] = {
      {"File New", none, [&] { w.Trigger("FileNewAction"); }, none},
      {"File Open", none, open(files.Sample, "FileOpenAction"), none},
      {"Import .qxd", none, open(files.Qxd, "FileImportAction"), none},
      {"Import .qrn", none, open(kQrn, "FileImportAction"), none},
      // The patient file the first round extracted goes, so that the import asks no question.
      {"Import archive", [&] { fs::remove(files.Archive.parent_path() / "Archived.q4xd"); },
       open(files.Archive, "FileImportAction"), none},
      {"Statistics Add Patients: the mean", [&] { w.Trigger("StatisticsNewAction"); },
       [&] {
         w.Prompt.OpenLists = {{files.Sample.string(), files.Copy.string()}};
         w.Trigger("StatisticsAddPatientsAction");
       },
       [&] {
         w.Prompt.SaveNames = {csv.string()};
         w.Trigger("StatisticsSaveAsAction");
       }},
      // The window lets go of the patient it had for an empty one, then takes the group's mean.
      {"Statistics Open: the mean", none, open(csv, "StatisticsOpenAction"), none, 2},
      {"File Open after statistics", none, open(files.Sample, "FileOpenAction"), none},
  };
  TCommandContext& ctx = w.Form->Context();
  for (const bool stage1 : {true, false}) {
    if (ctx.Measurement.Stage1AsReference != stage1) w.Trigger("VariableStage1AsReferenceAction");
    if (!stage1) csv = w.Inst.Patients / "Group2.csv";
    for (const auto& road : roads) {
      SCOPED_TRACE(std::string(road.Road) + (stage1 ? ", Stage1 As DiffRef" : ""));
      if (road.Before) road.Before();
      const int measured = ctx.Recompute->WholeMeasurements();
      road.Take();
      const int measurements = ctx.Recompute->WholeMeasurements() - measured;
      ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
      if (road.After) road.After();
      EXPECT_EQ(measurements, road.Patients) << "each patient measured once";
      EXPECT_EQ(ctx.Patient()->GetVariableStage1AsReference(), stage1);
      const patient_texts::TTexts taken = patient_texts::Texts(ctx.Patient());
      ctx.Recompute->UpdateAll();
      std::string shown;
      EXPECT_EQ(patient_texts::Differences(taken, patient_texts::Texts(ctx.Patient()), shown), 0) << shown;
    }
  }
}

// After each road the patient is measured as the check mark says: the grid reads as it does after
// the switch is set again, and the sample's stage 3 differs from stage 1, not from stage 2.
TEST(MeasurementSwitches, UseStage1AsDiffRefReachesThePatientOfEveryRoad) {
  TwoSetWindow w;
  const RoadFiles files(w);
  const fs::path &sample = files.Sample, &copy = files.Copy, &qxd = files.Qxd, &archive = files.Archive,
                 &csv = files.Csv;

  const struct {
    const char* Road;
    std::function<void()> Take;
    bool ThreeStages;  // the patient has a stage 3 that stage 1 and stage 2 measure differently
  } roads[] = {
      {"File New", [&] { w.Trigger("FileNewAction"); }, false},
      {"File Open", [&] { w.Prompt.OpenNames = {sample.string()}; w.Trigger("FileOpenAction"); }, true},
      {"File Open of the same file", [&] { w.Prompt.OpenNames = {sample.string()}; w.Trigger("FileOpenAction"); }, true},
      {"Import .qxd", [&] { w.Prompt.OpenNames = {qxd.string()}; w.Trigger("FileImportAction"); }, true},
      {"Import .qrn", [&] { w.Prompt.OpenNames = {kQrn.string()}; w.Trigger("FileImportAction"); }, false},
      {"Import archive", [&] { w.Prompt.OpenNames = {archive.string()}; w.Trigger("FileImportAction"); }, true},
      {"Statistics New", [&] { w.Trigger("StatisticsNewAction"); }, false},
      {"Statistics Add Patients: the mean",
       [&] {
         w.Prompt.OpenLists = {{sample.string(), copy.string()}};
         w.Trigger("StatisticsAddPatientsAction");
         w.Prompt.SaveNames = {csv.string()};
         w.Trigger("StatisticsSaveAsAction");
       },
       true},
      {"Statistics Open", [&] { w.Prompt.OpenNames = {csv.string()}; w.Trigger("StatisticsOpenAction"); }, true},
      {"File New after statistics", [&] { w.Trigger("FileNewAction"); }, false},
      {"File Open after New", [&] { w.Prompt.OpenNames = {sample.string()}; w.Trigger("FileOpenAction"); }, true},
  };
  w.Trigger("VariableStage1AsReferenceAction");
  for (const auto& road : roads) {
    SCOPED_TRACE(road.Road);
    ASSERT_TRUE(w.Checked("VariableStage1AsReferenceAction"));
    road.Take();
    ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
    EXPECT_TRUE(w.Checked("VariableStage1AsReferenceAction")) << "the mark stays";
    EXPECT_TRUE(w.Form->Context().Patient()->GetVariableStage1AsReference());
    const std::vector<std::string> taken = GridValues(*w.Form);
    if (road.ThreeStages) {
      EXPECT_EQ(GridValue(*w.Form, "Stage3", "Diff ss-n-pg"), "-2.7");
    }
    // Set again: off, then on.
    w.Trigger("VariableStage1AsReferenceAction");
    EXPECT_FALSE(w.Checked("VariableStage1AsReferenceAction"));
    EXPECT_FALSE(w.Form->Context().Patient()->GetVariableStage1AsReference());
    if (road.ThreeStages) {
      EXPECT_EQ(GridValue(*w.Form, "Stage3", "Diff ss-n-pg"), "-1.2");
    }
    w.Trigger("VariableStage1AsReferenceAction");
    EXPECT_EQ(GridValues(*w.Form), taken);
  }

  // Another definition set chosen in the options: the mark and the measurement stay together.
  w.Options([](const IXMLEnvironment& Environment) {
    Environment->SetPropertyText("Variable.CephalometricAnalysis", "Nordic");
  });
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(w.Form->Context().VariableDefinitions, w.Form->Context().VariableDefsSets->GetVariableDefsSet("Nordic"));
  EXPECT_TRUE(w.Checked("VariableNordicAction"));
  EXPECT_FALSE(w.Checked("VariableScandinavianAction"));
  EXPECT_TRUE(w.Checked("VariableStage1AsReferenceAction"));
  EXPECT_EQ(GridValue(*w.Form, "Stage3", "Diff ss-n-pg"), "-2.7");
  const std::vector<std::string> chosen = GridValues(*w.Form);
  w.Trigger("VariableStage1AsReferenceAction");
  EXPECT_EQ(GridValue(*w.Form, "Stage3", "Diff ss-n-pg"), "-1.2");
  w.Trigger("VariableStage1AsReferenceAction");
  EXPECT_EQ(GridValues(*w.Form), chosen);
  // And back by the menu: the options' choice and the menu's are one switch.
  w.Trigger("VariableScandinavianAction");
  EXPECT_TRUE(w.Checked("VariableScandinavianAction"));
  EXPECT_FALSE(w.Checked("VariableNordicAction"));
  EXPECT_EQ(w.Form->Context().VariableDefinitions, w.Form->Context().VariableDefsSets->GetVariableDefsSet("Scandinavian"));
}

// The options' designation is applied as the menu's command applies it: the mark, the grid's
// labels and the printer's sheets.
TEST(MeasurementSwitches, TheOptionsDesignationReachesTheGridAndThePrinter) {
  TwoSetWindow w;
  w.Prompt.OpenNames = {kSample.string()};
  w.Trigger("FileOpenAction");
  const TVariableGridModel& grid = w.Form->VariableView().Model();
  const auto labels = [&] {
    std::vector<std::string> texts;
    for (int row = 1; row < grid.RowCount(); ++row)
      if (!grid.IsGroupRow(row)) texts.push_back(grid.RowLabel(row));
    return texts;
  };
  // The rows' Ids and names as the definitions give them.
  std::vector<std::string> ids, names;
  for (int row = 1; row < grid.RowCount(); ++row)
    if (!grid.IsGroupRow(row)) {
      ids.push_back(grid.DefinitionId(row));
      IXMLVariableDef def = w.Form->Context().VariableDefinitions->GetVariableDefs("Lateral")->GetVariableDef(ids.back());
      ASSERT_TRUE(def) << ids.back();
      names.push_back(def->GetName());
    }
  ASSERT_NE(ids, names);
  ASSERT_EQ(w.Form->Context().Environment->GetPropertyText("Variable.Designation"), "Definition");
  EXPECT_EQ(labels(), ids);

  for (const std::string designation : {"Name", "Definition", "Name"}) {
    SCOPED_TRACE(designation);
    w.Options([&](const IXMLEnvironment& Environment) {
      Environment->SetPropertyText("Variable.Designation", designation);
    });
    ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
    const bool byName = designation == "Name";
    EXPECT_EQ(w.Checked("VariableDesignationNameAction"), byName);
    EXPECT_EQ(w.Checked("VariableDesignationDefinitionAction"), !byName);
    EXPECT_EQ(labels(), byName ? names : ids);
    EXPECT_EQ(w.Form->Groups().Printing().Printer()->Designation, designation);
    if (byName) {
      fs::create_directories("screenshots");
      EXPECT_TRUE(w.Form->VariableView().grab().save("screenshots/variable-grid-designation-name.png"));
    }
  }
  // The menu's command and the options set one switch: the menu back to Definition, then the
  // options' Name applied again.
  w.Trigger("VariableDesignationDefinitionAction");
  EXPECT_EQ(labels(), ids);
  EXPECT_EQ(w.Form->Groups().Printing().Printer()->Designation, "Definition");
  w.Options([](const IXMLEnvironment&) {});
  EXPECT_TRUE(w.Checked("VariableDesignationNameAction"));
  EXPECT_EQ(labels(), names);
  EXPECT_EQ(w.Form->Groups().Printing().Printer()->Designation, "Name");
}
