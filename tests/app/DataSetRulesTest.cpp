// Checks what a committed value of the data-set editor brings about in the document, on one started window: renumbering, regimen, dates and ages, RUS stages, pictures and their rescaling with the aspect lock, filters, coordinates, the articulator, a statistics mean, the simulation keys, and the RUS stages typed into the editor end to end (screenshots/data-set-rus-change.png).
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "app/editors/PropertyEditor.h"
#include "app/editors/VariableGrid.h"
#include "tests/app/CommandWindow.h"
#include "display/drawing/Regimen.h"
#include "tests/app/EditorCells.h"
#include "model/ArticulatorData.h"
#include "model/Bitmap32.h"
#include "model/CDS.h"
#include "model/Collections.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

// Holds a copy of a landmark's coordinates, so a map taken before a commit keeps the old values
// while the document's own points are moved.
struct XY {
  double X, Y;
};

// Every valid landmark of a point set by Id.
std::map<std::string, XY> Landmarks(const IXMLPoints& Points) {
  std::map<std::string, XY> result;
  // The function returns a value, so a fatal ASSERT cannot be used here. A null point set is
  // recorded as a failure and the test goes on with an empty map.
  if (!Points) {
    ADD_FAILURE() << "no point set";
    return result;
  }
  // Children that are no points, and points without a valid position, are left out. If two points
  // share an Id, the later one in document order stays in the map.
  for (const IXMLNode& child : Points->Children())
    if (IXMLPoint point = child->TryAs<TXMLPoint>(); point && point->IsValid2D())
      result[point->GetId()] = {point->GetX(), point->GetY()};
  return result;
}

// Counts the landmarks of Before that are gone from After or differ in X or Y. The comparison is
// exact, without a tolerance, so a result of 0 means that the coordinates are identical to the
// last bit. Landmarks found in After alone are not counted, and an empty Before gives 0.
int Moved(const std::map<std::string, XY>& Before, const std::map<std::string, XY>& After) {
  int moved = 0;
  for (const auto& [id, at] : Before)
    if (auto found = After.find(id); found == After.end() || found->second.X != at.X || found->second.Y != at.Y)
      ++moved;
  return moved;
}

class DataSetRules : public SharedWindowTest {
protected:
  void SetUp() override {
    // Every test starts on the sample as shipped; the changes of the last one are discarded.
    W->Prompt.Errors.clear();
    // The window is shared by the tests, so answers left in the queue by one test must not be
    // there to answer a question raised in the next.
    W->Prompt.Answers.clear();
    // The lock belongs to the window and not to the sample, so opening the document again is not
    // relied on to reset it. A test that stops early with the lock off would otherwise change the
    // rescaling in the tests after it.
    LockAspectRatio(true);
    W->Open(W->CopySample());
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
    ASSERT_FALSE(Form().Context().Modified);
  }
  void TearDown() override { EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front(); }

  static TQuarnForm& Form() { return W->Form; }
  // The lock's command run when its mark differs.
  static void LockAspectRatio(bool On) {
    // trigger() toggles a checkable action, so it must be skipped when the mark is already right,
    // or it would switch the lock the wrong way. Unlike setChecked(), it also emits the triggered
    // signal, as a click in the menu does.
    QAction* lock = Form().Action("EditLockAspectRatioAction");
    if (lock->isChecked() != On) lock->trigger();
  }
  static TValueListEditorExt& Editor() { return W->Form.DataSetEditor(); }
  static IXMLPatient Patient() { return W->Form.Context().Patient(); }
  // Looks the stage up by its number at the time of the call. After a renumbering the old number
  // finds nothing, so a test that changes "No" has to ask again with the new one.
  static IXMLStage Stage(int No) { return Patient()->GetStageByNo(No); }
  static IXMLSimulation Simulation(int No) { return Patient()->GetSimulationByNo(No); }
  static std::vector<std::string> ComboItems() {
    auto* combo = W->Form.findChild<QComboBox*>("ActiveDatasetCombo");
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
  }

  static void Commit(const IXMLNode& Node, const std::string& Text) { CommitCell(Editor(), Node, Text); }
  // Commits to a named child of Parent. A failed ASSERT_TRUE leaves just this helper, not the
  // calling test, which then runs on without the commit having been made.
  static void Commit(const IXMLNode& Parent, const char* Child, const std::string& Text) {
    ASSERT_TRUE(Parent);
    Commit(Parent->FindChild(Child), Text);
  }
  // The stage (simulation) becomes the current data set, as its forced command does.
  static void Current(const IXMLDataSet& DataSet) { Form().Groups().Navigation().ForceDataSetActionExecute(DataSet); }

};

}  // namespace

