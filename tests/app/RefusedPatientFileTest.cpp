// Checks on the real main window that a patient file whose measurement cannot be made (an age
// text that is no age) is refused by every road that loads a patient, before it replaces
// anything: the open patient, modified, stays the window's as it was shown.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/CommandWindow.h"
#include "app/editors/VariableGrid.h"
#include "app/window/Startup.h"
#include "exchange/PatientTools.h"
#include "exchange/QuarnArchive.h"
#include "exchange/QuarnExporter.h"
#include "model/Patient.h"
#include "tests/app/PatientTexts.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

// The sample as a statistics mean, which keeps the ages it was saved with, one of them unreadable.
std::string MeanWithUnreadableAge() {
  std::string text = ReadText(kSample);
  const auto replace = [&text](const std::string& From, const std::string& To) {
    const auto at = text.find(From);
    EXPECT_NE(at, std::string::npos) << From;
    if (at != std::string::npos) text.replace(at, From.size(), To);
  };
  replace("<Keywords>Sample Class II division 1 activator</Keywords>", "<Keywords>Statistics Mean</Keywords>");
  replace("<ChronologicalAge></ChronologicalAge>", "<ChronologicalAge>ten:2</ChronologicalAge>");
  return text;
}

// What the window shows of its patient.
struct TShown {
  patient_texts::TTexts Texts;
  bool Modified = false;
  std::string Filename, Title;
  std::vector<std::string> Grid;
  QImage Picture;
  explicit TShown(TQuarnForm& Form) {
    TCommandContext& ctx = Form.Context();
    QApplication::processEvents();
    Texts = patient_texts::Texts(ctx.Patient());
    Modified = ctx.Modified;
    Filename = ctx.PS->Filename;
    Title = Form.windowTitle().toStdString();
    const TVariableGridModel& grid = Form.VariableView().Model();
    for (int column = 1; column < grid.ColumnCount(); ++column)
      for (int row = 1; row < grid.RowCount(); ++row)
        if (const TVariableCell cell = grid.Cell(row, column); cell.Present)
          Grid.push_back(grid.Heading(column) + " " + grid.DefinitionId(row) + ": " + cell.Value);
    // All but the status line at the foot, which tells what the command last did.
    const QImage whole = Form.centralWidget()->grab().toImage();
    Picture = whole.copy(0, 0, whole.width(), whole.height() - 24);
  }
};

}  // namespace

TEST(RefusedPatientFile, AnUnreadableAgeIsRefusedByEveryRoadBeforeTheOpenPatientIsReplaced) {
  Window w;
  const fs::path bad = w.Inst.Patients / "SP-0009.q4xd";
  WriteText(bad, MeanWithUnreadableAge());
  // The same file as the previous edition's, and in an archive of its own name.
  const fs::path qxd = w.Inst.Patients / "SP-0009.qxd";
  const fs::path archive = w.Inst.Patients / "Refused.q4xa";
  {
    TXMLDocument doc;
    doc.LoadFromFile(bad);
    TQuarnExporter(w.Inst.Program / "System" / "Quarn2000").ExportQuarn2005(qxd, GetPatient(doc), nullptr);
    const fs::path archived = w.Inst.Patients / "Refused.q4xd";
    fs::copy_file(bad, archived);
    TQuarnArchive packer(archive.string());
    packer.Environment = w.Form.Context().Environment;
    packer.PatientFolderName = PatientFolderName(GetPatient(doc));
    packer.CreateArchive(GetPatient(doc), archived.string());
    fs::remove(archived);
  }
  const fs::path csv = w.Inst.Patients / "Refused.csv";
  WriteText(csv, "Patients,Filename\n1,\"" + bad.string() + "\"\n");

  TCommandContext& ctx = w.Form.Context();
  const auto open = [&w](const fs::path& File, const char* Action) {
    return [&w, File, Action] {
      w.Prompt.OpenNames = {File.string()};
      w.Trigger(Action);
    };
  };
  const struct {
    const char* Road;
    std::function<void()> Load;
    fs::path Named;  // the file the message names
  } roads[] = {
      {"File Open", open(bad, "FileOpenAction"), bad},
      {"command line",
       [&] {
         ctx.CommandLine.CLFilename = bad.string();
         std::string error;
         ApplyCommandLine(ctx, w.Form.Groups(), error);
         ctx.CommandLine.CLFilename.clear();
         if (!error.empty()) w.Prompt.Errors.push_back(error);
       },
       bad},
      {"Import .qxd", open(qxd, "FileImportAction"), qxd},
      {"Import archive", open(archive, "FileImportAction"), "Refused.q4xd"},
      {"Statistics Open", open(csv, "StatisticsOpenAction"), bad},
  };
  w.Open(w.CopySample());
  ctx.Patient()->Maindata()->SetChildText("Keywords", "Changed before the refused file");
  ctx.SetModified();
  ctx.Changed(CHCaption | CHViews);
  const TShown before(w.Form);
  ASSERT_TRUE(before.Modified);
  ASSERT_FALSE(before.Grid.empty());
  for (const auto& road : roads) {
    SCOPED_TRACE(road.Road);
    w.Prompt.Errors.clear();
    road.Load();
    ASSERT_EQ(w.Prompt.Errors.size(), 1u);
    const std::string& error = w.Prompt.Errors.front();
    EXPECT_NE(error.find(road.Named.string()), std::string::npos) << error;
    EXPECT_NE(error.find("\"ten:2\" is not an age"), std::string::npos) << error;
    const TShown after(w.Form);
    std::string shown;
    EXPECT_EQ(patient_texts::Differences(before.Texts, after.Texts, shown), 0) << shown;
    EXPECT_TRUE(after.Modified);
    EXPECT_EQ(after.Filename, before.Filename);
    EXPECT_EQ(after.Title, before.Title);
    EXPECT_EQ(after.Grid, before.Grid);
    EXPECT_TRUE(after.Picture == before.Picture) << "the views drawn otherwise";
  }
}
