// Checks the flat property editor: rows the owner fills without a document, the change events
// with Initialized off and on, a typed value committed into the row, the list for reading, and
// its picture (left as flat-property-editor.png).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/dialogs/Prompt.h"
#include "app/editors/FlatPropertyEditor.h"
#include "tests/app/ScriptedPrompt.h"

namespace {

struct FlatEditorFixture : testing::Test {
  ScriptedPrompt Prompt;
  TValueListEditorExtSimple Editor{Prompt};
  std::vector<std::pair<std::string, std::string>> Changes;

  FlatEditorFixture() {
    Editor.Rows().OnValueChanged = [this](const std::string& key, const std::string& value) {
      Changes.emplace_back(key, value);
    };
    Editor.resize(601, 84);
    Editor.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Editor));
  }
  void Fill() {
    Editor.Initialized = false;
    Editor.Clear();
    Editor.AddRow("Analysis", "Lateral");
    Editor.AddRow("Xray_data", "[ScreenDigitized]");
    Editor.AddRow("Xray_image", "/data/Xray/SP-0001_1.jpg [Valid]");
    Editor.AddRow("Photo_data", "[none]");
    Editor.Initialized = true;
  }
};

TEST_F(FlatEditorFixture, OwnerFillsRowsSilentlyThenEveryChangeReportsTheCurrentRow) {
  Fill();
  EXPECT_TRUE(Changes.empty());
  ASSERT_EQ(Editor.Rows().Count(), 4);
  EXPECT_EQ(Editor.Value("Xray_data"), "[ScreenDigitized]");
  EXPECT_EQ(Editor.Value("missing"), "");
  EXPECT_EQ(Editor.CurrentRow(), 0);
  EXPECT_EQ(Editor.GetRowNode(0), nullptr);

  // A change of another row reports the current row's key and value, once per change.
  Editor.AddRow("Photo_data", "[HwDigitized]");
  Editor.AddRow("Model_data", "[none]");
  const std::vector<std::pair<std::string, std::string>> expected{{"Analysis", "Lateral"}, {"Analysis", "Lateral"}};
  EXPECT_EQ(Changes, expected);
  EXPECT_EQ(Editor.Value("Photo_data"), "[HwDigitized]");
  EXPECT_EQ(Editor.Rows().Count(), 5);
  EXPECT_EQ(Editor.CurrentRow(), 0);
}

TEST_F(FlatEditorFixture, TypedValueStaysInTheRowAndIsReported) {
  Fill();
  Editor.setCurrentIndex(Editor.model()->index(1, 1));
  auto* line = qobject_cast<QLineEdit*>(Editor.CellEditor());
  ASSERT_NE(line, nullptr);
  line->setFocus();
  line->selectAll();
  QTest::keyClicks(line, "typed, with a comma");
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(Editor.Value("Xray_data"), "typed, with a comma");
  ASSERT_EQ(Changes.size(), 1u);
  EXPECT_EQ(Changes[0], (std::pair<std::string, std::string>{"Xray_data", "typed, with a comma"}));
  // An owner's check that refuses keeps the old value without a message.
  Editor.Rows().OnCheckValue = [](const std::string&, const std::string& value) { return value != "no"; };
  line = qobject_cast<QLineEdit*>(Editor.CellEditor());
  ASSERT_NE(line, nullptr);
  line->selectAll();
  QTest::keyClicks(line, "no");
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(Editor.Value("Xray_data"), "typed, with a comma");
  EXPECT_EQ(line->text(), "typed, with a comma");
  // Its rows have no mask: a date is kept as typed, whatever its order.
  EXPECT_TRUE(line->inputMask().isEmpty());
  line->selectAll();
  QTest::keyClicks(line, "2012-03-14");
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(Editor.Value("Xray_data"), "2012-03-14");
  EXPECT_TRUE(Prompt.Errors.empty());
}

TEST_F(FlatEditorFixture, ListForReadingOpensNoEditorAndShowsItsRows) {
  Editor.SetEditing(false);
  Fill();
  EXPECT_FALSE(Editor.Editing());
  EXPECT_EQ(Editor.CellEditor(), nullptr);
  Editor.setFocus();
  QTest::keyClick(&Editor, Qt::Key_Down);
  QTest::keyClick(&Editor, Qt::Key_Return);
  EXPECT_EQ(Editor.CurrentRow(), 1);
  EXPECT_EQ(Editor.CellEditor(), nullptr);
  EXPECT_EQ(Editor.Value("Xray_data"), "[ScreenDigitized]");
  EXPECT_EQ(Editor.model()->data(Editor.model()->index(1, 0)).toString(), "Xray data");
  Editor.setColumnWidth(0, 150);
  const QImage image = Editor.grab().toImage();
  EXPECT_TRUE(image.save("flat-property-editor.png"));
  // The key column is drawn in the list's blue, the current value cell white.
  EXPECT_EQ(image.pixelColor(130, 16 + 8), QColor(197, 215, 228));
  EXPECT_EQ(image.pixelColor(400, 16 + 12), QColor(Qt::white));
}

}  // namespace
