// Checks the digitizing commands on the real window: a later stage digitised through its
// reference overlays (moved with the mouse, then accepted), Start where no picture kind is shown
// and while a photo is digitised, a later stage without a usable reference tracing, Delete during
// a reference overlay, the save question after "Stop and delete points?" (the file holding the
// landmarks and the lateral rotation the stop leaves, by every way out), the digitizing keys
// wherever the focus is, the grid's columns and values after Start and Accept Reference, the view
// following the reference's relocation under the pointer, the lateral rotation after Stop and
// Delete Analysis, Start's hint on a digitised picture, the frame's second click aimed before Auto
// Focus would move the view, the overlay's word for a film facing right, a stopped sequence's
// words and view, and Auto Focus after Accept Reference; leaves screenshots.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <deque>
#include <functional>
#include <set>

#include "tests/app/CommandWindow.h"
#include "tests/app/DigitizingClicks.h"
#include "tests/app/NewStageSample.h"
#include "app/commands/Recomputation.h"
#include "app/editors/PropertyEditor.h"
#include "app/editors/VariableGrid.h"
#include "display/views/MainView.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/XMLWriter.h"
#include "app/logic/StatusLine.h"

namespace {

using command_window::Window;
namespace fs = std::filesystem;

// The analysis's landmarks as the file holds them.
std::string Landmarks(const IXMLPointData& analysis) {
  std::string text;
  for (const IXMLNode& child : analysis->Points()->Children())
    if (child->NodeName() == "Point") text += XmlNodeToString(child);
  return text;
}

int PointCount(const IXMLPointData& analysis) {
  int count = 0;
  for (const IXMLNode& child : analysis->Points()->Children())
    if (child->NodeName() == "Point") ++count;
  return count;
}

// The sample with a stage 4 whose lateral X-ray is placed and not digitised, opened.
struct DigitizingWindow : Window {
  fs::path File;
  DigitizingWindow() {
    File = WriteSampleWithNewStage(Inst.Xray / "ceph4.bmp", Inst.Patients / "SP-0001.q4xd", true);
    Open(File);
  }
  TPatientSelector& PS() { return *Form.Context().PS; }
  IXMLStage Stage(int No) { return Form.Context().Patient()->GetStageByNo(No); }
  IXMLPointData Model() { return Stage(1)->Lateral(); }
  void Start() {
    Form.Groups().Navigation().SelectDataSet(Stage(4), true);
    Trigger("DigitizeStartAction");
    ASSERT_EQ(PS().State, EState::SDigitize);
  }
  // Clicks on until the expected landmark's group is a reference overlay still to be laid.
  void ClickToReferenceOverlay() {
    for (int i = 0; i < 300 && PS().State == EState::SDigitize && PS().ModeView != EModeView::MVReference; ++i)
      ClickLandmarks(Form, Model(), 1);
    ASSERT_EQ(PS().ModeView, EModeView::MVReference);
  }
};

struct XY {
  double X, Y;
};

XY At(const IXMLPointData& a, const std::string& id) {
  IXMLPoint p = a->GetValidPoint(id);
  EXPECT_TRUE(p) << id;
  return p ? XY{p->GetX(), p->GetY()} : XY{0, 0};
}

TEST(DigitizingCommands, ALaterStageIsDigitizedThroughItsReferenceOverlays) {
  DigitizingWindow w;
  w.Start();
  ASSERT_EQ(w.PS().ModeView, EModeView::MVMainReference);
  IXMLPointData ref = w.Stage(3)->Lateral(), cur = w.Stage(4)->Lateral();
  std::vector<TAcceptedOverlay> accepted;
  std::set<std::string> copiesSeen;
  const int steps = ClickLandmarks(w.Form, w.Model(), 600, [&](const TAcceptedOverlay& o) {
    accepted.push_back(o);
    EXPECT_EQ(w.PS().ReferenceStage, w.Stage(3)) << o.Group << ": the reference stage of the whole sequence";
    if (o.Mode == EModeView::MVMainReference) {
      EXPECT_NEAR(At(cur, "cbr1").X, At(ref, "cbr1").X, 0.51);
      EXPECT_NEAR(At(cur, "sa").X, 0, 0.51);
      return;
    }
    ASSERT_EQ(o.Mode, EModeView::MVReference) << o.Group;
    // The group's landmarks are the reference stage's, moved as the overlay was.
    for (const std::string& id : {o.First, o.Last}) {
      XY expected{};
      const XY r = At(ref, id);
      TReferenceOverlay::TransformInv2(expected.X, expected.Y, r.X, r.Y, o.TranslationX, o.TranslationY, o.Rotation);
      EXPECT_NEAR(At(cur, id).X, expected.X, 0.51) << o.Group << " " << id;
      EXPECT_NEAR(At(cur, id).Y, expected.Y, 0.51) << o.Group << " " << id;
    }
    if (o.Group == "MandibularReferenceLine") {
      // The maxilla's reference line copied from the reference stage and carried on by growth.
      for (const char* copy : {"ref_mx1", "ref_mx2", "ref_mxrp", "ref_mxcr"})
        if (cur->IsValid2D(copy)) copiesSeen.insert(copy);
      EXPECT_TRUE(cur->IsValid2D("tp1")) << "the maxillary prediction ran";
      EXPECT_TRUE(w.Form.grab().save("screenshots/digitizing-mandible-accepted.png"));
    }
  });
  ASSERT_EQ(w.PS().State, EState::SStage) << "the sequence ended after " << steps << " steps";
  std::vector<std::string> groups;
  for (const TAcceptedOverlay& o : accepted)
    if (o.Mode == EModeView::MVReference) groups.push_back(o.Group);
  EXPECT_NE(std::find(groups.begin(), groups.end(), "MandibularReferenceLine"), groups.end());
  EXPECT_NE(std::find(groups.begin(), groups.end(), "MaxillaryReferenceLine"), groups.end());
  EXPECT_EQ(copiesSeen, (std::set<std::string>{"ref_mx1", "ref_mx2", "ref_mxrp", "ref_mxcr"}));
  ASSERT_GE(accepted.size(), 2u);
  EXPECT_NE(accepted[1].TranslationX, 0) << "the overlay was moved before it was accepted";
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}

TEST(DigitizingCommands, WithoutAPictureKindShownStartDoesNothing) {
  Window w;
  w.Open(w.CopySample());
  IXMLStage stage = w.Form.Context().Patient()->GetStageByNo(2);
  w.Form.Groups().Navigation().SelectDataSet(stage, true);
  const std::string before = XmlNodeToString(stage->Lateral()->Points());
  ASSERT_GT(PointCount(stage->Lateral()), 100);
  w.Trigger("ViewNoImagesAction");
  EXPECT_FALSE(w.Form.Action("DigitizeStartAction")->isEnabled()) << "hidden images";
  w.Form.Groups().Digitize().DigitizeStartActionExecute();
  QTest::keyClick(w.Form.MainView(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(w.Form.Context().PS->State, EState::SStage);
  EXPECT_EQ(w.Form.Context().PS->ModeView, EModeView::MVNormal);
  EXPECT_EQ(XmlNodeToString(stage->Lateral()->Points()), before);
  EXPECT_TRUE(w.Prompt.Errors.empty());
}

// Stage 2's lateral photo (a grey BMP of 254 pixels per inch) is placed and not digitised.
fs::path SampleWithPhoto(const command_window::Installation& inst) {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(QColor(120, 110, 100));
  image.setDotsPerMeterX(10000);
  image.setDotsPerMeterY(10000);
  const fs::path bmp = inst.Photo / "profile.bmp";
  EXPECT_TRUE(image.save(QString::fromStdString(bmp.string())));
  TXMLDocument doc;
  doc.LoadFromFile(kSample);
  IXMLPatient patient = GetPatient(doc);
  IXMLPointData lateral = patient->GetStageByNo(2)->Lateral();
  lateral->Photo()->SetFilename(bmp.string());
  lateral->AddPoint("photo.re1")->SetXY(-1600, 1500);
  lateral->AddPoint("photo.re2")->SetXY(-1600, -1500);
  lateral->AddPoint("photo.re3")->SetXY(2400, 1500);
  const fs::path file = inst.Patients / "photo.q4xd";
  WriteXmlFile(file, patient);
  return file;
}

TEST(DigitizingCommands, StartStaysOffWhileAPhotoIsDigitized) {
  Window w;
  w.Open(SampleWithPhoto(w.Inst));
  w.Form.Groups().Navigation().SelectDataSet(w.Form.Context().Patient()->GetStageByNo(2), true);
  w.Trigger("ViewPhotoAction");
  ASSERT_TRUE(w.Form.Action("DigitizeStartAction")->isEnabled());
  w.Trigger("DigitizeStartAction");
  ASSERT_EQ(w.Form.Context().PS->State, EState::SDigitize);
  EXPECT_EQ(w.Form.Context().PS->Prefix(), "photo.");
  EXPECT_FALSE(w.Form.Action("DigitizeStartAction")->isEnabled()) << "at the start";
  ASSERT_TRUE(w.Form.Context().PS->IsOverlay);
  w.Trigger("DigitizeAcceptReferenceAction");
  ClickLandmarks(w.Form, w.Form.Context().Patient()->GetStageByNo(1)->Lateral(), 3);
  EXPECT_EQ(w.Form.Context().PS->State, EState::SDigitize);
  EXPECT_FALSE(w.Form.Action("DigitizeStartAction")->isEnabled()) << "after Accept Reference and clicks";
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}

TEST(DigitizingCommands, WithoutAUsableReferenceTracingALaterStageBeginsAsTheFirstDoes) {
  struct Case {
    const char* Name;
    std::function<void(DigitizingWindow&)> Prepare;
  };
  const Case cases[] = {
      {"earlier stages hidden",
       [](DigitizingWindow& w) {
         w.Form.Groups().Navigation().SelectDataSet(w.Stage(4), true);
         for (int no = 1; no <= 3; ++no) w.Form.Groups().Navigation().HideDataSet(w.Stage(no));
       }},
      {"reference without cbr1", [](DigitizingWindow& w) { w.Stage(3)->Lateral()->DeletePoint("cbr1"); }},
  };
  for (const Case& c : cases) {
    DigitizingWindow w;
    c.Prepare(w);
    w.Start();
    TPatientSelector& ps = w.PS();
    EXPECT_EQ(ps.ModeView, EModeView::MVInput) << c.Name;
    EXPECT_FALSE(ps.IsOverlay) << c.Name;
    EXPECT_FALSE(w.Form.Action("DigitizeAcceptReferenceAction")->isEnabled()) << c.Name;
    ASSERT_EQ(ps.Point->GetIdentifier(), "cbr1") << c.Name;
    ClickWorld(w.Form, -2000, 500);
    ClickWorld(w.Form, 2000, 500);
    IXMLPointData cur = w.Stage(4)->Lateral();
    EXPECT_NEAR(At(cur, "sa").X, 0, 0.51) << c.Name;
    EXPECT_NEAR(At(cur, "cbr1").Y, 0, 0.51) << c.Name;
    EXPECT_NEAR(At(cur, "cbr1").X, -4000, 60) << c.Name << ": on the negative x axis";
    ASSERT_EQ(ps.Point->GetIdentifier(), "n") << c.Name;
    ClickWorld(w.Form, At(cur, "cbr1").X, 0);
    EXPECT_EQ(ps.Point->GetIdentifier(), "na") << c.Name;
    EXPECT_TRUE(w.Form.Action("DigitizeDeleteAction")->isEnabled()) << c.Name;
    EXPECT_TRUE(w.Prompt.Errors.empty()) << c.Name;
  }
}

// Start hides the other stages and the simulations; the grid's columns follow at once, before
// the main reference is laid, and stay so once it is accepted.
TEST(DigitizingCommands, RightAfterStartTheGridShowsTheShownDataSetsOnly) {
  DigitizingWindow w;
  IXMLPatient patient = w.Form.Context().Patient();
  for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) s->SetVisible(true);
  for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s))
    s->SetVisible(true);
  w.Form.Context().Recompute->RefreshVariableView(true);
  TVariableView& grid = w.Form.VariableView();
  const auto headings = [&] {
    std::vector<std::string> result;
    for (int c = 1; c < grid.Model().ColumnCount(); ++c) result.push_back(grid.Model().Heading(c));
    return result;
  };
  ASSERT_EQ(headings().size(), 7u) << "four stages and three simulations";
  w.Start();
  ASSERT_EQ(w.PS().ModeView, EModeView::MVMainReference);
  EXPECT_EQ(headings(), (std::vector<std::string>{"Stage3", "Stage4"})) << "the reference stage and the stage digitised";
  EXPECT_TRUE(grid.grab().save("screenshots/digitizing-start-grid.png"));
  ClickLandmarks(w.Form, w.Model(), 1);
  ASSERT_NE(w.PS().ModeView, EModeView::MVMainReference);
  EXPECT_EQ(headings(), (std::vector<std::string>{"Stage4"})) << "the reference stage hidden once accepted";
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}

