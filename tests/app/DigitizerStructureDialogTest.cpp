// Checks the digitizer structure dialog on the sample: which groups it lists and checks, the
// landmarks OK adds (placed by "Copy") and deletes, the point set put into sequence order, the
// photo view's sequence and set, Cancel and an unreadable "Copy" changing nothing, and the
// dialog with the shipped regimen (left as digitizer-structures.png).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "tests/app/TempFolder.h"
#include "app/dialogs/DigitizerStructureDialog.h"
#include "app/dialogs/Prompt.h"
#include "tests/app/ScriptedPrompt.h"
#include "display/drawing/Regimen.h"
#include "model/Errors.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "tests/common/ShippedReferences.h"

namespace {

constexpr const char* kRegimen = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Regimen Id="Test">
  <PointSequences>
    <PointSequence Id="Lateral">
      <Group Id="Main"><Point>s</Point><Point>n</Point></Group>
      <Group Id="Added" Attr="Skip">
        <Point Copy="s(100,-50)">zz1</Point>
        <Point Copy="(250,-120)">zz2</Point>
        <Point Copy="s">zz3</Point>
        <Point>zz4</Point>
        <Point Copy="missing(7,8)">zz5</Point>
      </Group>
      <Group Id="TrailingBlank" Attr="Skip "><Point>zz6</Point></Group>
      <Group Id="Other" Attr="Hidden"><Point>zz7</Point></Group>
      <Group Id="Present" Attr="Skip"><Point>sta</Point><Point>stb</Point></Group>
      <Group Id="Kept" Attr="Skip"><Point>cla</Point></Group>
      <Group Id="Unread" Attr="Skip"><Point Copy="s(1.5,2)">zz8</Point></Group>
    </PointSequence>
    <PointSequence Id="photo.Lateral">
      <Group Id="Nose" Attr="Skip"><Point Copy="photo.sn(10,20)">photo.zz9</Point></Group>
      <Group Id="Chin" Attr="Skip"><Point>photo.pgs</Point></Group>
    </PointSequence>
  </PointSequences>
</Regimen>
)xml";

std::vector<std::string> Ids(const IXMLPoints& Points) {
  std::vector<std::string> ids;
  for (IXMLNode point = Points->FirstChild(); point; point = point->NextSibling()) ids.push_back(point->Attribute("Id"));
  return ids;
}

struct StructureFixture : testing::Test {
  ScriptedPrompt Prompt;
  TempFolder Folder;
  std::unique_ptr<TXMLRegimens> Regimens;
  TXMLDocument Doc;
  IXMLPatient Patient;
  IXMLPointData Lateral;

  StructureFixture() {
    std::ofstream(Folder.Path() / "RegimenTest.xml") << kRegimen;
    Regimens = std::make_unique<TXMLRegimens>(Folder.Path());
    Doc.LoadFromFile(kSample);
    Patient = GetPatient(Doc);
    Lateral = Patient->GetStageByNo(1)->Lateral();
  }
  // Shows the dialog, lets Script work on it, then presses OK (or Cancel).
  int Run(TDigitizerStructureDlg& dialog, std::function<void()> Script, bool ok = true) {
    QTimer::singleShot(0, [&dialog, Script, ok] {
      Script();
      QTest::mouseClick(ok ? dialog.OKBtn() : dialog.CancelBtn(), Qt::LeftButton);
      // A refused OK keeps the dialog open.
      if (dialog.isVisible()) dialog.reject();
    });
    return dialog.ShowModal();
  }
  void Setup(TDigitizerStructureDlg& dialog, const std::string& image = "Xray") {
    dialog.Regimen = Regimens->GetRegimen("Test");
    dialog.Analysis = Lateral;
    dialog.SImage = image;
  }
  static QTreeWidgetItem* Item(TDigitizerStructureDlg& dialog, const char* text) {
    const QList<QTreeWidgetItem*> found = dialog.TreeView()->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
  }
  static void ClickItem(TDigitizerStructureDlg& dialog, const char* text) {
    QTreeWidget* tree = dialog.TreeView();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(Item(dialog, text)).center());
  }
};

TEST_F(StructureFixture, ListsTheSkipGroupsCheckedWhenPresent) {
  TDigitizerStructureDlg dialog(Prompt);
  Setup(dialog);
  std::vector<std::pair<std::string, bool>> listed;
  Run(dialog, [&] {
    for (int i = 0; i < dialog.TreeView()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = dialog.TreeView()->topLevelItem(i);
      listed.emplace_back(item->text(0).toStdString(), item->checkState(0) == Qt::Checked);
    }
  }, false);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{{"Added", false}, {"Present", true}, {"Kept", true}, {"Unread", false}}));
}

