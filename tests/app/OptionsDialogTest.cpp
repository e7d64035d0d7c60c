// Checks the options dialog on the shipped settings: the tree of sections (Ids, single-child
// elements left out, treatment scenarios closed), the heading, the rows of the chosen section
// with their pick lists, Cancel leaving the file as it was, OK's atomic rewrite, and a failed
// write that keeps the old file and says so (left as options-dialog.png).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>

#include "app/dialogs/EnvironmentDialog.h"
#include "app/dialogs/Prompt.h"
#include "app/editors/PropertyEditor.h"
#include "app/logic/Configuration.h"
#include "model/Environment.h"
#include "model/XMLTSchema.h"
#include "tests/app/TempFolder.h"
#include "tests/app/ScriptedPrompt.h"
#include "tests/common/ShippedReferences.h"

namespace {

const TXMLTSchemaDoc& EnvironmentSchema() {
  static TXMLTSchemaDoc* schema = [] {
    auto* doc = new TXMLTSchemaDoc;
    doc->LoadFromFile(kQuarnFolder / "Environment.xsd");
    return doc;
  }();
  return *schema;
}

std::vector<std::string> Texts(QTreeWidgetItem* Parent) {
  std::vector<std::string> texts;
  for (int i = 0; i < Parent->childCount(); ++i) texts.push_back(Parent->child(i)->text(0).toStdString());
  return texts;
}

struct OptionsFixture : testing::Test {
  ScriptedPrompt Prompt;
  TempFolder Folder;
  std::filesystem::path File = Folder.Path() / "Quarn.cfg";
  TLoadedEnvironment Loaded;
  TEnvironmentDlg Dialog{Prompt};
  std::string Before;

  OptionsFixture() {
    std::filesystem::copy_file(kResources / "Quarn.cfg", File);
    Before = FileBytes(File);
    Loaded = LoadEnvironmentFile(File);
    Dialog.SetSchema(&EnvironmentSchema());
    Dialog.OnGetPickList = [](const std::string& key, std::vector<std::string>& values) {
      if (key == "DefaultRegimen") values = {"Complete", "Standard"};
    };
    Dialog.SetEnvironment(Loaded.Environment);
  }
  QTreeWidgetItem* Top(const char* name) {
    for (int i = 0; i < Dialog.TreeView()->topLevelItemCount(); ++i)
      if (Dialog.TreeView()->topLevelItem(i)->text(0) == name) return Dialog.TreeView()->topLevelItem(i);
    ADD_FAILURE() << name;
    return nullptr;
  }
  // Shows the dialog, runs Script in it, then presses OK or Cancel; answers exec's result.
  int Run(std::function<void()> Script, bool ok) {
    QTimer::singleShot(0, [this, Script, ok] {
      Script();
      QTest::mouseClick(ok ? Dialog.OKBtn() : Dialog.CancelBtn(), Qt::LeftButton);
    });
    return Dialog.exec();
  }
  // Types Text into the row keyed Key of the section shown and leaves it in the editor.
  void Type(const std::string& Key, const QString& Text) {
    TValueListEditorExt* editor = Dialog.ValueListEditor();
    const int row = editor->Rows().FindKey(Key);
    ASSERT_GE(row, 0) << Key;
    editor->setCurrentIndex(editor->model()->index(row, 1));
    auto* line = qobject_cast<QLineEdit*>(editor->CellEditor());
    ASSERT_NE(line, nullptr) << Key;
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, Text);
  }
};

