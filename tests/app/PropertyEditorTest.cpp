// Drives the property editor on the shipped sample: pick-list type-ahead, "," as "." in numeric
// cells only, range and date refusals through the prompt, Ctrl+Z as the owner's undo, the track
// bar under the mouse, opening and closing rows, Nordic letters through the identifier mask,
// masked cells clicked anywhere, showing their order and refusing input that does not fit,
// and the picture of stage 1 (left as property-editor-stage1.png).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "app/dialogs/Prompt.h"
#include "app/editors/PropertyEditor.h"
#include "model/Collections.h"
#include "model/XMLTSchema.h"
#include "tests/common/ShippedReferences.h"

namespace {

class RecordingPrompt : public IPrompt {
public:
  void ShowError(const QString& Text) override { Errors.push_back(Text.toStdString()); }
  void ShowInformation(const QString& Text) override { Errors.push_back(Text.toStdString()); }
  EPromptAnswer Ask(const QString&, bool) override { return EPromptAnswer::No; }
  QString GetOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
  QString GetSaveFileName(const QString&, const QString&, const QString&) override { return {}; }
  std::vector<std::string> Errors;
};

struct EditorFixture : testing::Test {
  RecordingPrompt Prompt;
  TXMLDocument Doc;
  IXMLPatient Patient;
  TValueListEditorExt Editor{Prompt};
  std::vector<std::pair<std::string, std::string>> Changes;
  int Undos = 0;

  EditorFixture() {
    Doc.LoadFromFile(kSample);
    Patient = GetPatient(Doc);
    Editor.Rows().OnGetElementDef = [](const IXMLNode& node) { return ShippedPatientSchema().DetermineNodeElementDef(node); };
    Editor.Rows().OnValueChanged = [this](const std::string& key, const std::string& value) {
      Changes.emplace_back(key, value);
    };
    Editor.OnUndoEvent = [this] { ++Undos; };
    Editor.Rows().DateFormat = "dd-mm-yy";
    Editor.resize(360, 720);
    Editor.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Editor));
  }
  IXMLNode Stage1() { return Patient->Stages()->GetFirst(); }
  int Row(const std::string& key) {
    const int row = Editor.Rows().FindKey(key);
    EXPECT_GE(row, 0) << key;
    return row;
  }
  // Makes the row current and answers its editor, focused.
  QWidget* Select(const std::string& key) {
    Editor.SelectNode(Editor.GetRowNode(Row(key)));
    QWidget* editor = Editor.CellEditor();
    EXPECT_NE(editor, nullptr) << key;
    if (editor) {
      Editor.activateWindow();
      editor->setFocus();
    }
    return editor;
  }
  QLineEdit* SelectLine(const std::string& key) {
    auto* line = qobject_cast<QLineEdit*>(Select(key));
    EXPECT_NE(line, nullptr) << key;
    line->selectAll();
    return line;
  }
  static void Type(QWidget* widget, const QString& text) {
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(widget, &press);
    }
  }
};