// Renumbers stage 3 to 5 and then simulation 2 to 7 in the same document, so the second half also
// checks that the reference to stage 5 outlives the simulation's own renumbering.
TEST_F(DataSetRules, RenumberingMovesTheCommandAndComboEntryAndTheSimulationsFollowAStage) {
  Current(Stage(3));
  Commit(Stage(3), "No", "5");
  ASSERT_TRUE(Stage(5));
  EXPECT_FALSE(Stage(3));
  EXPECT_EQ(Patient()->Stages()->Current(), Stage(5));
  // The renumbered entry is expected at the end of the list, behind the simulations, and not
  // sorted in among the stages.
  EXPECT_EQ(ComboItems(), (std::vector<std::string>{"Stage1", "Stage2", "Simulation1", "Simulation2", "Simulation3",
                                                    "Stage5"}));
  EXPECT_EQ(W->Form.findChild<QComboBox*>("ActiveDatasetCombo")->currentText(), "Stage5");
  EXPECT_FALSE(Form().Action("Stage3Action")->isVisible());
  EXPECT_FALSE(Form().Action("Stage3Action")->isChecked());
  EXPECT_TRUE(Form().Action("Stage5Action")->isVisible());
  EXPECT_TRUE(Form().Action("Stage5Action")->isEnabled());
  EXPECT_TRUE(Form().Action("Stage5Action")->isChecked());
  // Simulation 2 refers to two stages: the reference to stage 1 must stay, while the one to the
  // renumbered stage becomes 5. Simulation 3 has the renumbered stage as its first reference, so
  // both reference fields are covered.
  EXPECT_EQ(Simulation(2)->Reference1(), "1");
  EXPECT_EQ(Simulation(2)->Reference2(), "5");
  EXPECT_EQ(Simulation(3)->Reference1(), "5");
  // Compared with the rule itself instead of a fixed true or false: what matters is that the
  // command was refreshed after the renumbering.
  EXPECT_EQ(Form().Action("AnalysisAddAction")->isEnabled(), Form().Context().PS->CanAddAnalysis());
  EXPECT_TRUE(Form().Context().Modified);

  // A simulation takes its new number alone; no reference names a simulation.
  Current(Simulation(2));
  Commit(Simulation(2), "No", "7");
  ASSERT_TRUE(Simulation(7));
  EXPECT_EQ(Patient()->Simulations()->Current(), Simulation(7));
  EXPECT_FALSE(Form().Action("Simulation2Action")->isVisible());
  EXPECT_TRUE(Form().Action("Simulation7Action")->isChecked());
  EXPECT_EQ(ComboItems().back(), "Simulation7");
  EXPECT_EQ(Simulation(7)->Reference2(), "5");
}

// A committed date recomputes several ages and the variables several times; the window reads the
// editor's values again and refills the grid once, after the commit.
TEST_F(DataSetRules, ACommittedDateReachesTheEditorsValuesAndTheGridOnce) {
  IXMLStage stage = Stage(2);
  Current(stage);
  // Emptied directly on the node, past the editor, so that the commit of the date below has a
  // second field to fill in.
  stage->SetChildText("DateOfTeeth", "");
  TCommandContext& ctx = Form().Context();
  std::vector<unsigned> applied;
  // The window's own callback is copied first, because the wrapper has to call it and the test has
  // to put it back.
  const std::function<void()> apply = ctx.ApplyChanges;
  ctx.ApplyChanges = [&] {
    // The pending change kinds are taken for the record and then reported again, so that the
    // original callback still finds them and updates the window as usual.
    const unsigned changes = ctx.TakeChanges();
    applied.push_back(changes);
    ctx.Changed(changes);
    apply();
  };
  Commit(stage, "Date", "20-09-21");
  // The wrapper captures local variables by reference while the window outlives this test. It is
  // taken out again before the first check, so that no later change can call it with dangling
  // references.
  ctx.ApplyChanges = apply;
  // Counts the rounds of applied changes whose mask contains Kind. One round may carry several
  // kinds, so a single round can give 1 for both the values and the variables.
  const auto reported = [&](unsigned Kind) {
    return std::count_if(applied.begin(), applied.end(), [&](unsigned Changes) { return (Changes & Kind) != 0; });
  };
  EXPECT_EQ(reported(CHDataSetValues), 1);
  EXPECT_EQ(reported(CHVariables), 1);
  EXPECT_EQ(reported(CHMainDataValues), 0) << "the main data did not change";
  // What the rules wrote besides the committed row is shown.
  EXPECT_EQ(Editor().Rows().Row(Editor().Rows().FindNode(stage->FindChild("DateOfTeeth"))).Value, "20-09-21");
  const TVariableGridModel& grid = Form().VariableView().Model();
  EXPECT_GT(grid.ColumnCount(), 1);
}

