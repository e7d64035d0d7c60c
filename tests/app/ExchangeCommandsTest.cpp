// Checks the File menu's Import and Export commands on the real main window: a ".qrn" and a ".qxd" patient imported without a file name of their own, the save question and digitizing guarding the open patient, an archive exported and imported in another installation, a declined overwrite loading nothing, and exports that leave the open document unchanged.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QTest>
#include <memory>

#include "tests/app/CommandWindow.h"
#include "app/commands/ExchangeCommands.h"
#include "app/logic/StatusLine.h"
#include "display/views/MainView.h"
#include "exchange/QuarnExporter.h"
#include "model/Bitmap32.h"
#include "model/Environment.h"
#include "model/Picture.h"
#include "model/PictureFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "tests/app/AddedImportFormat.h"
#include "tests/app/NewStageSample.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

const fs::path kQrn = fs::path(QUARN_TEST_DATA).parent_path() / "exchange" / "data" / "WholePatient.qrn";

std::string DocumentText(const TQuarnForm& form) { return XmlNodeToString(form.Context().Patient()); }

// Answers the archive's replace questions from a queue (No when empty) and records them.
class ScriptedReplace : public IReplacePrompt {
public:
  EReplaceAnswer AskReplace(const std::string& Text) override {
    Questions.push_back(Text);
    if (Answers.empty()) return EReplaceAnswer::No;
    const EReplaceAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  std::deque<EReplaceAnswer> Answers;
  std::vector<std::string> Questions;
};

class ForwardingReplace : public IReplacePrompt {
public:
  explicit ForwardingReplace(IReplacePrompt& Target) : FTarget(Target) {}
  EReplaceAnswer AskReplace(const std::string& Text) override { return FTarget.AskReplace(Text); }

private:
  IReplacePrompt& FTarget;
};

void UseReplace(Window& w, ScriptedReplace& replace) {
  w.Form.Groups().Exchange().ReplacePromptFactory = [&replace] { return std::make_unique<ForwardingReplace>(replace); };
}

// The sample with a fourth stage whose lateral X-ray is placed (re1 to re3) and not digitised yet.
fs::path SampleWithNewStage(const Window& w) {
  return WriteSampleWithNewStage(w.Inst.Xray / "ceph4.bmp", w.Inst.Patients / "SP-0004.q4xd", false);
}

}  // namespace

TEST(ExchangeCommands, KindsOfImportFilesAndTheArchiveFolderName) {
  // The row of a name by its extension in any letter case, and whether it is an archive's.
  const struct {
    const char* Name;
    const char* Extension;  // null: no row
    bool Archive;
  } kinds[] = {{"a/b.q4xa", ".q4xa", true}, {"b.QXA", ".qxa", true},    {"c.qxd", ".qxd", false},
               {"d.Qrn", ".qrn", false},    {"e.q4xd", nullptr, false}, {"qrn", nullptr, false}};
  for (const auto& kind : kinds) {
    const TImportFormat* format = FindImportFormat(kind.Name);
    if (!kind.Extension) {
      EXPECT_EQ(format, nullptr) << kind.Name;
      continue;
    }
    ASSERT_NE(format, nullptr) << kind.Name;
    EXPECT_EQ(format->Extension, kind.Extension) << kind.Name;
    EXPECT_EQ(format->Archive, kind.Archive) << kind.Name;
  }

  TXMLDocument doc;
  doc.LoadFromString("<Patient><MainData><Identifier>A 12</Identifier><CPR>        -    </CPR></MainData></Patient>");
  IXMLPatient patient = GetPatient(doc);
  EXPECT_EQ(PatientFolderName(patient), "A 12");
  patient->Maindata()->SetChildText("CPR", "010203-1234");
  EXPECT_EQ(PatientFolderName(patient), "A 12 010203-1234");
  patient->Maindata()->SetChildText("Identifier", "");
  EXPECT_EQ(PatientFolderName(patient), "010203-1234");
}