TEST(DigitizingCommands, DeleteDuringAReferenceOverlayEndsItAndTheNextClickPlacesTheLandmark) {
  DigitizingWindow w;
  w.Start();
  w.ClickToReferenceOverlay();
  TPatientSelector& ps = w.PS();
  IXMLPointData cur = w.Stage(4)->Lateral(), ref = w.Stage(3)->Lateral();
  const std::string group = ps.Group->Attribute("Id");
  ASSERT_TRUE(w.Form.Action("DigitizeAcceptReferenceAction")->isEnabled());
  DragOverlay(w.Form, QPoint(12, 9));
  ASSERT_NE(ps.Overlay.Position.TranslationX, 0);
  QTest::keyClick(w.Form.MainView(), Qt::Key_X, Qt::ControlModifier);
  ASSERT_FALSE(ps.IsOverlay) << "Delete went back before " << group;
  EXPECT_EQ(ps.ModeView, EModeView::MVInput);
  EXPECT_FALSE(w.Form.Action("DigitizeAcceptReferenceAction")->isEnabled());
  EXPECT_EQ(ps.Overlay.Position, TOverlayTransform{}) << "nothing of the overlay is kept";
  const std::string deleted = ps.Point->GetIdentifier();
  EXPECT_FALSE(cur->IsValid2D(deleted));
  ClickWorld(w.Form, 1200, -3400);
  ASSERT_TRUE(cur->IsValid2D(deleted)) << deleted;
  EXPECT_NEAR(At(cur, deleted).X, 1200, 60) << "the click placed " << deleted;
  EXPECT_NEAR(At(cur, deleted).Y, -3400, 60);
  ASSERT_EQ(ps.ModeView, EModeView::MVReference) << "and the overlay comes again";
  EXPECT_EQ(ps.Group->Attribute("Id"), group);
  const std::string first = ps.Group->GetFirst()->GetIdentifier(), last = ps.Group->GetLast()->GetIdentifier();
  w.Trigger("DigitizeAcceptReferenceAction");
  EXPECT_NEAR(At(cur, deleted).X, 1200, 60) << "Accept leaves the placed landmark alone";
  for (const std::string& id : {first, last}) {
    EXPECT_NEAR(At(cur, id).X, At(ref, id).X, 0.51) << id;
    EXPECT_NEAR(At(cur, id).Y, At(ref, id).Y, 0.51) << id;
  }
  EXPECT_NE(ps.Group->Attribute("Id"), group) << "Accept moved on past the whole group";
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}

