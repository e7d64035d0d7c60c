// Checks the shipped landmark-definition pictures: every landmark of every shipped regimen
// sequence has its pd_ picture (and every landmark of an overlay's reference group its rpd_ one)
// that the program's JPEG reader reads whole, nothing else lies in the folder, and on the real
// window the corner of the main view shows the expected landmark's picture while a new stage is
// digitised, the overlay's first and the first clicked one (screenshots/point-definition-*.png),
// and none once no landmark is expected, by whichever road.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <functional>
#include <filesystem>
#include <set>
#include <string>

#include "tests/common/ShippedReferences.h"
#include "tests/app/TempFolder.h"
#include "app/commands/CommandGroups.h"
#include "app/commands/NavigationCommands.h"
#include "app/window/MainWindow.h"
#include "display/drawing/Regimen.h"
#include "display/views/MainView.h"
#include "display/interaction/PatientSelector.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/Stage.h"
#include "model/PictureFile.h"
#include "tests/app/CommandWindow.h"
#include "tests/app/NewStageSample.h"

namespace fs = std::filesystem;

namespace {

const fs::path kPictures = kResources / "System" / "PointDefinitions";

// The picture files the shipped regimens' sequences ask for.
std::set<std::string> ExpectedPictures() {
  std::set<std::string> names;
  TXMLRegimens regimens(kQuarnFolder);
  EXPECT_GE(regimens.GetSize(), 2);
  for (int i = 0; i < regimens.GetSize(); ++i) {
    IXMLRegimen regimen = regimens.GetRegimenWithIndex(i);
    for (const IXMLNode& node : regimen->PointSequences()->Children()) {
      IXMLPointSequence sequence = regimen->GetPointSequence(node->Attribute("Id"));
      EXPECT_TRUE(sequence->GetFirstGroup()) << node->Attribute("Id");
      for (IXMLPointSequenceGroup g = sequence->GetFirstGroup(); g; g = sequence->GetNextGroup(g))
        for (IXMLPointSequencePoint p = g->GetFirst(); p; p = g->GetNext(p)) {
          names.insert("pd_" + p->GetIdentifier() + ".jpg");
          if (g->NodeName() == "Reference" || g->NodeName() == "MainReference")
            names.insert("rpd_" + p->GetIdentifier() + ".jpg");
        }
    }
  }
  return names;
}

TEST(PointDefinitionPictures, EveryLandmarkOfEveryShippedSequenceHasItsPictureAndNothingElseIsShipped) {
  const std::set<std::string> expected = ExpectedPictures();
  EXPECT_GT(expected.size(), 250u);
  EXPECT_TRUE(expected.count("pd_photo.ft.jpg") && expected.count("rpd_ma1.jpg") && expected.count("pd_ref1.jpg"));
  for (const std::string& name : expected) {
    const fs::path file = kPictures / name;
    ASSERT_TRUE(fs::is_regular_file(file)) << name;
    // Read as the program reads a picture: a truncated or corrupt file is an error here.
    TBitmap32 bitmap;
    EXPECT_NO_THROW(bitmap = ReadPictureFile(file.string())) << name;
    EXPECT_EQ(bitmap.Width(), bitmap.Height()) << name << ": the view shows a square";
    EXPECT_GE(bitmap.Width(), 128) << name;
  }
  std::set<std::string> shipped;
  for (const fs::directory_entry& e : fs::directory_iterator(kPictures))
    if (e.path().extension() == ".jpg") shipped.insert(e.path().filename().string());
  std::vector<std::string> stray;
  for (const std::string& name : shipped)
    if (!expected.count(name)) stray.push_back(name);
  EXPECT_TRUE(stray.empty()) << "no landmark asks for " << stray.front();
}

// How far the bottom-right square of the view is from a picture file, as the mean difference of
// the two brought down to 32 x 32 pixels (0 to 255).
double CornerDistance(const QImage& view, int side, const fs::path& file) {
  const QImage corner = view.copy(view.width() - side, view.height() - side, side, side)
                            .convertToFormat(QImage::Format_RGB32)
                            .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage picture = QImage(QString::fromStdString(file.string()))
                             .convertToFormat(QImage::Format_RGB32)
                             .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  double sum = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const QRgb a = corner.pixel(x, y), b = picture.pixel(x, y);
      sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    }
  return sum / (32 * 32 * 3);
}

