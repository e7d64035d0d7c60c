// Checks the real window as a clinician meets it every day: a patient named on the command line
// shows its pictures and nothing but the load message, the data-set list reads when open, every
// tool-bar command is on screen at 1920 x 1080 in each view and state, a stray Return deletes no
// stage, simulation or analysis, the options dialog shows its names whole, Help > User Guide
// opens the guide the installation ships and Center Picture shows the picture whole in the
// middle. Screenshots in screenshots/everyday-*.png.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QMessageBox>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cmath>
#include <map>

#include "app/dialogs/EnvironmentDialog.h"
#include "app/editors/PropertyEditor.h"
#include "app/window/Application.h"
#include "app/window/HelpPages.h"
#include "app/window/HelpWindow.h"
#include "display/views/MainView.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Environment.h"
#include "model/PictureCache.h"
#include "model/XMLTSchema.h"
#include "tests/app/CommandWindow.h"
#include "tests/app/NewStageSample.h"

namespace {

using namespace command_window;

fs::path Screenshot(const std::string& Name) {
  fs::create_directories("screenshots");
  return fs::path("screenshots") / ("everyday-" + Name + ".png");
}

// The sample with a fourth stage on a grey X-ray in the installation's X-ray folder.
fs::path SampleWithNewStage(const Installation& Inst) {
  return WriteSampleWithNewStage(Inst.Xray / "ceph4.bmp", Inst.Patients / "SP-0001.q4xd", true);
}

// The sample with every stage and simulation number taken: the tool bar at its fullest.
fs::path SampleWithNineOfEach(const Installation& Inst) {
  TXMLDocument doc;
  doc.LoadFromFile(kSample);
  IXMLPatient patient = GetPatient(doc);
  for (int no = 1; no <= 9; ++no) {
    if (!patient->GetStageByNo(no))
      patient->Stages()->AppendCopy(patient->Stages()->GetFirst())->SetChildText("No", std::to_string(no));
    if (!patient->GetSimulationByNo(no))
      patient->Simulations()
          ->AppendCopy(patient->Simulations()->GetFirst())
          ->SetChildText("No", std::to_string(no));
  }
  const fs::path file = Inst.Patients / "nine.q4xd";
  WriteXmlFile(file, patient);
  return file;
}

// WCAG's relative luminance and contrast ratio.
double Luminance(QRgb Colour) {
  const auto channel = [](int Value) {
    const double c = Value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(Colour)) + 0.7152 * channel(qGreen(Colour)) + 0.0722 * channel(qBlue(Colour));
}

// The contrast between the commonest colour of the rectangle (the background) and the colour
// furthest from it in luminance (the text's strokes).
double TextContrast(const QImage& Image, const QRect& Rect) {
  std::map<QRgb, int> counts;
  for (int y = Rect.top(); y <= Rect.bottom(); ++y)
    for (int x = Rect.left(); x <= Rect.right(); ++x) ++counts[Image.pixel(x, y) | 0xFF000000u];
  const QRgb background =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  const double back = Luminance(background);
  double best = 1;
  for (const auto& [colour, count] : counts) {
    const double l = Luminance(colour);
    best = std::max(best, (std::max(l, back) + 0.05) / (std::min(l, back) + 0.05));
  }
  return best;
}

// The commands of both tool-bar rows whose buttons are shown but not on the bar itself (pushed
// behind the overflow chevron or off its end).
std::vector<std::string> HiddenToolBarCommands(TQuarnForm& Form) {
  QApplication::processEvents();
  std::vector<std::string> hidden;
  for (QToolBar* bar : Form.findChildren<QToolBar*>()) {
    if (!bar->isVisible()) continue;
    for (QAction* action : bar->actions()) {
      if (action->isSeparator() || !action->isVisible()) continue;
      QWidget* button = bar->widgetForAction(action);
      if (!button || !button->isVisible() || !bar->rect().contains(button->geometry()))
        hidden.push_back(action->objectName().toStdString());
    }
    if (auto* chevron = bar->findChild<QToolButton*>("qt_toolbar_ext_button"); chevron && chevron->isVisible())
      hidden.push_back(bar->objectName().toStdString() + " overflow");
  }
  return hidden;
}

}  // namespace