TEST(DigitizingCommands, SavedAfterStopAndDeletePointsTheFileLacksTheSequencesLandmarks) {
  struct Case {
    const char* Action;
    bool GoesOn;  // false: its file dialog is cancelled after the save
  };
  const Case cases[] = {{"FileOpenAction", false},
                        {"FileImportAction", false},
                        {"StatisticsOpenAction", false},
                        {"FileNewAction", true},
                        {"StatisticsNewAction", true}};
  DigitizingWindow w;
  for (const Case& c : cases) {
    w.Open(WriteSampleWithNewStage(w.Inst.Xray / "ceph4.bmp", w.File, true));
    const std::string placed = Landmarks(w.Stage(4)->Lateral());
    w.Start();
    ClickLandmarks(w.Form, w.Model(), 6);
    IXMLPointData cur = w.Stage(4)->Lateral();
    const int points = PointCount(cur);
    ASSERT_GT(points, 5) << c.Action;
    ASSERT_TRUE(w.Form.Context().Modified);
    w.Prompt = ScriptedPrompt();
    w.Prompt.Answers = {EPromptAnswer::Yes, EPromptAnswer::Yes};
    w.Form.Action(c.Action)->trigger();
    ASSERT_EQ(w.Prompt.Questions.size(), 2u) << c.Action;
    EXPECT_EQ(w.Prompt.Questions[0], "Stop and delete points?") << c.Action;
    EXPECT_EQ(w.Prompt.Questions[1], "Save changes to " + w.File.string() + "?") << c.Action;
    std::unique_ptr<TXMLDocument> saved = LoadPatientFile(w.File, Shipped().Refs);
    IXMLPointData lateral = GetPatient(*saved)->GetStageByNo(4)->Lateral();
    EXPECT_EQ(Landmarks(lateral), placed) << c.Action << ": the stage as the sequence found it";
    if (!c.GoesOn) {
      EXPECT_EQ(w.PS().State, EState::SDigitize) << c.Action;
      EXPECT_EQ(PointCount(cur), points) << c.Action << ": the window keeps them until the sequence stops";
      EXPECT_TRUE(w.Form.Context().Modified) << c.Action;
      w.Prompt.Answers = {EPromptAnswer::Yes};
      w.Trigger("DigitizeStopAction");
    }
    if (c.GoesOn) EXPECT_NE(w.PS().State, EState::SDigitize) << c.Action;
    else EXPECT_EQ(w.PS().State, EState::SStage) << c.Action;
    EXPECT_TRUE(w.Prompt.Errors.empty()) << c.Action << ": " << w.Prompt.Errors.front();
  }
}

TEST(DigitizingCommands, ClosingDuringASequenceAsksToStopFirstAndSavesWithoutIt) {
  DigitizingWindow w;
  const std::string placed = Landmarks(w.Stage(4)->Lateral());
  w.Start();
  ClickLandmarks(w.Form, w.Model(), 3);
  ASSERT_EQ(w.PS().State, EState::SDigitize);
  ASSERT_TRUE(w.Form.Context().Modified);
  const int points = PointCount(w.Stage(4)->Lateral());
  ASSERT_GT(points, 3) << "placement and more";
  const std::string question = "Save changes to " + w.File.string() + "?";

  // Anything but Yes to the first question, or Cancel to the save question: the window stays
  // open and the sequence runs on with its landmarks, the file untouched.
  const std::string onDisk = ReadText(w.File);
  struct Case {
    std::deque<EPromptAnswer> Answers;
    std::vector<std::string> Questions;
  };
  const Case kept[] = {{{EPromptAnswer::Cancel}, {"Stop and delete points?"}},
                       {{EPromptAnswer::No}, {"Stop and delete points?"}},
                       {{EPromptAnswer::Yes, EPromptAnswer::Cancel}, {"Stop and delete points?", question}}};
  for (const Case& c : kept) {
    w.Prompt = ScriptedPrompt();
    w.Prompt.Answers = c.Answers;
    const IXMLPointSequencePoint expected = w.PS().Point;
    EXPECT_FALSE(w.Form.close()) << c.Questions.back();
    EXPECT_EQ(w.Prompt.Questions, c.Questions);
    EXPECT_TRUE(w.Form.isVisible()) << c.Questions.back();
    EXPECT_EQ(w.PS().State, EState::SDigitize) << c.Questions.back();
    EXPECT_EQ(w.PS().Point, expected) << c.Questions.back();
    EXPECT_EQ(PointCount(w.Stage(4)->Lateral()), points) << c.Questions.back();
    EXPECT_EQ(ReadText(w.File), onDisk) << c.Questions.back();
  }
  // The sequence still takes the next click.
  ClickLandmarks(w.Form, w.Model(), 1);
  EXPECT_EQ(PointCount(w.Stage(4)->Lateral()), points + 1);

  // Yes and Yes: saved as the sequence found the stage, and the window closes.
  w.Prompt = ScriptedPrompt();
  w.Prompt.Answers = {EPromptAnswer::Yes, EPromptAnswer::Yes};
  EXPECT_TRUE(w.Form.close());
  EXPECT_EQ(w.Prompt.Questions, (std::vector<std::string>{"Stop and delete points?", question}));
  EXPECT_FALSE(w.Form.isVisible());
  EXPECT_NE(w.PS().State, EState::SDigitize);
  std::unique_ptr<TXMLDocument> saved = LoadPatientFile(w.File, Shipped().Refs);
  EXPECT_EQ(Landmarks(GetPatient(*saved)->GetStageByNo(4)->Lateral()), placed);
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();

  // Opened again, the stage's X-ray is offered for digitizing.
  w.Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.Form));
  w.Prompt = ScriptedPrompt();
  w.Open(w.File);
  ASSERT_EQ(w.Form.Context().PS->Filename, w.File.string());
  w.Form.Groups().Navigation().SelectDataSet(w.Stage(4), true);
  EXPECT_TRUE(w.Form.Action("DigitizeStartAction")->isEnabled());
  EXPECT_EQ(Landmarks(w.Stage(4)->Lateral()), placed);
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}

