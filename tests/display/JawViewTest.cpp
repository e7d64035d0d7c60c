// Checks the jaw view as a real widget on the sample patient: the levelled jaws and the arches
// drawn inside a 500-pixel wide view at the main window's zoom (left as jaw-view.png), the jaws'
// separation, the overlay that only follows while it is on, a released patient's lists deleted,
// and the frame after each command that kept lists replay equal to a view drawn from scratch (an
// edit that names its data sets recording theirs only), a command that changes nothing the view
// shows painting nothing at all.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/drawing/Regimen.h"
#include "display/render/GLObjects.h"
#include "display/views/JawView.h"
#include "model/Environment.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "tests/display/GLTestContext.h"
#include "tests/display/SelectorFixture.h"

namespace {

class JawView : public SampleSelector {
protected:
  void SetUp() override {
    if (!TGLTestContext::Get()) GTEST_SKIP() << "no OpenGL display";
    SampleSelector::SetUp();
    Regimens.SetBaseRegimen("Complete");
    EnvDoc.LoadFromFile(kResources / "Quarn.cfg");
    MakeCurrent(1);
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
    View = std::make_unique<TQOGLJawView>();
    View->PS = &PS;
    View->DS = &Settings;
    View->PredefinedStructures = Shipped().Refs.PredefinedStructures;
    View->Environment = EnvDoc.GetDocBinding<TXMLEnvironment>("Environment");
    View->Regimens = &Regimens;
    // As the main window makes it on a 1080-pixel screen: the default zoom 1 x 1200 / 1080, the
    // right panel 500 pixels wide and about as high as the middle one.
    View->World().ZoomRatio = 1200.0 / 1080.0;
    View->resize(500, 840);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
  }
  // A full repaint's frame.
  QImage Paint() {
    View->Repaint();
    return View->SettledFrame().convertToFormat(QImage::Format_RGB32);
  }
  void ShowAll() {
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
    for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s))
      s->SetVisible(true);
  }
  // The data sets' own recordings a full repaint of every shown one makes: each jaw, each arch.
  int RecordingsShown() const {
    int n = 0;
    const auto count = [&n](const IXMLDataSet& s) {
      if (s->Visible() && s->Lateral()) n += 2 + bool(s->UpperArch()) + bool(s->LowerArch());
    };
    for (IXMLStage s = PS.Patient->Stages()->GetFirst(); s; s = PS.Patient->Stages()->GetNext(s)) count(s);
    for (IXMLSimulation s = PS.Patient->Simulations()->GetFirst(); s; s = PS.Patient->Simulations()->GetNext(s))
      count(s);
    return n;
  }

  TXMLRegimens Regimens{kQuarnFolder};
  TXMLDocument EnvDoc;
  TDrawingSettings Settings;
  std::unique_ptr<TQOGLJawView> View;
};

TEST_F(JawView, DrawsTheJawsAndArchesOfTheVisibleStagesWithinItsWidth) {
  View->Repaint();
  const QImage image = View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  image.save("jaw-view.png");
  EXPECT_GT(View->DLUpperJaw, 0u);
  EXPECT_GT(View->DLLowerJaw, 0u);
  int inked = 0, left = image.width(), right = -1, leftUpper = image.width();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 200) {
        ++inked;
        left = std::min(left, x);
        right = std::max(right, x);
        if (y < image.height() / 6) leftUpper = std::min(leftUpper, x);
      }
  EXPECT_GT(inked, 1000);
  // Levelled, the jaws run from their incisors, 35 mm left of the middle, back to the right: the
  // front teeth, the arches and the rami all stay clear of the view's sides.
  const double ratio = View->devicePixelRatioF();
  EXPECT_GE(left, int(3 * ratio));
  EXPECT_LE(right, image.width() - int(4 * ratio));
  EXPECT_LT(leftUpper, image.width() / 3);  // the upper incisors
}

