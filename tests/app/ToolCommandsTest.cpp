// Checks the tool commands on the real main window, each run from its action with scripted dialogs: folder import and patient search, consolidation, image folders, the dump, the file manager's deletions keeping a valid current data set, the options dialog's OK and Cancel, the structures dialog, and the archive import's four-button question.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

#include "app/dialogs/DigitizerStructureDialog.h"
#include "app/dialogs/EnvironmentDialog.h"
#include "app/dialogs/ManagerDialog.h"
#include "app/dialogs/ReplacePrompt.h"
#include "app/logic/AnalysisDeletion.h"
#include "app/workers/FindPatientsDialog.h"
#include "app/workers/ImportFromDirectoryDialog.h"
#include "app/workers/PatientTools.h"
#include "tests/app/CommandWindow.h"
#include "display/drawing/Regimen.h"
#include "display/views/MainView.h"
#include "exchange/PatientTools.h"
#include "model/Environment.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Variable.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

const fs::path kQrn = fs::path(QUARN_TEST_DATA).parent_path() / "exchange" / "data" / "WholePatient.qrn";

// The window's next tool dialog goes to Script (which must close it); the dialog's type is checked.
template <class TDialog>
void ScriptDialog(Window& w, std::function<int(TDialog&)> Script, int* Shown = nullptr) {
  w.Form.Groups().Tools().ShowToolDialog = [Script, Shown](QDialog& dialog) {
    auto* typed = dynamic_cast<TDialog*>(&dialog);
    EXPECT_TRUE(typed) << "another dialog came up";
    if (!typed) return int(QDialog::Rejected);
    if (Shown) ++*Shown;
    return Script(*typed);
  };
}

// Shows the dialog, runs Body, then closes it with OK or Cancel.
template <class TDialog>
int ShowAnd(TDialog& dialog, bool Ok, const std::function<void()>& Body = {}) {
  dialog.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  if (Body) Body();
  QDialog& base = dialog;  // the batch dialogs keep their reject protected
  if (Ok) base.accept();
  else base.reject();
  return base.result();
}

class ScriptedConsolidation : public IConsolidationPrompt {
public:
  EReplaceAnswer AskReplace(const std::string& Text) override {
    Questions.push_back(Text);
    return EReplaceAnswer::Yes;
  }
  bool AskDeleteTemporary(const std::string& Text) override {
    Questions.push_back(Text);
    return true;
  }
  std::vector<std::string> Questions;
};

// Runs Action on the application's message box once it is up.
void WhenBoxShown(std::function<void(QMessageBox&)> Action) {
  QTimer::singleShot(10, [Action] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box && box->isVisible()) Action(*box);
    else WhenBoxShown(Action);
  });
}

// The data set the window shows is one of the document's and the state fits it.
void ExpectValidCurrentDataSet(const TQuarnForm& form) {
  IXMLPatient patient = form.Context().Patient();
  IXMLStage stage = patient->Stages()->Current();
  IXMLSimulation simulation = patient->Simulations()->Current();
  EXPECT_FALSE(stage && simulation);
  if (stage) {
    EXPECT_EQ(stage->ParentNode(), patient->Stages());
    EXPECT_EQ(form.Context().PS->State, EState::SStage);
  } else if (simulation) {
    EXPECT_EQ(simulation->ParentNode(), patient->Simulations());
    EXPECT_EQ(form.Context().PS->State, EState::SSimulation);
  } else {
    EXPECT_EQ(form.Context().PS->State, EState::SData);
  }
  EXPECT_EQ(CurrentDataSetAfterDeletion(patient), stage ? IXMLDataSet(stage) : IXMLDataSet(simulation));
}

bool Exists(const fs::path& Path) { return fs::exists(Path); }

}  // namespace