TEST_F(EditorFixture, PickListTypeAheadSelectsAndCommits) {
  Patient->Maindata()->SetChildText("Sex", "Male");
  Editor.SetRootNode(Patient->Maindata());
  auto* combo = qobject_cast<QComboBox*>(Select("Sex"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentText(), "Male");
  QTest::keyClick(combo, 'F');
  QTest::keyClick(combo, 'E');
  EXPECT_EQ(combo->currentText(), "Female");
  EXPECT_EQ(Patient->Maindata()->ChildText("Sex"), "Female");
  EXPECT_EQ(Changes, (std::vector<std::pair<std::string, std::string>>{{"Sex", "Female"}}));
  // Enter commits nothing more on a pick list.
  QTest::keyClick(combo, Qt::Key_Return);
  EXPECT_EQ(Changes.size(), 1u);

  // A value the owner's list lacks is shown and kept when the row is passed.
  Editor.Rows().OnGetPickList = [](const std::string& key, std::vector<std::string>& values) {
    if (key == "Sex") values = {"Male"};
  };
  Editor.ForcedUpdate();
  combo = qobject_cast<QComboBox*>(Select("Sex"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->placeholderText(), "Female");
  Select("Keywords");
  EXPECT_EQ(Patient->Maindata()->ChildText("Sex"), "Female");
  EXPECT_EQ(Changes.size(), 1u);
}

TEST_F(EditorFixture, AFailingOwnerIsReportedAndTheCellShowsTheDocument) {
  Editor.Rows().OnValueChanged = [](const std::string&, const std::string&) {
    throw std::runtime_error("the stage cannot be recomputed");
  };
  Editor.SetRootNode(Patient->Maindata());
  QLineEdit* name = SelectLine("LastName");
  QTest::keyClicks(name, "Other");
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(Prompt.Errors, std::vector<std::string>{"the stage cannot be recomputed"});
  EXPECT_EQ(name->text().toStdString(), Patient->Maindata()->ChildText("LastName"));
}

TEST_F(EditorFixture, CommaBecomesAPointInNumericCellsOnly) {
  Editor.SetRootNode(Patient->Maindata());
  QLineEdit* rotation = SelectLine("LateralRotation");
  QTest::keyClicks(rotation, "2,5");
  EXPECT_EQ(rotation->text(), "2.5");
  QTest::keyClick(rotation, Qt::Key_Return);
  EXPECT_EQ(Patient->Maindata()->ChildText("LateralRotation"), "2.5");

  QLineEdit* keywords = SelectLine("Keywords");
  QTest::keyClick(keywords, Qt::Key_End);
  QTest::keyClicks(keywords, ", x");
  // Leaving the row commits it.
  Editor.SelectNode(Editor.GetRowNode(Row("FirstName")));
  EXPECT_EQ(Patient->Maindata()->ChildText("Keywords"), "Sample Class II division 1 activator, x");
  EXPECT_TRUE(Prompt.Errors.empty());
}

TEST_F(EditorFixture, OutOfRangeIsRefusedAsTyped) {
  Editor.SetRootNode(Patient->Maindata());
  QLineEdit* rotation = SelectLine("LateralRotation");
  QTest::keyClicks(rotation, "90,5");
  QTest::keyClick(rotation, Qt::Key_Return);
  EXPECT_EQ(Prompt.Errors, std::vector<std::string>{"Value 90.5 not in interval [-90:90]"});
  EXPECT_EQ(Patient->Maindata()->ChildText("LateralRotation"), "0");
  EXPECT_EQ(rotation->text(), "0");
  EXPECT_TRUE(Changes.empty());

  // The owner's commit before a command checks the same way.
  rotation->selectAll();
  QTest::keyClicks(rotation, "-1e");
  Editor.CheckContent();
  EXPECT_EQ(Prompt.Errors.back(), "-1e is not valid input");
  EXPECT_EQ(Patient->Maindata()->ChildText("LateralRotation"), "0");
}

TEST_F(EditorFixture, InvalidDateIsRefusedAndTheRowKeepsTheDocumentsDate) {
  Editor.SetRootNode(Stage1());
  QLineEdit* date = SelectLine("Date");
  EXPECT_EQ(date->inputMask(), "00-00-00");
  EXPECT_EQ(date->text(), "10-03-21");
  QTest::keyClicks(date, "310221");
  QTest::keyClick(date, Qt::Key_Return);
  EXPECT_EQ(Prompt.Errors, std::vector<std::string>{"'31-02-21' is an invalid date"});
  EXPECT_EQ(Stage1()->ChildText("Date"), "2021-03-10");
  EXPECT_EQ(date->text(), "10-03-21");
  EXPECT_EQ(Editor.Rows().Row(Row("Date")).Value, "10-03-21");

  date->selectAll();
  QTest::keyClicks(date, "010421");
  QTest::keyClick(date, Qt::Key_Enter);
  EXPECT_EQ(Stage1()->ChildText("Date"), "2021-04-01");
  EXPECT_EQ(Changes, (std::vector<std::pair<std::string, std::string>>{{"Date", "01-04-21"}}));
}

TEST_F(EditorFixture, LeavingTheEditorCommits) {
  QLineEdit other(&Editor);
  other.move(0, 680);
  other.show();
  std::vector<int> selected;
  Editor.OnSelectCell = [&](int row) { selected.push_back(row); };
  Editor.SetRootNode(Patient->Maindata());
  Editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Editor));
  QLineEdit* name = SelectLine("FirstName");
  ASSERT_TRUE(name->hasFocus());
  EXPECT_EQ(selected, std::vector<int>{Row("FirstName")});
  EXPECT_EQ(Editor.Rows().Hint(Row("FirstName")), "First name");
  QTest::keyClicks(name, "Eva");
  other.setFocus();
  EXPECT_EQ(Patient->Maindata()->ChildText("FirstName"), "Eva");
  EXPECT_EQ(Changes, (std::vector<std::pair<std::string, std::string>>{{"FirstName", "Eva"}}));
  // Moving through a row without typing writes nothing.
  Select("LastName");
  Select("Keywords");
  EXPECT_EQ(Changes.size(), 1u);
}