TEST_F(JawView, ReleasingThePatientDeletesItsListsAndTheNextPaintDrawsItAgain) {
  View->Repaint();
  const QImage before = View->grabFramebuffer();
  ASSERT_GT(View->DLUpperJaw, 0u);
  const TGLObjectCounts live = LiveGLObjects();
  View->ReleasePatient();
  EXPECT_EQ(View->DLUpperJaw + View->DLLowerJaw + View->DLUpperArch + View->DLLowerArch + View->DLCurrentUpperJaw +
                View->DLCurrentLowerJaw,
            0u);
  EXPECT_LT(LiveGLObjects().Lists, live.Lists);
  EXPECT_TRUE(View->grabFramebuffer() == before);
  EXPECT_EQ(LiveGLObjects().Lists, live.Lists);
}

TEST_F(JawView, TheOverlayFollowsOnlyWhileItIsOn) {
  // The view draws the selector's jaw overlay: it keeps none of its own.
  PS.Overlay.Position = {10, 20, 1};
  EXPECT_EQ(View->JawOverlay(), EJawOverlay::JONone);
  PS.Overlay.StartJawOverlay(EJawOverlay::JOLower);
  EXPECT_EQ(View->JawOverlay(), EJawOverlay::JOLower);
  EXPECT_EQ(PS.Overlay.JawBase, (TOverlayTransform{10, 20, 1})) << "it follows from where the overlay was";
  PS.Overlay.EndJawOverlay();
  EXPECT_EQ(View->JawOverlay(), EJawOverlay::JONone);
  EXPECT_EQ(PS.Overlay.JawBase, TOverlayTransform{});
}

TEST_F(JawView, ArchesWithAPlacedPictureSeparateTheJawsFurther) {
  const bool placed = [&] {
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s))
      for (const IXMLPointData& a : {s->UpperArch(), s->LowerArch()})
        if (a && a->IsValid2D("re1")) return true;
    return false;
  }();
  ASSERT_TRUE(placed);  // the sample's arch analyses hold their pictures' placement
  EXPECT_EQ(View->Separation(), placed ? 6500 : 3000);
  // Without a patient there are no arches to make room for.
  PS.Patient = nullptr;
  EXPECT_EQ(View->Separation(), 3000);
}

