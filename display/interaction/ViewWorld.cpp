#include "display/interaction/ViewWorld.h"

#include <algorithm>
#include <utility>

#include "display/interaction/PatientSelector.h"
#include "display/interaction/ReferenceOverlay.h"
#include "model/PointData.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/Stage.h"

TViewGeometry TViewWorld::Geometry(bool Mirrored) const {
  TViewGeometry g;
  g.Width = Width;
  g.Height = Height;
  g.ZoomRatio = ZoomRatio;
  g.TranslationX = TranslationX;
  g.TranslationY = TranslationY;
  g.Rotation = Rotation;
  g.SignX = SignX;
  g.SignY = SignY;
  g.Mirrored = Mirrored;
  return g;
}

void TViewWorld::Reset(TPoint2 Default) {
  Rotation = 0;
  TranslationX = Default.X;
  TranslationY = Default.Y;
}

TPoint2 MainViewDefaultTranslation(const TPatientSelector* PS) {
  if (!PS) return {-1000, 4000};
  const bool left = PS->FaceOrientation == EFaceOrientation::FOLeft;
  switch (PS->AnalysisView) {
    case EAnalysisView::AVLateral: return left ? TPoint2{-1000, 4000} : TPoint2{-6000, 4000};
    case EAnalysisView::AVArticulator: return left ? TPoint2{4000, 4000} : TPoint2{-7000, 4000};
    default: return {0, 0};
  }
}

TViewGeometry MainViewGeometry(const TPatientSelector& PS) {
  return PS.World.Main.Geometry(PS.FaceOrientation != EFaceOrientation::FOLeft);
}

void ResetMainWorld(TPatientSelector& PS) {
  PS.World.Main.Reset(MainViewDefaultTranslation(&PS));
  PS.World.CenterDue = false;
}

void ResetJawWorld(TPatientSelector& PS) { PS.World.Jaw.Reset({0, 0}); }

void KeepMainWorld(TPatientSelector& PS) {
  const TViewWorld& w = PS.World.Main;
  PS.World.MainAtStart = TMainWorld{w.ZoomRatio, w.TranslationX, w.TranslationY, w.Rotation};
}

void RestoreMainWorld(TPatientSelector& PS) {
  ResetMainWorld(PS);
  if (!PS.World.MainAtStart) return;
  const TMainWorld kept = *std::exchange(PS.World.MainAtStart, std::nullopt);
  TViewWorld& w = PS.World.Main;
  w.ZoomRatio = kept.ZoomRatio;
  w.TranslationX = kept.TranslationX;
  w.TranslationY = kept.TranslationY;
  w.Rotation = kept.Rotation;
}

void SetMainRotation(TPatientSelector& PS, double Degrees) { PS.World.Main.Rotation = Degrees; }

void SetMainSign(TPatientSelector& PS, double Sign) { PS.World.Main.SignX = PS.World.Main.SignY = Sign; }

bool CenterOnPrediction(TPatientSelector& PS) {
  double px, py;
  if (!PS.Sequence.HasPrediction(px, py)) return false;
  // In the middle of the view as it is drawn: turned by the lateral rotation, mirrored.
  TViewGeometry still = MainViewGeometry(PS);
  still.TranslationX = still.TranslationY = 0;
  const TPoint2 e = still.WorldToEye({px, py});
  PS.World.Main.TranslationX = -e.X;
  PS.World.Main.TranslationY = -e.Y;
  return true;
}

void CenterOnPredictionAfterCommand(TPatientSelector& PS) { PS.World.CenterDue = true; }

bool SettleMainWorld(TPatientSelector& PS) {
  if (!std::exchange(PS.World.CenterDue, false)) return false;
  const TViewWorld before = PS.World.Main;
  CenterOnPrediction(PS);
  return PS.World.Main != before;
}

std::vector<TPoint2> PictureCorners(const TPatientSelector& PS, const IXMLStage& Stage, const IXMLPicture& Picture,
                                    bool Overlaid) {
  std::vector<TPoint2> corners;
  if (!Stage || !Picture) return corners;
  IXMLPointData an = Stage->GetAnalysis(AnalysisViewName(PS.AnalysisView));
  if (!an) return corners;
  const std::string prefix = Picture->IsPhoto() ? "photo." : "";
  IXMLPoint r1 = an->GetValidPoint(prefix + "re1"), r2 = an->GetValidPoint(prefix + "re2"),
            r3 = an->GetValidPoint(prefix + "re3");
  if (!r1 || !r2 || !r3) return corners;
  corners = {{r1->GetX(), r1->GetY()},
             {r2->GetX(), r2->GetY()},
             {r2->GetX() - r1->GetX() + r3->GetX(), r2->GetY() - r1->GetY() + r3->GetY()},
             {r3->GetX(), r3->GetY()}};
  if (Overlaid) {
    const TOverlayTransform o = PS.Overlay.Position;
    for (TPoint2& c : corners) TReferenceOverlay::Transform2(c.X, c.Y, c.X, c.Y, o.TranslationX, o.TranslationY, o.Rotation);
  }
  return corners;
}

namespace {

// The picture Center Picture shows: the current one, else the reference one.
std::vector<TPoint2> ShownPictureCorners(const TPatientSelector& PS) {
  std::vector<TPoint2> corners;
  if (PS.Patient && PS.ImageView != EImageView::IVNoImage) {
    if (PS.CurrentPicture && PS.SelectView != ESelectView::SVReference)
      corners = PictureCorners(PS, PS.CurrentStage(), PS.CurrentPicture, true);
    if (corners.empty() && PS.ReferencePicture)
      corners = PictureCorners(PS, PS.ImageView == EImageView::IVPhoto ? PS.CurrentStage() : PS.ReferenceStage,
                               PS.ReferencePicture, false);
  }
  return corners;
}

void CenterOn(TViewWorld& W, const TViewGeometry& Whole) {
  W.TranslationX = Whole.TranslationX;
  W.TranslationY = Whole.TranslationY;
  W.ZoomRatio = Whole.ZoomRatio;
}

}  // namespace

void CenterPicture(TPatientSelector& PS) {
  const std::vector<TPoint2> corners = ShownPictureCorners(PS);
  TViewWorld& w = PS.World.Main;
  if (corners.empty()) {
    w.CenterAt(0, 0);
    return;
  }
  CenterOn(w, ShowingWhole(MainViewGeometry(PS), corners));
}

bool ShowPictureWhole(TPatientSelector& PS) {
  const std::vector<TPoint2> corners = ShownPictureCorners(PS);
  const TViewGeometry g = MainViewGeometry(PS);
  // Already whole in the view, it stays where it is: the view the user left, and the frame
  // prepared for it while idle.
  if (!corners.empty() && std::ranges::all_of(corners, [&](TPoint2 c) {
        const TPoint2 at = g.WorldToScreen(c);
        return at.X >= 0 && at.Y >= 0 && at.X <= g.Width && at.Y <= g.Height;
      }))
    return false;
  const TViewWorld before = PS.World.Main;
  CenterPicture(PS);
  return PS.World.Main != before;
}