TEST_F(DataSetRules, RegimenDatesAndAges) {
  // No call of Current is needed: the sample opens with stage 1 as the editor's root.
  Commit(Stage(1), "Regimen", "Standard");
  ASSERT_TRUE(Form().Context().PS->Regimen);
  EXPECT_EQ(Form().Context().PS->Regimen->Attribute("Id"), "Standard");

  // A new date: the chronological age follows, an empty date of the teeth takes the stage date,
  // a filled date of the height keeps its own.
  IXMLStage stage = Stage(2);
  Current(stage);
  stage->SetChildText("DateOfTeeth", "");
  stage->SetChildText("DateOfHeight", "2022-01-02");
  Commit(stage, "Date", "20-09-21");
  // The editor takes and shows dates as day-month-year with two digits, while the document stores
  // year-month-day: "20-09-21" is kept as "2021-09-20".
  EXPECT_EQ(stage->ChildText("Date"), "2021-09-20");
  EXPECT_EQ(stage->CDS()->ChronologicalAge()->Text(), "12:7");
  EXPECT_EQ(stage->ChildText("DateOfTeeth"), "2021-09-20");
  EXPECT_EQ(stage->ChildText("DateOfHeight"), "2022-01-02");
  // This date is not set by the test. It comes filled from the sample and so must keep its value,
  // like the date of the height.
  EXPECT_EQ(stage->ChildText("DateOfRusStages"), "2022-03-16");
  EXPECT_EQ(Editor().Rows().Row(Editor().Rows().FindNode(stage->FindChild("DateOfTeeth"))).Value, "20-09-21");

  // A RUS change moves the skeletal age, the heights and the simulations from the stage.
  IXMLStage first = Stage(1);
  Current(first);
  const std::string skeletal = first->CDS()->SkeletalAge()->Text();
  const double predicted = first->CDS()->PredictedHeight();
  for (int no : {1, 2, 3}) ASSERT_TRUE(Simulation(no)->Lateral()) << no;
  // The predictions are copied before the commit. Simulation 1 depends on stage 1 and has to move,
  // while simulation 3 serves as the control that has to stay.
  const auto growth = Landmarks(Simulation(1)->Lateral()->CalculatedPoints());
  const auto surgical = Landmarks(Simulation(3)->Lateral()->CalculatedPoints());
  Commit(first, "RusStages", "HH-HHH-HHH-HH-HHH");
  EXPECT_NE(first->CDS()->SkeletalAge()->Text(), skeletal);
  EXPECT_FALSE(first->CDS()->SkeletalAge()->Text().empty());
  EXPECT_NE(first->CDS()->PredictedHeight(), predicted);
  // Asking for more than 10 moved landmarks shows that the prediction as a whole was made again,
  // not that a few points were shifted.
  EXPECT_GT(Moved(growth, Landmarks(Simulation(1)->Lateral()->CalculatedPoints())), 10);
  EXPECT_EQ(Moved(surgical, Landmarks(Simulation(3)->Lateral()->CalculatedPoints())), 0)
      << "simulation 3 starts from stage 3";
  EXPECT_EQ(Editor().Rows().Row(Editor().Rows().FindNode(first->CDS()->SkeletalAge())).Value,
            first->CDS()->SkeletalAge()->Text());
  EXPECT_TRUE(Form().Context().Modified);
}