TEST(DigitizingCommands, ExitOpenAndNewDuringASequenceDeleteItsLandmarksOnceAndRecomputeOnce) {
  struct Case {
    const char* Name;
    std::function<void(DigitizingWindow&)> Run;
  };
  const Case cases[] = {
      {"File > New", [](DigitizingWindow& w) { w.Form.Action("FileNewAction")->trigger(); }},
      {"File > Open", [](DigitizingWindow& w) {
         w.Prompt.OpenNames.push_back(w.File.string());
         w.Form.Action("FileOpenAction")->trigger();
       }},
      {"File > Exit", [](DigitizingWindow& w) { EXPECT_TRUE(w.Form.close()); }},
  };
  DigitizingWindow w;
  const std::string placed = Landmarks(w.Stage(4)->Lateral());
  for (const Case& c : cases)
    for (const EPromptAnswer save : {EPromptAnswer::Yes, EPromptAnswer::No}) {
      SCOPED_TRACE(std::string(c.Name) + (save == EPromptAnswer::Yes ? ", saved" : ", not saved"));
      if (!w.Form.isVisible()) {
        w.Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.Form));
      }
      w.Prompt = ScriptedPrompt();
      w.Open(w.File);
      w.Start();
      ClickLandmarks(w.Form, w.Model(), 5);
      ASSERT_EQ(w.PS().State, EState::SDigitize);
      const int deletions = w.PS().Sequence.Deletions(), edits = w.Form.Context().Recompute->DataSetEdits();
      w.Prompt = ScriptedPrompt();
      w.Prompt.Answers = {EPromptAnswer::Yes, save};
      c.Run(w);
      EXPECT_EQ(w.Prompt.Questions.size(), 2u);
      EXPECT_NE(w.PS().State, EState::SDigitize);
      EXPECT_EQ(w.PS().Sequence.Deletions() - deletions, 1) << "the sequence's landmarks deleted once";
      EXPECT_EQ(w.Form.Context().Recompute->DataSetEdits() - edits, 1) << "and the stage recomputed once";
      std::unique_ptr<TXMLDocument> saved = LoadPatientFile(w.File, Shipped().Refs);
      EXPECT_EQ(Landmarks(GetPatient(*saved)->GetStageByNo(4)->Lateral()), placed) << "the file without them";
      EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
    }
}

TEST(DigitizingCommands, EveryWayOutOfASequenceEndsInTheSameState) {
  struct Case {
    const char* Name;
    std::function<void(DigitizingWindow&)> End;
  };
  const Case cases[] = {
      {"Stop", [](DigitizingWindow& w) {
         w.Prompt.Answers = {EPromptAnswer::Yes};
         w.Trigger("DigitizeStopAction");
       }},
      {"the last landmark", [](DigitizingWindow& w) { ClickLandmarks(w.Form, w.Model(), 600); }},
      {"the stop a command forces", [](DigitizingWindow& w) { w.Form.Groups().OpenPatient().ForceDigitizeStop(); }},
  };
  DigitizingWindow w;
  TCommandContext& ctx = w.Form.Context();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    w.Prompt = ScriptedPrompt();
    w.Open(w.File);
    ctx.StandardDrawingSettings.ShowFill = true;
    w.Start();
    ASSERT_FALSE(ctx.StandardDrawingSettings.ShowFill) << "the tooth fill is off while digitizing";
    // In the middle of a reference overlay, moved off its place.
    w.ClickToReferenceOverlay();
    DragOverlay(w.Form, QPoint(12, 9));
    ASSERT_NE(w.PS().Overlay.Position, TOverlayTransform{});
    c.End(w);
    ASSERT_EQ(w.PS().State, EState::SStage);
    EXPECT_EQ(w.PS().ModeView, EModeView::MVNormal);
    EXPECT_FALSE(w.PS().IsOverlay);
    EXPECT_EQ(w.PS().Overlay.Position, TOverlayTransform{});
    EXPECT_EQ(w.PS().Overlay.JawOverlay, EJawOverlay::JONone);
    EXPECT_TRUE(ctx.StandardDrawingSettings.ShowFill) << "the tooth fill as the start found it";
    EXPECT_EQ(w.Form.MainView()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(ctx.Status.Message(), "");
    EXPECT_EQ(w.Form.MainView()->PointDefinitionImageTextureId(), 0u);
    EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  }
}

TEST(DigitizingCommands, TheStatusLineAndTheCornerAreClearedWhenTheSequenceEndsAndOnNew) {
  DigitizingWindow w;
  TStatusLine& status = w.Form.Context().Status;
  TQOGLMainView* view = w.Form.MainView();
  w.Start();
  ClickLandmarks(w.Form, w.Model(), 4);
  ASSERT_EQ(w.PS().State, EState::SDigitize);
  EXPECT_EQ(status.Message(), w.PS().Sequence.PointInfoString());
  EXPECT_FALSE(status.Message().empty());
  EXPECT_NE(view->PointDefinitionImageTextureId(), 0u);

  // Clicked to its end: the hint says so, and the landmark's text and picture are gone, already
  // from the frames painted while the message is up.
  unsigned cornerWhileBoxUp = 1;
  w.Prompt.OnInformation = [&](const std::string&) {
    QTest::qWait(50);
    cornerWhileBoxUp = view->PointDefinitionImageTextureId();
    fs::create_directories("screenshots");
    EXPECT_TRUE(w.Form.grab().save("screenshots/digitizing-sequence-ended.png"));
  };
  ClickLandmarks(w.Form, w.Model(), 600);
  w.Prompt.OnInformation = nullptr;
  ASSERT_EQ(w.PS().State, EState::SStage);
  ASSERT_FALSE(w.Prompt.Informations.empty());
  EXPECT_EQ(w.Prompt.Informations.back(), "End of point sequence");
  EXPECT_EQ(status.Hint(), "End of point sequence");
  EXPECT_EQ(status.Message(), "") << "what the status line shows once the hint is gone";
  EXPECT_EQ(cornerWhileBoxUp, 0u);
  EXPECT_EQ(view->PointDefinitionImageTextureId(), 0u);

  // A sequence stopped by File > New leaves nothing of it either.
  w.Open(w.File);
  w.Start();
  ClickLandmarks(w.Form, w.Model(), 4);
  ASSERT_FALSE(status.Message().empty());
  ASSERT_NE(view->PointDefinitionImageTextureId(), 0u);
  w.Prompt = ScriptedPrompt();
  w.Prompt.Answers = {EPromptAnswer::Yes, EPromptAnswer::No};
  w.Trigger("FileNewAction");
  ASSERT_EQ(w.Form.Context().PS->State, EState::SData);
  EXPECT_EQ(status.Message(), "");
  EXPECT_EQ(view->PointDefinitionImageTextureId(), 0u);
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}