// The command's dialog types, the kind of a chosen name and the reader come from the table: a
// kind added to it is offered and read; a name of no kind in it is refused, the patient kept.
TEST(ExchangeCommands, AKindAddedToTheTableIsOfferedAndRead) {
  EXPECT_EQ(ImportDialogFilter(),
            "Quarn4 archive (*.q4xa);;Quarn2005 archive (*.qxa);;Quarn2005 file (*.qxd);;Quarn2000 file (*.qrn)");
  Window w;
  w.Form.Groups().Exchange().Formats = added_import_format::Formats();
  const fs::path copy = w.Inst.Patients / "Copy.q4cp";
  fs::copy_file(kSample, copy);
  const std::string unknown = (w.Inst.Patients / "Copy.q4xd").string();
  fs::copy_file(kSample, unknown);

  const std::string before = DocumentText(w.Form);
  w.Prompt.OpenNames = {unknown};
  w.Trigger("FileImportAction");
  ASSERT_EQ(w.Prompt.Errors.size(), 1u);
  EXPECT_NE(w.Prompt.Errors[0].find("is not a file the import reads (.q4xa, .qxa, .qxd, .qrn or .q4cp)"),
            std::string::npos)
      << w.Prompt.Errors[0];
  EXPECT_EQ(DocumentText(w.Form), before) << "the open patient stays";

  const int reads = added_import_format::Reads;
  w.Prompt.OpenNames = {copy.string()};
  w.Trigger("FileImportAction");
  ASSERT_EQ(w.Prompt.Errors.size(), 1u) << w.Prompt.Errors.back();
  EXPECT_EQ(w.Prompt.Filters.back(), "Quarn4 archive (*.q4xa);;Quarn2005 archive (*.qxa);;Quarn2005 file (*.qxd);;"
                                     "Quarn2000 file (*.qrn);;Quarn4 copy (*.q4cp)");
  EXPECT_EQ(added_import_format::Reads, reads + 1);
  EXPECT_EQ(w.Form.Context().Patient()->Maindata()->ChildText("Identifier"), "SP-0001");
  EXPECT_TRUE(w.Form.Context().PS->Filename.empty());
  EXPECT_EQ(w.Form.Context().Status.Hint(), "File: \"" + copy.string() + "\" imported");
}

TEST(ExchangeCommands, QrnImportGetsNoFileNameIsModifiedAndLeavesTheSettingsAlone) {
  Window w;
  const fs::path sample = w.CopySample();
  w.Open(sample);
  ASSERT_EQ(w.Form.Context().PS->Filename, sample.string());
  const std::string settingsBefore = ReadText(w.Form.Context().EnvironmentFilename);
  const std::string idSettings = w.Form.Context().Environment->GetPropertyText("Main.IdSettings");
  w.Form.Context().SetModified();
  const std::string before = DocumentText(w.Form);

  // Cancel in the save question ends the import with nothing changed.
  w.Prompt.Answers = {EPromptAnswer::Cancel};
  w.Prompt.OpenNames = {kQrn.string()};
  w.Trigger("FileImportAction");
  ASSERT_EQ(w.Prompt.Questions.back(), "Save changes to " + sample.string() + "?");
  EXPECT_EQ(w.Prompt.OpenNames.size(), 1u) << "the import dialog must not open";
  EXPECT_EQ(DocumentText(w.Form), before);
  EXPECT_TRUE(w.Form.Context().Modified);
  EXPECT_EQ(w.Form.Context().PS->Filename, sample.string());

  // No: the ".qrn" patient comes in.
  w.Prompt.Answers = {EPromptAnswer::No};
  w.Trigger("FileImportAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(w.Prompt.Filters.back(),
            "Quarn4 archive (*.q4xa);;Quarn2005 archive (*.qxa);;Quarn2005 file (*.qxd);;Quarn2000 file (*.qrn)");
  IXMLPatient patient = w.Form.Context().Patient();
  EXPECT_EQ(patient->Maindata()->ChildText("Identifier"), "SP-0002");
  // The import's main data holds all three elements whatever "Main.IdSettings" says ("ID+Date").
  EXPECT_TRUE(patient->Maindata()->HasChild("CPR"));
  EXPECT_GE(patient->Stages()->Count(), 1);
  EXPECT_TRUE(w.Form.Context().PS->Filename.empty());
  EXPECT_TRUE(w.Form.Context().Modified);
  EXPECT_EQ(w.Form.windowTitle().toStdString(), "Quarn4");
  EXPECT_EQ(w.Form.Context().Status.Hint(), "File: \"" + kQrn.string() + "\" imported");
  EXPECT_EQ(w.Form.Context().Environment->GetPropertyText("Main.IdSettings"), idSettings);
  EXPECT_EQ(ReadText(w.Form.Context().EnvironmentFilename), settingsBefore);
  EXPECT_EQ(ReadText(sample), ReadText(kSample)) << "the file open before is untouched";

  // Yes to the save question of this unnamed patient, then a cancelled Save As: the next import
  // ends and the imported patient stays.
  const std::string imported = DocumentText(w.Form);
  w.Prompt.Answers = {EPromptAnswer::Yes};
  w.Prompt.OpenNames = {kQrn.string()};
  w.Trigger("FileImportAction");
  EXPECT_EQ(w.Prompt.Questions.back(), "Save changes to patient?");
  EXPECT_EQ(w.Prompt.OpenNames.size(), 1u) << "the import dialog must not open";
  EXPECT_EQ(DocumentText(w.Form), imported);
  EXPECT_TRUE(w.Form.Context().Modified);
  w.Prompt.OpenNames.clear();

  // The first Save asks where; cancelling it writes nothing.
  const std::size_t proposals = w.Prompt.Proposals.size();
  w.Trigger("FileSaveAction");
  EXPECT_EQ(w.Prompt.Proposals.size(), proposals + 1);
  EXPECT_TRUE(w.Form.Context().Modified);
  const fs::path saved = w.Inst.Patients / "Imported.q4xd";
  w.Prompt.SaveNames = {saved.string()};
  w.Trigger("FileSaveAction");
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_FALSE(w.Form.Context().Modified);
  EXPECT_EQ(ReadText(sample), ReadText(kSample));
}