TEST(ToolCommands, ImportDirectoryAndFindPatientsRunWithTheWindowsDocuments) {
  Window w;
  const fs::path old = w.Inst.Root / "old";
  fs::create_directories(old);
  fs::copy_file(kQrn, old / "a.qrn");
  int shown = 0;
  ScriptDialog<TImportFromDirectoryDlg>(w, [&](TImportFromDirectoryDlg& dialog) {
    EXPECT_EQ(dialog.EditDirectory->text().toStdString(), w.Inst.Patients.string() + "/");
    dialog.PauseMs = 0;
    dialog.EditDirectory->setText(QString::fromStdString(old.string()));
    int finished = 0;
    dialog.OnRunFinished = [&] { ++finished; };
    return ShowAnd(dialog, false, [&] {
      QTest::mouseClick(dialog.ButtonStart, Qt::LeftButton);
      EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 60000));
    });
  }, &shown);
  w.Trigger("ToolsImportDirectoryAction");
  ASSERT_EQ(shown, 1);
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_TRUE(Exists(old / "a.q4xd"));
  EXPECT_TRUE(Exists(old / "Quarn4Import.log"));

  // The search finds the sample in the patient folder and copies it into the settings' folder.
  w.CopySample();
  ScriptDialog<TFindPatientsDlg>(w, [&](TFindPatientsDlg& dialog) {
    EXPECT_EQ(dialog.EditSourcePath->text().toStdString(), w.Inst.Patients.string() + "/");
    EXPECT_EQ(dialog.EditDestinationPath->text().toStdString(), FindCopyFolder(w.Form.Context().Environment));
    dialog.PauseMs = 0;
    dialog.CheckBoxSkeletalAge->setChecked(false);  // the sample is a female patient of 11
    int finished = 0;
    dialog.OnRunFinished = [&] { ++finished; };
    return ShowAnd(dialog, false, [&] {
      QTest::mouseClick(dialog.ButtonStart, Qt::LeftButton);
      EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 60000));
      EXPECT_EQ(dialog.ListBox->count(), 1);
    });
  }, &shown);
  w.Trigger("StatisticsFindPatientsAction");
  ASSERT_EQ(shown, 2);
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_TRUE(Exists(fs::path(FindCopyFolder(w.Form.Context().Environment)) / "SP-0001.q4xd"));
}