TEST(DigitizingCommands, TheDigitizingKeysReachTheSequenceWhereverTheFocusIs) {
  DigitizingWindow w;
  TQuarnForm& form = w.Form;
  // An earlier main-data change that Ctrl+Z must not undo.
  TValueListEditorExt& maindata = form.MaindataEditor();
  maindata.SelectNode(form.Context().Patient()->Maindata()->FindChild("FirstName"));
  auto* first = qobject_cast<QLineEdit*>(maindata.CellEditor());
  ASSERT_NE(first, nullptr);
  first->setFocus();
  first->selectAll();
  QTest::keyClicks(first, "Eva");
  QTest::keyClick(first, Qt::Key_Return);
  ASSERT_EQ(form.Context().Patient()->Maindata()->ChildText("FirstName"), "Eva");
  const std::string mainBefore = XmlNodeToString(form.Context().Patient()->Maindata());
  const int history = form.Context().PS->History.Count();
  ASSERT_GE(history, 1);
  w.Start();
  w.Trigger("DigitizeAcceptReferenceAction");
  int skips = 0, deletes = 0;
  QObject::connect(form.Action("DigitizeSkipAction"), &QAction::triggered, [&] { ++skips; });
  QObject::connect(form.Action("DigitizeDeleteAction"), &QAction::triggered, [&] { ++deletes; });

  struct Case {
    const char* Name;
    std::function<QWidget*()> Focus;
  };
  IXMLStage stage = w.Stage(4);
  const Case cases[] = {
      {"main-data editor",
       [&]() -> QWidget* {
         maindata.SelectNode(form.Context().Patient()->Maindata()->FindChild("Identifier"));
         return maindata.CellEditor();
       }},
      {"data-set editor",
       [&]() -> QWidget* {
         form.DataSetEditor().SelectNode(stage->FindChild("Date"));
         return form.DataSetEditor().CellEditor();
       }},
      {"view", [&]() -> QWidget* { return form.MainView(); }},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 80 && !form.Action("DigitizeSkipAction")->isEnabled(); ++i) ClickLandmarks(form, w.Model(), 1);
    ASSERT_TRUE(form.Action("DigitizeSkipAction")->isEnabled()) << c.Name;
    QWidget* focus = c.Focus();
    ASSERT_NE(focus, nullptr) << c.Name;
    focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focus) << c.Name;
    const int skipped = skips, deleted = deletes;
    const std::string skippedFrom = w.PS().Point->GetIdentifier();
    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(skips, skipped + 1) << c.Name;
    EXPECT_NE(w.PS().Point->GetIdentifier(), skippedFrom) << c.Name;
    ASSERT_TRUE(form.Action("DigitizeDeleteAction")->isEnabled()) << c.Name;
    QWidget* now = QApplication::focusWidget();
    QTest::keyClick(now ? now : focus, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(deletes, deleted + 1) << c.Name;
    EXPECT_EQ(XmlNodeToString(form.Context().Patient()->Maindata()), mainBefore) << c.Name;
    EXPECT_EQ(form.Context().PS->History.Count(), history) << c.Name << ": nothing undone";
  }
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}


// The grid's cells, column by column: heading, then each definition row's value.
std::vector<std::string> GridCells(const TVariableView& grid) {
  std::vector<std::string> cells;
  const TVariableGridModel& m = grid.Model();
  for (int c = 1; c < m.ColumnCount(); ++c) {
    cells.push_back(m.Heading(c));
    for (int r = 1; r < m.RowCount(); ++r)
      if (!m.IsGroupRow(r)) cells.push_back(m.RowLabel(r) + "=" + m.Cell(r, c).Value);
  }
  return cells;
}

// Start hides the stages before the reference stage, and Accept Reference the reference stage
// itself: the difference rows are measured against the stages still shown, as a recomputation of
// the whole patient measures them.
TEST(DigitizingCommands, AfterStartAndAcceptReferenceTheGridIsWhatTheDocumentRecomputedGives) {
  DigitizingWindow w;
  IXMLPatient patient = w.Form.Context().Patient();
  for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) s->SetVisible(true);
  w.Form.Context().Recompute->UpdateAllVariables();
  w.Form.Context().Recompute->RefreshVariableView(true);
  const TVariableView& grid = w.Form.VariableView();
  const auto recomputed = [&] {
    patient->UpdateAllVariables(w.Form.Context().VariableDefinitions, w.Form.Context().PredefinedStructures);
    w.Form.VariableView().RefreshVariableView(patient, w.Form.Context().CurrentAnalysisName(), true);
    return GridCells(grid);
  };
  const std::vector<std::string> before = GridCells(grid);
  w.Start();
  ASSERT_EQ(w.PS().ModeView, EModeView::MVMainReference);
  const std::vector<std::string> afterStart = GridCells(grid);
  ASSERT_FALSE(afterStart.empty());
  EXPECT_EQ(afterStart.front(), "Stage3");
  EXPECT_NE(std::find(before.begin(), before.end(), "Stage2"), before.end());
  EXPECT_EQ(afterStart, recomputed()) << "after Start";
  ClickLandmarks(w.Form, w.Model(), 1);
  ASSERT_NE(w.PS().ModeView, EModeView::MVMainReference);
  const std::vector<std::string> afterAccept = GridCells(grid);
  EXPECT_EQ(afterAccept, recomputed()) << "after Accept Reference";
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}


// Where the main view shows a world point, in window pixels.
QPointF OnScreen(TQuarnForm& form, double X, double Y) {
  const TPoint2 s = form.MainView()->Geometry().WorldToScreen({X, Y});
  return {s.X, s.Y};
}

// The current picture's corners re1, re2, re3 on the screen.
std::vector<QPointF> PictureOnScreen(TQuarnForm& form, const IXMLPointData& analysis) {
  std::vector<QPointF> corners;
  for (const char* re : {"re1", "re2", "re3"}) {
    const XY p = At(analysis, re);
    corners.push_back(OnScreen(form, p.X, p.Y));
  }
  return corners;
}

double Farthest(const std::vector<QPointF>& a, const std::vector<QPointF>& b) {
  double d = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::hypot(a[i].x() - b[i].x(), a[i].y() - b[i].y()));
  return d;
}

// Stage 4 gets a frontal X-ray of its own, placed and not digitised, in the file opened again.
void GiveStage4AFrontalXray(DigitizingWindow& w) {
  TXMLDocument doc;
  doc.LoadFromFile(w.File);
  IXMLPatient written = GetPatient(doc);
  IXMLStage stage = written->GetStageByNo(4);
  stage->AppendCopy(written->GetStageByNo(1)->FindChild("Frontal"));
  IXMLPointData analysis = stage->Frontal();
  ASSERT_TRUE(analysis);
  const fs::path film = w.Inst.Xray / "frontal4.bmp";
  fs::copy_file(stage->Lateral()->Xray()->GetFilename(), film, fs::copy_options::overwrite_existing);
  analysis->Xray()->SetFilename(film.string());
  std::vector<IXMLNode> drop;
  for (const IXMLNode& point : analysis->Points()->Children())
    if (const std::string id = point->Attribute("Id");
        point->NodeName() == "Point" && id != "re1" && id != "re2" && id != "re3")
      drop.push_back(point);
  for (const IXMLNode& point : drop) analysis->Points()->RemoveChild(point);
  analysis->Points()->Rehash();
  WriteXmlFile(w.File, written);
  w.Open(w.File);
}

