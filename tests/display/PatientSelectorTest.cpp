// Checks the patient selector's state: the names of its enumerations, its start values, which
// stages, analyses and pictures DetermineInputPictures chooses, CanAddAnalysis, IsDigitized,
// DeletePhoto and the reference Ids of every view.

#include "tests/display/SelectorFixture.h"

#include "model/ArticulatorData.h"
#include "model/Simulation.h"

namespace {

TEST(PatientSelectorNames, DisplayNamesAndTheAnalysisNameLookUp) {
  EXPECT_EQ(StateName(EState::SDigitize), "Digitize");
  EXPECT_EQ(ImageViewName(EImageView::IVNoImage), "NoImage");
  EXPECT_EQ(SelectViewName(ESelectView::SVReference), "Reference");
  EXPECT_EQ(ModeViewName(EModeView::MVGridReferenceFixer), "GridReferenceFixer");
  for (auto view : {EAnalysisView::AVLateral, EAnalysisView::AVFrontal, EAnalysisView::AVUpperArch,
                    EAnalysisView::AVLowerArch, EAnalysisView::AVArticulator})
    EXPECT_EQ(AnalysisViewFromName(AnalysisViewName(view)), view);
  EXPECT_EQ(AnalysisViewName(EAnalysisView::AVUpperArch), "UpperArch");
  EXPECT_FALSE(AnalysisViewFromName("lateral").has_value());
  EXPECT_FALSE(AnalysisViewFromName("").has_value());
}

TEST(PatientSelectorStart, StartValues) {
  TPatientSelector ps("/opt/quarn4");
  EXPECT_EQ(ps.Home, "/opt/quarn4");
  EXPECT_EQ(ps.AnalysisView, EAnalysisView::AVLateral);
  EXPECT_EQ(ps.ImageView, EImageView::IVXray);
  EXPECT_EQ(ps.SelectView, ESelectView::SVCurrent);
  EXPECT_EQ(ps.ModeView, EModeView::MVNormal);
  EXPECT_EQ(ps.TracingView, ETracingView::TVTracing);
  EXPECT_EQ(ps.State, EState::SData);
  EXPECT_EQ(ps.FaceOrientation, EFaceOrientation::FOLeft);
  EXPECT_TRUE(ps.StandardTooth && ps.ShowReferenceTracing && ps.NSLHorizontalCorrection && ps.PreDigitizeShowFill);
  EXPECT_FALSE(ps.IsStatistics || ps.IsOverlay);
  EXPECT_FALSE(ps.History.CanUndo());
  EXPECT_EQ(ps.CurrentStage(), nullptr);
  EXPECT_EQ(ps.Statistics, nullptr);
  ps.DetermineInputPictures();  // no patient: nothing chosen, nothing raised
  EXPECT_EQ(ps.CurrentAnalysis, nullptr);
  EXPECT_FALSE(ps.CanAddAnalysis());
}

using InputPictures = SampleSelector;

TEST_F(InputPictures, AnOnlyStageIsItsOwnReference) {
  MakeCurrent(1);
  PS.DetermineInputPictures();
  EXPECT_EQ(PS.ReferenceStage, Stage(1));
  EXPECT_EQ(PS.ReferenceAnalysis, PS.CurrentAnalysis);
  EXPECT_EQ(PS.CurrentAnalysis, Stage(1)->Lateral());
  EXPECT_EQ(PS.BaseReferenceStage, Stage(1));
  EXPECT_EQ(PS.CurrentPicture, Stage(1)->Lateral()->Xray());
  EXPECT_EQ(PS.ReferencePicture, Stage(1)->Lateral()->Xray());
  EXPECT_EQ(PS.BaseReferencePicture, Stage(1)->Lateral()->Xray());
}

TEST_F(InputPictures, TheLastEarlierVisibleStageIsTheReference) {
  MakeCurrent(3);
  Stage(1)->SetVisible(true);
  Stage(2)->SetVisible(true);
  Stage(3)->SetVisible(true);
  PS.DetermineInputPictures();
  EXPECT_EQ(PS.ReferenceStage, Stage(2));
  EXPECT_EQ(PS.ReferenceAnalysis, Stage(2)->Lateral());
  EXPECT_EQ(PS.ReferencePicture, Stage(2)->Lateral()->Xray());
  EXPECT_EQ(PS.BaseReferenceAnalysis, Stage(1)->Lateral());
  Stage(2)->SetVisible(false);
  PS.DetermineInputPictures();
  EXPECT_EQ(PS.ReferenceStage, Stage(1));
  // Without an earlier visible stage the current stage itself serves.
  Stage(1)->SetVisible(false);
  PS.DetermineInputPictures();
  EXPECT_EQ(PS.ReferenceStage, Stage(3));
}

TEST_F(InputPictures, APhotoIsLaidOverItsOwnStagesPlacedXray) {
  MakeCurrent(2);
  Stage(1)->SetVisible(true);
  Stage(2)->Lateral()->Points()->DeletePoint("re1");
  PS.ImageView = EImageView::IVPhoto;
  PS.DetermineInputPictures();
  EXPECT_EQ(PS.CurrentPicture, Stage(2)->Lateral()->Photo());
  EXPECT_EQ(PS.ReferencePicture, Stage(1)->Lateral()->Xray()) << "stage 2's X-ray is not placed";
  Set(Stage(2)->Lateral(), "re1", -1000, 1000);
  PS.DetermineInputPictures();
  EXPECT_EQ(PS.ReferencePicture, Stage(2)->Lateral()->Xray());
  EXPECT_EQ(PS.BaseReferencePicture, Stage(1)->Lateral()->Xray());
}

TEST_F(InputPictures, ArchAndArticulatorViews) {
  MakeCurrent(3);
  Stage(1)->SetVisible(true);
  PS.AnalysisView = EAnalysisView::AVUpperArch;
  PS.ImageView = EImageView::IVModel;
  PS.DetermineInputPictures();
  EXPECT_EQ(PS.CurrentAnalysis, nullptr) << "stage 3 has no upper arch";
  EXPECT_EQ(PS.CurrentPicture, nullptr);
  EXPECT_EQ(PS.ReferenceStage, Stage(1));
  EXPECT_EQ(PS.ReferencePicture, Stage(1)->UpperArch()->Model());
  EXPECT_EQ(PS.BaseReferencePicture, Stage(1)->UpperArch()->Model());
  PS.AnalysisView = EAnalysisView::AVArticulator;
  PS.DetermineInputPictures();
  EXPECT_EQ(PS.CurrentAnalysis, Stage(3)->Articulator());
  EXPECT_EQ(PS.CurrentPicture, nullptr);
  EXPECT_EQ(PS.ReferencePicture, nullptr);
}

TEST_F(InputPictures, ASimulationTakesTheFirstStageWithTheAnalysisWhateverItsVisibility) {
  Patient->Simulations()->SetCurrent(Patient->GetSimulationByNo(2));
  Stage(3)->SetVisible(true);
  PS.DetermineInputPictures();
  EXPECT_EQ(PS.CurrentAnalysis, nullptr);
  EXPECT_EQ(PS.ReferenceStage, Stage(1));
  EXPECT_EQ(PS.ReferenceAnalysis, Stage(1)->Lateral());
  EXPECT_EQ(PS.ReferencePicture, Stage(1)->Lateral()->Xray());
  EXPECT_EQ(PS.BaseReferencePicture, Stage(1)->Lateral()->Xray());
}

TEST_F(InputPictures, CanAddAnalysisByViewAndStage) {
  IXMLStage four = AddStage("4", "TA", {});
  Stage(2)->Lateral()->Points()->DeletePoint("re1");
  struct Case {
    int Current;
    EAnalysisView View;
    bool Expected;
  } cases[] = {
      {1, EAnalysisView::AVLateral, false},     // already there
      {4, EAnalysisView::AVLateral, true},
      {4, EAnalysisView::AVFrontal, false},     // no lateral to build on
      {2, EAnalysisView::AVFrontal, false},     // lateral without a placed X-ray
      {3, EAnalysisView::AVArticulator, false},  // already there
      {2, EAnalysisView::AVArticulator, false},  // stage 3 has the first articulator
      {4, EAnalysisView::AVArticulator, true},
  };
  for (const Case& c : cases) {
    MakeCurrent(c.Current);
    PS.AnalysisView = c.View;
    EXPECT_EQ(PS.CanAddAnalysis(), c.Expected) << c.Current << " " << AnalysisViewName(c.View);
  }
  // A valid "re1" on stage 2's lateral makes a frontal addable.
  Set(Stage(2)->Lateral(), "re1", -1000, 1000);
  MakeCurrent(2);
  PS.AnalysisView = EAnalysisView::AVFrontal;
  EXPECT_TRUE(PS.CanAddAnalysis());
}

TEST_F(InputPictures, IsDigitizedAndDeletePhoto) {
  IXMLPointData one = Stage(1)->Lateral(), two = Stage(2)->Lateral();
  EXPECT_TRUE(PS.IsDigitized(one, one->Photo()));
  EXPECT_TRUE(PS.IsDigitized(two, two->Xray()));
  EXPECT_FALSE(PS.IsDigitized(two, two->Photo())) << "an empty photo point set";
  two->RemoveChild(two->PhotoPoints());
  EXPECT_FALSE(PS.IsDigitized(two, two->Photo())) << "no photo point set at all";
  EXPECT_FALSE(PS.IsDigitized(nullptr, one->Photo()));

  one->Photo()->SetFilename("/pictures/ida.jpg");
  PS.DeletePhoto(one);
  EXPECT_EQ(one->PhotoPoints()->Count(), 0);
  EXPECT_FALSE(one->IsValid2D("photo.re1"));
  EXPECT_EQ(one->Photo()->GetFilename(), "");
  EXPECT_TRUE(one->IsValid2D("re1")) << "the X-ray landmarks stay";
}

TEST(PatientSelectorReferenceIds, EveryViewNamesItsPlacementAndReferenceLandmarks) {
  struct Case {
    EAnalysisView Analysis;
    EImageView Image;
    const char* Ids;  // Re1 Re2 Re3 First Second Third
  } cases[] = {
      {EAnalysisView::AVLateral, EImageView::IVXray, "re1 re2 re3 cbr1 sa n"},
      {EAnalysisView::AVLateral, EImageView::IVPhoto, "photo.re1 photo.re2 photo.re3 photo.cbr1 photo.sa photo.ft"},
      {EAnalysisView::AVFrontal, EImageView::IVXray, "re1 re2 re3 ref1 ref2 "},
      {EAnalysisView::AVFrontal, EImageView::IVPhoto, "photo.re1 photo.re2 photo.re3 photo.ref1 photo.ref2 "},
      {EAnalysisView::AVUpperArch, EImageView::IVModel, "re1 re2 re3 ref1 ref2 "},
      {EAnalysisView::AVLowerArch, EImageView::IVModel, "re1 re2 re3 ref1 ref2 "},
      {EAnalysisView::AVArticulator, EImageView::IVNoImage, "re1 re2 re3 ref1 ref2 "},
  };
  TPatientSelector ps("");
  // The lateral X-ray comes first, so the lateral photo row shows that no Id of it lingers.
  for (const Case& c : cases) {
    ps.AnalysisView = c.Analysis;
    ps.ImageView = c.Image;
    ps.SetReferenceIds();
    const std::string ids = ps.Re1Id() + " " + ps.Re2Id() + " " + ps.Re3Id() + " " + ps.FirstRefId() + " " +
                            ps.SecondRefId() + " " + ps.ThirdRefId();
    EXPECT_EQ(ids, c.Ids) << AnalysisViewName(c.Analysis) << " " << ImageViewName(c.Image);
  }
}

}  // namespace
