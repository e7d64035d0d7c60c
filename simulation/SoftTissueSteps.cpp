// The soft-tissue response to the skeletal and dental changes: the lips, the columella and the
// soft tissue over the jaws follow the hard tissue along the reference line "acr"-"sa", once on
// the profile traced on the X-ray and once on the profile traced on the photo.
//
// A change of P along the line is the distance of P's foot from "sa" in the simulated lateral
// minus that in the reference lateral, in hundredths of a millimetre, positive away from "sa".
#include <cmath>
#include <string>
#include <vector>

#include "model/PointData.h"
#include "simulation/Frames.h"
#include "simulation/Simulation.h"

namespace {

using Ids = std::vector<std::string>;

// The ten lip adjustments in millimetres; an absent frame leaves them all 0.
struct TLipAdjustments {
  double LitHor = 0, LitVer = 0, LiHor = 0, LiVer = 0, PliHor = 0, PliVer = 0, LltHor = 0,
         LltVer = 0, SlHor = 0, SlVer = 0;
};

TLipAdjustments ReadLipAdjustments(const TXMLSimulation& simulation) {
  TLipAdjustments a;
  const IXMLLipAdjustmentFrame frame = simulation.LipAdjustment();
  if (!frame) return a;
  a.LitHor = frame->GetLitHorAdjust();
  a.LitVer = frame->GetLitVerAdjust();
  a.LiHor = frame->GetLiHorAdjust();
  a.LiVer = frame->GetLiVerAdjust();
  a.PliHor = frame->GetPliHorAdjust();
  a.PliVer = frame->GetPliVerAdjust();
  a.LltHor = frame->GetLltHorAdjust();
  a.LltVer = frame->GetLltVerAdjust();
  a.SlHor = frame->GetSlHorAdjust();
  a.SlVer = frame->GetSlVerAdjust();
  return a;
}

// One rebuilt lower-lip point: V = WFactor * W - Ver * 100 + VOffset along "pgs"->"stoq",
// H = QFactor * Q + Hor * 100 + HOffset along "sto"->"stoq".
struct TLowerLipRow {
  const char* Point;
  double WFactor;
  double TLipAdjustments::*Ver;
  double VOffset;
  double QFactor;
  double TLipAdjustments::*Hor;
  double HOffset;
};

const TLowerLipRow kXrayLowerLip[] = {
    {"li", -1.0, &TLipAdjustments::LiVer, -50, 0.0, &TLipAdjustments::LiHor, 0},
    {"lit", -0.45, &TLipAdjustments::LitVer, 0, -1.1, &TLipAdjustments::LitHor, 0},
    {"llt", -1.5, &TLipAdjustments::LltVer, -100, -1.2, &TLipAdjustments::LltHor, -75},
};

const TLowerLipRow kPhotoLowerLip[] = {
    {"photo.li", -1.0, &TLipAdjustments::LiVer, -50, 0.0, &TLipAdjustments::LiHor, 0},
    {"photo.lit", -0.45, &TLipAdjustments::LitVer, 0, -1.1, &TLipAdjustments::LitHor, 0},
    {"photo.pli", -1.2, &TLipAdjustments::PliVer, -50, -0.15, &TLipAdjustments::PliHor, 0},
    {"photo.llt", -1.5, &TLipAdjustments::LltVer, -100, -1.2, &TLipAdjustments::LltHor, -75},
    {"photo.sl", -1.9, &TLipAdjustments::SlVer, -100, -2.4, &TLipAdjustments::SlHor, -75},
};

// The landmarks of one traced profile. The photo profile has the extra lip points "photo.pls",
// "photo.pli" and "photo.sl"; the hard-tissue points are the X-ray's in both.
struct TProfile {
  const char *Ls, *Lsp, *Lst, *Sts, *Sti, *Stsp, *Stip, *Sto, *Stoq, *Pgs;
  const char* RefTsp;  // the soft subspinale's foot in the lip reserve
  Ids UpperLipFull, UpperLip90, UpperLip50;  // moved from "sa" by M, 0.9 M, 0.5 M
  Ids Closure25, Closure20;                  // moved from the stomion's foot by the closure
  const TLowerLipRow* LowerLip;
  std::size_t LowerLipRows;
};

const TProfile kXray = {"ls", "lsp", "lst", "sts", "sti", "stsp", "stip", "sto", "stoq", "pgs",
                        "tsp",
                        {"lsp", "ls"}, {"lsp", "lst"}, {"lsp", "sts"},
                        {"stsp", "ls"}, {"stsp", "lst"},
                        kXrayLowerLip, std::size(kXrayLowerLip)};

const TProfile kPhoto = {"photo.ls", "photo.lsp", "photo.lst", "photo.sts", "photo.sti",
                         "photo.stsp", "photo.stip", "photo.sto", "photo.stoq", "photo.pgs",
                         "photo.tsp",
                         {"photo.lsp", "photo.ls"}, {"photo.lsp", "photo.lst", "photo.pls"},
                         {"photo.lsp", "photo.sts"},
                         {"photo.stsp", "photo.ls", "photo.pls"}, {"photo.stsp", "photo.lst"},
                         kPhotoLowerLip, std::size(kPhotoLowerLip)};

// Incisor point "pr" on the axis "isi"->"asi": fractions across and along.
constexpr double kPrAcross = -29.0 / 190;
constexpr double kPrAlong = 9.0 / 19;

struct TSoftTissue {
  TXMLPointData& Lat;
  TXMLPointData& Ref;
  bool Surgical;
  TLipAdjustments Lip;