// Landmarks scale by old resolution / new resolution on each axis. With the lock, the other
// resolution changes in proportion: X from 100 to 200 takes Y from 150 to 300, and both axes of
// the landmarks scale by 100 / 200 = 0.5. Without the lock Y stays at 150 and just the X
// coordinates are halved. Typing 75 for a Y of 150 takes X from 100 to 50 and doubles both
// coordinates.
TEST_F(DataSetRules, ResolutionsRescaleTheLandmarksWithTheAspectLockAlsoWithoutALoadedPicture) {
  IXMLPointData lateral = Stage(1)->Lateral();
  IXMLPicture xray = lateral->Xray();
  ASSERT_FALSE(Form().Groups().DataSetEditor().PictureHasBitmap(xray)) << "the sample's pictures are not loaded";
  EXPECT_FALSE(Form().Groups().DataSetEditor().PictureHasBitmap(nullptr));
  struct Case {
    bool Lock;
    const char* Row;
    double X, Y;  // the resolutions before
    const char* Typed;
    double NewX, NewY;      // the resolutions after
    double ScaleX, ScaleY;  // of the landmarks
    bool Warned;
  } cases[] = {
      {true, "ResolutionX", 100, 150, "200", 200, 300, 0.5, 0.5, false},
      {false, "ResolutionX", 100, 150, "200", 200, 150, 0.5, 1, false},
      {true, "ResolutionY", 100, 150, "75", 50, 75, 2, 2, false},
      // An old resolution of 0 gives no proportion: the other resolution and the landmarks stay.
      {true, "ResolutionX", 0, 150, "200", 200, 150, 1, 1, true},
      {true, "ResolutionY", 100, 0, "50", 100, 50, 1, 1, true},
      // A new resolution of 0 rescales nothing, and the other one keeps its value.
      {true, "ResolutionX", 100, 150, "0", 0, 150, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Row) + " " + c.Typed + (c.Lock ? " locked" : ""));
    LockAspectRatio(c.Lock);
    // The starting resolutions are written past the editor, so ForcedUpdate has to bring its rows
    // up to date before a value is committed through them.
    xray->SetResolutionX(c.X);
    xray->SetResolutionY(c.Y);
    Editor().ForcedUpdate();
    // Taken anew in each round, because the landmarks keep the scaling of the cases before. The
    // factors of a case refer to this state and not to the sample.
    const auto before = Landmarks(lateral->Points());
    Commit(xray, c.Row, c.Typed);
    EXPECT_EQ(xray->GetResolutionX(), c.NewX);
    EXPECT_EQ(xray->GetResolutionY(), c.NewY);
    const auto after = Landmarks(lateral->Points());
    // Checked before the loop, since at() throws for a landmark that has gone missing.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [id, at] : before) {
      EXPECT_NEAR(after.at(id).X, at.X * c.ScaleX, 1) << id;
      EXPECT_NEAR(after.at(id).Y, at.Y * c.ScaleY, 1) << id;
    }
    EXPECT_EQ(!Form().Context().Status.Message().empty(), c.Warned) << Form().Context().Status.Message();
    // The Y row is read even when X was typed, which shows that the resolution changed by the lock
    // reaches the editor as well as the document.
    EXPECT_EQ(Editor().Rows().Row(Editor().Rows().FindNode(xray->FindChild("ResolutionY"))).Value,
              FloatToStrDot(c.NewY));
    // The message is cleared so that a warning from this case is not taken for one of the next.
    Form().Context().Status.ShowMessageText("");
  }
  EXPECT_TRUE(Form().Context().Modified);
}

// An enlargement is a percentage on top of 100, and landmarks scale by (100 + old) / (100 + new).
// The X-ray goes from 10 to 21, which gives 110 / 121. The model and the photo start at 0, so 10
// gives 100 / 110 and 25 gives 100 / 125.
TEST_F(DataSetRules, EnlargementsRescaleTheirOwnLandmarksWithoutALoadedPicture) {
  IXMLStage stage = Stage(1);
  struct Case {
    const char* Analysis;
    const char* Picture;
    const char* Typed;
    double Scale;
  } cases[] = {{"Lateral", "Xray", "21", 110.0 / 121}, {"UpperArch", "Model", "10", 100.0 / 110},
               {"Lateral", "Photo", "25", 100.0 / 125}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Analysis) + "." + c.Picture);
    IXMLPointData analysis = stage->GetAnalysis(c.Analysis);
    const bool photo = std::string(c.Picture) == "Photo";
    // A photo has its own point set beside that of the X-ray or model. The committed picture must
    // scale its own set and leave the other one alone, which may be absent.
    IXMLPoints scaled = photo ? analysis->PhotoPoints() : analysis->Points();
    IXMLPoints other = photo ? analysis->Points() : analysis->PhotoPoints();
    const auto before = Landmarks(scaled);
    const auto untouched = other ? Landmarks(other) : std::map<std::string, XY>();
    // Without enough landmarks the loop below would check little or nothing and still pass.
    ASSERT_GT(before.size(), 3u);
    Commit(analysis->FindChild(c.Picture), "Enlargement", c.Typed);
    const auto after = Landmarks(scaled);
    for (const auto& [id, at] : before) {
      EXPECT_NEAR(after.at(id).X, at.X * c.Scale, 1) << id;
      EXPECT_NEAR(after.at(id).Y, at.Y * c.Scale, 1) << id;
    }
    if (other) {
      EXPECT_EQ(Moved(untouched, Landmarks(other)), 0);
    }
  }
}

TEST_F(DataSetRules, StatisticsMeanSkipsTheAgesButStillRescales) {
  IXMLStage stage = Stage(1);
  // The keywords are set directly on the node and not committed. The rules are expected to read
  // them when the later commits are made.
  Patient()->Maindata()->SetChildText("Keywords", "Statistics Mean");
  stage->SetChildText("DateOfTeeth", "");
  const std::string skeletal = stage->CDS()->SkeletalAge()->Text();
  const std::string chronological = stage->CDS()->ChronologicalAge()->Text();
  Commit(stage, "RusStages", "HH-HHH-HHH-HH-HHH");
  EXPECT_EQ(stage->CDS()->SkeletalAge()->Text(), skeletal);
  Commit(stage, "Date", "20-09-21");
  EXPECT_EQ(stage->CDS()->ChronologicalAge()->Text(), chronological);
  EXPECT_EQ(stage->ChildText("DateOfTeeth"), "2021-09-20") << "the dates are filled all the same";
  const auto before = Landmarks(stage->Lateral()->Points());
  Commit(stage->Lateral()->Xray(), "Enlargement", "21");
  // Evaluated from left to right in double. With brackets around 110 / 121 the integer division
  // would give 0.
  EXPECT_NEAR(Landmarks(stage->Lateral()->Points()).at("s").Y, before.at("s").Y * 110 / 121, 1);
}

