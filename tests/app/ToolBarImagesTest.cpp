// Checks the pictures of the real window's tool bar: every command has its own 32 x 32 picture in
// the normal, hot and disabled states and names itself by its hint, the menus show the same
// pictures, the file manager's buttons have theirs; leaves screenshots/toolbar-images-*.png of the
// window at start-up, under the mouse and while digitizing, and of the file manager.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <map>
#include <set>

#include "app/dialogs/ManagerDialog.h"
#include "app/editors/ToolBarImages.h"
#include "app/logic/ActionTable.h"
#include "tests/app/CommandWindow.h"
#include "tests/app/NewStageSample.h"

namespace {

using namespace command_window;

QString Screenshot(const std::string& Name) {
  fs::create_directories("screenshots");
  return QString::fromStdString((fs::path("screenshots") / ("toolbar-images-" + Name + ".png")).string());
}

QImage Picture(const QIcon& Icon, QIcon::Mode Mode) {
  return Icon.pixmap(QSize(32, 32), 1.0, Mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

int OpaquePixels(const QImage& Image) {
  int count = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) count += qAlpha(Image.pixel(x, y)) > 64;
  return count;
}

// The sum over the pixels of the largest channel difference, alpha included.
long Difference(const QImage& A, const QImage& B) {
  long sum = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x) {
      const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
      sum += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                       std::abs(qAlpha(a) - qAlpha(b))});
    }
  return sum;
}

// The average saturation of the opaque pixels: the disabled picture is grey.
double Saturation(const QImage& Image) {
  double sum = 0;
  int count = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x)
      if (qAlpha(Image.pixel(x, y)) > 64) {
        sum += QColor(Image.pixel(x, y)).hsvSaturationF();
        ++count;
      }
  return count ? sum / count : 0;
}

std::vector<QAction*> ToolBarCommands(TQuarnForm& Form) {
  std::vector<QAction*> commands;
  for (int row = 0; row < Form.ToolBarRows(); ++row)
    for (QAction* action : Form.ToolBar(row)->actions())
      if (!action->isSeparator()) commands.push_back(action);
  return commands;
}

// The grab of the three tool-bar rows.
QImage ToolBarGrab(TQuarnForm& Form) {
  QRect rows;
  for (int row = 0; row < Form.ToolBarRows(); ++row) rows |= Form.ToolBar(row)->geometry();
  return Form.grab(rows).toImage();
}

}  // namespace

TEST(ToolBarImages, EveryCommandHasItsOwnPictureInThreeStatesAndItsHintAsTooltip) {
  Window w;
  std::map<std::string, std::string> hints;
  for (const TActionRow& row : ActionTable()) hints[std::string(row.Name)] = std::string(row.Hint);
  const std::vector<QAction*> commands = ToolBarCommands(w.Form);
  const auto isCommand = [](std::string_view item) { return item != "|" && item != "||" && item != "overlay|"; };
  ASSERT_EQ(commands.size(), std::size_t(std::ranges::count_if(ToolBarLayout(), isCommand)));
  std::map<QByteArray, std::string> seen;
  for (QAction* action : commands) {
    const std::string name = action->objectName().toStdString();
    SCOPED_TRACE(name);
    const QIcon icon = action->icon();
    ASSERT_FALSE(icon.isNull());
    const QImage normal = Picture(icon, QIcon::Normal), hot = Picture(icon, QIcon::Active),
                 disabled = Picture(icon, QIcon::Disabled);
    for (const QImage* image : {&normal, &hot, &disabled}) {
      EXPECT_EQ(image->size(), QSize(32, 32));
      EXPECT_GT(OpaquePixels(*image), 100) << "a picture, not a speck";
    }
    // Each state looks different: the hot one is more than a few pixels off, the disabled one grey.
    EXPECT_GT(Difference(normal, hot), 32 * 32 * 4);
    EXPECT_GT(Difference(normal, disabled), 32 * 32 * 8);
    EXPECT_LT(Saturation(disabled), 0.05);
    // No two commands share a picture (the stages and simulations differ by their numbers).
    const QByteArray pixels(reinterpret_cast<const char*>(normal.constBits()), int(normal.sizeInBytes()));
    const auto [other, unique] = seen.emplace(pixels, name);
    EXPECT_TRUE(unique) << "same picture as " << other->second;
    // The button shows the picture alone, 32 x 32, and names the command when the mouse rests on it.
    QToolButton* button = nullptr;
    for (int row = 0; row < w.Form.ToolBarRows() && !button; ++row)
      button = qobject_cast<QToolButton*>(w.Form.ToolBar(row)->widgetForAction(action));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(button->iconSize(), QSize(32, 32));
    EXPECT_EQ(button->size(), QSize(39, 38));
    ASSERT_FALSE(hints[name].empty());
    EXPECT_EQ(button->toolTip().toStdString(), hints[name]);
  }
}