TEST(PointDefinitionPictures, TheCornerShowsTheExpectedLandmarksPictureWhileANewStageIsDigitised) {
  command_window::Window w;
  const fs::path file =
      WriteSampleWithNewStage(w.Inst.Xray / "ceph4.bmp", w.Inst.Patients / "SP-0001.q4xd", true);
  w.Open(file);
  TQuarnForm& form = w.Form;
  TQOGLMainView* view = form.MainView();
  form.Groups().Navigation().SelectDataSet(form.Context().Patient()->GetStageByNo(4), true);
  ASSERT_EQ(view->PointDefinitionImageTextureId(), 0u) << "no picture before digitizing";
  const fs::path program = w.Inst.Program / "System" / "PointDefinitions";
  const int side = view->screen()->geometry().height() * 300 / 1200;
  const auto shows = [&](const std::string& expected, const std::string& other, const char* shot) {
    ASSERT_NE(view->PointDefinitionImageTextureId(), 0u) << expected;
    view->update();
    QTest::qWait(50);
    // The frame once the paints pause.
    view->grabFramebuffer();
    view->Settle();
    const QImage shown = view->grabFramebuffer();
    EXPECT_TRUE(view->LastPaintSmoothed());
    fs::create_directories("screenshots");
    shown.save(QString("screenshots/point-definition-%1.png").arg(shot));
    const double own = CornerDistance(shown, side, program / expected);
    EXPECT_LT(own, 12) << expected << " in the corner";
    EXPECT_LT(own, CornerDistance(shown, side, program / other) - 3) << expected << ", not " << other;
  };

  // A later stage's lateral X-ray begins with the overlay on the cranial base reference.
  w.Trigger("DigitizeStartAction");
  ASSERT_EQ(form.Context().PS->ModeView, EModeView::MVMainReference);
  ASSERT_EQ(form.Context().PS->Point->GetIdentifier(), "cbr1");
  shows("rpd_cbr1.jpg", "pd_n.jpg", "overlay");

  // Accepted, input goes on with nasion, shown as an ordinary landmark.
  w.Trigger("DigitizeAcceptReferenceAction");
  ASSERT_EQ(form.Context().PS->ModeView, EModeView::MVInput);
  ASSERT_EQ(form.Context().PS->Point->GetIdentifier(), "n");
  shows("pd_n.jpg", "rpd_cbr1.jpg", "nasion");

  // Nasion clicked, the next landmark's picture missing: the corner is cleared, not left at nasion's.
  fs::remove(program / "pd_na.jpg");
  const TPoint2 at = view->Geometry().WorldToScreen({-6250, 0});
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                    QPoint(std::clamp(int(at.X), 1, view->width() - 2), std::clamp(int(at.Y), 1, view->height() - 2)));
  ASSERT_EQ(form.Context().PS->Point->GetIdentifier(), "na");
  EXPECT_EQ(view->PointDefinitionImageTextureId(), 0u);
  w.Prompt.Answers = {EPromptAnswer::Yes};
  w.Trigger("DigitizeStopAction");
}

}  // namespace

// The corner shows a picture only while a landmark is expected: none is left by a reference
// fixer's Accept Reference (the fixer's group has no landmark to click), by Stop, by opening
// another patient, by New, or by a statistics group, whichever picture showed before.
TEST(PointDefinitionPictures, NoPictureStaysOnceNoLandmarkIsExpected) {
  command_window::Window w;
  const fs::path file =
      WriteSampleWithNewStage(w.Inst.Xray / "ceph4.bmp", w.Inst.Patients / "SP-0001.q4xd", true);
  TQuarnForm& form = w.Form;
  TPatientSelector& ps = *form.Context().PS;
  TQOGLMainView* view = form.MainView();
  const auto stage = [&](int No) { return form.Context().Patient()->GetStageByNo(No); };
  const auto fixer = [&](const char* Landmark, EModeView Mode) {
    form.Groups().Navigation().SelectDataSet(stage(3), true);
    form.Groups().Digitize().ChooseFixerPoint(Landmark);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ps.ModeView == Mode; }, 3000)) << Landmark;
  };
  const auto digitizing = [&] {
    form.Groups().Navigation().SelectDataSet(stage(4), true);
    w.Trigger("DigitizeStartAction");
    w.Trigger("DigitizeAcceptReferenceAction");
    ASSERT_EQ(ps.ModeView, EModeView::MVInput);
    ASSERT_NE(view->PointDefinitionImageTextureId(), 0u) << "nasion's picture while it is expected";
  };
  const struct {
    const char* Name;
    std::function<void()> Before, Road;
  } cases[] = {
      {"Accept Reference of the mandibular reference fixer", [&] { fixer("ma2", EModeView::MVReferenceFixer); },
       [&] { w.Trigger("DigitizeAcceptReferenceAction"); }},
      {"Accept Reference of the main reference fixer", [&] { fixer("sa", EModeView::MVMainReferenceFixer); },
       [&] { w.Trigger("DigitizeAcceptReferenceAction"); }},
      {"Accept Reference, then another patient opened",
       [&] {
         fixer("mx1", EModeView::MVReferenceFixer);
         w.Trigger("DigitizeAcceptReferenceAction");
       },
       [&] {
         w.Prompt.Answers = {EPromptAnswer::No};
         w.Open(w.CopySample("SP-0002.q4xd"));
       }},
      {"Stop", digitizing,
       [&] {
         w.Prompt.Answers = {EPromptAnswer::Yes};
         w.Trigger("DigitizeStopAction");
       }},
      {"another patient opened while digitizing", digitizing,
       [&] {
         w.Prompt.Answers = {EPromptAnswer::Yes, EPromptAnswer::No};
         w.Open(w.CopySample("SP-0002.q4xd"));
       }},
      {"New while digitizing", digitizing,
       [&] {
         w.Prompt.Answers = {EPromptAnswer::Yes, EPromptAnswer::No};
         w.Trigger("FileNewAction");
       }},
      {"a point fixer, then Statistics > New", [&] { fixer("n", EModeView::MVFixer); },
       [&] {
         ASSERT_NE(view->PointDefinitionImageTextureId(), 0u) << "the point fixer's landmark";
         w.Prompt.Answers = {EPromptAnswer::No};
         w.Trigger("StatisticsNewAction");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    w.Prompt.Answers = {EPromptAnswer::No};
    w.Open(file);
    w.Prompt.Answers.clear();
    ASSERT_TRUE(stage(4));
    c.Before();
    c.Road();
    QTest::qWait(50);
    EXPECT_EQ(ps.View.PointDefinitionImage, "");
    EXPECT_EQ(view->PointDefinitionImageTextureId(), 0u);
    w.Prompt.Errors.clear();
    if (ps.IsStatistics) {
      w.Prompt.Answers = {EPromptAnswer::No};
      w.Trigger("FileNewAction");
    }
  }
}