TEST_F(EditorFixture, OwnerMayRebindWhileHandlingAChange) {
  Editor.Rows().OnValueChanged = [this](const std::string& key, const std::string& value) {
    Changes.emplace_back(key, value);
    Editor.SetRootNode(Stage1());
  };
  Editor.SetRootNode(Stage1());
  QLineEdit* height = SelectLine("Height");
  QTest::keyClicks(height, "160");
  QTest::keyClick(height, Qt::Key_Return);
  EXPECT_EQ(Stage1()->ChildText("Height"), "160");
  EXPECT_EQ(Editor.CurrentRow(), Row("Height"));
  auto* again = qobject_cast<QLineEdit*>(Editor.CellEditor());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->text(), "160");
  // Leaving a changed row for another rebinds too, and the new row keeps its editor.
  again->selectAll();
  QTest::keyClicks(again, "161");
  QTest::keyClick(again, Qt::Key_Up);
  QApplication::processEvents();
  EXPECT_EQ(Stage1()->ChildText("Height"), "161");
  EXPECT_EQ(Editor.CurrentRow(), Row("Height") - 1);
  EXPECT_NE(Editor.CellEditor(), nullptr);
  EXPECT_EQ(Changes.size(), 2u);
}

TEST_F(EditorFixture, CtrlZRaisesTheOwnersUndo) {
  Editor.SetRootNode(Patient->Maindata());
  QLineEdit* name = SelectLine("FirstName");
  QTest::keyClicks(name, "Eva");
  QTest::keyClick(name, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Undos, 1);
  EXPECT_EQ(name->text(), "Eva");  // the cell's own undo did not run
}

TEST_F(EditorFixture, TrackBarFollowsTheMouse) {
  IXMLNode xray = Stage1()->FindChild("Lateral")->FindChild("Xray");
  Stage1()->FindChild("Lateral")->SetAttribute("Expanded", "True");
  xray->SetAttribute("Expanded", "True");
  xray->FindChild("Filters")->SetAttribute("Expanded", "True");
  Editor.SetRootNode(Stage1());
  const std::string key = "Lateral.Xray.Filters.Brightness";
  Select(key);
  const QRect bar = Editor.TrackBarRect(Row(key));
  IXMLNode brightness = xray->FindChild("Filters")->FindChild("Brightness");

  // A press beside the pointer moves a tenth of the range toward the mouse.
  QTest::mouseClick(Editor.viewport(), Qt::LeftButton, {}, QPoint(bar.right() - 3, bar.center().y()));
  EXPECT_EQ(brightness->Text(), "51");
  QTest::mouseClick(Editor.viewport(), Qt::LeftButton, {}, QPoint(bar.left() + 3, bar.center().y()));
  EXPECT_EQ(brightness->Text(), "0");

  // Dragging the pointer takes the value under the mouse, clamped to the range.
  const int pointer = bar.left() + 2 + (bar.width() - 5) / 2;
  QTest::mousePress(Editor.viewport(), Qt::LeftButton, {}, QPoint(pointer, bar.center().y()));
  QTest::mouseMove(Editor.viewport(), QPoint(bar.right() + 30, bar.center().y()));
  QTest::mouseRelease(Editor.viewport(), Qt::LeftButton, {}, QPoint(bar.right() + 30, bar.center().y()));
  EXPECT_EQ(brightness->Text(), "255");
  EXPECT_EQ(Changes.back(), (std::pair<std::string, std::string>{key, "255"}));
}