TEST_F(StructureFixture, OkAddsPlacedByCopyDeletesUncheckedAndReorders) {
  const IXMLPoint s = Lateral->GetValidPoint("s");
  const double sx = s->GetX(), sy = s->GetY();
  std::vector<std::string> before = Ids(Lateral->Points());
  TDigitizerStructureDlg dialog(Prompt);
  Setup(dialog);
  const int result = Run(dialog, [&] {
    ClickItem(dialog, "Added");
    // The space bar toggles as a click does.
    dialog.TreeView()->setCurrentItem(Item(dialog, "Present"));
    QTest::keyClick(dialog.TreeView(), Qt::Key_Space);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(dialog.Changed());
  EXPECT_TRUE(Prompt.Errors.empty());
  const std::vector<std::tuple<const char*, double, double>> placed{
      {"zz1", sx + 100, sy - 50}, {"zz2", 250, -120}, {"zz3", sx, sy}, {"zz4", 0, 0}, {"zz5", 7, 8}};
  for (const auto& [id, x, y] : placed) {
    IXMLPoint point = Lateral->GetValidPoint(id);
    ASSERT_NE(point, nullptr) << id;
    EXPECT_EQ(point->GetX(), x) << id;
    EXPECT_EQ(point->GetY(), y) << id;
  }
  EXPECT_FALSE(Lateral->Exists("sta"));
  EXPECT_FALSE(Lateral->Exists("stb"));
  EXPECT_TRUE(Lateral->IsValid2D("cla"));  // left checked: unchanged
  // The landmarks the sequence does not name first, in their old order, then the sequence's.
  std::vector<std::string> expected;
  for (const std::string& id : before)
    if (id != "s" && id != "n" && id != "sta" && id != "stb" && id != "cla") expected.push_back(id);
  for (const char* id : {"s", "n", "zz1", "zz2", "zz3", "zz4", "zz5", "cla"}) expected.push_back(id);
  EXPECT_EQ(Ids(Lateral->Points()), expected);
}

TEST_F(StructureFixture, CancelAndUnreadableCopyChangeNothing) {
  const std::string before = XmlNodeToString(Lateral);
  {
    TDigitizerStructureDlg dialog(Prompt);
    Setup(dialog);
    EXPECT_EQ(Run(dialog, [&] { ClickItem(dialog, "Added"); }, false), QDialog::Rejected);
  }
  EXPECT_EQ(XmlNodeToString(Lateral), before);
  TDigitizerStructureDlg dialog(Prompt);
  Setup(dialog);
  Run(dialog, [&] {
    ClickItem(dialog, "Added");
    ClickItem(dialog, "Unread");
    ClickItem(dialog, "Present");
  });
  ASSERT_EQ(Prompt.Errors.size(), 1u);
  EXPECT_NE(Prompt.Errors[0].find("1.5"), std::string::npos) << Prompt.Errors[0];
  EXPECT_FALSE(dialog.Changed());
  EXPECT_EQ(XmlNodeToString(Lateral), before);
  // Without an analysis the list is empty and OK changes nothing.
  TDigitizerStructureDlg empty(Prompt);
  Setup(empty);
  empty.Analysis = nullptr;
  EXPECT_EQ(Run(empty, [&] { EXPECT_EQ(empty.TreeView()->topLevelItemCount(), 0); }), QDialog::Accepted);
  EXPECT_FALSE(empty.Changed());
}

TEST_F(StructureFixture, PhotoViewUsesThePhotoSequenceAndSet) {
  const IXMLPoint sn = Lateral->GetValidPoint("photo.sn");
  ASSERT_NE(sn, nullptr);
  TDigitizerStructureDlg dialog(Prompt);
  Setup(dialog, "Photo");
  Run(dialog, [&] {
    EXPECT_EQ(dialog.TreeView()->topLevelItemCount(), 2);
    EXPECT_EQ(Item(dialog, "Chin")->checkState(0), Qt::Checked);
    ClickItem(dialog, "Nose");
  });
  IXMLPoint added = Lateral->GetValidPoint("photo.zz9");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetX(), sn->GetX() + 10);
  EXPECT_EQ(added->GetY(), sn->GetY() + 20);
  EXPECT_FALSE(Lateral->Points()->FindChildById("zz9"));
  const std::vector<std::string> photo = Ids(Lateral->PhotoPoints());
  ASSERT_GE(photo.size(), 2u);
  EXPECT_EQ(photo[photo.size() - 2], "zz9");
  EXPECT_EQ(photo.back(), "pgs");
}

TEST(CopyPositionTest, TheFormsOfCopy) {
  TXMLDocument doc;
  doc.LoadFromFile(kSample);
  IXMLPointData lateral = GetPatient(doc)->GetStageByNo(1)->Lateral();
  const double sx = lateral->GetValidPoint("s")->GetX(), sy = lateral->GetValidPoint("s")->GetY();
  const std::vector<std::tuple<std::string, double, double>> cases{
      {"s(100,-50)", sx + 100, sy - 50}, {"(250,-120)", 250, -120}, {"s", sx, sy}, {"", 0, 0},
      {"unknown", 0, 0},                 {"unknown(3,4)", 3, 4},     {"s(+5, 6)", sx + 5, sy + 6}};
  for (const auto& [copy, x, y] : cases) {
    const TCopyPosition p = CopyPosition(lateral, copy);
    EXPECT_EQ(p.X, x) << copy;
    EXPECT_EQ(p.Y, y) << copy;
  }
  for (const char* bad : {"s(1.5,2)", "s(a,2)", "s(1)", "s(1,2", "(,)"}) EXPECT_THROW(CopyPosition(lateral, bad), EConvertError) << bad;
}

TEST(DigitizerStructureScreenshot, ShippedRegimen) {
  ScriptedPrompt prompt;
  TXMLRegimens regimens(kQuarnFolder);
  TXMLDocument doc;
  doc.LoadFromFile(kSample);
  TDigitizerStructureDlg dialog(prompt);
  dialog.Regimen = regimens.GetRegimen("Standard");
  dialog.Analysis = GetPatient(doc)->GetStageByNo(1)->Lateral();
  dialog.SImage = "Xray";
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_GT(dialog.TreeView()->topLevelItemCount(), 10);
  EXPECT_TRUE(dialog.grab().save("digitizer-structures.png"));
}

}  // namespace