  // A line through two coinciding points has no direction: the projection gives no point, so
  // the landmarks built from it stay where they are.
  static void Project(TXMLPointData& a, const char* res, const char* p, const char* l1,
                      const char* l2) {
    if (a.IsValid2D(l1) && a.IsValid2D(l2) && a.GetLength(l1, l2) == 0)
      a.ClearCalculationPoint(res);
    else
      a.CalculateProjection(res, p, l1, l2);
  }

  // The change of P along "acr"-"sa" through its foot. The foot is made on the lateral, and on
  // the reference too when OnReference (else the reference's own construction holds it). A foot
  // missing on either side gives no change rather than the whole distance of the other.
  double Change(const char* foot, const char* p, bool onReference = false) {
    Project(Lat, foot, p, "acr", "sa");
    if (onReference) Project(Ref, foot, p, "acr", "sa");
    if (!Lat.IsValid2D(foot) || !Ref.IsValid2D(foot)) return 0;
    return Lat.GetLength(foot, "sa") - Ref.GetLength(foot, "sa");
  }

  // The target takes the source's place only when the source could be built; a rebuilt point
  // that is missing never wipes the landmark.
  void MoveTo(const char* dest, const char* source) {
    if (Lat.IsValid2D(source)) Lat.AssignPoint(dest, source);
  }

  // The upper-lip move M from the incisor change I, the lip change L and the lip reserve T.
  static double UpperLipMove(double I, double L, double T) {
    double M = I - L;
    if (I >= 0) {
      M *= 0.7;
      if (T < 0 && I > 300) M = (M - 300) * 0.35 + 210;
    } else if (T > 0) {
      M = std::abs(I) > T ? M + T : 0;
    }
    return M;
  }