TEST(EverydayWindow, PatientOfTheCommandLineShowsItsPicturesAndOnlyTheLoadMessage) {
  Installation inst;
  const fs::path file = SampleWithNewStage(inst);
  ScriptedPrompt prompt;
  bool checked = false;
  TStartupSettings settings{inst.Program, inst.Root / "xdg", {"quarn4", file.string()}};
  const std::size_t ahead = TPictureCache::Instance().TakenAhead();
  const int code = RunQuarn(*qApp, prompt, settings, [&](TQuarnForm& form) {
    // The start-up timer has run and the pictures are found; polled, so that on a busy machine
    // the load hint's own ten seconds have not run out before it is read.
    IXMLPicture xray = form.Context().Patient()->GetStageByNo(4)->Lateral()->Xray();
    for (int i = 0; i < 200 && (form.Context().IsInitializing || !xray->HasPicture()); ++i) QTest::qWait(50);
    QTest::qWait(200);  // the window has settled
    ASSERT_FALSE(form.Context().IsInitializing);
    ASSERT_TRUE(xray->HasPicture()) << "the X-ray is found, as after File > Open";
    // Stage 4 is not shown yet: its X-ray is decoded only ahead of its showing, while idle.
    EXPECT_TRUE(!xray->IsDecoded() || TPictureCache::Instance().TakenAhead() > ahead) << "stage 4 is not shown yet";
    // A window manager that maximises the window late, after the start-up timer.
    form.resize(form.width() - 100, form.height() - 80);
    QApplication::processEvents();
    EXPECT_EQ(form.Context().Status.Hint(), "File: \"" + file.string() + "\" loaded") << "no size hint over it";
    form.Groups().Navigation().SelectDataSet(form.Context().Patient()->GetStageByNo(4), true);
    QTest::qWait(100);
    for (int i = 0; i < 100 && xray->GetTextureId() == 0; ++i) QTest::qWait(50);
    EXPECT_TRUE(xray->IsDecoded());
    EXPECT_NE(xray->GetTextureId(), 0u) << "the X-ray is drawn with its stage";
    EXPECT_TRUE(form.grab().save(QString::fromStdString(Screenshot("command-line-xray").string())));

    // Once the user has used the window, moving the split between the view and the measurements
    // tells the view's size.
    QTest::keyClick(&form, Qt::Key_Shift);
    auto* middle = form.findChild<QSplitter*>("MiddlePanel");
    const QList<int> sizes = middle->sizes();
    middle->setSizes({sizes[0] - 60, sizes[1] + 60});
    // The view's resize arrives when the splitter's layout has run, later on a busy machine.
    for (int i = 0; i < 40 && form.Context().Status.Hint().rfind("Main window size (", 0) != 0; ++i) QTest::qWait(50);
    EXPECT_EQ(form.Context().Status.Hint().rfind("Main window size (", 0), 0u) << form.Context().Status.Hint();
    checked = true;
    QTimer::singleShot(0, &form, &QWidget::close);
  });
  EXPECT_TRUE(checked);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(prompt.Errors.empty());
}