// After each command the frame is, to the pixel, the frame of a view that records everything from
// scratch: the lists kept of a data set are replayed only while what they were recorded from is
// unchanged, what changes a frame is recorded anew, and the frame kept in the layer is drawn only
// where nothing it shows changed. The paint a command asks for runs from the event loop, as in the
// window; where the frame on the screen would not change it is left out.
TEST_F(JawView, TheFrameAfterACommandIsTheFrameDrawnFromScratch) {
  std::vector<std::unique_ptr<TXMLDocument>> opened;
  const auto move = [](const IXMLPointData& analysis, const char* id, double dx, double dy) {
    ASSERT_TRUE(analysis);
    IXMLPoint p = analysis->GetValidPoint(id);
    ASSERT_TRUE(p) << id;
    p->SetXY(p->GetX() + dx, p->GetY() + dy);
  };
  const IXMLSimulation simulation = Patient->Simulations()->GetFirst();
  ASSERT_TRUE(simulation && simulation->Lateral());
  const IXMLStage simulated = Patient->SimulationReference(simulation);
  ASSERT_TRUE(simulated);
  IXMLStage frontal = Patient->Stages()->GetFirst();
  while (frontal && !(frontal->Frontal() && frontal->Lateral())) frontal = Patient->Stages()->GetNext(frontal);
  ASSERT_TRUE(frontal);
  IXMLStage arched = Patient->Stages()->GetFirst();
  while (arched && !(arched->UpperArch() && arched->Lateral())) arched = Patient->Stages()->GetNext(arched);
  ASSERT_TRUE(arched);
  // Another document of the sample, a landmark apart, as the patient or the statistics mean.
  const auto another = [&](bool Mean) {
    std::unique_ptr<TXMLDocument> doc = LoadPatientFile(kSample, Shipped().Refs);
    IXMLPatient patient = GetPatient(*doc);
    opened.push_back(std::move(doc));
    if (!Mean) View->ReleasePatient();
    PS.Patient = patient;
    PS.IsStatistics = Mean;
    ShowAll();
    move(patient->GetStageByNo(1)->Lateral(), "pg", 900, -400);
    View->Repaint();
  };
  // The recordings of one data set's jaws and arches; of a stage's and the simulations' from it.
  const auto recordingsOf = [](const IXMLDataSet& s) { return 2 + bool(s->UpperArch()) + bool(s->LowerArch()); };
  const auto recordingsFrom = [&](const IXMLStage& s) {
    int n = recordingsOf(s);
    for (const IXMLSimulation& f : Patient->SimulationsFromStage(s)) n += recordingsOf(f);
    return n;
  };
  ASSERT_GT(recordingsFrom(Stage(1)), recordingsOf(Stage(1)));
  enum { Same, Differs, Either };
  struct TCase {
    const char* Name;
    std::function<void()> Prepare, Command;
    // The data sets' recordings the command's paint makes; -1: every one shown; -2: some.
    int Recorded;
    int Frame;
  };
  const TCase cases[] = {
      {"back to the lateral analysis", [&] { PS.AnalysisView = EAnalysisView::AVFrontal, Paint(); },
       [&] { PS.AnalysisView = EAnalysisView::AVLateral, View->Repaint(); }, 0, Same},
      {"another stage made current", [] {}, [&] { MakeCurrent(3), View->Repaint(); }, 0, Same},
      {"a frontal landmark moved", [] {},
       [&] { move(frontal->Frontal(), "lo", 300, 200), View->Repaint(); },
       0, Same},
      {"the view asked to paint again", [] {}, [&] { View->RepaintFast(); }, 0, Same},
      {"a lateral's constructed points written again as they were", [] {},
       [&] {
         // As a recomputation does: each point through another value back to its own.
         const IXMLPoints points = Stage(2)->Lateral()->CalculatedPoints();
         ASSERT_TRUE(points);
         for (const IXMLNode& n : points->Children())
           if (const std::shared_ptr<TXMLPoint> p = n->TryAs<TXMLPoint>(); p && p->IsValid2D()) {
             const double x = p->GetX();
             p->SetX(x + 1000);
             p->SetX(x);
           }
         View->Repaint();
       },
       0, Same},
      {"a stage shown again", [&] { Stage(3)->SetVisible(false), Paint(); },
       [&] { Stage(3)->SetVisible(true), View->Repaint(); }, 0, Differs},
      {"a stage shown again after its landmark moved while hidden",
       [&] { Stage(3)->SetVisible(false), Paint(), move(Stage(3)->Lateral(), "pg", 500, 400); },
       [&] { Stage(3)->SetVisible(true), View->Repaint(); }, 2, Differs},
      {"a stage hidden", [] {}, [&] { Stage(2)->SetVisible(false), View->Repaint(); }, 0, Differs},
      {"a simulation hidden", [] {}, [&] { simulation->SetVisible(false), View->Repaint(); }, 0, Differs},
      {"a jaw's landmark moved", [] {},
       [&] { move(Stage(2)->Lateral(), "pg", -700, 500), View->Repaint(); }, 2, Differs},
      {"an incisor of the levelling stage moved", [] {},
       [&] { move(Stage(1)->Lateral(), "iii", 300, -200), View->Repaint(); }, 2, Differs},
      // An edit that names what it changed: those data sets' lists are recorded anew (every one
      // of theirs), the others' called as recorded without a look at what they were drawn from.
      {"a jaw's landmark moved by an edit that names its stage", [] {},
       [&] { move(Stage(2)->Lateral(), "pg", -700, 500), View->RepaintStage(Stage(2)); }, recordingsOf(Stage(2)),
       Differs},
      {"nasion moved by an edit that names its stage, no jaw drawing it", [] {},
       [&] { move(Stage(2)->Lateral(), "n", 300, -200), View->RepaintStage(Stage(2)); }, recordingsOf(Stage(2)), Same},
      {"the levelling stage's incisor moved by an edit that names it", [] {},
       [&] { move(Stage(1)->Lateral(), "iii", 300, -200), View->RepaintStage(Stage(1)); }, recordingsFrom(Stage(1)),
       Differs},
      {"an arch's tooth moved", [] {},
       [&] { move(arched->UpperArch(), "r6m", 400, 300), View->Repaint(); }, 1, Differs},
      {"a stage's type changed", [] {},
       [&] { Stage(2)->SetStageType(Stage(2)->StageType() == "TP" ? "TA" : "TP"), View->Repaint(); },
       2 + bool(Stage(2)->UpperArch()) + bool(Stage(2)->LowerArch()), Either},
      {"a simulation recomputed after its stage moved", [] {},
       [&] {
         move(simulated->Lateral(), "pg", 600, 600);
         Patient->UpdateSimulation(simulation, Shipped().Refs.SimulationConstants, Shipped().Refs.PredefinedStructures);
         View->Repaint();
       },
       -2, Differs},
      {"the guide lines switched on", [] {}, [&] { Settings.ShowGuideLines = true, View->Repaint(); }, -1, Differs},
      {"the landmark names switched on", [] {}, [&] { Settings.ShowIds = true, View->Repaint(); }, -1, Differs},
      {"a zoom step", [] {}, [&] { View->ZoomIn(); }, 0, Differs},
      {"a pan", [] {}, [&] { View->CenterAt(-1500, 800); }, 0, Differs},
      {"its world turned in the selector, as a command turns it", [] {},
       [&] { PS.World.Jaw.Rotation = 8, View->RepaintFast(); }, 0, Differs},
      {"the main view's world moved, not its own", [] {},
       [&] { PS.World.Main.TranslationX += 3000, PS.World.Main.ZoomRatio *= 2, View->RepaintFast(); }, 0, Same},
      {"the lower jaw's overlay started", [] {},
       [&] {
         PS.Overlay.StartJawOverlay(EJawOverlay::JOLower);
         View->Repaint();
         PS.Overlay.Position = {400, -300, 4};
         View->OnCurrentJawWorldChange(*View);
       },
       0, Differs},
      {"another patient opened, a landmark apart", [] {}, [&] { another(false); }, -1, Differs},
      {"the statistics mean shown", [] {}, [&] { another(true); }, -1, Differs},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    PS.Patient = Patient;
    PS.IsStatistics = false;
    ShowAll();
    MakeCurrent(2);
    PS.AnalysisView = EAnalysisView::AVLateral;
    Settings.ShowIds = Settings.ShowGuideLines = false;
    PS.Overlay.ResetPosition();
    View->ResetWorld();
    View->World().ZoomRatio = 1200.0 / 1080.0;
    Paint();
    c.Prepare();
    const QImage before = Paint();
    const int recorded = View->DataSetsRecorded(), builds = View->LayerBuilds();
    const int paints = View->FullPaints() + View->FastPaints(), leftOut = View->LeftOutPaints();
    c.Command();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (c.Frame != Either) {
      EXPECT_EQ(View->FullPaints() + View->FastPaints() == paints, c.Frame == Same);
      EXPECT_EQ(View->LeftOutPaints() > leftOut, c.Frame == Same);
    }
    const QImage after = View->SettledFrame().convertToFormat(QImage::Format_RGB32);
    // A frame the same as before is the kept one, any other drawn anew.
    if (c.Frame != Either) {
      EXPECT_EQ(View->LayerBuilds() == builds, c.Frame == Same);
    }
    const int made = View->DataSetsRecorded() - recorded;
    if (c.Recorded >= 0) {
      EXPECT_EQ(made, c.Recorded);
    } else if (c.Recorded == -1) {
      EXPECT_EQ(made, RecordingsShown());
    } else {
      EXPECT_GT(made, 0);
    }
    if (c.Frame != Either) {
      EXPECT_EQ(after == before, c.Frame == Same);
    }
    // The full path: every list recorded, the frame drawn from them into a new layer.
    const QImage scratch = [&] {
      View->ReleasePatient();
      View->KeepRecordings = false;
      const QImage frame = Paint();
      View->KeepRecordings = true;
      return frame;
    }();
    EXPECT_TRUE(after == scratch);
    if (!(after == scratch)) {
      after.save(QString("jaw-view-command-%1-kept.png").arg(&c - cases));
      scratch.save(QString("jaw-view-command-%1-scratch.png").arg(&c - cases));
    }
  }
  View->ReleasePatient();
  PS.Patient = Patient;
  PS.IsStatistics = false;
}