  // Moves the upper lip and closes the lips on the stomion; answers the gap G between the lower
  // stomion's projection and the stomion.
  double UpperLip(const TProfile& p) {
    const double B = Surgical ? 0 : Change("spp", "sp");
    Lat.CalculateTrans("pr", "isi", "asi", kPrAcross, kPrAlong);
    const double Dpr = Change("prp", "pr") - B;
    const double I = ((Change("isip", "isi") - B) + Dpr) / 2;
    const double L = Change(p.Lsp, p.Ls) - B;
    const double T = Ref.GetLength(p.RefTsp, "ssp") - Ref.GetLength(p.Lsp, "prp") - 100;
    const double M = UpperLipMove(I, L, T);
    Lat.Grow(p.UpperLipFull, "sa", M);
    Lat.Grow(p.UpperLip90, "sa", 0.9 * M);
    Lat.Grow(p.UpperLip50, "sa", 0.5 * M);

    Project(Lat, p.Stsp, p.Sts, "acr", "sa");
    Project(Lat, p.Stip, p.Sti, p.Sts, p.Stsp);
    Lat.CalculatePropMean(p.Sto, p.Sts, p.Stip, 0.25);
    const double K = Lat.GetLength(p.Sts, p.Sto);
    const double G = Lat.GetLength(p.Stip, p.Sto);
    MoveTo(p.Sts, p.Sto);
    MoveTo(p.Sti, p.Sto);
    Lat.Grow(p.Closure25, p.Stip, 0.25 * M - 0.75 * K);
    Lat.Grow(p.Closure20, p.Stip, 0.2 * M - 0.85 * K);
    return G;
  }

  // Rebuilds the lower lip from the lip line "ls"-"pgs" below the stomion.
  void LowerLip(const TProfile& p) {
    Project(Lat, p.Stoq, p.Sto, p.Ls, p.Pgs);
    const double W = 0.75 * Lat.GetLength(p.Ls, p.Stoq);
    Project(Lat, "tp2", p.Lst, p.Ls, p.Pgs);
    const double Q = (Lat.GetLength(p.Sto, p.Stoq) / 3 + Lat.GetLength(p.Lst, "tp2")) / 2;
    Lat.Grow({p.Stoq}, p.Sto, 50);
    for (std::size_t i = 0; i < p.LowerLipRows; ++i) {
      const TLowerLipRow& row = p.LowerLip[i];
      const double V = row.WFactor * W - Lip.*row.Ver * 100 + row.VOffset;
      const double H = row.QFactor * Q + Lip.*row.Hor * 100 + row.HOffset;
      Lat.AssignPoint("tp2", p.Stoq);
      Lat.AssignPoint("tp3", "tp2");
      Lat.Grow({"tp3"}, p.Pgs, V);
      Lat.Grow({"tp2", "tp3"}, p.Sto, H);
      MoveTo(row.Point, "tp3");
    }
  }

  // The columella follows the stomion along the line and shortens with the photo's lip gap G.
  void Columella(double G) {
    const double C1 = Change("tp3", "sti", true);
    const double C2 = Change("photo.colp", "photo.col", true);
    Lat.Grow({"photo.colp", "photo.col"}, "sa", C1 - C2);
    Lat.Grow({"photo.col"}, "n", -1.2 * G);
  }

  // The soft tissue over subspinale and supramentale takes 0.7 of what its hard point gained
  // on it.
  void OverTheJaws() {
    const struct {
      const char *HardFoot, *Hard, *SoftFoot, *Soft;
    } pairs[] = {{"ssp", "ss", "tsp", "sss"},
                 {"ssp", "ss", "photo.tsp", "photo.sss"},
                 {"smp", "sm", "smsp", "sms"},
                 {"smp", "sm", "photo.smsp", "photo.sms"}};
    for (const auto& pair : pairs) {
      const double hard = Change(pair.HardFoot, pair.Hard);
      const double soft = Change(pair.SoftFoot, pair.Soft);
      Lat.Grow({pair.SoftFoot, pair.Soft}, "sa", (hard - soft) * 0.7);
    }
  }
};

}  // namespace

void SimulateSoftTissue(SimulationRun& Run) {
  const IXMLPointData lateral = Run.Simulation->Lateral();
  const IXMLPointData reference = Run.Reference ? Run.Reference->Lateral() : nullptr;
  if (!lateral || !reference) return;
  TSoftTissue s{*lateral, *reference, Run.Simulation->SimulationType() == "Surgical",
                ReadLipAdjustments(*Run.Simulation)};
  s.UpperLip(kXray);
  const double G = s.UpperLip(kPhoto);
  s.LowerLip(kXray);
  s.LowerLip(kPhoto);
  s.Columella(G);
  s.OverTheJaws();
}