TEST_F(DataSetRules, AChosenPictureIsLoadedPlacedAndShownAndFiltersRebuildIt) {
  // Stage 2's photo is not digitised: it takes the file's resolution and its placement landmarks.
  QImage image(300, 200, QImage::Format_RGB32);
  image.fill(QColor(100, 100, 100));
  image.setDotsPerMeterX(10000);  // 254 dots per inch
  image.setDotsPerMeterY(10000);
  const fs::path bmp = W->Inst.Photo / "profile.bmp";
  ASSERT_TRUE(image.save(QString::fromStdString(bmp.string())));
  IXMLStage stage = Stage(2);
  Current(stage);
  IXMLPointData lateral = stage->Lateral();
  IXMLPicture photo = lateral->Photo();
  Commit(photo, "Filename", bmp.string());
  ASSERT_TRUE(Form().Groups().DataSetEditor().PictureHasBitmap(photo));
  EXPECT_TRUE(photo->IsLoaded());
  EXPECT_NEAR(photo->GetResolutionX(), 254, 0.01);
  EXPECT_NEAR(photo->GetResolutionY(), 254, 0.01);
  // The placement landmark must be valid before its coordinates are read below.
  ASSERT_TRUE(lateral->IsValid2D("photo.re3"));
  // 300 x 200 pixels of 0.1 mm, placed 40 % to the left and 50 % up.
  EXPECT_NEAR(lateral->GetPoint("photo.re1")->GetX(), -1200, 1);
  EXPECT_NEAR(lateral->GetPoint("photo.re1")->GetY(), 1000, 1);
  EXPECT_NEAR(lateral->GetPoint("photo.re3")->GetX(), 1800, 1);
  EXPECT_EQ(Form().Context().PS->ImageView, EImageView::IVPhoto) << "the chosen picture is shown";
  // The command's state is compared with the rule that governs it, so this checks the refresh
  // after loading, whatever the rule answers.
  EXPECT_EQ(Form().Action("DigitizeStartAction")->isEnabled(), Form().Groups().Digitize().CanDigitizePicture());

  // A name without a file is reported and places nothing: the stage keeps its photo under its
  // name, in the row too.
  const double x = photo->GetResolutionX();
  Commit(photo, "Filename", (W->Inst.Photo / "missing.bmp").string());
  EXPECT_TRUE(Form().Groups().DataSetEditor().PictureHasBitmap(photo));
  EXPECT_EQ(photo->GetFilename(), bmp.string());
  EXPECT_EQ(Editor().Rows().Row(Editor().Rows().FindNode(photo->FindChild("Filename"))).Value, bmp.string());
  EXPECT_EQ(Form().Context().Status.Message(), "The picture \"" + (W->Inst.Photo / "missing.bmp").string() +
                                                   "\" was not found. The stage keeps \"" + bmp.string() + "\".");
  EXPECT_EQ(photo->GetResolutionX(), x);
  EXPECT_NEAR(lateral->GetPoint("photo.re1")->GetX(), -1200, 1);
  // An emptied name takes the picture away without a word.
  Commit(photo, "Filename", bmp.string());
  ASSERT_TRUE(Form().Groups().DataSetEditor().PictureHasBitmap(photo));
  Commit(photo, "Filename", "");
  EXPECT_FALSE(Form().Groups().DataSetEditor().PictureHasBitmap(photo));
  // Empty also means that the message about the missing file, shown a few commits earlier, is no
  // longer there.
  EXPECT_EQ(Form().Context().Status.Message(), "");

  // A filter rebuilds the shown picture from the loaded one, for a model as for an X-ray.
  struct Case {
    const char* Analysis;
    const char* Picture;
    const char* Filter;
    const char* Value;
  } cases[] = {{"UpperArch", "Model", "Brightness", "60"}, {"Lateral", "Xray", "Invert", "True"}};
  Current(Stage(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Analysis);
    IXMLPicture picture = Stage(1)->GetAnalysis(c.Analysis)->FindChild(c.Picture)->TryAs<TXMLPicture>();
    // Both bitmaps are set by hand to the same mid-grey, so the filter has a source without a
    // picture file. The loaded one must keep its pixel while the shown one changes, so that a
    // later filter value can start from the unfiltered picture again.
    picture->SetOriginalBitmap(std::make_unique<TBitmap32>(4, 4, 0xFF808080));
    picture->SetBitmap(std::make_unique<TBitmap32>(4, 4, 0xFF808080));
    Commit(picture->FindChild("Filters"), c.Filter, c.Value);
    ASSERT_TRUE(picture->GetBitmap());
    EXPECT_NE(picture->GetBitmap()->Pixel(0, 0), 0xFF808080u);
    EXPECT_EQ(picture->GetOriginalBitmap()->Pixel(0, 0), 0xFF808080u);
  }
}