// A paint is left out only where nothing would change on the screen: the guides drawn over the
// frame are painted, and so is the frame that takes them away again.
TEST_F(JawView, APaintThatShowsOrRemovesAGuideIsNotLeftOut) {
  const QImage plain = Paint();
  const auto paintFromTheEventLoop = [&] {
    const int paints = View->FullPaints() + View->FastPaints();
    View->RepaintFast();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return View->FullPaints() + View->FastPaints() - paints;
  };
  EXPECT_EQ(paintFromTheEventLoop(), 0);
  View->ReferencePoint = {true, 0xFF0000FF, 0, 0};
  EXPECT_EQ(paintFromTheEventLoop(), 1);
  View->ReferencePoint.Visible = false;
  EXPECT_EQ(paintFromTheEventLoop(), 1);
  EXPECT_TRUE(View->grabFramebuffer().convertToFormat(QImage::Format_RGB32) == plain);
  EXPECT_EQ(paintFromTheEventLoop(), 0);
}

// The kept lists and the kept frame stand for the full path. A view that records every data set on
// every full repaint and draws its lists straight into the frame, as the view did before it kept
// its frame, issues the same primitives: drawn into a frame object, as the layer is, they give the
// very pixels the layer holds. Drawn straight into the window's back buffer they are blended with
// another rounding than in a frame object (whatever the layer's format): a level apart in a few
// pixels along the smoothed edges, a few levels in the odd pixel where several smoothed edges of
// the data sets overlap. With the lists kept, none is recorded again and an unchanged frame is
// drawn from its layer as it is.
TEST_F(JawView, KeptListsAndTheKeptFrameDrawWhatRecordingAllAnewDraws) {
  ShowAll();
  View->KeepRecordings = View->FrameLayer = false;
  const QImage full = Paint();
  int recorded = View->DataSetsRecorded();
  EXPECT_TRUE(Paint() == full);
  EXPECT_EQ(View->DataSetsRecorded() - recorded, RecordingsShown());
  const int builds = View->LayerBuilds();
  View->KeepRecordings = View->FrameLayer = true;
  const QImage layered = Paint();
  EXPECT_EQ(View->LayerBuilds(), builds + 1);
  ASSERT_EQ(layered.size(), full.size());
  // A stale list, another transform or another order would move whole edges, many pixels far apart.
  int differ = 0, apart = 0;
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x) {
      const QRgb a = full.pixel(x, y), b = layered.pixel(x, y);
      const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      differ += d > 0;
      apart += d > 2;
    }
  EXPECT_LT(differ, full.width() * full.height() / 200);
  EXPECT_LT(apart, full.width() * full.height() / 20000);
  recorded = View->DataSetsRecorded();
  const int lists = View->DataSetListCount();
  EXPECT_TRUE(Paint() == layered);
  EXPECT_EQ(View->LayerBuilds(), builds + 1);
  EXPECT_EQ(View->DataSetsRecorded(), recorded);
  EXPECT_EQ(View->DataSetListCount(), lists);
  EXPECT_EQ(lists, 2 * RecordingsShown());
  layered.save("jaw-view-all.png");
  // Out of its window the view draws into its frame object: there the full path is the layer's
  // frame to the pixel, drawn anew and as it was drawn in the window.
  View->hide();
  ASSERT_TRUE(QTest::qWaitFor([] {
    const QList<QWindow*> windows = QGuiApplication::allWindows();
    return std::none_of(windows.begin(), windows.end(), [](const QWindow* w) { return w->isExposed(); });
  }));
  View->KeepRecordings = View->FrameLayer = false;
  recorded = View->DataSetsRecorded();
  const QImage straight = Paint();
  EXPECT_EQ(View->DataSetsRecorded() - recorded, RecordingsShown());
  EXPECT_EQ(View->LayerBuilds(), builds + 1);
  EXPECT_TRUE(straight == layered);
  View->KeepRecordings = View->FrameLayer = true;
  EXPECT_TRUE(Paint() == straight);
  EXPECT_EQ(View->LayerBuilds(), builds + 2);
}

}  // namespace
