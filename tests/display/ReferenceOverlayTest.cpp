// Checks the reference overlay on a later stage (AcceptReference in its four modes and the lists
// it moves, copies and deletes), the maxillary reference correction, the fixers and their
// restoring, the relocations, picture placement and rescaling (refusing what cannot be computed),
// the main references carried to later stages, the jaw overlay transform and the arch offsets;
// and without a window: the fixer every kind of landmark gets and how it begins by the stage
// rules, the fixing click, and Accept Reference with the overlay position the fixer laid.

#include "tests/display/SelectorFixture.h"

#include <cmath>

#include "model/CDS.h"
#include "model/MathLib.h"

namespace {

struct XY {
  double X, Y;
};

// A missing or invalid landmark fails the test without stopping it, and the origin is returned so
// that later arithmetic can still run. A (0, 0) in a follow-up failure message may therefore only
// be the echo of the first one.
XY At(const IXMLPointData& a, std::string_view id) {
  IXMLPoint p = a->GetValidPoint(id);
  EXPECT_TRUE(p) << id;
  return p ? XY{p->GetX(), p->GetY()} : XY{0, 0};
}

// Both helpers turn the output-parameter form into a returned value, so a transform can be written
// inline in an expectation. The rotation is in degrees.
XY Inv(XY p, double tx, double ty, double r) {
  XY q{};
  TReferenceOverlay::TransformInv2(q.X, q.Y, p.X, p.Y, tx, ty, r);
  return q;
}

XY Fwd(XY p, double tx, double ty, double r) {
  XY q{};
  TReferenceOverlay::Transform2(q.X, q.Y, p.X, p.Y, tx, ty, r);
  return q;
}

// A selector without a current point gives "(none)" rather than a null dereference, so a wrong end
// of sequence shows up as a readable text mismatch.
std::string Expected(const TPatientSelector& ps) { return ps.Point ? ps.Point->GetIdentifier() : "(none)"; }

// The second argument is expanded twice, so pass only expressions that read, such as At, Inv or
// Fwd, and nothing with a side effect.
#define EXPECT_XY(point, xy) EXPECT_AT(point, (xy).X, (xy).Y)

// Stage 2 of the sample is current and stage 1 lies beneath it.
class Overlay : public SampleSelector {
protected:
  // The order matters: the current stage and the visibility of stage 1 must be settled before
  // DetermineInputPictures, because the current and reference analyses are read from the selector
  // right after it. The fatal assertion keeps a test body from running when stage 1 did not become
  // the reference.
  void SetUp() override {
    SampleSelector::SetUp();
    MakeCurrent(2);
    Stage(1)->SetVisible(true);
    PS.DetermineInputPictures();
    Cur = PS.CurrentAnalysis;
    Ref = PS.ReferenceAnalysis;
    ASSERT_EQ(Ref, Stage(1)->Lateral());
  }
  // The regimen is built from an inline sequence text and kept in the fixture, so it lives on
  // after this call while the test works through the sequence. A second call replaces the first
  // regimen and restarts the input.
  void UseRegimen(const std::string& sequences) {
    Inline = std::make_unique<TInlineRegimen>(sequences);
    PS.Sequence.StartInputSequence(Inline->Regimen);
  }
  // Taken once in SetUp. A test that makes another stage current or changes the view has to read
  // PS.CurrentAnalysis again, since these two keep pointing at the lateral tracings of stages 2
  // and 1.
  IXMLPointData Cur, Ref;
  std::unique_ptr<TInlineRegimen> Inline;
};

// Fixes the sign of the rotation: a positive quarter turn takes (1000, 0) to (0, 1000). The second
// half sends a point through translation and rotation together and back, which only works if the
// inverse undoes the two in the opposite order.
TEST_F(Overlay, TransformAndItsInverse) {
  XY p = Fwd({1000, 0}, 0, 0, 90);
  EXPECT_NEAR(p.X, 0, 1e-9);
  EXPECT_NEAR(p.Y, 1000, 1e-9);
  p = Fwd({100, 200}, 500, -200, 3);
  const XY back = Inv(p, 500, -200, 3);
  EXPECT_NEAR(back.X, 100, 1e-9);
  EXPECT_NEAR(back.Y, 200, 1e-9);
}

// During input the main reference is accepted by moving the picture landmarks forward through the
// overlay transform and taking cbr1 from the reference, with sa at the origin. An anatomical
// landmark such as s stays where it is here, unlike with the main reference fixer. Afterwards the
// input goes on at "n".
TEST_F(Overlay, AcceptingTheMainReferenceMovesOnlyThePicture) {
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  PS.ModeView = EModeView::MVMainReference;
  PS.IsOverlay = true;
  for (const char* id : {"re1", "re2", "re3"}) Set(Cur, id, 1000, 2000);
  // re3 gets a place of its own, so that the rotation is checked on two different points and not
  // on one repeated position.
  Set(Cur, "re3", -300, 400);
  const XY s = At(Cur, "s"), cbr1 = At(Ref, "cbr1");
  PS.Overlay.AcceptReference(500, -200, 3);
  EXPECT_XY(P(Cur, "re1"), Fwd({1000, 2000}, 500, -200, 3));
  EXPECT_XY(P(Cur, "re3"), Fwd({-300, 400}, 500, -200, 3));
  EXPECT_XY(P(Cur, "cbr1"), cbr1);
  EXPECT_AT(P(Cur, "sa"), 0, 0);
  EXPECT_XY(P(Cur, "s"), s);
  EXPECT_FALSE(PS.IsOverlay);
  EXPECT_EQ(PS.ModeView, EModeView::MVInput);
  EXPECT_EQ(Expected(PS), "n");
}

TEST_F(Overlay, AnOverlayWithoutAUsablePositionIsNotAccepted) {
  PS.Regimen = ShippedRegimens().GetRegimen("Complete");
  const XY s = At(Cur, "s"), go = At(Cur, "go");
  // Not a number, infinite, and finite but far too large: the last one shows that testing the
  // arguments for being finite is not enough. Each round starts the fixer anew and expects a
  // status text, the fixer mode still on and the landmarks untouched.
  for (auto [tx, r] : {std::pair{std::nan(""), 0.0}, std::pair{0.0, HUGE_VAL}, std::pair{1e300, 0.0}}) {
    PS.Overlay.StartMainReferenceFixer("sa");
    PS.Overlay.AcceptReference(tx, 0, r);
    EXPECT_FALSE(PS.StatusText.empty());
    EXPECT_EQ(PS.ModeView, EModeView::MVMainReferenceFixer) << "the overlay stays to be placed";
    EXPECT_XY(P(Cur, "s"), s);
    EXPECT_XY(P(Cur, "go"), go);
  }
}

// The lists are deliberately untidy. Relok has an empty entry and the name zz, for which no
// landmark may appear; RelokRefs has one name that does not begin with "ref_" and one whose
// source, zz, is not there. The usable entries around them must still be handled.
TEST_F(Overlay, AcceptingAReferenceGroupRelocatesCopiesAndDeletesItsLists) {
  UseRegimen(
      "<PointSequence Id=\"Lateral\">"
      "<Reference Id=\"R\" RotationCenter=\"ma1\" Relok=\"pm,,zz,sp\" RelokRefs=\"ref_mx1,xref_a,ref_mx2,ref_zz\">"
      "<Point>ma1</Point><Point>ma2</Point></Reference>"
      "<Group Id=\"After\"><Point>x1</Point></Group></PointSequence>");
  EXPECT_TRUE(PS.IsOverlay || PS.ModeView == EModeView::MVReference);
  ASSERT_EQ(PS.ModeView, EModeView::MVReference);
  // Removed from the current stage only, so the relocation has to create the landmark again and
  // not merely move an existing one.
  Cur->Points()->DeletePoint("sp");
  const double tx = 500, ty = -200, r = 3;
  PS.Overlay.AcceptReference(tx, ty, r);
  // The overlay transform carries the current tracing onto the reference, so positions taken from
  // the reference come into the current frame through its inverse. The group's own points and
  // those in Relok are treated alike.
  for (const char* id : {"ma1", "ma2", "pm", "sp"}) {
    SCOPED_TRACE(id);
    EXPECT_XY(P(Cur, id), Inv(At(Ref, id), tx, ty, r));
  }
  EXPECT_FALSE(Cur->Exists("zz"));
  // Copies take the reference's own position, without the overlay's transform.
  EXPECT_XY(P(Cur, "ref_mx1"), At(Ref, "mx1"));
  EXPECT_XY(P(Cur, "ref_mx2"), At(Ref, "mx2"));
  EXPECT_FALSE(Cur->Exists("xref_a"));
  EXPECT_FALSE(Cur->Exists("ref_zz"));
  EXPECT_FALSE(PS.IsOverlay);
  EXPECT_EQ(PS.ModeView, EModeView::MVInput);
  EXPECT_EQ(PS.RotationCenter, "");
  // Accepting the group finishes it, and the input moves on to the first point of the following
  // group.
  EXPECT_EQ(Expected(PS), "x1");
}

// DeleteRefs works on the whole list or not at all. In the first round only ref_other is present,
// so nothing is deleted; in the second all three names are there and all go. With a zero transform
// the group's points land exactly on the reference positions.
TEST_F(Overlay, TheIdentityCopiesTheReferencePositionsAndDeleteRefsClearsTheCopies) {
  UseRegimen(
      "<PointSequence Id=\"Lateral\">"
      "<Reference Id=\"R\" DeleteRefs=\"ref_mx1,ref_mx2,ref_other\"><Point>mx1</Point><Point>mx2</Point></Reference>"
      "</PointSequence>");
  Set(Cur, "ref_other", 1, 1);
  PS.Overlay.AcceptReference(0, 0, 0);
  EXPECT_XY(P(Cur, "mx1"), At(Ref, "mx1"));
  EXPECT_XY(P(Cur, "mx2"), At(Ref, "mx2"));
  EXPECT_TRUE(Cur->Exists("ref_other")) << "kept while the copies are not all there";
  EXPECT_TRUE(PS.EndOfSequence);

  UseRegimen(
      "<PointSequence Id=\"Lateral\">"
      "<Reference Id=\"R\" DeleteRefs=\"ref_mx1,ref_mx2,ref_other\"><Point>mx1</Point><Point>mx2</Point></Reference>"
      "</PointSequence>");
  // ref_other is still there from the first round, so these two complete the list. ref_mxrp is not
  // listed in DeleteRefs and has to survive.
  for (const char* id : {"ref_mx1", "ref_mx2", "ref_mxrp"}) Set(Cur, id, 5, 5);
  PS.Overlay.AcceptReference(0, 0, 0);
  EXPECT_FALSE(Cur->Exists("ref_mx1") || Cur->Exists("ref_mx2") || Cur->Exists("ref_other"));
  EXPECT_TRUE(Cur->Exists("ref_mxrp"));
}

// The same regimen is run for two patients. For the adult the copies equal the reference positions
// and tp1 receives the place of n; for the growing boy the copies must leave those positions.
TEST_F(Overlay, TheMaxillaryCorrectionOfAnAdultWomanOnlyCopiesNasion) {
  UseRegimen(
      "<PointSequence Id=\"Lateral\">"
      "<Reference Id=\"R\" RelokRefs=\"ref_mx1,ref_mx2,ref_mxrp,ref_mxcr\"><Point>ma1</Point><Point>ma2</Point>"
      "</Reference></PointSequence>");
  // The third letter picks the x value: mxrp gets 3000 and mxcr 2500, both with y at -2000. The
  // two copies then have different sources, so a mix-up between them would be noticed.
  for (const char* id : {"mxrp", "mxcr"}) Set(Ref, id, id[2] == 'r' ? 3000 : 2500, -2000);
  Stage(2)->CDS()->SkeletalAge()->SetAdult(true);
  PS.Overlay.AcceptReference(0, 0, 0);
  EXPECT_XY(P(Cur, "tp1"), At(Cur, "n"));
  for (const char* id : {"mx1", "mx2", "mxrp", "mxcr"}) {
    SCOPED_TRACE(id);
    EXPECT_XY(P(Cur, "ref_" + std::string(id)), At(Ref, id));
  }

  // A boy of ten is still growing: the copies move.
  Patient->Maindata()->SexNode()->SetText("Male");
  Stage(2)->CDS()->SkeletalAge()->SetText("10");
  UseRegimen(
      "<PointSequence Id=\"Lateral\">"
      "<Reference Id=\"R\" RelokRefs=\"ref_mx1,ref_mx2,ref_mxrp,ref_mxcr\"><Point>ma1</Point><Point>ma2</Point>"
      "</Reference></PointSequence>");
  Set(Ref, "ma1", P(Ref, "ma1")->GetX() + 300, P(Ref, "ma1")->GetY() - 400);  // the stages differ
  PS.Overlay.AcceptReference(0, 0, 0);
  // Only the fact of a movement is checked, by more than one unit so that rounding cannot pass for
  // it. The size of the correction is not pinned down here.
  const XY moved = At(Cur, "ref_mx1"), original = At(Ref, "mx1");
  EXPECT_GT(Distance(moved.X, moved.Y, original.X, original.Y), 1);
}

// Starting a fixer only lays the overlay and sets the mode and the rotation centre; the landmarks
// change at AcceptReference. The stage type then decides whether the mandibular group also brings
// copies of the maxillary landmarks: "PS" gives none, "TP" does.
TEST_F(Overlay, FixersOfAReferenceGroupFollowTheStageType) {
  PS.Regimen = ShippedRegimens().GetRegimen("Complete");
  Stage(2)->SetStageType("PS");
  const XY mx1 = At(Cur, "mx1");
  PS.Overlay.StartReferenceFixer("mx1");
  EXPECT_XY(P(Cur, "mx1"), mx1);  // nothing moves before the overlay is accepted
  EXPECT_EQ(PS.ModeView, EModeView::MVReferenceFixer);
  EXPECT_TRUE(PS.IsOverlay);
  EXPECT_EQ(PS.RotationCenter, "mx1");
  // Changed after the fixer has started and still expected in the result, so Accept has to read
  // the reference positions when it is called and not keep them from the start.
  Set(Ref, "nl2", 4000, -3000);
  const double tx = -100, ty = 50, r = -2;
  PS.Overlay.AcceptReference(tx, ty, r);
  for (const char* id : {"mx1", "mx2", "pm", "nl2"}) {
    SCOPED_TRACE(id);
    EXPECT_XY(P(Cur, id), Inv(At(Ref, id), tx, ty, r));
  }
  // A fixer returns to the normal mode, whereas accepting a group during input leads back to the
  // input mode.
  EXPECT_EQ(PS.ModeView, EModeView::MVNormal);
  EXPECT_FALSE(PS.IsOverlay);

  // On a surgical stage the mandibular fixer copies no maxillary reference.
  PS.Overlay.StartReferenceFixer("ma1");
  PS.Overlay.AcceptReference(0, 0, 0);
  EXPECT_FALSE(Cur->Exists("ref_mx1"));
  Stage(2)->SetStageType("TP");
  PS.Overlay.StartReferenceFixer("ma1");
  PS.Overlay.AcceptReference(0, 0, 0);
  EXPECT_TRUE(Cur->IsValid2D("ref_mx1")) << "copied, then carried forward by the expected growth";
}

// The main reference defines the coordinate frame, so the fixer works the other way round from a
// reference group: cbr1 is taken from the reference, sa is the origin, and the other landmarks
// checked here go forward through the transform instead of being replaced through its inverse.
TEST_F(Overlay, TheMainReferenceFixerMovesEverythingButItsOwnLandmarks) {
  PS.Regimen = ShippedRegimens().GetRegimen("Complete");
  PS.Overlay.StartMainReferenceFixer("sa");
  EXPECT_EQ(PS.ModeView, EModeView::MVMainReferenceFixer);
  EXPECT_EQ(PS.RotationCenter, "sa");
  EXPECT_TRUE(PS.IsOverlay);
  const XY s = At(Cur, "s"), go = At(Cur, "go");
  PS.Overlay.AcceptReference(500, -200, 3);
  EXPECT_XY(P(Cur, "cbr1"), At(Ref, "cbr1"));
  EXPECT_AT(P(Cur, "sa"), 0, 0);
  EXPECT_XY(P(Cur, "s"), Fwd(s, 500, -200, 3));
  EXPECT_XY(P(Cur, "go"), Fwd(go, 500, -200, 3));
  EXPECT_EQ(PS.ModeView, EModeView::MVNormal);
  EXPECT_FALSE(PS.IsOverlay);
}

// Starting a fixer remembers the positions of the group's landmarks, and RestoreFixerPoints writes
// them back. For the tooth, both ends are restored although the fixer was started from asi alone;
// for the grid, restoring also works after a relocation has taken place.
TEST_F(Overlay, ToothAndGridFixersRestoreOnCancel) {
  PS.Regimen = ShippedRegimens().GetRegimen("Complete");
  const XY isi = At(Cur, "isi"), asi = At(Cur, "asi");
  PS.Overlay.StartToothFixer("asi");
  EXPECT_EQ(PS.ModeView, EModeView::MVToothFixer);
  EXPECT_EQ(PS.PointT1->GetIdentifier(), "isi");
  EXPECT_EQ(PS.Point->GetIdentifier(), "asi");
  Set(Cur, "isi", 1, 2);
  Set(Cur, "asi", 3, 4);
  PS.Overlay.RestoreFixerPoints();
  EXPECT_XY(P(Cur, "isi"), isi);
  EXPECT_XY(P(Cur, "asi"), asi);

  // The grid fixer: the grid stays, the arch moves rigidly onto it.
  MakeCurrent(1);
  PS.AnalysisView = EAnalysisView::AVUpperArch;
  PS.ImageView = EImageView::IVModel;
  PS.DetermineInputPictures();
  IXMLPointData arch = PS.CurrentAnalysis;
  const XY ref1 = At(arch, "ref1"), ref2 = At(arch, "ref2"), lim = At(arch, "LIM"), re1 = At(arch, "re1");
  PS.Overlay.StartGridReferenceFixer("ref1");
  EXPECT_EQ(PS.ModeView, EModeView::MVGridReferenceFixer);
  double nx, ny;
  // ref2 is turned about ref1, so the click changes the direction of the grid but not its length.
  // The relocation can then bring both grid points back to their old places by a rigid movement,
  // which carries the arch along and keeps its distances.
  RotatePoint(ref2.X, ref2.Y, ref1.X, ref1.Y, 10, nx, ny);
  Set(arch, "ref2", nx, ny);  // the fixing click, turning the grid by 10 degrees
  PS.Overlay.RelokGridReference(PS.Group);
  EXPECT_XY(P(arch, "ref1"), ref1);
  EXPECT_XY(P(arch, "ref2"), ref2);
  const XY lim2 = At(arch, "LIM"), re12 = At(arch, "re1");
  // Both ends are held at whole hundredths: each within half of one of its exact place.
  EXPECT_NEAR(Distance(lim2.X, lim2.Y, re12.X, re12.Y), Distance(lim.X, lim.Y, re1.X, re1.Y), std::sqrt(2.0));
  Set(arch, "ref2", 7, 7);
  PS.Overlay.RestoreFixerPoints();
  EXPECT_XY(P(arch, "ref2"), ref2);
}

TEST_F(Overlay, TheMainReferenceIsRelocatedAfterItsLandmarkWasFixedAgain) {
  PS.Regimen = ShippedRegimens().GetRegimen("Complete");
  PS.SetReferenceIds();
  Set(Cur, "cbr1", -6000, 600);  // the fixing click
  const XY s = At(Cur, "s"), go = At(Cur, "go");
  PS.Overlay.RelokMainReference(PS.Sequence.GetPointSequenceGroup("cbr1"));
  EXPECT_TRUE(PS.StatusText.empty()) << PS.StatusText;
  EXPECT_AT(P(Cur, "sa"), 0, 0);
  EXPECT_NEAR(P(Cur, "cbr1")->GetY(), 0, 1e-9);
  // The relocation lays the line from sa to cbr1 on the negative x axis and keeps its length. Here
  // that is the square root of 6000² + 600², about 6029.9, so cbr1 ends at -6030 after rounding.
  EXPECT_NEAR(P(Cur, "cbr1")->GetX(), RoundHalfEven(-std::hypot(6000, 600)), 1e-9);
  EXPECT_XY(P(Cur, "n"), At(Cur, "cbr1"));
  const XY s2 = At(Cur, "s"), go2 = At(Cur, "go");
  // The movement is rigid up to rounding. Each coordinate may be off by 0.5, which is about 0.71
  // for a point and 1.41, the square root of 2, for the distance between two points.
  EXPECT_NEAR(Distance(s2.X, s2.Y, go2.X, go2.Y), Distance(s.X, s.Y, go.X, go.Y), std::sqrt(2.0));

  // Coincident landmarks define no frame: nothing moves and the status line says why.
  Set(Cur, "cbr1", 0, 0);
  const XY before = At(Cur, "s");
  PS.Overlay.RelokMainReference(PS.Sequence.GetPointSequenceGroup("cbr1"));
  EXPECT_FALSE(PS.StatusText.empty());
  EXPECT_XY(P(Cur, "s"), before);
}

TEST_F(Overlay, PicturePlacementAndRescaling) {
  IXMLPicture xray = Cur->Xray();
  xray->SetBitmap(std::make_unique<TBitmap32>(100, 100));
  xray->SetResolutionX(254);
  xray->SetEnlargement(0);
  // At 254 dots per inch a pixel is 0.1 mm, or 10 units of a hundredth of a millimetre. The given
  // pixel becomes the origin, so the corners of the 100 pixel picture lie 50 pixels, or 500 units,
  // away, with y pointing up.
  PS.ResetReferencePoints(Cur, xray, {50, 50});
  EXPECT_AT(P(Cur, "re1"), -500, 500);
  EXPECT_AT(P(Cur, "re2"), -500, -500);
  EXPECT_AT(P(Cur, "re3"), 500, 500);
  IXMLPicture photo = Cur->Photo();
  photo->SetBitmap(std::make_unique<TBitmap32>(200, 100));
  photo->SetResolutionX(254);
  photo->SetEnlargement(0);
  // Pixel (0, 100) is the lower left corner, so re1 at the upper left is 100 pixels above it, at y
  // = 1000, and re3 at the upper right is 200 pixels along, at x = 2000.
  PS.ResetReferencePoints(Cur, photo, {0, 100});
  EXPECT_AT(P(Cur, "photo.re1"), 0, 1000);
  EXPECT_AT(P(Cur, "photo.re3"), 2000, 1000);
  // Placement that cannot be computed leaves the landmarks.
  for (auto [resolution, enlargement] : {std::pair{0.0, 0.0}, std::pair{254.0, -100.0}}) {
    xray->SetResolutionX(resolution);
    xray->SetEnlargement(enlargement);
    PS.ResetReferencePoints(Cur, xray, {10, 10});
    EXPECT_FALSE(PS.StatusText.empty());
    EXPECT_AT(P(Cur, "re1"), -500, 500);
  }

  const XY s = At(Cur, "s"), photoFt = At(Cur, "photo.re1");
  xray->SetEnlargement(12);
  // The new value is set on the picture first and the old one is passed in. Landmarks scale by
  // (100 + old) / (100 + new), here 110 / 112.
  PS.ChangeEnlargement(Stage(2), Cur, xray, 10, EImageView::IVXray);
  EXPECT_TRUE(PS.StatusText.empty());
  EXPECT_NEAR(P(Cur, "s")->GetX(), RoundHalfEven(s.X * 110 / 112), 1e-9);
  EXPECT_NEAR(P(Cur, "s")->GetY(), RoundHalfEven(s.Y * 110 / 112), 1e-9);
  EXPECT_XY(P(Cur, "photo.re1"), photoFt);  // the photo keeps its landmarks
  const XY s2 = At(Cur, "s");
  xray->SetResolutionX(144);
  // Going from 72 to 144 dots halves the pixel width, so x is halved and y stays as it was.
  PS.ChangeResolutionX(Stage(2), Cur, xray, 72, EImageView::IVXray);
  EXPECT_AT(P(Cur, "s"), RoundHalfEven(s2.X / 2), s2.Y);
  photo->SetResolutionY(36);
  // Half the resolution in y doubles the height: 1000 becomes 2000. The enlargement from 0 to 100
  // that follows gives the factor 100 / 200 and brings it back to 1000.
  PS.ChangeResolutionY(Stage(2), Cur, photo, 72, EImageView::IVPhoto);
  EXPECT_AT(P(Cur, "photo.re1"), 0, 2000);
  photo->SetEnlargement(100);
  PS.ChangeEnlargement(Stage(2), Cur, photo, 0, EImageView::IVPhoto);
  EXPECT_AT(P(Cur, "photo.re1"), 0, 1000);

  // A zero resolution, an enlargement of -100 or a zero old value scale nothing.
  const XY s3 = At(Cur, "s");
  struct Change {
    double Resolution, Enlargement, Old;
    bool Enlarge;
  } bad[] = {{0, 12, 72, false}, {144, -100, 12, true}, {144, 12, 0, false}, {144, 12, -100, true}};
  // The first two rows have an unusable new value, the last two an unusable old one. An old
  // resolution of 0 or an old enlargement of -100 would give the factor zero and collapse the
  // landmarks onto the origin, with no way to scale them back.
  for (const Change& c : bad) {
    xray->SetResolutionX(c.Resolution);
    xray->SetEnlargement(c.Enlargement);
    if (c.Enlarge) PS.ChangeEnlargement(Stage(2), Cur, xray, c.Old, EImageView::IVXray);
    else PS.ChangeResolutionX(Stage(2), Cur, xray, c.Old, EImageView::IVXray);
    EXPECT_FALSE(PS.StatusText.empty());
    EXPECT_XY(P(Cur, "s"), s3);
  }
}

// Only the x of cbr1 is carried over; stage 2 keeps its own y. The call made for stage 2 must
// leave everything alone, and the call for stage 1 reaches both stage 2 and stage 3.
TEST_F(Overlay, TheFirstStagesMainReferenceIsCarriedToTheLaterStages) {
  const double y2 = P(Stage(2)->Lateral(), "cbr1")->GetY();
  Set(Stage(1)->Lateral(), "cbr1", -6543, 0);
  PS.UpdateMainReferences(Stage(2), Stage(2)->Lateral());  // not the first stage: nothing
  EXPECT_NE(P(Stage(2)->Lateral(), "cbr1")->GetX(), -6543);
  PS.UpdateMainReferences(Stage(1), Stage(1)->Lateral());
  EXPECT_AT(P(Stage(2)->Lateral(), "cbr1"), -6543, y2);
  EXPECT_EQ(P(Stage(3)->Lateral(), "cbr1")->GetX(), -6543);
}

TEST_F(Overlay, TheJawOverlayFollowsTheMainOverlay) {
  PS.Regimen = ShippedRegimens().GetRegimen("Complete");
  PS.Overlay.StartReferenceFixer("ma1");
  // The results start at 9, so a rotation that was never written cannot pass for the expected
  // zero.
  double tx = 9, ty = 9, r = 9;
  PS.Overlay.GetCurrentReferenceRelok(tx, ty, r, 100, 50, 2, 100, 50, 2);
  EXPECT_NEAR(r, 0, 1e-9);
  PS.Overlay.GetCurrentReferenceRelok(tx, ty, r, 0, 0, 0, 0, 0, 5);
  // The jaw turns by the difference between the two transforms, second minus first: 5 - 0 = 5.
  // Equal rotations, as in the call before, give 0.
  EXPECT_NEAR(r, 5, 1e-9);
  // With equal transforms the current ma2 is the base one, which the relocation puts at the
  // origin: no offset.
  PS.Overlay.GetCurrentReferenceRelok(tx, ty, r, 300, 0, 0, 300, 0, 0);
  EXPECT_NEAR(tx, 0, 1e-9);
  EXPECT_NEAR(ty, 0, 1e-9);
}

// Each row goes from the landmark through FixerTypeOf to StartFixerMode and compares the state
// left behind. Only an upper or lower reference group gets a jaw overlay; the main reference lays
// an overlay without one. The unknown name zz starts nothing, yet is still recorded as
// FixerPointName.
TEST_F(Overlay, EveryKindOfLandmarkGetsItsFixer) {
  PS.Regimen = ShippedRegimens().GetRegimen("Complete");
  struct Case {
    const char* Id;
    int Stage;
    EAnalysisView Analysis;
    EImageView Image;
    EModeView Type;
    EFixerStart Start;
    bool Overlay;
    EJawOverlay Jaw;
  };
  using enum EModeView;
  const Case cases[] = {
      {"n", 2, EAnalysisView::AVLateral, EImageView::IVXray, MVFixer, EFixerStart::FSPoint, false, EJawOverlay::JONone},
      {"asi", 2, EAnalysisView::AVLateral, EImageView::IVXray, MVToothFixer, EFixerStart::FSLandmarks, false,
       EJawOverlay::JONone},
      {"ref1", 1, EAnalysisView::AVUpperArch, EImageView::IVModel, MVGridReferenceFixer, EFixerStart::FSLandmarks,
       false, EJawOverlay::JONone},
      {"ma1", 2, EAnalysisView::AVLateral, EImageView::IVXray, MVReferenceFixer, EFixerStart::FSOverlay, true,
       EJawOverlay::JOLower},
      {"mx2", 2, EAnalysisView::AVLateral, EImageView::IVXray, MVReferenceFixer, EFixerStart::FSOverlay, true,
       EJawOverlay::JOUpper},
      {"sa", 2, EAnalysisView::AVLateral, EImageView::IVXray, MVMainReferenceFixer, EFixerStart::FSOverlay, true,
       EJawOverlay::JONone},
      {"zz", 2, EAnalysisView::AVLateral, EImageView::IVXray, MVNormal, EFixerStart::FSNone, false,
       EJawOverlay::JONone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id);
    MakeCurrent(c.Stage);
    PS.AnalysisView = c.Analysis;
    PS.ImageView = c.Image;
    PS.DetermineInputPictures();
    // Mode, overlay flag and position are cleared by hand, because the preceding row leaves its
    // fixer running and its results could otherwise be mistaken for this one's.
    PS.ModeView = MVNormal;
    PS.IsOverlay = false;
    PS.Overlay.ResetPosition();
    ASSERT_EQ(PS.Overlay.FixerTypeOf(c.Id), c.Type);
    EXPECT_EQ(PS.Overlay.StartFixerMode(c.Id, c.Type), c.Start);
    EXPECT_EQ(PS.Overlay.FixerPointName, c.Id);
    EXPECT_EQ(PS.ModeView, c.Type);
    EXPECT_EQ(PS.IsOverlay, c.Overlay);
    EXPECT_EQ(PS.Overlay.JawOverlay, c.Jaw);
    if (c.Start != EFixerStart::FSNone) {
      // An ordinary fixer waits for the landmark itself, while the group fixers stand on the last
      // point of their group, whichever member was asked for. Without a fixer there is no group to
      // look at.
      EXPECT_EQ(Expected(PS), c.Type == MVFixer ? c.Id : PS.Group->GetLast()->GetIdentifier());
    }
  }
}

TEST_F(Overlay, TheStageRulesDecideHowAReferenceFixerBegins) {
  PS.Regimen = ShippedRegimens().GetRegimen("Complete");
  const auto start = [&](int no, EImageView image, const char* id) {
    MakeCurrent(no);
    PS.ImageView = image;
    PS.DetermineInputPictures();
    PS.ModeView = EModeView::MVNormal;
    PS.IsOverlay = false;
    // Cleared so that a point left by an earlier start cannot satisfy the later check of the
    // expected landmark.
    PS.Point = nullptr;
    return PS.Overlay.StartFixerMode(id, PS.Overlay.FixerTypeOf(id));
  };
  // Stage 1 of several has no earlier tracing to be laid on: neither reference fixer begins.
  for (const char* id : {"ma1", "sa"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(start(1, EImageView::IVXray, id), EFixerStart::FSNone);
    EXPECT_EQ(PS.ModeView, EModeView::MVNormal);
    EXPECT_FALSE(PS.IsOverlay);
  }
  // Its photo is laid on its own X-ray tracing.
  EXPECT_EQ(start(1, EImageView::IVPhoto, "photo.sa"), EFixerStart::FSOverlay);
  EXPECT_TRUE(PS.IsOverlay);
  EXPECT_EQ(PS.ModeView, EModeView::MVMainReferenceFixer);
  // The only stage's X-ray: a reference landmark is fixed like an ordinary one, by a click.
  for (int no : {3, 2}) Patient->Stages()->RemoveChild(Stage(no));
  ASSERT_EQ(Patient->Stages()->Count(), 1);
  EXPECT_EQ(start(1, EImageView::IVXray, "ma1"), EFixerStart::FSPoint);
  EXPECT_EQ(PS.ModeView, EModeView::MVFixer);
  EXPECT_FALSE(PS.IsOverlay);
  EXPECT_EQ(Expected(PS), "ma1");
  std::vector<EModeView> placed;
  PS.Overlay.OnFixerPlaced = [&](EModeView mode) { placed.push_back(mode); };
  // A successful click stores the position and calls OnFixerPlaced once with the fixer's mode. The
  // vector records the calls, so a missing or repeated one would show.
  EXPECT_TRUE(PS.Overlay.ClickFixer(1234, -567));
  EXPECT_AT(P(PS.CurrentAnalysis, "ma1"), 1234, -567);
  EXPECT_EQ(placed, std::vector<EModeView>{EModeView::MVFixer});
  // A click with no fixer running places nothing and tells nobody.
  PS.ModeView = EModeView::MVNormal;
  EXPECT_FALSE(PS.Overlay.ClickFixer(0, 0));
  EXPECT_EQ(placed.size(), 1u);
  EXPECT_AT(P(PS.CurrentAnalysis, "ma1"), 1234, -567);
}

// Follows an overlay from being laid through being moved to being accepted. The current line is
// the reference line turned by 7 degrees and shifted by (400, -300), so the overlay has to turn it
// back by about -7.
TEST_F(Overlay, AReferenceFixerLaysTheGroupOnTheReferenceAndAcceptTakesThePositionOver) {
  PS.Regimen = ShippedRegimens().GetRegimen("Complete");
  // The current mandibular line turned and moved against the reference's.
  double x, y;
  RotatePoint(P(Ref, "ma2")->GetX(), P(Ref, "ma2")->GetY(), P(Ref, "ma1")->GetX(), P(Ref, "ma1")->GetY(), 7, x, y);
  Set(Cur, "ma1", P(Ref, "ma1")->GetX() + 400, P(Ref, "ma1")->GetY() - 300);
  Set(Cur, "ma2", x + 400, y - 300);
  const XY cf = At(Cur, "ma1"), cl = At(Cur, "ma2"), rf = At(Ref, "ma1"), rl = At(Ref, "ma2");
  ASSERT_EQ(PS.Overlay.StartFixerMode("ma1", EModeView::MVReferenceFixer), EFixerStart::FSOverlay);
  const TOverlayTransform laid = PS.Overlay.Position;
  EXPECT_NEAR(laid.Rotation, RadToDegrees(AngleBetweenLines(cf.X, cf.Y, cl.X, cl.Y, rf.X, rf.Y, rl.X, rl.Y)), 1e-9);
  EXPECT_NEAR(laid.Rotation, -7, 0.05) << "the landmarks are held at whole hundredths";
  // Drawn by the overlay, the current group lies on the reference's.
  const XY f = Fwd(cf, laid.TranslationX, laid.TranslationY, laid.Rotation);
  const XY l = Fwd(cl, laid.TranslationX, laid.TranslationY, laid.Rotation);
  EXPECT_NEAR(f.X, rf.X, 1e-6);
  EXPECT_NEAR(f.Y, rf.Y, 1e-6);
  // The first points must coincide, but for the second only the direction is compared: the overlay
  // turns and shifts without scaling, so lines of unequal length could not meet at both ends.
  EXPECT_NEAR(std::atan2(l.Y - f.Y, l.X - f.X), std::atan2(rl.Y - rf.Y, rl.X - rf.X), 1e-9);
  EXPECT_EQ(PS.Overlay.JawOverlay, EJawOverlay::JOLower);
  EXPECT_EQ(PS.Overlay.JawBase, laid) << "the jaw follows from where the overlay was laid";
  const TOverlayTransform still = PS.Overlay.JawTransform();
  EXPECT_NEAR(still.Rotation, 0, 1e-9);

  // The user moves the overlay on; Accept takes that position over and the overlay is gone.
  PS.Overlay.Position.TranslationX += 50;
  PS.Overlay.Position.Rotation += 1;
  // Copied before Accept, which resets Position; the expectations below need the values it was
  // called with.
  const TOverlayTransform moved = PS.Overlay.Position;
  EXPECT_NEAR(PS.Overlay.JawTransform().Rotation, 1, 1e-9) << "the jaw turns with the overlay";
  PS.Overlay.AcceptReference();
  for (const char* id : {"ma1", "ma2"}) {
    SCOPED_TRACE(id);
    EXPECT_XY(P(Cur, id), Inv(At(Ref, id), moved.TranslationX, moved.TranslationY, moved.Rotation));
  }
  EXPECT_EQ(PS.ModeView, EModeView::MVNormal);
  EXPECT_FALSE(PS.IsOverlay);
  EXPECT_EQ(PS.Overlay.Position, TOverlayTransform{});
  EXPECT_EQ(PS.Overlay.JawOverlay, EJawOverlay::JONone);
  EXPECT_EQ(PS.Overlay.JawBase, TOverlayTransform{});

  // A group that keeps its location keeps the position after Accept.
  UseRegimen(
      "<PointSequence Id=\"Lateral\"><Reference Id=\"R\" KeepLocation=\"true\"><Point>mx1</Point>"
      "<Point>mx2</Point></Reference><Group Id=\"After\"><Point>x1</Point></Group></PointSequence>");
  ASSERT_EQ(PS.ModeView, EModeView::MVReference);
  // KeepLocation only affects what remains of the overlay afterwards. The landmarks are still
  // taken through the inverse of this position, as for any reference group.
  PS.Overlay.Position = {20, -30, 2};
  PS.Overlay.AcceptReference();
  EXPECT_EQ(PS.Overlay.Position, (TOverlayTransform{20, -30, 2}));
  EXPECT_XY(P(Cur, "mx1"), Inv(At(Ref, "mx1"), 20, -30, 2));
}

// The line from uj_csm to uj_isi runs along x and its forward direction is negative x. Hiding
// stage 3 leaves two stages, hence two offsets, and the first one measures against itself and
// gives 0.
TEST_F(Overlay, ArchOffsetsAlongTheReferenceIncisorLine) {
  for (int no : {1, 2, 3}) Stage(no)->SetVisible(true);
  Stage(3)->SetVisible(false);
  IXMLPointData one = Stage(1)->Lateral(), two = Stage(2)->Lateral();
  for (const IXMLPointData& a : {one, two}) {
    a->GetOrAddCalculatedPoint("uj_csm")->SetXY(3000, -6000);
    a->GetOrAddCalculatedPoint("uj_isi")->SetXY(-1000, -6000);
  }
  // 200 further forward and 50 off the line.
  two->GetOrAddCalculatedPoint("uj_isi")->SetXY(-1200, -5950);
  std::vector<double> lower{7, 7}, upper;
  PS.CalculateArchOffsets(lower, upper);
  ASSERT_EQ(upper.size(), 2u);
  EXPECT_NEAR(upper[0], 0, 1e-9);
  // Only the part along the line counts: moving from -1000 to -1200 gives 200, and the 50 across
  // it drop out. The plain distance would have been about 206.
  EXPECT_NEAR(upper[1], 200, 1e-9);
  two->GetOrAddCalculatedPoint("uj_isi")->SetXY(-800, -6000);
  PS.CalculateArchOffsets(lower, upper);
  // At -800 the incisor lies 200 behind the reference, so the offset is signed and not a mere
  // distance.
  EXPECT_NEAR(upper[1], -200, 1e-9);
}

}  // namespace

TEST_F(Overlay, ARescaledPictureOfTheFirstStageCarriesItsMainReferenceUnlessItIsAPhoto) {
  IXMLPointData first = Stage(1)->Lateral();
  IXMLPicture photo = first->Photo();
  photo->SetBitmap(std::make_unique<TBitmap32>(200, 100));
  photo->SetResolutionX(254);
  photo->SetEnlargement(0);
  PS.ResetReferencePoints(first, photo, {0, 100});
  ASSERT_TRUE(PS.StatusText.empty()) << PS.StatusText;
  // The same rescaling by picture kind: only the landmarks on the X-ray hold the main reference.
  const struct {
    EImageView Kind;
    IXMLPicture Picture;
    bool Carried;
  } cases[] = {{EImageView::IVPhoto, photo, false}, {EImageView::IVXray, first->Xray(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Kind));
    // The x value -7777 serves as a marker that stage 1 does not hold. It is written again in each
    // round, so equal x values at the end can only come from carrying the main reference over.
    Set(Stage(2)->Lateral(), "cbr1", -7777, P(Stage(2)->Lateral(), "cbr1")->GetY());
    const XY photoRe3 = At(first, "photo.re3"), s = At(first, "s");
    c.Picture->SetResolutionX(c.Picture->GetResolutionX() * 2);
    // The resolution was doubled just before, so half of the present value is the old one and the
    // factor in x is 1/2. For the photo, re3 goes from 2000 to 1000 while s stays.
    PS.ChangeResolutionX(Stage(1), first, c.Picture, c.Picture->GetResolutionX() / 2, c.Kind);
    EXPECT_TRUE(PS.StatusText.empty()) << PS.StatusText;
    const bool photoKind = c.Kind == EImageView::IVPhoto;
    // Its own landmarks are halved in x, the other picture's stay.
    EXPECT_NEAR(P(first, "photo.re3")->GetX(), photoKind ? RoundHalfEven(photoRe3.X / 2) : photoRe3.X, 1e-9);
    EXPECT_NEAR(P(first, "s")->GetX(), photoKind ? s.X : RoundHalfEven(s.X / 2), 1e-9);
    // The comparison yields true or false and is checked against Carried, so a photo that changes
    // stage 2 fails just as an X-ray that does not.
    EXPECT_EQ(P(Stage(2)->Lateral(), "cbr1")->GetX() == P(first, "cbr1")->GetX(), c.Carried);
  }
}