// The first landmarks of a new lateral and a new frontal X-ray, clicked where the user sees them,
// with Auto Focus Landmark off: the landmark completing the reference relocates the picture into
// the analysis's frame, and the view follows it, so the point clicked stays under the pointer
// and, without the NSL correction's turn, the whole picture stays where it was.
TEST(DigitizingCommands, TheReferencesRelocationMovesNothingUnderThePointer) {
  struct Case {
    const char* Name;
    EAnalysisView View;
    bool NSLCorrection;
  };
  const Case cases[] = {{"lateral, NSL correction off", EAnalysisView::AVLateral, false},
                        {"lateral, NSL correction on", EAnalysisView::AVLateral, true},
                        {"frontal", EAnalysisView::AVFrontal, true}};
  for (const Case& c : cases) {
    DigitizingWindow w;
    TQuarnForm& form = w.Form;
    if (c.View == EAnalysisView::AVFrontal) GiveStage4AFrontalXray(w);
    form.Groups().Navigation().SelectDataSet(w.Stage(4), true);
    for (int no = 1; no <= 3; ++no) form.Groups().Navigation().HideDataSet(w.Stage(no));
    form.Groups().Navigation().SelectDataSet(w.Stage(4), true);
    if (c.View == EAnalysisView::AVFrontal) w.Trigger("ViewFrontalAction");
    if (form.Context().PS->View.AutoFocusLandmark) w.Trigger("DigitizeAutoFocusLandmarkAction");
    if (w.PS().NSLHorizontalCorrection != c.NSLCorrection) w.Trigger("NSLHorizontalCorrectionAction");
    ASSERT_FALSE(form.Context().PS->View.AutoFocusLandmark);
    w.Trigger("DigitizeStartAction");
    ASSERT_EQ(w.PS().State, EState::SDigitize) << c.Name;
    ASSERT_EQ(w.PS().ModeView, EModeView::MVInput) << c.Name;
    IXMLPointData cur = c.View == EAnalysisView::AVFrontal ? w.Stage(4)->Frontal() : w.Stage(4)->Lateral();
    TQOGLMainView* view = form.MainView();
    // Two clicks on the picture, 60 pixels apart and a little out of level, then a third.
    const QPoint clicks[] = {{view->width() / 2 - 60, view->height() / 2},
                             {view->width() / 2 + 20, view->height() / 2 + 14},
                             {view->width() / 2 - 40, view->height() / 2 + 40}};
    for (const QPoint& at : clicks) {
      const std::string id = w.PS().Point->GetIdentifier();
      const std::vector<QPointF> before = PictureOnScreen(form, cur);
      QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
      const XY placed = At(cur, id);
      const QPointF shown = OnScreen(form, placed.X, placed.Y);
      EXPECT_LT(std::hypot(shown.x() - at.x(), shown.y() - at.y()), 1.5)
          << c.Name << ": " << id << " stays under the pointer";
      // The NSL correction (and the frontal frame, always) turns the picture about the click.
      const bool turns = c.NSLCorrection || c.View == EAnalysisView::AVFrontal;
      if (!turns || (id != "sa" && id != "ref2")) {
        EXPECT_LT(Farthest(before, PictureOnScreen(form, cur)), 1.5) << c.Name << ": the picture after " << id;
      }
    }
    fs::create_directories("screenshots");
    EXPECT_TRUE(form.grab().save(QString("screenshots/digitizing-frame-laid-%1.png").arg(int(&c - cases))));
    w.Prompt.Answers = {EPromptAnswer::Yes};
    w.Trigger("DigitizeStopAction");
    EXPECT_TRUE(w.Prompt.Errors.empty()) << c.Name << ": " << w.Prompt.Errors.front();
  }
}


// A first X-ray's main reference turns the lateral rotation; every way out of the sequence that
// saves the patient on the way (Yes to "Stop and delete points?", Yes to the save question)
// writes the rotation the stop leaves, as it writes the landmarks the stop leaves. A command whose
// file dialog is then cancelled keeps the sequence running with its rotation until it is stopped.
TEST(DigitizingCommands, EveryWayOutOfASequenceSavesTheLateralRotationTheStopLeaves) {
  struct Case {
    const char* Name;
    std::function<void(DigitizingWindow&)> Leave;
    bool GoesOn;  // false: its file dialog is cancelled after the save
  };
  const auto trigger = [](const char* Action) {
    return [Action](DigitizingWindow& w) { w.Form.Action(Action)->trigger(); };
  };
  const Case cases[] = {
      {"Stop, then Save", [](DigitizingWindow& w) {
         w.Trigger("DigitizeStopAction");
         w.Trigger("FileSaveAction");
       }, true},
      {"File > New", trigger("FileNewAction"), true},
      {"File > Open", trigger("FileOpenAction"), false},
      {"File > Import", trigger("FileImportAction"), false},
      {"Statistics > New", trigger("StatisticsNewAction"), true},
      {"Statistics > Open", trigger("StatisticsOpenAction"), false},
      {"closing the window", [](DigitizingWindow& w) { EXPECT_TRUE(w.Form.close()); }, true},
  };
  DigitizingWindow w;
  const auto rotation = [&w] { return w.Form.Context().Patient()->Maindata()->LateralRotation(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!w.Form.isVisible()) {
      w.Form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.Form));
    }
    w.Prompt = ScriptedPrompt();
    w.Open(WriteSampleWithNewStage(w.Inst.Xray / "ceph4.bmp", w.File, true));
    const std::string placed = Landmarks(w.Stage(4)->Lateral());
    ASSERT_EQ(rotation(), 0);
    for (int no = 1; no <= 3; ++no) w.Form.Groups().Navigation().HideDataSet(w.Stage(no));
    if (w.PS().NSLHorizontalCorrection) w.Trigger("NSLHorizontalCorrectionAction");
    w.Start();
    ClickWorld(w.Form, -2000, 500);
    ClickWorld(w.Form, 2000, 1500);
    const double turned = rotation();
    ASSERT_NE(turned, 0) << "the X-ray's main reference turned it";
    w.Prompt = ScriptedPrompt();
    w.Prompt.Answers = {EPromptAnswer::Yes, EPromptAnswer::Yes};
    c.Leave(w);
    std::unique_ptr<TXMLDocument> saved = LoadPatientFile(w.File, Shipped().Refs);
    IXMLPatient file = GetPatient(*saved);
    EXPECT_EQ(file->Maindata()->ChildText("LateralRotation"), "0");
    EXPECT_EQ(Landmarks(file->GetStageByNo(4)->Lateral()), placed);
    if (!c.GoesOn) {
      ASSERT_EQ(w.PS().State, EState::SDigitize);
      EXPECT_EQ(rotation(), turned) << "the window keeps it while the sequence runs";
      EXPECT_NEAR(w.Form.MainView()->World().Rotation, turned, 1e-9);
      EXPECT_NE(Landmarks(w.Stage(4)->Lateral()), placed);
      EXPECT_TRUE(w.Form.Context().Modified);
      w.Prompt.Answers = {EPromptAnswer::Yes};
      w.Trigger("DigitizeStopAction");
      EXPECT_EQ(rotation(), 0);
      EXPECT_EQ(w.Form.MainView()->World().Rotation, 0);
    }
    EXPECT_NE(w.PS().State, EState::SDigitize);
    EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  }
}