TEST(ToolBarImages, MenusShowTheToolBarPictures) {
  Window w;
  QMenu* file = nullptr;
  for (QAction* entry : w.Form.menuBar()->actions())
    if (entry->text() == "&File") file = entry->menu();
  ASSERT_TRUE(file);
  file->popup(w.Form.mapToGlobal(QPoint(0, 30)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
  QTest::qWait(100);
  const QImage image = file->grab().toImage();
  EXPECT_TRUE(image.save(Screenshot("file-menu")));
  // The picture column of an item: many colours with a picture, the menu's background without.
  const auto colours = [&](const char* Name) {
    QAction* action = w.Form.Action(Name);
    const QRect item = file->actionGeometry(action);
    std::set<QRgb> seen;
    for (int y = item.top(); y <= item.bottom(); ++y)
      for (int x = item.left(); x < item.left() + item.height() + 4; ++x) seen.insert(image.pixel(x, y));
    return seen.size();
  };
  for (const char* name : {"FileNewAction", "FileOpenAction", "FileSaveAction", "FilePrintAction"}) {
    EXPECT_TRUE(w.Form.Action(name)->isIconVisibleInMenu()) << name;
    EXPECT_GT(colours(name), 12u) << name;
  }
  EXPECT_LT(colours("FileSaveAsAction"), 6u) << "a command off the tool bar has no picture";
  file->close();
  // The checked views and pictures keep their marks beside their pictures.
  QMenu* view = nullptr;
  for (QAction* entry : w.Form.menuBar()->actions())
    if (entry->text() == "&View") view = entry->menu();
  ASSERT_TRUE(view);
  view->popup(w.Form.mapToGlobal(QPoint(60, 30)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  QTest::qWait(100);
  EXPECT_TRUE(view->grab().save(Screenshot("view-menu")));
  view->close();
}

TEST(ToolBarImages, ScreenshotsAtStartUpUnderTheMouseAndWhileDigitizing) {
  Window w;
  w.Form.setGeometry(0, 0, 1920, 1080);
  QTest::qWait(200);
  // At start-up most commands are disabled: their pictures are grey.
  ASSERT_FALSE(w.Form.Action("DigitizeStartAction")->isEnabled());
  EXPECT_TRUE(w.Form.grab().save(Screenshot("startup")));
  EXPECT_TRUE(ToolBarGrab(w.Form).save(Screenshot("startup-bars")));

  w.Open(WriteSampleWithNewStage(w.Inst.Xray / "ceph4.bmp", w.Inst.Patients / "SP-0001.q4xd", true));
  w.Trigger("ViewXrayAction");
  w.Form.Groups().Navigation().SelectDataSet(w.Form.Context().Patient()->GetStageByNo(4), true);
  // Under the mouse the Open button's picture turns hot.
  QWidget* open = w.Form.ToolBar(0)->widgetForAction(w.Form.Action("FileOpenAction"));
  const QImage before = open->grab().toImage();
  QTest::mouseMove(open, open->rect().center());
  QTest::qWait(200);
  const QImage under = open->grab().toImage();
  EXPECT_NE(before, under);
  EXPECT_TRUE(ToolBarGrab(w.Form).save(Screenshot("hot-open")));
  QTest::mouseMove(w.Form.centralWidget(), QPoint(600, 600));

  w.Trigger("DigitizeStartAction");
  ASSERT_EQ(w.Form.Context().PS->State, EState::SDigitize);
  QTest::qWait(200);
  EXPECT_TRUE(w.Form.grab().save(Screenshot("digitizing")));
  EXPECT_TRUE(ToolBarGrab(w.Form).save(Screenshot("digitizing-bars")));
  w.Prompt.Answers.push_back(EPromptAnswer::Yes);
  w.Trigger("DigitizeStopAction");
}

TEST(ToolBarImages, FileManagerButtonsShowTheStagesAnalysesAndSimulations) {
  ScriptedPrompt prompt;
  std::unique_ptr<TXMLDocument> doc = LoadPatientText(FileBytes(kSample), "sample", Shipped().Refs);
  TManagerDlg dialog{prompt};
  dialog.Patient = GetPatient(*doc);
  dialog.OnDeleteStage = [](const IXMLStage&) {};
  dialog.OnDeleteAnalysis = [](const IXMLStage&, const IXMLPointData&) {};
  dialog.OnDeleteSimulation = [](const IXMLSimulation&) {};
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  std::set<QByteArray> pictures;
  int buttons = 0;
  for (int index = 0; index < TManagerDlg::kButtonCount; ++index) {
    QToolButton* button = dialog.Button(1, index);
    if (!button) continue;
    SCOPED_TRACE(index);
    ++buttons;
    const QImage normal = Picture(button->icon(), QIcon::Normal);
    EXPECT_GT(OpaquePixels(normal), 150);
    EXPECT_GT(Difference(normal, Picture(button->icon(), QIcon::Disabled)), 32 * 32 * 8);
    pictures.insert(QByteArray(reinterpret_cast<const char*>(normal.constBits()), int(normal.sizeInBytes())));
  }
  EXPECT_EQ(buttons, 15);
  EXPECT_EQ(pictures.size(), 15u) << "the stage, five analyses and nine simulations each have their own";
  // Each bar's stage button carries its own number; the analyses are the main window's pictures.
  const QImage stage1 = Picture(dialog.Button(1, TManagerDlg::kStageButton)->icon(), QIcon::Normal);
  EXPECT_EQ(stage1, Picture(StageImage(1), QIcon::Normal));
  EXPECT_NE(stage1, Picture(dialog.Button(3, TManagerDlg::kStageButton)->icon(), QIcon::Normal));
  EXPECT_EQ(Picture(dialog.Button(1, TManagerDlg::kFirstAnalysisButton)->icon(), QIcon::Normal),
            Picture(ToolBarImage("ViewLateralAction"), QIcon::Normal));
  // Stage 2 lacks most analyses: their buttons are disabled and drawn grey.
  ASSERT_FALSE(dialog.Button(2, TManagerDlg::kFirstAnalysisButton + 1)->isEnabled());
  QTest::qWait(100);
  EXPECT_TRUE(dialog.grab().save(Screenshot("file-manager")));
}