TEST_F(EditorFixture, EditButtonAndSplitter) {
  IXMLNode lateral = Stage1()->FindChild("Lateral");
  lateral->SetAttribute("Expanded", "True");
  lateral->FindChild("Xray")->SetAttribute("Expanded", "True");
  Editor.SetRootNode(Stage1());
  std::vector<std::string> pressed;
  Editor.OnEditButtonClick = [&](const std::string& key) { pressed.push_back(key); };
  auto* file = qobject_cast<QLineEdit*>(Select("Lateral.Xray.Filename"));
  ASSERT_NE(file, nullptr);
  QTest::keyClick(file, Qt::Key_Right, Qt::ControlModifier);
  file->findChild<QAction*>("EditButton")->trigger();
  EXPECT_EQ(pressed, (std::vector<std::string>{"Lateral.Xray.Filename", "Lateral.Xray.Filename"}));

  // The border between the columns follows the mouse.
  const int border = Editor.columnViewportPosition(1), y = Editor.rowViewportPosition(0) + 8;
  QTest::mousePress(Editor.viewport(), Qt::LeftButton, {}, QPoint(border + 2, y));
  QTest::mouseMove(Editor.viewport(), QPoint(border + 62, y));
  QTest::mouseRelease(Editor.viewport(), Qt::LeftButton, {}, QPoint(border + 62, y));
  EXPECT_EQ(Editor.columnWidth(0), border + 60);
}

TEST_F(EditorFixture, RowsOpenAndCloseByMouseAndKeys) {
  IXMLNode lateral = Stage1()->FindChild("Lateral");
  lateral->SetAttribute("Expanded", "False");
  Editor.SetRootNode(Stage1());
  const int count = Editor.Rows().Count(), row = Row("Lateral");
  const QRect cell = Editor.visualRect(Editor.model()->index(row, 0));
  QTest::mouseClick(Editor.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 5, cell.center().y()));
  EXPECT_EQ(lateral->Attribute("Expanded"), "True");
  EXPECT_GT(Editor.Rows().Count(), count);
  EXPECT_EQ(Editor.CurrentRow(), row);

  Editor.setFocus();
  QTest::keyClick(&Editor, Qt::Key_Left);
  EXPECT_EQ(lateral->Attribute("Expanded"), "False");
  EXPECT_EQ(Editor.Rows().Count(), count);
  QTest::keyClick(&Editor, Qt::Key_Right);
  EXPECT_EQ(lateral->Attribute("Expanded"), "True");

  // Nodes that are not listed change nothing.
  IXMLNode hidden = Patient->Maindata();
  Editor.SelectNode(hidden);
  Editor.ExpandNode(hidden);
  Editor.CollapseNode(nullptr);
  EXPECT_EQ(Editor.CurrentRow(), row);
  EXPECT_FALSE(hidden->HasAttribute("Expanded"));
  EXPECT_EQ(Editor.GetRowNode(Editor.Rows().Count()), nullptr);

  Editor.SetRootNode(nullptr);
  EXPECT_EQ(Editor.Rows().Count(), 0);
  EXPECT_EQ(Editor.CurrentRow(), -1);
  EXPECT_EQ(Editor.CellEditor(), nullptr);
  Editor.CheckContent();
}

TEST_F(EditorFixture, NordicLettersPassTheIdentifierMask) {
  Editor.Rows().IdMask = TXMLMaindata::DetermineIdentifierMask("AB-12");
  Editor.SetRootNode(Patient->Maindata());
  QLineEdit* id = SelectLine("Identifier");
  EXPECT_EQ(id->inputMask(), ">AA-00");
  Type(id, "æå");
  QTest::keyClicks(id, "34");
  EXPECT_EQ(id->displayText(), "ÆÅ-34");
  QTest::keyClick(id, Qt::Key_Return);
  EXPECT_EQ(Patient->Maindata()->ChildText("Identifier"), "ÆÅ-34");
}

// The masked cells, as a clinician meets them: empty, clicked anywhere, typed and pasted into.
struct MaskedCells : EditorFixture {
  MaskedCells() {
    Editor.Rows().IdMask = ">LL-9999";
    Patient->Maindata()->SetChildText("Identifier", "");
    Patient->Maindata()->SetChildText("BirthDate", "");
    Editor.SetRootNode(Patient->Maindata());
    Select("LastName");
  }
  // A click in the middle of the row's value cell, then one in the middle of its line.
  QLineEdit* ClickIntoTheMiddle(const std::string& key, int& CursorAfterFirstClick) {
    const QRect cell = Editor.visualRect(Editor.model()->index(Row(key), 1));
    QTest::mouseClick(Editor.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    auto* line = qobject_cast<QLineEdit*>(Editor.CellEditor());
    EXPECT_NE(line, nullptr) << key;
    if (!line) return nullptr;
    EXPECT_EQ(Editor.CurrentRow(), Row(key));
    CursorAfterFirstClick = line->cursorPosition();
    QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, line->rect().center());
    return line;
  }
  // Keys typed one by one until the first refusal.
  // Keys typed at once, then the typing stops: a refusal is told then, naming all of them.
  void TypeAndPause(QLineEdit* line, const QString& keys) {
    QTest::keyClicks(line, keys);
    EXPECT_TRUE(Prompt.Errors.empty()) << "nothing is shown while the typing goes on";
    QTest::qWait(700);
  }
  // Ink in the line between x = From and To (text area, above the cell's bottom line).
  static bool Inked(const QImage& Image, int From, int To) {
    for (int x = From; x < To; ++x)
      for (int y = 2; y < Image.height() - 2; ++y)
        if (QColor(Image.pixel(x, y)).lightness() < 230) return true;
    return false;
  }
};