TEST_F(DataSetRules, ALandmarkCoordinateRecomputesThePatientAPictureTranslationDoesNot) {
  IXMLStage stage = Stage(1);
  IXMLPoint n = stage->Lateral()->Points()->GetPoint("n");
  IXMLPoint simulated = Simulation(1)->Lateral()->CalculatedPoints()->GetPoint("n");
  const XY predicted{simulated->GetX(), simulated->GetY()};
  // A simulated landmark moved by hand shows whether the patient was recomputed.
  simulated->SetXY(predicted.X + 777, predicted.Y);

  IXMLPicture xray = stage->Lateral()->Xray();
  IXMLNode translation = xray->AddChild("Translation");
  translation->SetChildText("X", "0");
  translation->SetChildText("Y", "0");
  // The translation node was added after the editor had built its rows. Setting the root again
  // gives the new node a row that can be committed to.
  Editor().SetRootNode(stage);
  Commit(translation, "X", "150");
  EXPECT_EQ(translation->ChildText("X"), "150");
  EXPECT_EQ(simulated->GetX(), predicted.X + 777) << "no recomputation";

  // The cast drops the fraction, so a whole number is typed, about 100 units from the old place.
  Commit(n, "X", std::to_string(static_cast<int>(n->GetX()) + 100));
  EXPECT_EQ(n->GetX(), std::stod(n->ChildText("X"))) << "the point read its text";
  // The landmark is fetched again from the simulation, because making it again may replace the
  // point objects and leave the earlier pointer with an old one.
  IXMLPoint after = Simulation(1)->Lateral()->CalculatedPoints()->GetPoint("n");
  EXPECT_NE(after->GetX(), predicted.X + 777) << "the simulation was made again";
  EXPECT_TRUE(Form().Context().Modified);
}