TEST(EverydayWindow, OpenDataSetListReadsDarkOnLight) {
  Window w;
  w.Open(w.CopySample());
  auto* combo = w.Form.findChild<QComboBox*>("ActiveDatasetCombo");
  ASSERT_GE(combo->count(), 3);
  combo->showPopup();
  QTest::qWait(200);
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(list->isVisible());
  EXPECT_TRUE(list->window()->grab().save(QString::fromStdString(Screenshot("data-set-list").string())));
  const QImage image = list->viewport()->grab().toImage();
  // The current entry keeps the combo's own white on blue; the others read as any list.
  for (int row = 0; row < combo->count(); ++row) {
    if (row == combo->currentIndex()) continue;
    SCOPED_TRACE(combo->itemText(row).toStdString());
    const QRect rect = list->visualRect(list->model()->index(row, 0)) & image.rect();
    ASSERT_FALSE(rect.isEmpty());
    EXPECT_GE(TextContrast(image, rect), 4.5);
  }
  combo->hidePopup();
}

TEST(EverydayWindow, EveryToolBarCommandIsOnScreenAtFullHdInEveryViewAndState) {
  Window w;
  w.Form.setGeometry(0, 0, 1920, 1080);
  QTest::qWait(100);
  w.Open(SampleWithNineOfEach(w.Inst));
  for (int no = 1; no <= 9; ++no) {
    ASSERT_TRUE(w.Form.Action("Stage" + std::to_string(no) + "Action")->isVisible());
    ASSERT_TRUE(w.Form.Action("Simulation" + std::to_string(no) + "Action")->isVisible());
  }
  EXPECT_EQ(HiddenToolBarCommands(w.Form), std::vector<std::string>{}) << "lateral X-ray";

  w.Trigger("ViewPhotoAction");
  ASSERT_TRUE(w.Form.Action("ViewShowPhotoCurrentImageAction")->isVisible());
  EXPECT_EQ(HiddenToolBarCommands(w.Form), std::vector<std::string>{}) << "photo with the overlay commands";
  EXPECT_TRUE(w.Form.grab().save(QString::fromStdString(Screenshot("toolbar-photo").string())));

  // Digitizing a later stage: its reference overlay comes with the overlay commands.
  w.Open(SampleWithNewStage(w.Inst));
  w.Trigger("ViewXrayAction");
  w.Form.Groups().Navigation().SelectDataSet(w.Form.Context().Patient()->GetStageByNo(4), true);
  w.Trigger("DigitizeStartAction");
  ASSERT_EQ(w.Form.Context().PS->State, EState::SDigitize);
  ASSERT_TRUE(w.Form.Action("ViewShowXrayAndXrayImageAction")->isVisible());
  EXPECT_EQ(HiddenToolBarCommands(w.Form), std::vector<std::string>{}) << "digitizing with the overlay";
  EXPECT_TRUE(w.Form.grab().save(QString::fromStdString(Screenshot("toolbar-digitizing").string())));
  w.Prompt.Answers.push_back(EPromptAnswer::Yes);
  w.Trigger("DigitizeStopAction");
}

namespace {

// Presses Return in the next question box and tells what it asked.
void ReturnInTheNextQuestion(QString& Asked) {
  QTimer::singleShot(300, [&Asked] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    Asked = box->text();
    QTest::keyClick(box, Qt::Key_Return);
  });
}

}  // namespace