TEST_F(MaskedCells, AnEmptyMaskedCellClickedAnywhereTakesItsInputFromTheFront) {
  int first = -1;
  QLineEdit* id = ClickIntoTheMiddle("Identifier", first);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(first, 0) << "the click that opened the cell";
  EXPECT_EQ(id->displayText(), "  -    ");
  EXPECT_EQ(id->cursorPosition(), 0) << "the click into the open cell";
  QTest::keyClicks(id, "sp42");
  EXPECT_EQ(id->displayText(), "SP-42  ");
  QTest::keyClick(id, Qt::Key_Return);
  EXPECT_EQ(Patient->Maindata()->ChildText("Identifier"), "SP-42");
  // Partly filled, a click behind the digits goes on after them.
  QTest::mouseClick(id, Qt::LeftButton, Qt::NoModifier, QPoint(id->width() - 4, id->height() / 2));
  EXPECT_EQ(id->cursorPosition(), 5);
  QTest::keyClicks(id, "7");
  QTest::keyClick(id, Qt::Key_Return);
  EXPECT_EQ(Patient->Maindata()->ChildText("Identifier"), "SP-427");

  QLineEdit* birth = ClickIntoTheMiddle("BirthDate", first);
  ASSERT_NE(birth, nullptr);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(birth->cursorPosition(), 0);
  QTest::keyClicks(birth, "140312");
  QTest::keyClick(birth, Qt::Key_Return);
  EXPECT_EQ(Patient->Maindata()->ChildText("BirthDate"), "2012-03-14");
  EXPECT_TRUE(Prompt.Errors.empty()) << Prompt.Errors.front();
}

TEST_F(MaskedCells, AnUnfilledCellShowsItsOrderWhereTheCharactersGo) {
  Select("BirthDate");
  auto* birth = qobject_cast<QLineEdit*>(Editor.CellEditor());
  ASSERT_NE(birth, nullptr);
  ASSERT_EQ(birth->displayText(), "  -  -  ");
  const int w = QFontMetrics(birth->font()).horizontalAdvance(' ');
  EXPECT_EQ(QFontMetrics(birth->font()).horizontalAdvance('d'), w) << "letters of the order stand in the blanks";
  QApplication::processEvents();
  QImage image = birth->grab().toImage();
  image.scaled(image.size() * 4).save("masked-cells-empty-date-cell.png");
  // The "d" of the day's first position is drawn, where the line alone draws a blank.
  EXPECT_TRUE(Inked(image, 2, 2 + w));
  QTest::keyClicks(birth, "1403");
  QApplication::processEvents();
  image = birth->grab().toImage();
  EXPECT_TRUE(Inked(image, 2 + 6 * w, 2 + 8 * w)) << "the year still shows yy";
  Editor.grab().save("masked-cells-birth-date.png");
  birth->grab().scaled(birth->size() * 4).save("masked-cells-birth-date-cell.png");
  auto* id = qobject_cast<QLineEdit*>(Select("Identifier"));
  ASSERT_NE(id, nullptr);
  QApplication::processEvents();
  Editor.grab().save("masked-cells-identifier.png");
  id->grab().scaled(id->size() * 4).save("masked-cells-identifier-cell.png");
}