TEST_F(OptionsFixture, SectionsTreeHeadingAndRows) {
  Run([this] {
    QTreeWidget* tree = Dialog.TreeView();
    std::vector<std::string> top;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) top.push_back(tree->topLevelItem(i)->text(0).toStdString());
    std::vector<std::string> expected;
    for (IXMLNode child = Loaded.Environment->FirstChild(); child; child = child->NextSibling()) expected.push_back(child->NodeName());
    EXPECT_EQ(top, expected);
    // The first section is shown on opening, with its heading.
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(Dialog.HeadingText().toStdString(), top[0]);
    EXPECT_EQ(Dialog.ValueListEditor()->RootNode(), Loaded.Environment->FirstChild());
    // Settings holding only their text are rows, never tree nodes; sections with an Id go by it.
    EXPECT_EQ(Texts(Top("Stage")), (std::vector<std::string>{"Colors"}));
    QTreeWidgetItem* simulation = Top("Simulation");
    ASSERT_EQ(Texts(simulation), (std::vector<std::string>{"Colors", "TreatmentScenarios"}));
    QTreeWidgetItem* scenarios = simulation->child(1);
    EXPECT_EQ(Texts(scenarios).front(), "Standard");
    EXPECT_TRUE(scenarios->isExpanded());
    EXPECT_TRUE(Top("Stage")->isExpanded());
    QTreeWidgetItem* standard = scenarios->child(0);
    EXPECT_EQ(Texts(standard).front(), "GeneralData");
    EXPECT_FALSE(standard->isExpanded());

    tree->setCurrentItem(Top("Stage")->child(0));
    EXPECT_EQ(Dialog.HeadingText(), "Stage - Colors");
    EXPECT_GE(Dialog.ValueListEditor()->Rows().FindKey("MA"), 0);
    tree->setCurrentItem(Top("Stage"));
    TValueListEditorExt* editor = Dialog.ValueListEditor();
    const int regimen = editor->Rows().FindKey("DefaultRegimen");
    ASSERT_GE(regimen, 0);
    EXPECT_EQ(editor->Rows().PickList(regimen), (std::vector<std::string>{"Complete", "Standard"}));
    EXPECT_TRUE(Dialog.grab().save("options-dialog.png"));
  }, false);
}

TEST_F(OptionsFixture, CancelWritesNothingAndPutsTheSettingsBack) {
  const int result = Run([this] {
    Dialog.TreeView()->setCurrentItem(Top("Stage"));
    Type("LateralEnlargement", "12");
    QTest::keyClick(Dialog.ValueListEditor()->CellEditor(), Qt::Key_Return);
  }, false);
  EXPECT_EQ(result, QDialog::Rejected);
  // The committed edit is taken back in the document itself, and the file keeps what it held.
  EXPECT_EQ(Loaded.Environment->GetPropertyText("Stage.LateralEnlargement"), "10");
  EXPECT_EQ(XmlNodeToString(Loaded.Environment), XmlNodeToString(LoadEnvironmentFile(File).Environment));
  EXPECT_EQ(FileBytes(File), Before);
}

TEST_F(OptionsFixture, OkRewritesTheFileAtomically) {
  struct stat old {};
  ASSERT_EQ(stat(File.c_str(), &old), 0);
  chmod(File.c_str(), 0640);
  const int result = Run([this] {
    Dialog.TreeView()->setCurrentItem(Top("Stage"));
    // Left in the editor: OK commits it.
    Type("FrontalEnlargement", "9");
  }, true);
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(WriteEnvironmentFile(Loaded.Environment, File, Prompt), EEnvironmentWrite::Written);
  EXPECT_TRUE(Prompt.Errors.empty());
  EXPECT_EQ(LoadEnvironmentFile(File).Environment->GetPropertyText("Stage.FrontalEnlargement"), "9");
  // A new file renamed over the old one, nothing left beside it, the permissions kept.
  struct stat now {};
  ASSERT_EQ(stat(File.c_str(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino);
  EXPECT_EQ(now.st_mode & 0777, 0640u);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder.Path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(OptionsFixture, FailedWriteKeepsTheOldFileAndSaysSo) {
  Loaded.Environment->FindChild("Stage")->SetChildText("FrontalEnlargement", "9");
  // A file size limit below the settings' size makes the write fail, whoever runs the test.
  rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 512;
  setrlimit(RLIMIT_FSIZE, &small);
  const EEnvironmentWrite result = WriteEnvironmentFile(Loaded.Environment, File, Prompt);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(result, EEnvironmentWrite::Failed);
  EXPECT_EQ(FileBytes(File), Before);
  ASSERT_EQ(Prompt.Errors.size(), 1u);
  EXPECT_NE(Prompt.Errors[0].find(File.string()), std::string::npos) << Prompt.Errors[0];
  EXPECT_NE(Prompt.Errors[0].find("not saved"), std::string::npos) << Prompt.Errors[0];
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder.Path())) ++files;
  EXPECT_EQ(files, 1);
  // A read-only file is left alone, and the user is told so, as for a read-only patient file.
  chmod(File.c_str(), 0444);
  EXPECT_EQ(WriteEnvironmentFile(Loaded.Environment, File, Prompt), EEnvironmentWrite::ReadOnly);
  EXPECT_EQ(FileBytes(File), Before);
  ASSERT_EQ(Prompt.Errors.size(), 2u);
  EXPECT_NE(Prompt.Errors[1].find("not saved"), std::string::npos) << Prompt.Errors[1];
  EXPECT_NE(Prompt.Errors[1].find("\"" + File.string() + "\": the file is read-only"), std::string::npos)
      << Prompt.Errors[1];
}

}  // namespace