// The lateral rotation that a stopped sequence leaves: a first X-ray's main reference set it and
// Stop takes it back; a photo sequence never touches the X-ray's. Deleting the last Lateral
// analysis of the patient takes its rotation along; deleting a later one keeps it.
TEST(DigitizingCommands, StopAndDeleteAnalysisLeaveTheLateralRotationTheXraysKeep) {
  const auto rotation = [](Window& w) { return w.Form.Context().Patient()->Maindata()->LateralRotation(); };
  {
    DigitizingWindow w;
    w.Form.Context().Patient()->Maindata()->SetLateralRotation(0);
    for (int no = 1; no <= 3; ++no) w.Form.Groups().Navigation().HideDataSet(w.Stage(no));
    w.Form.Groups().Navigation().SelectDataSet(w.Stage(4), true);
    if (w.PS().NSLHorizontalCorrection) w.Trigger("NSLHorizontalCorrectionAction");
    w.Trigger("DigitizeStartAction");
    ClickWorld(w.Form, -2000, 500);
    ClickWorld(w.Form, 2000, 1500);
    ASSERT_NE(rotation(w), 0) << "the X-ray's main reference turned it";
    EXPECT_NEAR(w.Form.MainView()->World().Rotation, rotation(w), 1e-9);
    w.Prompt.Answers = {EPromptAnswer::Yes};
    w.Trigger("DigitizeStopAction");
    EXPECT_EQ(rotation(w), 0) << "X-ray stopped";
    EXPECT_EQ(w.Form.MainView()->World().Rotation, 0);
    EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  }
  {
    Window w;
    w.Open(SampleWithPhoto(w.Inst));
    w.Form.Context().Patient()->Maindata()->SetLateralRotation(7.5);
    w.Form.Groups().Navigation().SelectDataSet(w.Form.Context().Patient()->GetStageByNo(2), true);
    w.Trigger("ViewPhotoAction");
    w.Trigger("DigitizeStartAction");
    ASSERT_EQ(w.Form.Context().PS->State, EState::SDigitize);
    w.Trigger("DigitizeAcceptReferenceAction");
    ClickLandmarks(w.Form, w.Form.Context().Patient()->GetStageByNo(1)->Lateral(), 3);
    w.Prompt.Answers = {EPromptAnswer::Yes};
    w.Trigger("DigitizeStopAction");
    ASSERT_EQ(w.Form.Context().PS->State, EState::SStage);
    EXPECT_EQ(rotation(w), 7.5) << "photo stopped";
    w.Trigger("ViewXrayAction");
    EXPECT_EQ(w.Form.MainView()->World().Rotation, 7.5) << "the X-ray drawn as it was digitised";
    EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  }
  {
    Window w;
    w.Open(w.CopySample());
    IXMLPatient patient = w.Form.Context().Patient();
    patient->Maindata()->SetLateralRotation(4.5);
    // Stage 3's Lateral, then stage 2's, then stage 1's, the last one (by the file manager's road).
    for (int no : {3, 2, 1}) {
      IXMLStage stage = patient->GetStageByNo(no);
      for (const char* other : {"Frontal", "UpperArch", "LowerArch", "Articulator"})
        if (IXMLPointData a = stage->GetAnalysis(other)) {
          w.Prompt.Answers = {EPromptAnswer::Yes};
          w.Form.Groups().Tools().DeleteAnalysis(stage, a);
        }
      w.Prompt.Answers = {EPromptAnswer::Yes};
      w.Form.Groups().Tools().DeleteAnalysis(stage, stage->Lateral());
      ASSERT_FALSE(stage->Lateral()) << no;
      EXPECT_EQ(rotation(w), no == 1 ? 0 : 4.5) << "stage " << no << "'s Lateral deleted";
    }
    EXPECT_EQ(w.Form.MainView()->World().Rotation, 0);
    EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  }
}

// Start greyed on a digitised picture says why in its hint (the tool tip and the status line text
// of the menu entry), and how to digitize again; on a picture to digitize it is the plain hint.
TEST(DigitizingCommands, StartGreyedOnADigitisedPictureSaysHowToDigitizeAgain) {
  DigitizingWindow w;
  QAction* start = w.Form.Action("DigitizeStartAction");
  w.Form.Groups().Navigation().SelectDataSet(w.Stage(1), true);
  ASSERT_FALSE(start->isEnabled());
  const std::string hint = start->statusTip().toStdString();
  EXPECT_EQ(hint.rfind("Digitizer Start (The Lateral X-ray of this stage is digitised.", 0), 0u) << hint;
  EXPECT_NE(hint.find("Stage > Delete Analysis"), std::string::npos) << hint;
  EXPECT_EQ(start->toolTip(), start->statusTip());
  w.Form.Groups().Navigation().SelectDataSet(w.Stage(4), true);
  ASSERT_TRUE(start->isEnabled());
  EXPECT_EQ(start->statusTip().toStdString(), "Digitizer Start");
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}


// Auto Focus Landmark on a view turned by the lateral rotation (NSL correction off): after each
// click the next landmark's predicted place is in the middle of the view.
TEST(DigitizingCommands, AutoFocusPutsThePredictionInTheMiddleOfATurnedView) {
  DigitizingWindow w;
  TQuarnForm& form = w.Form;
  for (int no = 1; no <= 3; ++no) form.Groups().Navigation().HideDataSet(w.Stage(no));
  form.Groups().Navigation().SelectDataSet(w.Stage(4), true);
  if (!form.Context().PS->View.AutoFocusLandmark) w.Trigger("DigitizeAutoFocusLandmarkAction");
  if (w.PS().NSLHorizontalCorrection) w.Trigger("NSLHorizontalCorrectionAction");
  w.Trigger("DigitizeStartAction");
  TQOGLMainView* view = form.MainView();
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, {view->width() / 2 - 80, view->height() / 2});
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, {view->width() / 2 + 20, view->height() / 2 + 40});
  ASSERT_GT(std::abs(view->World().Rotation), 5) << "the lateral rotation turns the view";
  for (int i = 0; i < 3; ++i) {
    double x = 0, y = 0;
    ASSERT_TRUE(w.PS().Sequence.HasPrediction(x, y)) << w.PS().Point->GetIdentifier();
    const QPointF shown = OnScreen(form, x, y);
    EXPECT_NEAR(shown.x(), view->width() / 2.0, 1.5) << w.PS().Point->GetIdentifier();
    EXPECT_NEAR(shown.y(), view->height() / 2.0, 1.5) << w.PS().Point->GetIdentifier();
    ClickWorld(form, x, y);
  }
  w.Prompt.Answers = {EPromptAnswer::Yes};
  w.Trigger("DigitizeStopAction");
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}

// Where a screen point lies on the picture whose corners re1, re2, re3 are on the screen at
// Corners: the fractions of its width (from re1 to re3) and of its height (from re1 to re2).
QPointF OnPicture(const std::vector<QPointF>& Corners, QPointF At) {
  const QPointF across = Corners[2] - Corners[0], down = Corners[1] - Corners[0], d = At - Corners[0];
  const double det = across.x() * down.y() - across.y() * down.x();
  return {(d.x() * down.y() - d.y() * down.x()) / det, (across.x() * d.y() - across.y() * d.x()) / det};
}

// With Auto Focus Landmark on, the frame's two clicks of a new lateral and a new frontal X-ray:
// the first moves nothing, so the second lands on the picture where it was aimed as the first left
// it; the next landmark is focused once the frame is laid.
TEST(DigitizingCommands, TheFramesSecondClickLandsWhereItWasAimedWithAutoFocusOn) {
  for (const EAnalysisView view : {EAnalysisView::AVLateral, EAnalysisView::AVFrontal}) {
    const std::string name = AnalysisViewName(view);
    SCOPED_TRACE(name);
    DigitizingWindow w;
    TQuarnForm& form = w.Form;
    if (view == EAnalysisView::AVFrontal) GiveStage4AFrontalXray(w);
    for (int no = 1; no <= 3; ++no) form.Groups().Navigation().HideDataSet(w.Stage(no));
    form.Groups().Navigation().SelectDataSet(w.Stage(4), true);
    if (view == EAnalysisView::AVFrontal) w.Trigger("ViewFrontalAction");
    if (!form.Context().PS->View.AutoFocusLandmark) w.Trigger("DigitizeAutoFocusLandmarkAction");
    w.Trigger("DigitizeStartAction");
    ASSERT_EQ(w.PS().ModeView, EModeView::MVInput);
    IXMLPointData cur = view == EAnalysisView::AVFrontal ? w.Stage(4)->Frontal() : w.Stage(4)->Lateral();
    TQOGLMainView* main = form.MainView();
    const QPoint first(main->width() / 2 - 60, main->height() / 2), second(main->width() / 2 + 40, main->height() / 2 + 6);
    const std::vector<QPointF> before = PictureOnScreen(form, cur);
    QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier, first);
    EXPECT_LT(Farthest(before, PictureOnScreen(form, cur)), 0.5) << "the view keeps still for the frame's second click";
    ASSERT_TRUE(w.PS().Sequence.LayingFrame());
    const std::string id = w.PS().Point->GetIdentifier();
    const QPointF aimed = OnPicture(before, second);
    QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier, second);
    const XY placed = At(cur, id);
    const QPointF landed = OnPicture(PictureOnScreen(form, cur), OnScreen(form, placed.X, placed.Y));
    EXPECT_NEAR(landed.x(), aimed.x(), 0.002) << id << " on the picture where it was aimed";
    EXPECT_NEAR(landed.y(), aimed.y(), 0.002) << id;
    ASSERT_FALSE(w.PS().Sequence.LayingFrame());
    double x = 0, y = 0;
    ASSERT_TRUE(w.PS().Sequence.HasPrediction(x, y)) << w.PS().Point->GetIdentifier();
    const QPointF next = OnScreen(form, x, y);
    EXPECT_NEAR(next.x(), main->width() / 2.0, 1.5) << "the landmark after the frame is focused";
    EXPECT_NEAR(next.y(), main->height() / 2.0, 1.5);
    w.Prompt.Answers = {EPromptAnswer::Yes};
    w.Trigger("DigitizeStopAction");
    EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  }
}