TEST(ExchangeCommands, QxdImportNeverOverwritesTheSiblingPatientFile) {
  Window w;
  // A previous-edition file beside a current one of the same name.
  const fs::path qxd = w.Inst.Patients / "SP-0001.qxd";
  {
    TXMLDocument doc;
    doc.LoadFromFile(kSample);
    TQuarnExporter(w.Inst.Program / "System" / "Quarn2000").ExportQuarn2005(qxd, GetPatient(doc), nullptr);
  }
  const fs::path sibling = w.CopySample();
  w.Prompt.OpenNames = {qxd.string()};
  w.Trigger("FileImportAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(w.Form.Context().Patient()->Maindata()->ChildText("Identifier"), "SP-0001");
  EXPECT_EQ(w.Form.Context().Patient()->Stages()->Count(), 3);
  EXPECT_TRUE(w.Form.Context().Modified);
  EXPECT_TRUE(w.Form.Context().PS->Filename.empty());
  w.Trigger("FileSaveAction");  // asks where; the dialog is cancelled
  EXPECT_EQ(ReadText(sibling), ReadText(kSample));
  EXPECT_TRUE(w.Form.Context().Modified);

  // A file the import cannot read is reported and the patient stays.
  const std::string before = DocumentText(w.Form);
  const fs::path broken = w.Inst.Patients / "Broken.qxd";
  WriteText(broken, "<Patient><MainData>");
  w.Prompt.OpenNames = {broken.string()};
  w.Trigger("FileImportAction");
  ASSERT_EQ(w.Prompt.Errors.size(), 1u);
  EXPECT_EQ(DocumentText(w.Form), before);
  EXPECT_TRUE(w.Form.Context().Modified);
}

TEST(ExchangeCommands, ImportDuringDigitizingAsksFirstAndLosesNothingWhenDeclined) {
  Window w;
  w.Open(SampleWithNewStage(w));
  w.Form.Groups().Navigation().SelectDataSet(w.Form.Context().Patient()->GetStageByNo(4), true);
  w.Trigger("DigitizeStartAction");
  ASSERT_EQ(w.Form.Context().PS->State, EState::SDigitize);
  w.Trigger("DigitizeAcceptReferenceAction");
  const std::string before = DocumentText(w.Form);

  w.Prompt.OpenNames = {kQrn.string()};
  w.Prompt.Answers = {EPromptAnswer::No};
  w.Trigger("FileImportAction");
  EXPECT_EQ(w.Prompt.Questions.back(), "Stop and delete points?");
  EXPECT_EQ(w.Form.Context().PS->State, EState::SDigitize);
  EXPECT_EQ(DocumentText(w.Form), before);
  EXPECT_EQ(w.Prompt.OpenNames.size(), 1u);

  // Yes, then the dialog cancelled: still nothing lost.
  w.Prompt.OpenNames.clear();
  w.Prompt.Answers = {EPromptAnswer::Yes, EPromptAnswer::No};
  w.Trigger("FileImportAction");
  EXPECT_EQ(w.Form.Context().PS->State, EState::SDigitize);
  EXPECT_EQ(DocumentText(w.Form), before);

  // Yes and a file: the sequence ends and the patient comes in.
  w.Prompt.OpenNames = {kQrn.string()};
  w.Prompt.Answers = {EPromptAnswer::Yes, EPromptAnswer::No};
  w.Trigger("FileImportAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_NE(w.Form.Context().PS->State, EState::SDigitize);
  EXPECT_EQ(w.Form.Context().Patient()->Maindata()->ChildText("Identifier"), "SP-0002");
}

TEST(ExchangeCommands, ArchiveExportedHereIsImportedElsewhereAndADeclinedOverwriteLoadsNothing) {
  const fs::path archive = fs::current_path() / "exchange-commands" / "SP-0001.q4xa";
  fs::create_directories(archive.parent_path());
  fs::remove(archive);
  {
    Window w;
    // Without a file of its own the patient cannot be exported.
    w.Trigger("FileNewAction");
    w.Form.Groups().Exchange().FileExportActionExecute();
    ASSERT_EQ(w.Prompt.Informations.back(), "Save File before executing the \"Export\" command");

    const fs::path sample = w.CopySample();
    w.Open(sample);
    w.Form.Groups().Navigation().SelectDataSet(w.Form.Context().Patient()->GetStageByNo(1), true);
    // An unsaved change goes into the archive; the document and the file on disk stay as they are.
    w.Form.Context().Patient()->Maindata()->SetChildText("Keywords", "exported unsaved");
    w.Form.Context().SetModified();
    const std::string before = DocumentText(w.Form);
    w.Prompt.SaveNames = {(archive.parent_path() / "SP-0001").string()};
    w.Trigger("FileExportAction");
    ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
    EXPECT_EQ(w.Prompt.Proposals.back(), (w.Inst.Patients / "SP-0001.q4xa").string());
    EXPECT_EQ(w.Prompt.Filters.back(), "Quarn4 archive (*.q4xa)") << "standard mode offers the archive only";
    ASSERT_TRUE(fs::exists(archive));
    EXPECT_EQ(w.Form.Context().Status.Hint(), "Patient: " + archive.string() + " exported");
    EXPECT_EQ(DocumentText(w.Form), before);
    EXPECT_TRUE(w.Form.Context().Modified);
    EXPECT_EQ(ReadText(sample), ReadText(kSample));

    // Back in the same installation the patient file exists: declining the overwrite loads nothing.
    ScriptedReplace replace;
    UseReplace(w, replace);
    w.Prompt.Answers = {EPromptAnswer::No};  // the save question
    w.Prompt.OpenNames = {archive.string()};
    w.Trigger("FileImportAction");
    ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
    ASSERT_EQ(replace.Questions.size(), 1u);
    EXPECT_NE(replace.Questions[0].find(sample.string()), std::string::npos) << replace.Questions[0];
    EXPECT_EQ(w.Prompt.Informations.back(), "The patient was not extracted: the existing file \"" + sample.string() +
                                                "\" was kept. Nothing was loaded.");
    EXPECT_EQ(DocumentText(w.Form), before);
    EXPECT_EQ(w.Form.Context().PS->Filename, sample.string());
    EXPECT_EQ(ReadText(sample), ReadText(kSample));
  }
  Window elsewhere;
  elsewhere.Prompt.OpenNames = {archive.string()};
  elsewhere.Trigger("FileImportAction");
  ASSERT_TRUE(elsewhere.Prompt.Errors.empty()) << elsewhere.Prompt.Errors.front();
  const fs::path extracted = elsewhere.Inst.Patients / "SP-0001.q4xd";
  EXPECT_EQ(elsewhere.Form.Context().PS->Filename, extracted.string());
  ASSERT_TRUE(fs::exists(extracted));
  IXMLPatient patient = elsewhere.Form.Context().Patient();
  EXPECT_EQ(patient->Maindata()->ChildText("Keywords"), "exported unsaved");
  EXPECT_EQ(patient->Stages()->Count(), 3);
  EXPECT_FALSE(elsewhere.Form.Context().Modified);
  EXPECT_EQ(elsewhere.Form.windowTitle().toStdString(), "Quarn4 - " + extracted.string());
  EXPECT_EQ(elsewhere.Form.Context().Status.Hint(), "File: \"" + extracted.string() + "\" loaded");
}

// An X-ray stored in "P1 " is that folder's, never its namesake "P1"'s: while it is not there,
// opening and the export name it; once it is, the archive carries each stage's own X-ray to
// another installation.
TEST(ExchangeCommands, PicturesNotFoundAreNamedAndEachStageKeepsItsOwnXray) {
  const fs::path archive = fs::current_path() / "exchange-commands" / "blank-folder.q4xa";
  fs::create_directories(archive.parent_path());
  fs::remove(archive);
  Window w;
  const fs::path sample = w.CopySample();
  const fs::path blank = w.Inst.Xray / "P1 " / "a.bmp", plain = w.Inst.Xray / "P1" / "a.bmp";
  fs::create_directories(plain.parent_path());
  WriteBmpFile(TBitmap32(40, 30, 0xFF808080), plain.string());
  w.Open(sample);
  const auto xray = [&](int stage) { return w.Form.Context().Patient()->GetStageByNo(stage)->Lateral()->Xray(); };
  xray(1)->SetFilename(blank.string());
  xray(2)->SetFilename(plain.string());
  w.Trigger("FileSaveAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();

  const TStatusLine& status = w.Form.Context().Status;
  w.Open(sample);
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(status.Message(), "File: \"" + sample.string() + "\" loaded; picture not found: Stage1 Lateral Xray \"" +
                                  blank.string() + "\"");
  EXPECT_EQ(status.Caption(), status.Message());
  w.Form.grab().toImage().save(QString::fromStdString((fs::current_path() / "open-picture-not-found.png").string()));
  EXPECT_FALSE(xray(1)->HasPicture());
  EXPECT_EQ(xray(1)->GetFilename(), blank.string());
  EXPECT_EQ(xray(2)->GetDimension(), (TPoint{40, 30}));
  w.Prompt.SaveNames = {archive.string()};
  w.Trigger("FileExportAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(status.Message(),
            "Patient: " + archive.string() + " exported without the picture not found: \"" + blank.string() + "\"");
  w.Form.grab().toImage().save(QString::fromStdString((fs::current_path() / "export-picture-left-out.png").string()));

  fs::create_directories(blank.parent_path());
  WriteBmpFile(TBitmap32(20, 10, 0xFF202020), blank.string());
  w.Open(sample);
  EXPECT_EQ(status.Message(), "");
  EXPECT_EQ(status.Hint(), "File: \"" + sample.string() + "\" loaded");
  EXPECT_EQ(xray(1)->GetDimension(), (TPoint{20, 10}));
  EXPECT_EQ(xray(2)->GetDimension(), (TPoint{40, 30}));
  fs::remove(archive);
  w.Prompt.SaveNames = {archive.string()};
  w.Trigger("FileExportAction");
  EXPECT_EQ(status.Hint(), "Patient: " + archive.string() + " exported");

  Window elsewhere;
  elsewhere.Prompt.OpenNames = {archive.string()};
  elsewhere.Trigger("FileImportAction");
  ASSERT_TRUE(elsewhere.Prompt.Errors.empty()) << elsewhere.Prompt.Errors.front();
  IXMLPatient arrived = elsewhere.Form.Context().Patient();
  EXPECT_EQ(elsewhere.Form.Context().Status.Message(), "");
  const std::pair<int, fs::path> stages[] = {{1, elsewhere.Inst.Xray / "P1 " / "a.bmp"}, {2, elsewhere.Inst.Xray / "P1" / "a.bmp"}};
  for (const auto& [no, file] : stages) {
    IXMLPicture picture = arrived->GetStageByNo(no)->Lateral()->Xray();
    EXPECT_EQ(picture->GetFilename(), file.string());
    EXPECT_EQ(ReadText(file), ReadText(no == 1 ? blank : plain));
    EXPECT_EQ(picture->GetDimension(), no == 1 ? (TPoint{20, 10}) : (TPoint{40, 30}));
  }
}

TEST(ExchangeCommands, ExpertModeExportsThePreviousEditionsFileLeavingTheDocumentUnchanged) {
  Window w("Expert");
  const fs::path sample = w.CopySample();
  w.Open(sample);
  w.Form.Groups().Navigation().SelectDataSet(w.Form.Context().Patient()->GetStageByNo(1), true);
  const std::string before = DocumentText(w.Form);
  const fs::path qxd = w.Inst.Root / "out" / "SP-0001.qxd";
  fs::create_directories(qxd.parent_path());
  w.Prompt.SaveNames = {qxd.string()};
  w.Trigger("FileExportAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(w.Prompt.Filters.back(), "Quarn4 archive (*.q4xa);;Quarn2005 file (*.qxd)");
  ASSERT_TRUE(fs::exists(qxd));
  EXPECT_EQ(DocumentText(w.Form), before);
  EXPECT_FALSE(w.Form.Context().Modified);
  EXPECT_EQ(ReadText(sample), ReadText(kSample));

  // And back: the exported file imports as the same patient.
  w.Prompt.OpenNames = {qxd.string()};
  w.Trigger("FileImportAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(w.Form.Context().Patient()->Maindata()->ChildText("Identifier"), "SP-0001");
  EXPECT_EQ(w.Form.Context().Patient()->Stages()->Count(), 3);
}