TEST(EverydayWindow, ReturnInADeleteQuestionAnswersNoAndDeletesNothing) {
  // The window's own message boxes, answered from the keyboard.
  Installation inst;
  TWidgetPrompt prompt;
  TQuarnForm form(prompt, inst.Settings());
  prompt.SetParent(&form);
  form.FormCreate();
  form.setGeometry(0, 0, 1600, 1000);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const fs::path file = inst.Patients / "SP-0001.q4xd";
  fs::copy_file(kSample, file);
  form.Groups().Files().OpenPatientFile(file.string());
  IXMLPatient patient = form.Context().Patient();
  const int stages = patient->Stages()->Count(), simulations = patient->Simulations()->Count();
  ASSERT_TRUE(patient->GetStageByNo(1)->Frontal());

  struct Case {
    const char* Action;
    std::function<void()> Select;
    const char* Question;
  };
  const Case cases[] = {
      {"StageDeleteAction", [&] { form.Groups().Navigation().SelectDataSet(patient->GetStageByNo(2), true); }, "Do you want to remove stage 2"},
      {"SimulationDeleteAction", [&] { form.Groups().Navigation().SelectDataSet(patient->GetSimulationByNo(1), true); },
       "Do you want to remove simulation 1"},
      {"AnalysisDeleteAction",
       [&] {
         form.Groups().Navigation().SelectDataSet(patient->GetStageByNo(1), true);
         form.Action("ViewFrontalAction")->trigger();
       },
       "Do you want to remove Frontal analysis from stage 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Action);
    c.Select();
    QAction* action = form.Action(c.Action);
    ASSERT_TRUE(action && action->isEnabled());
    QString asked;
    ReturnInTheNextQuestion(asked);
    action->trigger();
    EXPECT_EQ(asked.toStdString(), c.Question);
  }
  EXPECT_EQ(patient->Stages()->Count(), stages);
  EXPECT_EQ(patient->Simulations()->Count(), simulations);
  EXPECT_TRUE(patient->GetStageByNo(1)->Frontal());
  EXPECT_FALSE(form.Context().Modified);

  // A question that keeps Yes as its default still takes it on Return.
  QString asked;
  ReturnInTheNextQuestion(asked);
  EXPECT_EQ(prompt.Ask("Replace?", false), EPromptAnswer::Yes);
  EXPECT_EQ(asked, "Replace?");
}

TEST(EverydayWindow, OptionsDialogShowsEveryNameWhole) {
  TXMLTSchemaDoc schema;
  schema.LoadFromFile(kQuarnFolder / "Environment.xsd");
  TXMLDocument settings;
  settings.LoadFromFile(kResources / "Quarn.cfg");
  ScriptedPrompt prompt;
  TEnvironmentDlg dialog(prompt);
  dialog.SetSchema(&schema);
  dialog.SetEnvironment(GetEnvironment(settings));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* tree = dialog.findChild<QTreeWidget*>("TreeView");
  auto* editor = dialog.findChild<TValueListEditorExt*>("ValueListEditor");
  QFont bold = editor->font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  int sections = 0;
  for (QTreeWidgetItemIterator it(tree); *it; ++it, ++sections) {
    tree->setCurrentItem(*it);
    QApplication::processEvents();
    const std::string section = (*it)->text(0).toStdString();
    if (section == "View") {
      EXPECT_TRUE(dialog.grab().save(QString::fromStdString(Screenshot("options").string())));
    }
    for (int row = 0; row < editor->Rows().Count(); ++row) {
      const QString name = editor->model()->index(row, 0).data().toString();
      EXPECT_LE(8 * editor->Rows().Row(row).Depth + 16 + metrics.horizontalAdvance(name), editor->columnWidth(0))
          << section << ": " << name.toStdString();
    }
    EXPECT_GE(editor->viewport()->width() - editor->columnWidth(0), 150) << section << ": room for the values";
  }
  EXPECT_GT(sections, 5);
}

TEST(EverydayWindow, UserGuideOpensTheGuideTheInstallationShips) {
  // The build copies the guide beside the program, as it does the reference documents.
  const fs::path built = fs::current_path() / "Help" / "Index_docu_ug.html";
  ASSERT_TRUE(fs::exists(built)) << built;
  const std::string guide = ReadText(built);
  for (const char* text : {"Ctrl+D", "Accept Reference", "Stop and delete points?", "-DNAME=VALUE", "Alt+M"})
    EXPECT_NE(guide.find(text), std::string::npos) << text;

  Window w;
  fs::create_directories(w.Inst.Program / "Help");
  fs::copy_file(built, w.Inst.Program / "Help" / "Index_docu_ug.html");
  std::vector<QUrl> opened;
  w.Form.OpenUrl = [&](const QUrl& Url) {
    opened.push_back(Url);
    return true;
  };
  w.Trigger("HelpUsersGuideAction");
  // Shown in the program's own window: no browser needed.
  EXPECT_TRUE(opened.empty());
  const auto* help = w.Form.findChild<THelpWindow*>();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(fs::equivalent(help->Browser()->source().toLocalFile().toStdString(),
                             w.Inst.Program / "Help" / "Index_docu_ug.html"));
}

TEST(EverydayWindow, HelpSiteOfTheSettingsChoosesThePage) {
  TempFolder root;
  const fs::path program = root / "program";
  const fs::path shipped = program / "Help" / UsersGuidePage;
  const fs::path own = root / "docs" / UsersGuidePage;
  for (const fs::path& page : {shipped, own}) {
    fs::create_directories(page.parent_path());
    WriteText(page, "<html></html>");
  }
  const std::string folder = program.string() + "/";
  struct Case {
    std::string Site;
    std::string Opened;
  };
  const Case cases[] = {
      {"Help/", QUrl::fromLocalFile(QString::fromStdString(shipped.string())).toString().toStdString()},
      {"", QUrl::fromLocalFile(QString::fromStdString(shipped.string())).toString().toStdString()},
      {(root / "docs").string() + "/", QUrl::fromLocalFile(QString::fromStdString(own.string())).toString().toStdString()},
      {"file://" + (root / "docs").string() + "/",
       QUrl::fromLocalFile(QString::fromStdString(own.string())).toString().toStdString()},
      // An older configuration's folder that holds no guide: the installation's copy.
      {"file:///usr/share/doc/quarn4/html/",
       QUrl::fromLocalFile(QString::fromStdString(shipped.string())).toString().toStdString()},
      {"https://example.org/docs/", "https://example.org/docs/Index_docu_ug.html"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocateHelpPage(c.Site, UsersGuidePage, folder).toString().toStdString(), c.Opened) << c.Site;
}

namespace {

// Center Picture on a picture larger than the view (60 x 48 cm, zoomed in) and on one that fits:
// the picture in the middle of the view, whole; a picture that fits keeps the zoom.
TEST(EverydayWindow, CenterPictureShowsThePictureWholeInTheMiddle) {
  struct Case {
    const char* Name;
    double HalfWidth, HalfHeight;
    bool ZoomKept;
  };
  const Case cases[] = {{"larger than the view", 30000, 24000, false}, {"fitting", 2500, 2000, true}};
  Window w;
  w.Open(SampleWithNewStage(w.Inst));
  TQuarnForm& form = w.Form;
  form.Groups().Navigation().SelectDataSet(form.Context().Patient()->GetStageByNo(4), true);
  TQOGLMainView* view = form.MainView();
  IXMLPointData lateral = form.Context().Patient()->GetStageByNo(4)->Lateral();
  for (const Case& c : cases) {
    // Placed off the world origin, the view moved off it and zoomed in.
    lateral->GetPoint("re1")->SetXY(4000 - c.HalfWidth, -3000 + c.HalfHeight);
    lateral->GetPoint("re2")->SetXY(4000 - c.HalfWidth, -3000 - c.HalfHeight);
    lateral->GetPoint("re3")->SetXY(4000 + c.HalfWidth, -3000 + c.HalfHeight);
    w.Trigger("ViewZoomInAction");
    w.Trigger("ViewZoomInAction");
    view->World().TranslationX = 12000;
    const double zoom = view->World().ZoomRatio;
    w.Trigger("ViewCenterPictureAction");
    const TViewGeometry g = view->Geometry();
    const std::vector<TPoint2> corners = PictureCorners(*form.Context().PS, form.Context().PS->CurrentStage(),
                                                              form.Context().PS->CurrentPicture, true);
    ASSERT_EQ(corners.size(), 4u) << c.Name;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const TPoint2& corner : corners) {
      const TPoint2 s = g.WorldToScreen(corner);
      minX = std::min(minX, s.X), maxX = std::max(maxX, s.X), minY = std::min(minY, s.Y), maxY = std::max(maxY, s.Y);
    }
    EXPECT_GE(minX, 0) << c.Name;
    EXPECT_GE(minY, 0) << c.Name;
    EXPECT_LE(maxX, g.Width) << c.Name;
    EXPECT_LE(maxY, g.Height) << c.Name;
    EXPECT_NEAR((minX + maxX) / 2, g.Width / 2.0, 1.5) << c.Name;
    EXPECT_NEAR((minY + maxY) / 2, g.Height / 2.0, 1.5) << c.Name;
    if (c.ZoomKept) {
      EXPECT_EQ(view->World().ZoomRatio, zoom) << c.Name;
    } else {
      EXPECT_GT(view->World().ZoomRatio, zoom) << c.Name;
      EXPECT_GT(std::max((maxX - minX) / g.Width, (maxY - minY) / g.Height), 0.9) << c.Name << ": no smaller than needed";
    }
    view->Settle();
    EXPECT_TRUE(view->grabFramebuffer().save(QString::fromStdString(
        Screenshot(std::string("center-picture-") + (c.ZoomKept ? "fitting" : "large")).string())));
  }
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}

// The sample with a fourth stage, whose film stages 1 and 4 both show: placed HalfWidth x
// HalfHeight world units about (4000, -3000), stage 4's Stage4Dx further right; written as Name.
fs::path WriteOneFilmOnStages1And4(Window& w, const char* Name, double HalfWidth, double HalfHeight, double Stage4Dx,
                                   bool Shown) {
  TXMLDocument doc;
  doc.LoadFromFile(SampleWithNewStage(w.Inst));
  IXMLPatient written = GetPatient(doc);
  const std::string film = written->GetStageByNo(4)->Lateral()->Xray()->GetFilename();
  for (int no : {1, 4}) {
    IXMLStage stage = written->GetStageByNo(no);
    EXPECT_TRUE(stage && stage->Lateral()) << "stage " << no;
    if (!stage || !stage->Lateral()) return {};
    if (Shown) stage->SetVisible(true);
    IXMLPointData lateral = stage->Lateral();
    lateral->Xray()->SetFilename(film);
    const double dx = no == 4 ? Stage4Dx : 0;
    lateral->GetPoint("re1")->SetXY(4000 - HalfWidth + dx, -3000 + HalfHeight);
    lateral->GetPoint("re2")->SetXY(4000 - HalfWidth + dx, -3000 - HalfHeight);
    lateral->GetPoint("re3")->SetXY(4000 + HalfWidth + dx, -3000 + HalfHeight);
  }
  const fs::path file = w.Inst.Patients / Name;
  WriteXmlFile(file, written);
  return file;
}

// The current picture's corners, as drawn, in the main view's pixels; and how many lie outside it.
std::vector<TPoint2> PictureCornersOnScreen(TQuarnForm& Form) {
  const TPatientSelector& ps = *Form.Context().PS;
  const TViewGeometry g = Form.MainView()->Geometry();
  std::vector<TPoint2> corners = PictureCorners(ps, ps.CurrentStage(), ps.CurrentPicture, true);
  for (TPoint2& corner : corners) corner = g.WorldToScreen(corner);
  return corners;
}
bool OnScreen(TQuarnForm& Form, TPoint2 At) {
  const TViewGeometry g = Form.MainView()->Geometry();
  return At.X >= 0 && At.Y >= 0 && At.X <= g.Width && At.Y <= g.Height;
}
int PictureCornersOutside(TQuarnForm& Form) {
  int n = 0;
  for (const TPoint2& at : PictureCornersOnScreen(Form)) n += !OnScreen(Form, at);
  return n;
}

// A film larger than the view (60 x 48 cm) comes up whole the first time it is shown, opened or
// on another stage shown, the view zoomed in before; shown again it keeps the zoom the user chose.
TEST(EverydayWindow, AFilmShownTheFirstTimeIsShownWhole) {
  Window w;
  const fs::path file = WriteOneFilmOnStages1And4(w, "films.q4xd", 30000, 24000, 0, false);
  TQuarnForm& form = w.Form;
  TQOGLMainView* view = form.MainView();
  const auto whole = [&](const char* Road) {
    const std::vector<TPoint2> corners = PictureCornersOnScreen(form);
    ASSERT_EQ(corners.size(), 4u) << Road;
    for (const TPoint2& at : corners)
      EXPECT_TRUE(OnScreen(form, at)) << Road << ": a corner at " << at.X << ", " << at.Y;
  };
  for (int i = 0; i < 3; ++i) w.Trigger("ViewZoomInAction");
  w.Open(file);
  ASSERT_EQ(form.Context().PS->CurrentStage()->No(), "1");
  whole("opened");
  view->Settle();
  EXPECT_TRUE(view->grabFramebuffer().save(QString::fromStdString(Screenshot("film-opened").string())));
  for (int i = 0; i < 3; ++i) w.Trigger("ViewZoomInAction");
  form.Groups().Navigation().SelectDataSet(form.Context().Patient()->GetStageByNo(4), true);
  whole("another stage shown");
  form.Groups().Navigation().SelectDataSet(form.Context().Patient()->GetStageByNo(1), true);
  w.Trigger("ViewZoomInAction");
  const double zoom = view->World().ZoomRatio;
  form.Groups().Navigation().SelectDataSet(form.Context().Patient()->GetStageByNo(4), true);
  EXPECT_EQ(view->World().ZoomRatio, zoom) << "shown again";
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}

// A picture shown the first time that already lies whole in the view leaves the view where it was,
// so that the stage's frame prepared while idle serves and shows what a fresh drawing shows; one
// partly outside the view comes up whole. The two stages' films lie a fraction of a pixel apart.
TEST(EverydayWindow, APictureShownTheFirstTimeMovesTheViewOnlyWhereSomeOfItIsOutside) {
  struct Case {
    const char* Name;
    bool PannedOff;
  };
  const Case cases[] = {{"whole in the view", false}, {"partly outside", true}};
  Window w;
  // One film for both, so that whatever the window shows beside the view is the same for both.
  const fs::path file = WriteOneFilmOnStages1And4(w, "near-films.q4xd", 3000, 2400, 3, true);
  TQuarnForm& form = w.Form;
  TQOGLMainView* view = form.MainView();
  const auto outside = [&] { return PictureCornersOutside(form); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    w.Open(file);
    ASSERT_EQ(form.Context().PS->CurrentStage()->No(), "1");
    ASSERT_EQ(outside(), 0) << "opened";
    if (c.PannedOff) {
      // Half the view to the side: some of the picture goes out of it.
      view->World().TranslationX += view->Geometry().Width * view->Geometry().Scale() / 2;
      view->RepaintFast();
      ASSERT_GT(outside(), 0);
    }
    view->Settle();
    view->grabFramebuffer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->PreparingLayers(); }, 20000));
    const TViewWorld before = view->World();
    const int builds = view->LayerBuilds();
    ASSERT_GT(view->Caches().LayersPrepared, 0);
    w.Trigger("ForceStage4Action");
    ASSERT_EQ(form.Context().PS->CurrentStage()->No(), "4");
    EXPECT_EQ(outside(), 0);
    EXPECT_EQ(view->World() != before, c.PannedOff);
    const QImage shown = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    if (!c.PannedOff) {
      EXPECT_EQ(view->LayerBuilds(), builds) << "the frame prepared while idle";
    }
    view->ReleasePatient();
    view->Repaint();
    view->Settle();
    EXPECT_TRUE(shown == view->grabFramebuffer().convertToFormat(QImage::Format_RGB32)) << "as drawn from scratch";
  }
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}

}  // namespace