TEST_F(MaskedCells, InputThatDoesNotFitTheFormatIsRefusedTypedOrPasted) {
  Patient->Maindata()->SetChildText("BirthDate", "2009-02-05");
  Editor.ForcedUpdate();
  QLineEdit* birth = SelectLine("BirthDate");
  ASSERT_EQ(birth->text(), "05-02-09");
  // Typed year first: the cell would have made 20-12-03 of it.
  TypeAndPause(birth, "2012-03-14");
  EXPECT_EQ(Prompt.Errors, std::vector<std::string>{"'2012-03-14' does not fit the date format dd-mm-yy"});
  EXPECT_EQ(birth->displayText(), "05-02-09") << "the row's value back in the cell";
  EXPECT_FALSE(birth->isModified());
  QTest::keyClick(birth, Qt::Key_Return);
  EXPECT_EQ(Patient->Maindata()->ChildText("BirthDate"), "2009-02-05");

  // Pasted: refused as a whole, by the key and by the window's command alike.
  QApplication::clipboard()->setText("2012-03-14");
  birth->selectAll();
  QTest::keyClick(birth, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Prompt.Errors.back(), "'2012-03-14' does not fit the date format dd-mm-yy");
  EXPECT_EQ(birth->displayText(), "05-02-09");
  // The window's Paste command calls the focused widget's "paste".
  birth->selectAll();
  QMetaObject::invokeMethod(birth, "paste");
  EXPECT_EQ(Prompt.Errors.size(), 3u);
  EXPECT_EQ(birth->displayText(), "05-02-09");
  // A four-digit year typed after the day and month.
  birth->selectAll();
  Prompt.Errors.clear();
  TypeAndPause(birth, "14-03-2012");
  EXPECT_EQ(Prompt.Errors, std::vector<std::string>{"'14-03-2012' does not fit the date format dd-mm-yy"});
  EXPECT_EQ(Patient->Maindata()->ChildText("BirthDate"), "2009-02-05");
  EXPECT_TRUE(Changes.empty());
  // Eight digits and Return typed in one go: the Return tells the refusal instead of closing its
  // box unread, and commits nothing.
  for (Qt::Key end : {Qt::Key_Return, Qt::Key_Tab}) {
    birth->selectAll();
    Prompt.Errors.clear();
    QTest::keyClicks(birth, "14032012");
    QTest::keyClick(birth, end);
    EXPECT_EQ(Prompt.Errors, std::vector<std::string>{"'14032012' does not fit the date format dd-mm-yy"});
    EXPECT_EQ(birth->displayText(), "05-02-09");
    EXPECT_EQ(Patient->Maindata()->ChildText("BirthDate"), "2009-02-05");
    EXPECT_TRUE(Changes.empty());
    // What is typed after the box was read fits again.
    birth->selectAll();
    QTest::keyClicks(birth, "140312");
    QTest::keyClick(birth, Qt::Key_Escape);
    EXPECT_EQ(Prompt.Errors.size(), 1u);
  }

  // What fits is pasted as typed, without the end of the line it was copied from.
  QApplication::clipboard()->setText("14-03-12\n");
  birth->selectAll();
  QTest::keyClick(birth, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(birth->displayText(), "14-03-12");
  QTest::keyClick(birth, Qt::Key_Return);
  EXPECT_EQ(Patient->Maindata()->ChildText("BirthDate"), "2012-03-14");

  // The identifier: a digit where a letter goes.
  Prompt.Errors.clear();
  QLineEdit* id = SelectLine("Identifier");
  TypeAndPause(id, "A12");
  EXPECT_EQ(Prompt.Errors, std::vector<std::string>{"'A12' does not fit the format LL-9999"});
  QTest::keyClick(id, Qt::Key_Return);
  EXPECT_EQ(Patient->Maindata()->ChildText("Identifier"), "");
}

TEST_F(EditorFixture, PictureOfStageOne) {
  IXMLNode stage = Stage1();
  stage->FindChild("CDS")->SetAttribute("Expanded", "True");
  IXMLNode lateral = stage->FindChild("Lateral");
  lateral->SetAttribute("Expanded", "True");
  for (const char* open : {"Xray", "Model"})
    if (IXMLNode node = lateral->FindChild(open)) node->SetAttribute("Expanded", "True");
  Editor.SetActiveCaption("Lateral");
  Editor.SetRootNode(stage);
  Select("Lateral.Xray.Enlargement");
  QApplication::processEvents();
  const QImage image = Editor.grab().toImage();
  EXPECT_TRUE(image.save("property-editor-stage1.png"));
  // Heading rows are grey, the active analysis black.
  const QRect lateralCell = Editor.visualRect(Editor.model()->index(Row("Lateral"), 1));
  EXPECT_EQ(image.pixelColor(lateralCell.center()), QColor(Qt::black));
  const QRect xrayCell = Editor.visualRect(Editor.model()->index(Row("Lateral.Xray"), 1));
  EXPECT_EQ(image.pixelColor(xrayCell.center()), QColor(192, 192, 192));
}

}  // namespace