// A later stage's lateral X-ray begins with the reference tracing laid over it: the status line
// says what to do for a film facing right, and names a mirror that differs from the reference
// stage's; a film mirrored as the reference stage's is gets no word about it.
TEST(DigitizingCommands, ALaterStagesOverlaySaysWhatToDoForAFilmFacingRight) {
  struct Case {
    const char* Name;
    bool ReferenceMirrored, Mirrored;
    const char* Words;
  };
  const Case cases[] = {
      {"neither mirrored", false, false, "   -   A film facing right: Stop, set the Xray row's Mirror to True, then Start again"},
      {"the reference stage's mirrored", true, false,
       "   -   The reference stage's X-ray is mirrored, this one is not: if the tracing faces the other way, Stop, set "
       "the Xray row's Mirror to True, then Start again"},
      {"this one mirrored", false, true,
       "   -   This X-ray is mirrored, the reference stage's is not: if the tracing faces the other way, Stop, set the "
       "Xray row's Mirror to False, then Start again"},
      {"both mirrored", true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DigitizingWindow w;
    w.Stage(3)->Lateral()->Xray()->SetMirror(c.ReferenceMirrored);
    w.Stage(4)->Lateral()->Xray()->SetMirror(c.Mirrored);
    w.Start();
    ASSERT_EQ(w.PS().ModeView, EModeView::MVMainReference);
    // The words before the group's hint, which the definition picture's corner shows as well.
    EXPECT_EQ(w.Form.Context().Status.Message(),
              std::string("Overlay reference: CranialBaseReference (cbr1-sa)") + c.Words +
                  "   -   First nasion, then the anterior wall of sella turcica; on later stages superimpose on the "
                  "anterior cranial base");
    if (&c == cases) {
      fs::create_directories("screenshots");
      EXPECT_TRUE(w.Form.grab().save("screenshots/digitizing-overlay-facing.png"));
    }
    // Once laid, the words go with the overlay.
    w.Trigger("DigitizeAcceptReferenceAction");
    EXPECT_EQ(w.Form.Context().Status.Message().find("Mirror"), std::string::npos);
    w.Prompt.Answers = {EPromptAnswer::Yes};
    w.Trigger("DigitizeStopAction");
    EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  }
}

// A stopped sequence, by Stop or by the stop a command forces, is not said to have ended as a
// finished one, and the main view looks again where Start found it, however it was zoomed, panned
// and turned meanwhile; a finished sequence keeps the view.
TEST(DigitizingCommands, AStoppedSequenceSaysSoAndTheViewIsWhereStartFoundIt) {
  struct Case {
    const char* Name;
    std::function<void(DigitizingWindow&)> End;
  };
  const Case cases[] = {
      {"Stop", [](DigitizingWindow& w) {
         w.Prompt.Answers = {EPromptAnswer::Yes};
         w.Trigger("DigitizeStopAction");
       }},
      {"the stop a command forces", [](DigitizingWindow& w) { w.Form.Groups().OpenPatient().ForceDigitizeStop(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DigitizingWindow w;
    TQOGLMainView* view = w.Form.MainView();
    const auto world = [view] {
      return std::vector<double>{view->World().ZoomRatio, view->World().TranslationX, view->World().TranslationY, view->World().Rotation};
    };
    view->World().TranslationX = 310;
    view->World().TranslationY = -240;
    w.Form.Groups().Navigation().SelectDataSet(w.Stage(4), true);
    const std::vector<double> atStart = world();
    w.Trigger("DigitizeStartAction");
    ASSERT_EQ(w.PS().State, EState::SDigitize);
    w.Trigger("DigitizeAcceptReferenceAction");
    ClickLandmarks(w.Form, w.Model(), 6);
    view->ZoomIn();
    view->ZoomIn();
    view->World().TranslationX = -4000;
    ASSERT_NE(world(), atStart);
    w.Prompt.Informations.clear();
    c.End(w);
    ASSERT_EQ(w.PS().State, EState::SStage);
    EXPECT_EQ(world(), atStart);
    EXPECT_TRUE(w.Prompt.Informations.empty()) << w.Prompt.Informations.front();
    EXPECT_NE(w.Form.Context().Status.Hint(), "End of point sequence");
    if (&c == cases) {
      EXPECT_EQ(w.Form.Context().Status.Hint(), "Digitizing stopped: the landmarks of the sequence were deleted.");
    }
    EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  }
}

// With Auto Focus Landmark on, Accept Reference of the main reference's overlay and of a later
// reference group's puts the next landmark's predicted place in the middle of the view.
TEST(DigitizingCommands, AutoFocusMovesOntoTheNextLandmarkAfterAcceptReference) {
  DigitizingWindow w;
  TQuarnForm& form = w.Form;
  if (!form.Context().PS->View.AutoFocusLandmark) w.Trigger("DigitizeAutoFocusLandmarkAction");
  w.Start();
  TQOGLMainView* view = form.MainView();
  for (const char* overlay : {"main reference", "reference group"}) {
    SCOPED_TRACE(overlay);
    if (std::string(overlay) == "reference group") w.ClickToReferenceOverlay();
    ASSERT_TRUE(w.PS().IsOverlay);
    view->World().TranslationX = view->World().TranslationX + 2500;
    w.Trigger("DigitizeAcceptReferenceAction");
    ASSERT_FALSE(w.PS().IsOverlay);
    double x = 0, y = 0;
    ASSERT_TRUE(w.PS().Sequence.HasPrediction(x, y)) << w.PS().Point->GetIdentifier();
    const QPointF shown = OnScreen(form, x, y);
    EXPECT_NEAR(shown.x(), view->width() / 2.0, 1.5) << w.PS().Point->GetIdentifier();
    EXPECT_NEAR(shown.y(), view->height() / 2.0, 1.5) << w.PS().Point->GetIdentifier();
  }
  w.Prompt.Answers = {EPromptAnswer::Yes};
  w.Trigger("DigitizeStopAction");
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}

}  // namespace