// Simulation 3 starts from stage 3, so its prediction shows whether a change in that stage's
// articulator was carried on.
TEST_F(DataSetRules, ArticulatorRowsRecomputeThePatient) {
  IXMLStage stage = Stage(3);
  Current(stage);
  struct Case {
    const char* Row;
    const char* Value;
  } cases[] = {{"ArticulatorType", "Standard"}, {"PinHeight", "1.5"}, {"MidlineShift", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    // Fetched and marked afresh in each round, since the commit before has made the simulation
    // again. Each of the rows must bring about a recomputation by itself.
    IXMLPoint simulated = Simulation(3)->Lateral()->CalculatedPoints()->GetPoint("n");
    const double x = simulated->GetX();
    simulated->SetX(x + 777);
    Commit(stage->Articulator(), c.Row, c.Value);
    EXPECT_EQ(stage->Articulator()->ChildText(c.Row), c.Value);
    EXPECT_NE(Simulation(3)->Lateral()->CalculatedPoints()->GetPoint("n")->GetX(), x + 777)
        << "simulation 3 made again";
  }
  EXPECT_TRUE(Form().Context().Modified);
}

// Takes one simulation from Ortho to Surgical, first refused and then accepted, and on to Growth.
// The steps build on each other: the accepted change resets the typed period, which is why the
// last change has nothing left to ask about.
TEST_F(DataSetRules, ASimulationTypeTakesItsScenarioAndOpensItsFrames) {
  IXMLSimulation simulation = Simulation(2);
  Current(simulation);
  ASSERT_EQ(simulation->SimulationType(), "Ortho");
  // Written past the editor. It differs from the scenario's default of 18, so the change of type
  // has a typed value to lose.
  simulation->FindChild("GeneralData")->SetChildText("Period", "99");
  // A period typed would be replaced by the scenario's: asked first, No keeps everything.
  W->Prompt.Questions.clear();
  W->Prompt.Answers = {EPromptAnswer::No};
  Commit(simulation, "Type", "Surgical");
  ASSERT_EQ(W->Prompt.Questions.size(), 1u);
  const std::string& question = W->Prompt.Questions[0];
  // Just the beginning, one entry and the end of the question are compared, because the list
  // between them may name further values of the sample that differ from their defaults.
  EXPECT_TRUE(question.starts_with("Type Surgical takes the scenario \"Ortho+Surgical\", whose defaults replace the "
                                   "values typed: "))
      << question;
  EXPECT_NE(question.find("GeneralData.Period 99 (default 18)"), std::string::npos) << question;
  EXPECT_TRUE(question.ends_with(". Change the type?")) << question;
  EXPECT_EQ(W->Prompt.Defaults.back(), EPromptAnswer::No) << "Return keeps the values";
  EXPECT_EQ(simulation->SimulationType(), "Ortho");
  EXPECT_EQ(simulation->FindChild("GeneralData")->ChildText("Period"), "99");
  // The refused text must not stay in the row; it shows the type that the document still has.
  EXPECT_EQ(Editor().Rows().Row(Editor().Rows().FindKey("Type")).Value, "Ortho");

  W->Prompt.Answers = {EPromptAnswer::Yes};
  Commit(simulation, "Type", "Surgical");
  EXPECT_EQ(simulation->TreatmentScenario(), "Ortho+Surgical");
  EXPECT_EQ(simulation->FindChild("GeneralData")->ChildText("Period"), "18") << "the scenario's defaults";
  // The status line says what the change reset.
  const std::string hint = Form().Context().Status.Hint();
  EXPECT_TRUE(hint.starts_with("Type Surgical takes the scenario \"Ortho+Surgical\": its defaults were set in "))
      << hint;
  EXPECT_NE(hint.find("GeneralData.Period"), std::string::npos) << hint;
  EXPECT_EQ(simulation->FindChild("Surgery")->Attribute("Expanded"), "True");
  EXPECT_EQ(simulation->FindChild("Orthopaedics")->Attribute("Expanded"), "False");
  // FindKey gives a negative number for a row that is not shown, so this checks that the frame is
  // open in the editor and not just marked as expanded in the document.
  const int surgeryRow = Editor().Rows().FindKey("Surgery.MaxSagLeFort");
  ASSERT_GE(surgeryRow, 0) << "the Surgery rows are shown";
  EXPECT_FALSE(Editor().Rows().IsReadOnly(surgeryRow)) << "a Surgical simulation takes them";
  EXPECT_EQ(Editor().RootNode(), simulation);

  // Growth: "Standard", only the general data open. Nothing typed is lost, so nothing is asked.
  W->Prompt.Questions.clear();
  Commit(simulation, "Type", "Growth");
  EXPECT_TRUE(W->Prompt.Questions.empty()) << W->Prompt.Questions.front();
  EXPECT_EQ(simulation->TreatmentScenario(), "Standard");
  EXPECT_EQ(simulation->FindChild("Surgery")->Attribute("Expanded"), "False");
  EXPECT_LT(Editor().Rows().FindKey("Surgery.MaxSagLeFort"), 0);
  EXPECT_TRUE(Form().Context().Modified);
}

TEST_F(DataSetRules, TheSurgeryValuesOfASimulationOfAnotherTypeTakeNothing) {
  IXMLSimulation simulation = Simulation(2);
  Current(simulation);
  ASSERT_EQ(simulation->SimulationType(), "Ortho");
  IXMLNode surgery = simulation->FindChild("Surgery");
  ASSERT_TRUE(surgery);
  // The rows of a closed frame are not listed, so the frame has to be opened before its value can
  // be found.
  Editor().ExpandNode(surgery);
  IXMLNode leFort = surgery->FindChild("MaxSagLeFort");
  const int row = Editor().Rows().FindNode(leFort);
  ASSERT_GE(row, 0);
  const std::string reason =
      "The Surgery values act on a Surgical simulation only; this one is Ortho: choose Type Surgical to plan surgery";
  EXPECT_TRUE(Editor().Rows().IsReadOnly(row));
  EXPECT_EQ(Editor().Rows().LockReason(row), reason);
  const std::string before = leFort->Text();
  // Committed straight to the rows, past the cell editor, which does not open for a locked row.
  // The lock must therefore hold in the rows themselves.
  EXPECT_FALSE(Editor().Rows().Commit(row, "5").Changed);
  EXPECT_EQ(leFort->Text(), before);
  // Chosen, the row opens no cell and the status line gives the reason.
  Editor().SelectNode(leFort);
  EXPECT_EQ(Editor().CellEditor(), nullptr);
  EXPECT_EQ(Form().Context().Status.Help(), reason);
  // The frames a type uses take their values.
  const int period = Editor().Rows().FindKey("GeneralData.Period");
  ASSERT_GE(period, 0);
  EXPECT_FALSE(Editor().Rows().IsReadOnly(period));
  EXPECT_EQ(Editor().Rows().LockReason(period), "");
  // Lets the event loop run for a moment, so that pending layout and painting are done before the
  // window is grabbed.
  QTest::qWait(50);
  fs::create_directories("screenshots");
  EXPECT_TRUE(Form().grab().save("screenshots/data-set-surgery-greyed.png"));
  // Opening a frame, selecting a row and a refused commit must leave the document unmodified.
  EXPECT_FALSE(Form().Context().Modified);
}

TEST_F(DataSetRules, AnotherReferenceStageReplacesThePredictedAnalyses) {
  IXMLSimulation simulation = Simulation(1);
  Current(simulation);
  // Stage 1 has a frontal analysis and stage 2 has none. Only this difference lets the test tell a
  // prediction made anew from one that kept remains of the old reference.
  ASSERT_TRUE(simulation->Frontal()) << "stage 1 has a frontal analysis";
  ASSERT_FALSE(Stage(2)->Frontal());
  const auto before = Landmarks(simulation->Lateral()->CalculatedPoints());
  Commit(simulation, "Reference1", "2");
  EXPECT_EQ(simulation->Reference1(), "2");
  EXPECT_FALSE(simulation->Frontal()) << "made again from stage 2 alone";
  EXPECT_FALSE(simulation->UpperArch());
  ASSERT_TRUE(simulation->Lateral());
  EXPECT_GT(Moved(before, Landmarks(simulation->Lateral()->CalculatedPoints())), 10);
  EXPECT_EQ(Editor().RootNode(), simulation);
  // The editor must drop the rows of the removed analysis too, although its root is still the same
  // simulation.
  EXPECT_LT(Editor().Rows().FindKey("Frontal"), 0);
}

TEST_F(DataSetRules, AFrameParameterSimulatesOnlyTheCurrentSimulation) {
  IXMLSimulation simulation = Simulation(1);
  Current(simulation);
  IXMLPoint other = Simulation(2)->Lateral()->CalculatedPoints()->GetPoint("n");
  const double x = other->GetX();
  other->SetX(x + 777);
  // The stage is the input of the simulation. Its landmarks are recorded to show that simulating
  // does not write back into it.
  const auto stage = Landmarks(Stage(1)->Lateral()->Points());
  const auto before = Landmarks(simulation->Lateral()->CalculatedPoints());
  Commit(simulation->FindChild("GeneralData"), "Period", "36");
  EXPECT_GT(Moved(before, Landmarks(simulation->Lateral()->CalculatedPoints())), 10);
  EXPECT_EQ(other->GetX(), x + 777) << "simulation 2 is not made again";
  EXPECT_EQ(Moved(stage, Landmarks(Stage(1)->Lateral()->Points())), 0);
  EXPECT_TRUE(Form().Context().Modified);
}

TEST_F(DataSetRules, RusStagesTypedIntoTheEditorMoveTheSkeletalAgeAndTheGrowthSimulation) {
  IXMLStage stage = Stage(1);
  ASSERT_EQ(Editor().RootNode(), stage);
  ASSERT_EQ(Simulation(1)->SimulationType(), "Growth");
  const std::string skeletal = stage->CDS()->SkeletalAge()->Text();
  const auto growth = Landmarks(Simulation(1)->Lateral()->CalculatedPoints());
  Editor().SelectNode(stage->FindChild("RusStages"));
  // The cast gives null when no cell is open or when it is not a text line, and the test stops
  // there.
  auto* line = qobject_cast<QLineEdit*>(Editor().CellEditor());
  ASSERT_TRUE(line);
  line->setFocus();
  // The typing has to start at the first position, wherever the cursor was put when the cell
  // opened.
  QTest::keyClick(line, Qt::Key_Home);
  // Thirteen letters fill the groups of 2, 3, 3, 2 and 3. The dashes are not typed, and the
  // lower-case letters end up as capitals.
  QTest::keyClicks(line, "hhhhhhhhhhhhh");
  QTest::keyClick(line, Qt::Key_Return);
  // The cell editor is asked for again instead of using the earlier line, since the commit may
  // have replaced the widget.
  EXPECT_EQ(QApplication::focusWidget(), Editor().CellEditor()) << "the editor keeps the focus";
  EXPECT_EQ(stage->ChildText("RusStages"), "HH-HHH-HHH-HH-HHH");
  EXPECT_NE(stage->CDS()->SkeletalAge()->Text(), skeletal);
  EXPECT_GT(Moved(growth, Landmarks(Simulation(1)->Lateral()->CalculatedPoints())), 10);
  EXPECT_TRUE(Form().Context().Modified);
  // The editor shows the new age in the CDS rows.
  const int row = Editor().Rows().FindNode(stage->CDS()->SkeletalAge());
  ASSERT_GE(row, 0);
  EXPECT_EQ(Editor().Rows().Row(row).Value, stage->CDS()->SkeletalAge()->Text());
  QTest::qWait(50);
  fs::create_directories("screenshots");
  EXPECT_TRUE(Form().grab().save("screenshots/data-set-rus-change.png"));
}