TEST(ToolCommands, ConsolidationMovesThePictureAndSavesThePatientInTheStructure) {
  Window w;
  const fs::path opened = w.CopySample("Elsewhere.q4xd");
  w.Open(opened);
  const fs::path picture = w.Inst.Root / "scans" / "ceph.bmp";
  fs::create_directories(picture.parent_path());
  WriteText(picture, "BM picture bytes");
  w.Form.Context().Patient()->GetStageByNo(1)->Lateral()->Xray()->SetFilename(picture.string());
  w.Form.Context().SetModified();
  auto answers = std::make_shared<ScriptedConsolidation>();
  w.Form.Groups().Tools().ConsolidationPromptFactory = [answers] {
    struct Forward : IConsolidationPrompt {
      std::shared_ptr<ScriptedConsolidation> Target;
      EReplaceAnswer AskReplace(const std::string& Text) override { return Target->AskReplace(Text); }
      bool AskDeleteTemporary(const std::string& Text) override { return Target->AskDeleteTemporary(Text); }
    };
    auto forward = std::make_unique<Forward>();
    forward->Target = answers;
    return std::unique_ptr<IConsolidationPrompt>(std::move(forward));
  };

  w.Trigger("FileConsolidateAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  const fs::path moved = w.Inst.Xray / "SP-0001" / "Stage1" / "ceph.bmp";
  EXPECT_EQ(ReadText(moved), "BM picture bytes");
  EXPECT_FALSE(Exists(picture)) << "the delete question was answered Yes";
  EXPECT_EQ(answers->Questions, std::vector<std::string>{"Delete this temporary image file: " + picture.string()});
  EXPECT_EQ(w.Form.Context().Patient()->GetStageByNo(1)->Lateral()->Xray()->GetFilename(), moved.string());
  const fs::path patientFile = w.Inst.Patients / "SP-0001.q4xd";
  EXPECT_EQ(w.Form.Context().PS->Filename, patientFile.string());
  EXPECT_NE(ReadText(patientFile).find(moved.string()), std::string::npos);
  EXPECT_FALSE(w.Form.Context().Modified);
  EXPECT_EQ(w.Form.Context().Status.Hint(), "Patient consolidated");
  EXPECT_EQ(w.Form.windowTitle().toStdString(), "Quarn4 - " + patientFile.string());
  EXPECT_EQ(ReadText(opened), ReadText(kSample)) << "the file opened before is left as it was";
}

TEST(ToolCommands, CreateImageFoldersWithTheDefaultsAndTheDumpOfTheView) {
  Window w;
  w.Open(w.CopySample());
  ScriptDialog<TCreateImageFoldersDlg>(w, [](TCreateImageFoldersDlg& dialog) { return ShowAnd(dialog, true); });
  w.Trigger("ToolsCreateImageFoldersAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  for (const fs::path& kind : {w.Inst.Xray, w.Inst.Model}) {
    EXPECT_TRUE(Exists(kind / "SP-0001" / "Stage1"));
    EXPECT_TRUE(Exists(kind / "SP-0001" / "Stage2"));
    EXPECT_FALSE(Exists(kind / "SP-0001" / "Stage3"));
  }
  EXPECT_FALSE(Exists(w.Inst.Photo / "SP-0001"));

  const fs::path dump = w.Inst.Patients / "Dump" / "SP-0001_Lateral.bmp";
  w.Prompt.SaveNames = {dump.string()};
  w.Trigger("ToolsDumpMainWindowAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(w.Prompt.Proposals.back(), dump.string());
  EXPECT_EQ(w.Prompt.Filters.back(), "Bitmaps (*.bmp)");
  const std::string bytes = ReadText(dump);
  ASSERT_GT(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  fs::copy_file(dump, fs::current_path() / "tool-commands-dump.bmp", fs::copy_options::overwrite_existing);
}

TEST(ToolCommands, FileManagerDeletesAStageThroughTheWindow) {
  Window w;
  w.Open(w.CopySample());
  IXMLPatient patient = w.Form.Context().Patient();
  // The stage to go is the current one: the window must fall back on another.
  w.Form.Groups().Navigation().SelectDataSet(patient->GetStageByNo(2), true);
  w.Form.Groups().Navigation().SelectDataSet(patient->GetStageByNo(1), true);
  w.Form.Groups().Navigation().SelectDataSet(patient->GetStageByNo(2), true);
  ASSERT_FALSE(w.Form.Context().Modified);
  // Nothing goes under a running sequence.
  w.Form.Context().PS->State = EState::SDigitize;
  w.Form.Groups().Tools().DeleteDataSet(patient->GetStageByNo(2));
  w.Form.Context().PS->State = EState::SStage;
  EXPECT_EQ(w.Prompt.Informations, std::vector<std::string>{"You have to stop the digitizer session before deleting"});
  EXPECT_TRUE(w.Prompt.Questions.empty());
  ScriptDialog<TManagerDlg>(w, [&](TManagerDlg& dialog) {
    EXPECT_EQ(dialog.Patient, patient);
    return ShowAnd(dialog, false, [&] {
      for (int no : {1, 2, 3}) EXPECT_TRUE(dialog.StageBar(no)->isVisible()) << no;
      // No keeps the stage.
      dialog.ToolButtonClick(dialog.Button(2, TManagerDlg::kStageButton));
      ASSERT_TRUE(dialog.DeleteButton()->isEnabled());
      w.Prompt.Answers = {EPromptAnswer::No};
      dialog.ButtonDeleteClick();
      EXPECT_TRUE(patient->GetStageByNo(2));
      EXPECT_TRUE(dialog.StageBar(2)->isVisible());
      dialog.ToolButtonClick(dialog.Button(2, TManagerDlg::kStageButton));
      w.Prompt.Answers = {EPromptAnswer::Yes};
      dialog.ButtonDeleteClick();
      EXPECT_FALSE(dialog.StageBar(2)->isVisible());
      dialog.grab().save("tool-commands-file-manager.png");
    });
  });
  w.Trigger("ToolsFileManagerAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(w.Prompt.Questions, (std::vector<std::string>{"Do you want to remove stage 2", "Do you want to remove stage 2"}));
  EXPECT_FALSE(patient->GetStageByNo(2));
  EXPECT_EQ(patient->Stages()->Count(), 2);
  EXPECT_TRUE(w.Form.Context().Modified);
  ExpectValidCurrentDataSet(w.Form);
  EXPECT_TRUE(patient->Stages()->Current()) << "a visible stage took the deleted one's place";
  EXPECT_FALSE(w.Form.Action("Stage2Action")->isVisible());
  EXPECT_TRUE(w.Form.Action("Stage1Action")->isVisible());
}

TEST(ToolCommands, DeletingAnAnalysisWhileASimulationIsCurrentKeepsTheSimulation) {
  Window w;
  w.Open(w.CopySample());
  IXMLPatient patient = w.Form.Context().Patient();
  w.Form.Groups().Navigation().SelectDataSet(patient->GetSimulationByNo(1), true);
  ASSERT_EQ(w.Form.Context().PS->State, EState::SSimulation);
  ASSERT_TRUE(patient->GetSimulationByNo(1)->Frontal()) << "simulation 1 takes stage 1's Frontal";
  ScriptDialog<TManagerDlg>(w, [&](TManagerDlg& dialog) {
    return ShowAnd(dialog, false, [&] {
      // Stage 1's Frontal analysis, then simulation 1 itself.
      dialog.ToolButtonClick(dialog.Button(1, TManagerDlg::kFirstAnalysisButton + 1));
      ASSERT_TRUE(dialog.DeleteButton()->isEnabled());
      w.Prompt.Answers = {EPromptAnswer::Yes};
      dialog.ButtonDeleteClick();
      EXPECT_FALSE(patient->GetStageByNo(1)->Frontal());
      EXPECT_FALSE(patient->GetSimulationByNo(1)->Frontal()) << "the simulation loses it with its reference";
      ExpectValidCurrentDataSet(w.Form);
      EXPECT_EQ(patient->Simulations()->Current(), patient->GetSimulationByNo(1));

      dialog.ToolButtonClick(dialog.Button(1, TManagerDlg::kFirstSimulationButton));
      w.Prompt.Answers = {EPromptAnswer::Yes};
      dialog.ButtonDeleteClick();
      EXPECT_FALSE(dialog.Button(1, TManagerDlg::kFirstSimulationButton)->isVisible());
    });
  });
  w.Trigger("ToolsFileManagerAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(w.Prompt.Questions, (std::vector<std::string>{"Do you want to remove Frontal analysis from stage 1",
                                                           "Do you want to remove simulation 1"}));
  EXPECT_FALSE(patient->GetSimulationByNo(1));
  EXPECT_TRUE(w.Form.Context().Modified);
  ExpectValidCurrentDataSet(w.Form);
  EXPECT_FALSE(w.Form.Action("Simulation1Action")->isVisible());
}

TEST(ToolCommands, OptionsCancelKeepsTheFileAndViewsAndOkRewritesAndAppliesIt) {
  Window w;
  const fs::path file = w.Form.Context().EnvironmentFilename;
  const std::string bytes = FileBytes(file);
  IXMLEnvironment environment = w.Form.Context().Environment;
  const bool nsl = w.Form.Action("NSLHorizontalCorrectionAction")->isChecked();
  const std::string flipped = nsl ? "False" : "True";
  const std::string designation = environment->GetPropertyText("Variable.Designation");

  ScriptDialog<TEnvironmentDlg>(w, [&](TEnvironmentDlg& dialog) {
    return ShowAnd(dialog, false, [&] { environment->SetPropertyText("View.NSLHorizontalCorrection", flipped); });
  });
  w.Trigger("ToolsEnvironmentAction");
  EXPECT_EQ(FileBytes(file), bytes);
  EXPECT_EQ(w.Form.Context().Environment->GetPropertyText("View.NSLHorizontalCorrection"), nsl ? "True" : "False");
  EXPECT_EQ(w.Form.Action("NSLHorizontalCorrectionAction")->isChecked(), nsl);
  EXPECT_EQ(w.Form.Context().PS->NSLHorizontalCorrection, nsl);

  ScriptDialog<TEnvironmentDlg>(w, [&](TEnvironmentDlg& dialog) {
    std::vector<std::string> regimens;
    dialog.OnGetPickList("Stage.DefaultRegimen", regimens);
    EXPECT_EQ(regimens, (std::vector<std::string>{"Complete", "Standard"}));
    return ShowAnd(dialog, true, [&] {
      environment->SetPropertyText("View.NSLHorizontalCorrection", flipped);
      environment->SetPropertyText("Variable.Designation", designation == "Definition" ? "Name" : "Definition");
    });
  });
  w.Trigger("ToolsEnvironmentAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  const std::string written = FileBytes(file);
  EXPECT_NE(written, bytes);
  EXPECT_NE(written.find("<NSLHorizontalCorrection>" + flipped + "</NSLHorizontalCorrection>"), std::string::npos);
  EXPECT_EQ(w.Form.Action("NSLHorizontalCorrectionAction")->isChecked(), !nsl);
  EXPECT_EQ(w.Form.Context().PS->NSLHorizontalCorrection, !nsl);
  EXPECT_EQ(w.Form.Action("VariableDesignationDefinitionAction")->isChecked(), designation != "Definition");
  EXPECT_FALSE(Exists(file.string() + ".tmp"));

  // A definition set that does not exist is refused: the file keeps one the next start can use.
  ScriptDialog<TEnvironmentDlg>(w, [&](TEnvironmentDlg& dialog) {
    return ShowAnd(dialog, true,
                   [&] { environment->SetPropertyText("Variable.CephalometricAnalysis", "Nonexistent"); });
  });
  w.Trigger("ToolsEnvironmentAction");
  ASSERT_EQ(w.Prompt.Errors.size(), 1u);
  EXPECT_NE(w.Prompt.Errors[0].find("\"Nonexistent\" does not exist"), std::string::npos);
  EXPECT_EQ(FileBytes(file).find("Nonexistent"), std::string::npos);
  EXPECT_EQ(environment->GetPropertyText("Variable.CephalometricAnalysis"), "Scandinavian");

  // A read-only settings file: OK says that nothing was saved, the file stays, the session has
  // the change.
  w.Prompt.Errors.clear();
  const std::string kept = FileBytes(file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ScriptDialog<TEnvironmentDlg>(w, [&](TEnvironmentDlg& dialog) {
    return ShowAnd(dialog, true, [&] { environment->SetPropertyText("View.NSLHorizontalCorrection", nsl ? "True" : "False"); });
  });
  w.Trigger("ToolsEnvironmentAction");
  ASSERT_EQ(w.Prompt.Errors.size(), 1u);
  EXPECT_NE(w.Prompt.Errors[0].find("\"" + file.string() + "\": the file is read-only"), std::string::npos)
      << w.Prompt.Errors[0];
  EXPECT_NE(w.Prompt.Errors[0].find("not saved"), std::string::npos) << w.Prompt.Errors[0];
  EXPECT_EQ(FileBytes(file), kept);
  EXPECT_EQ(w.Form.Action("NSLHorizontalCorrectionAction")->isChecked(), nsl);
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

TEST(ToolCommands, AddRemoveStructuresChangesTheAnalysisRecomputesAndMarksModified) {
  Window w;
  w.Open(w.CopySample());
  IXMLPatient patient = w.Form.Context().Patient();
  w.Form.Groups().Navigation().SelectDataSet(patient->GetStageByNo(1), true);
  IXMLPointData lateral = patient->GetStageByNo(1)->Lateral();
  const bool present = lateral->GetValidPoint("br") != nullptr;

  // Cancel changes nothing.
  const std::string before = XmlNodeToString(patient);
  ScriptDialog<TDigitizerStructureDlg>(w, [&](TDigitizerStructureDlg& dialog) {
    EXPECT_EQ(dialog.Analysis, lateral);
    EXPECT_EQ(dialog.SImage, "Xray");
    return ShowAnd(dialog, false);
  });
  w.Trigger("DigitizerStructuresAction");
  EXPECT_EQ(XmlNodeToString(patient), before);
  EXPECT_FALSE(w.Form.Context().Modified);

  // OK with the cranial vault toggled; the variables deleted beforehand come back.
  patient->DeleteAllVariables();
  ScriptDialog<TDigitizerStructureDlg>(w, [&](TDigitizerStructureDlg& dialog) {
    return ShowAnd(dialog, true, [&] {
      const auto items = dialog.TreeView()->findItems("CranialVault", Qt::MatchExactly);
      ASSERT_EQ(items.size(), 1);
      dialog.TreeViewClick(items[0]);
    });
  });
  w.Trigger("DigitizerStructuresAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(lateral->GetValidPoint("br") != nullptr, !present);
  EXPECT_TRUE(w.Form.Context().Modified);
  EXPECT_TRUE(lateral->GetVariables() && lateral->GetVariables()->FirstChild()) << "the patient was recomputed";
  EXPECT_EQ(w.Form.Context().Status.Message(), "");
}

TEST(ToolCommands, ArchiveImportAsksTheFourButtonQuestion) {
  Window w;
  const fs::path sample = w.CopySample();
  w.Open(sample);
  const fs::path archive = w.Inst.Root / "SP-0001.q4xa";
  w.Prompt.SaveNames = {archive.string()};
  w.Trigger("FileExportAction");
  ASSERT_TRUE(Exists(archive));

  // The window's own question box: No to All keeps the existing patient file.
  std::vector<QString> buttons;
  WhenBoxShown([&](QMessageBox& box) {
    for (QAbstractButton* button : box.buttons()) buttons.push_back(button->text());
    QTest::mouseClick(box.findChild<QPushButton*>("NoToAll"), Qt::LeftButton);
  });
  w.Prompt.OpenNames = {archive.string()};
  w.Trigger("FileImportAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(buttons.size(), 4u);
  EXPECT_EQ(w.Prompt.Informations.back(), "The patient was not extracted: the existing file \"" + sample.string() +
                                              "\" was kept. Nothing was loaded.");
  EXPECT_EQ(ReadText(sample), ReadText(kSample));
}
