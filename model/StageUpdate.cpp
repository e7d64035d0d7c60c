// The stage update: after each analysis of a stage has rebuilt its own points, the stage places
// the shadow molars of the dental arches from the lateral analysis, carries lateral landmarks
// into the articulator's two constructions and their results back into the lateral analysis
// (prefix "la", and suffix "2" for the second construction), and moves the lateral "la" copies of
// the mandible by the jaw motion the first construction gives.
//
// The relocation tables run top to bottom. Where two rows differ only in their line, the later
// row (through "sdr" or "idr", the molar pair) overwrites the earlier one (through the single
// molar "csm" or "cim") wherever both lines are there, so the single molar is only the fallback.

#include <string>
#include <vector>

#include "model/ArticulatorData.h"
#include "model/PointData.h"
#include "model/RecomputeShortcuts.h"
#include "model/Stage.h"

namespace {

using TIds = std::vector<std::string>;

// ---------------------------------------------------------------- shadow teeth

// One PlaceShadowToothOnArch call: the tooth length is that of Lp1-Lp2 of the lateral analysis
// along its line Lrp1-Lrp2. A row with When ids runs only while both are valid in the lateral
// analysis, or, with Otherwise, only while they are not; a row without When always runs.
struct TShadowTooth {
  const char *When1, *When2;
  bool Otherwise;
  double S;
  const char *Lp1, *Lp2, *Lrp1, *Lrp2;
  const char *Ap1, *Ap2, *Ap3, *Ap4, *Ap5;
  const char *Res1, *Res2;
};

// The lower left molar is measured on the left-side tooth of the lateral tracing when one was
// digitised. The signs of S are opposite for the two arches.
constexpr TShadowTooth kLowerShadowTeeth[] = {
    {"ciml", "miml", false, -1.0, "iii", "miml", "iii", "ciml",
     "LIM", "LCM", "LMM", "l6m", "l6d", "lal6m", "lal6d"},
    {"ciml", "miml", true, -1.0, "iii", "mim", "iii", "cim",
     "LIM", "LCM", "LMM", "l6m", "l6d", "lal6m", "lal6d"},
    {nullptr, nullptr, false, +1.0, "iii", "mim", "iii", "cim",
     "LIM", "RCM", "RMM", "r6m", "r6d", "lar6m", "lar6d"},
};

constexpr TShadowTooth kUpperShadowTeeth[] = {
    {"msml", "csml", false, +1.0, "isi", "msml", "isi", "csml",
     "LIM", "LCM", "LMM", "l6m", "l6d", "lal6m", "lal6d"},
    {"msml", "csml", true, +1.0, "isi", "msm", "isi", "csm",
     "LIM", "LCM", "LMM", "l6m", "l6d", "lal6m", "lal6d"},
    {nullptr, nullptr, false, -1.0, "isi", "msm", "isi", "csm",
     "LIM", "RCM", "RMM", "r6m", "r6d", "lar6m", "lar6d"},
};

template <std::size_t N>
void PlaceShadowTeeth(const IXMLPointData& arch, const IXMLPointData& lateral,
                      const TShadowTooth (&rows)[N]) {
  if (!arch || !lateral) return;
  for (const TShadowTooth& r : rows) {
    if (r.When1) {
      const bool valid = lateral->IsValid2D(r.When1) && lateral->IsValid2D(r.When2);
      if (valid == r.Otherwise) continue;
    }
    arch->PlaceShadowToothOnArch(r.S, lateral, r.Lp1, r.Lp2, r.Lrp1, r.Lrp2, r.Ap1, r.Ap2, r.Ap3,
                                 r.Ap4, r.Ap5, r.Res1, r.Res2);
  }
}

// ---------------------------------------------------------------- relocations

// RelokMCrossXY (Res, ResIds, A, B, Src, SrcIds, C, D): SrcIds[i], carried by the motion that
// maps Src's line C->D onto Res's line A->B, becomes ResIds[i] of Res.
struct TRelocation {
  TIds ResIds;
  const char *A, *B;
  TIds SrcIds;
  const char *C, *D;
};

TIds Prefixed(const std::string& prefix, const TIds& ids) {
  TIds result;
  for (const std::string& id : ids) result.push_back(prefix + id);
  return result;
}

void Relocate(const IXMLPointData& res, const IXMLPointData& src,
              const std::vector<TRelocation>& rows) {
  for (const TRelocation& r : rows)
    TXMLDataSet::RelokMCrossXY(res, r.ResIds, r.A, r.B, src, r.SrcIds, r.C, r.D);
}

// Lateral landmarks into the first construction.
const std::vector<TRelocation>& IntoFirstConstruction() {
  static const std::vector<TRelocation> rows = {
      {{"UpperMain.asi"}, "UpperMain.isi", "UpperMain.csm", {"asi"}, "isi", "csm"},
      {{"UpperMain.asi"}, "UpperMain.isi", "UpperMain.sdr", {"asi"}, "isi", "sdr"},
      {{"UpperMain.ss", "UpperMain.sp", "UpperMain.pm"}, "UpperMain.isi", "UpperMain.sdr",
       {"ss", "sp", "pm"}, "isi", "sdr"},
      {{"UpperMain.rsm", "UpperMain.msm"}, "UpperMain.csm", "UpperMain.isi",
       {"rsm", "msm"}, "csm", "isi"},
      {{"UpperMain.rsm", "UpperMain.msm"}, "UpperMain.sdr", "UpperMain.isi",
       {"rsm", "msm"}, "sdr", "isi"},
      {{"LowerMain.aii"}, "LowerMain.iii", "LowerMain.cim", {"aii"}, "iii", "cim"},
      {{"LowerMain.aii"}, "LowerMain.iii", "LowerMain.idr", {"aii"}, "iii", "idr"},
      {{"LowerMain.pg"}, "LowerMain.iii", "LowerMain.idr", {"pg"}, "iii", "idr"},
      {{"LowerMain.rim", "LowerMain.mim"}, "LowerMain.cim", "LowerMain.iii",
       {"rim", "mim"}, "cim", "iii"},
      {{"LowerMain.rim", "LowerMain.mim"}, "LowerMain.idr", "LowerMain.iii",
       {"rim", "mim"}, "idr", "iii"},
  };
  return rows;
}

// The first construction back into the lateral analysis; the lower models come back through the
// same upper line as the upper ones.
const std::vector<TRelocation>& FromFirstConstruction() {
  static const std::vector<TRelocation> rows = {
      {{"laisi", "lacsm", "laasi", "larsm", "lamsm"}, "isi", "csm",
       {"UpperMain.cisi", "UpperMain.ccsm", "UpperMain.casi", "UpperMain.crsm", "UpperMain.cmsm"},
       "UpperMain.cisi", "UpperMain.ccsm"},
      {{"laisi", "lasdr", "lasdrl", "lacsc", "lacsp", "lacscl", "lacspl", "lacsm", "laasi",
        "larsm", "lamsm"},
       "isi", "sdr",
       {"UpperMain.cisi", "UpperMain.csdr", "UpperMain.csdrl", "UpperSplit.ccsc",
        "UpperSplit.ccsp", "UpperSplit.ccscl", "UpperSplit.ccspl", "UpperMain.ccsm",
        "UpperMain.casi", "UpperMain.crsm", "UpperMain.cmsm"},
       "UpperMain.cisi", "UpperMain.csdr"},
      {{"laiii", "lacim", "laaii", "larim", "lamim"}, "isi", "csm",
       {"LowerMain.ciii", "LowerMain.ccim", "LowerMain.caii", "LowerMain.crim", "LowerMain.cmim"},
       "UpperMain.cisi", "UpperMain.ccsm"},
      {{"laiii", "laidr", "laidrl", "lacim", "laaii", "larim", "lamim"}, "isi", "sdr",
       {"LowerMain.ciii", "LowerMain.cidr", "LowerMain.cidrl", "LowerMain.ccim",
        "LowerMain.caii", "LowerMain.crim", "LowerMain.cmim"},
       "UpperMain.cisi", "UpperMain.csdr"},
  };
  return rows;
}

const TIds kUpperSecondIds = {"pm", "pml", "pal", "ss", "sp", "mx1", "mx2", "mx1l", "mx2l", "pr",
                              "crs"};
const TIds kLowerSecondIds = {"mla", "mlal", "gn", "pgn", "pg", "spg", "sm", "sym",
                              "ma1", "ma2", "ma1l", "ma2l", "id", "cri", "syc"};

// Lateral landmarks of the upper jaw into the second construction.
const std::vector<TRelocation>& IntoSecondConstructionUpper() {
  static const std::vector<TRelocation> rows = {
      {{"UpperMain2.asi"}, "UpperMain2.isi", "UpperMain2.csm", {"asi"}, "isi", "csm"},
      {Prefixed("UpperMain2.", kUpperSecondIds), "UpperMain2.isi", "UpperMain2.csm",
       kUpperSecondIds, "isi", "csm"},
      {{"UpperMain2.asi"}, "UpperMain2.isi", "UpperMain2.sdr", {"asi"}, "isi", "sdr"},
      {Prefixed("UpperMain2.", kUpperSecondIds), "UpperMain2.isi", "UpperMain2.sdr",
       kUpperSecondIds, "isi", "sdr"},
  };
  return rows;
}

// The upper molars and the lower jaw into the second construction, after the split rotation.
const std::vector<TRelocation>& IntoSecondConstructionRest() {
  static const std::vector<TRelocation> rows = {
      {{"UpperMain2.rsm", "UpperMain2.msm"}, "UpperMain2.csm", "UpperMain2.isi",
       {"rsm", "msm"}, "csm", "isi"},
      {{"UpperMain2.rsm", "UpperMain2.msm"}, "UpperMain2.sdr", "UpperMain2.isi",
       {"rsm", "msm"}, "sdr", "isi"},
      {{"LowerMain2.aii"}, "LowerMain2.iii", "LowerMain2.cim", {"aii"}, "iii", "cim"},
      {Prefixed("LowerMain2.", kLowerSecondIds), "LowerMain2.iii", "LowerMain2.cim",
       kLowerSecondIds, "iii", "cim"},
      {{"LowerMain2.aii"}, "LowerMain2.iii", "LowerMain2.idr", {"aii"}, "iii", "idr"},
      {Prefixed("LowerMain2.", kLowerSecondIds), "LowerMain2.iii", "LowerMain2.idr",
       kLowerSecondIds, "iii", "idr"},
      {{"LowerMain2.rim", "LowerMain2.mim"}, "LowerMain2.cim", "LowerMain2.iii",
       {"rim", "mim"}, "cim", "iii"},
      {{"LowerMain2.rim", "LowerMain2.mim"}, "LowerMain2.idr", "LowerMain2.iii",
       {"rim", "mim"}, "idr", "iii"},
  };
  return rows;
}

// The second construction back into the lateral analysis, always through the first
// construction's upper line.
const std::vector<TRelocation>& FromSecondConstruction() {
  static const TIds upperRes = {"laftu2", "laftul2", "lapm2", "lapml2", "lapal2",
                                "lass2", "lasp2", "lamx12", "lamx22", "lamx1l2",
                                "lamx2l2", "lapr2", "lacrs2"};
  static const TIds upperSrc = {"UpperMain2.cftu", "UpperMain2.cftul", "UpperMain2.cpm",
                                "UpperMain2.cpml", "UpperMain2.cpal", "UpperMain2.css",
                                "UpperMain2.csp", "UpperMain2.cmx1", "UpperMain2.cmx2",
                                "UpperMain2.cmx1l", "UpperMain2.cmx2l", "UpperMain2.cpr",
                                "UpperMain2.ccrs"};
  static const TIds lowerRes = {"lafgo2", "lafgol2", "lamla2", "lamlal2", "lagn2", "lapgn2",
                                "lapg2", "laspg2", "lasm2", "lasym2", "lama12", "lama22",
                                "lama1l2", "lama2l2", "laid2", "lacri2", "lasyc2"};
  static const TIds lowerSrc = {"LowerMain2.cfgo", "LowerMain2.cfgol", "LowerMain2.cmla",
                                "LowerMain2.cmlal", "LowerMain2.cgn", "LowerMain2.cpgn",
                                "LowerMain2.cpg", "LowerMain2.cspg", "LowerMain2.csm",
                                "LowerMain2.csym", "LowerMain2.cma1", "LowerMain2.cma2",
                                "LowerMain2.cma1l", "LowerMain2.cma2l", "LowerMain2.cid",
                                "LowerMain2.ccri", "LowerMain2.csyc"};
  static const std::vector<TRelocation> rows = {
      {{"laisi2", "lacsm2", "laasi2", "larsm2", "lamsm2"}, "isi", "csm",
       {"UpperMain2.cisi", "UpperMain2.ccsm", "UpperMain2.casi", "UpperMain2.crsm",
        "UpperMain2.cmsm"},
       "UpperMain.cisi", "UpperMain.ccsm"},
      {upperRes, "isi", "csm", upperSrc, "UpperMain.cisi", "UpperMain.ccsm"},
      {upperRes, "isi", "sdr", upperSrc, "UpperMain.cisi", "UpperMain.csdr"},
      {{"laisi2", "lasdr2", "lasdrl2", "lacsc2", "lacsp2", "lacscl2", "lacspl2", "lacsm2",
        "laasi2", "larsm2", "lamsm2", "laxci2", "laxcs2", "laxdi2", "laxds2", "laxcil2",
        "laxcsl2", "laxdil2", "laxdsl2"},
       "isi", "sdr",
       {"UpperMain2.cisi", "UpperMain2.csdr", "UpperMain2.csdrl", "UpperSplit2.ccsc",
        "UpperSplit2.ccsp", "UpperSplit2.ccscl", "UpperSplit2.ccspl", "UpperMain2.ccsm",
        "UpperMain2.casi", "UpperMain2.crsm", "UpperMain2.cmsm", "UpperMain2.cxci",
        "UpperMain2.cxcs", "UpperMain2.cxdi", "UpperMain2.cxds", "UpperMain2.cxcil",
        "UpperMain2.cxcsl", "UpperMain2.cxdil", "UpperMain2.cxdsl"},
       "UpperMain.cisi", "UpperMain.csdr"},
      {{"laiii2", "lacim2", "laaii2", "larim2", "lamim2"}, "isi", "csm",
       {"LowerMain2.ciii", "LowerMain2.ccim", "LowerMain2.caii", "LowerMain2.crim",
        "LowerMain2.cmim"},
       "UpperMain.cisi", "UpperMain.ccsm"},
      {lowerRes, "isi", "csm", lowerSrc, "UpperMain.cisi", "UpperMain.ccsm"},
      {lowerRes, "isi", "sdr", lowerSrc, "UpperMain.cisi", "UpperMain.csdr"},
      {{"laiii2", "laidr2", "laidrl2", "lacim2", "laaii2", "larim2", "lamim2"}, "isi", "sdr",
       {"LowerMain2.ciii", "LowerMain2.cidr", "LowerMain2.cidrl", "LowerMain2.ccim",
        "LowerMain2.caii", "LowerMain2.crim", "LowerMain2.cmim"},
       "UpperMain.cisi", "UpperMain.csdr"},
  };
  return rows;
}

// ---------------------------------------------------------------- split rotation

// The second construction's upper points turn about "UpperMain2.isi" by the difference between
// the split angles of the two constructions, each the angle from the line incisor->split point
// to the line incisor->molar. The pass runs only while its Required points are valid.
struct TSplitRotation {
  const char* Required[5];
  const char *Split1, *Molar1, *Split2, *Molar2;
  TIds Turned;
};

const std::vector<TSplitRotation>& SplitRotations() {
  static const std::vector<TSplitRotation> passes = {
      {{"UpperSplit.csc", "UpperMain.sdr", "UpperSplit2.csc", "UpperMain2.isi", "UpperMain2.sdr"},
       "UpperSplit.csc", "UpperMain.sdr", "UpperSplit2.csc", "UpperMain2.sdr",
       {"UpperMain2.casi", "UpperMain2.cpal", "UpperMain2.css", "UpperMain2.csp",
        "UpperMain2.cpr", "UpperMain2.ccrs", "UpperMain2.cxdi", "UpperMain2.cxds"}},
      {{"UpperSplit.csc", "UpperMain.sdr", "UpperSplit2.cscl", "UpperMain2.isi",
        "UpperMain2.sdrl"},
       "UpperSplit.cscl", "UpperMain.sdrl", "UpperSplit2.cscl", "UpperMain2.sdrl",
       {"UpperMain2.cxdil", "UpperMain2.cxdsl"}},
  };
  return passes;
}

void RotateSplits(TXMLArticulatorData& a) {
  for (const TSplitRotation& pass : SplitRotations()) {
    bool valid = true;
    for (const char* id : pass.Required) valid = valid && a.IsValid2D(id);
    if (!valid) continue;
    const double a1 =
        a.GetAngleFromLineLToK("UpperMain.isi", pass.Split1, "UpperMain.isi", pass.Molar1);
    const double a2 =
        a.GetAngleFromLineLToK("UpperMain2.isi", pass.Split2, "UpperMain2.isi", pass.Molar2);
    a.Rotate(pass.Turned, "UpperMain2.isi", a1 - a2);
  }
}

// ---------------------------------------------------------------- the lateral "la" copies

// Each is copied as "la" + id; all but "opa", "opp", "opc" and "cp" then move with the mandible.
const TIds kLateralCopies = {"ar",  "ara", "cds", "cd",  "cdp", "rls", "rli", "go",  "mlp", "ag",
                             "mla", "gn",  "pgn", "pg",  "spg", "sm",  "sym", "ma1", "ma2", "iip",
                             "iic", "mip", "oim", "opa", "opp", "pop", "mop", "opc", "cp"};

const TIds kMandibleCopies = {"laar",  "laara", "lacds", "lacd",  "lacdp", "larls", "larli",
                              "lago",  "lamlp", "laag",  "lamla", "lagn",  "lapgn", "lapg",
                              "laspg", "lasm",  "lasym", "lama1", "lama2", "laiip", "laiic",
                              "lamip", "laoim", "lapop", "lamop"};

void MoveLateralCopies(const IXMLPointData& analysis) {
  TXMLPointData& lateral = *analysis;
  for (const std::string& id : kLateralCopies) lateral.AssignPoint("la" + id, id);

  // The mandible's motion: its molar pair when "idr" was digitised, else the single molar.
  if (lateral.IsValid2D("idr")) {
    lateral.AssignPoint("tp2", "idr");
    lateral.AssignPoint("tp1", "laidr");
  } else {
    lateral.AssignPoint("tp2", "cim");
    lateral.AssignPoint("tp1", "lacim");
  }
  TXMLDataSet::RelokMXY(analysis, kMandibleCopies, "laiii", "tp1", "iii", "tp2");

  lateral.CalculateIntersection("lacp", "lapop", "lamop", "ss", "lapg");
  lateral.CalculateIntersection("laopp", "lapop", "lamop", "n", "laspg");
  lateral.CalculateVertProjection("laopa", "laiic", "lapop", "lamop");
  lateral.CalculateVertProjection("laopc", "pm", "lapop", "lamop");
  lateral.CalculateTrans("laid", "laiii", "laaii", 15.0 / 93, 40.0 / 93);
  lateral.CalculateTrans("lacri", "laiii", "laaii", -14.0 / 93, 41.0 / 93);
  lateral.CalculateTrans("lasyc", "laiii", "laaii", -15.0 / 93, 83.0 / 93);
}

}  // namespace

void TXMLStage::Update(const IXMLPredefinedStructures& PSS) {
  const IXMLPointData lateral = Lateral();
  if (!lateral) return;
  PlaceShadowTeeth(LowerArch(), lateral, kLowerShadowTeeth);
  PlaceShadowTeeth(UpperArch(), lateral, kUpperShadowTeeth);

  const IXMLArticulatorData articulator = Articulator();
  if (!articulator) return;
  // The articulator of a stage builds its construction without a stage type.
  const std::string noStageType;
  Relocate(articulator, lateral, IntoFirstConstruction());
  articulator->CalculatePoints(PSS, noStageType);
  Relocate(lateral, articulator, FromFirstConstruction());

  Relocate(articulator, lateral, IntoSecondConstructionUpper());
  RotateSplits(*articulator);
  Relocate(articulator, lateral, IntoSecondConstructionRest());
  articulator->CalculatePoints(PSS, noStageType);
  // The articulator's construction reads neither the stage type nor PSS, and nothing writes the
  // articulator after this build, so it is what its next Update would build.
  if (RecomputeShortcuts().StageUpdateBuildsArticulator) {
    if (IXMLPoints set = articulator->CalculatedPoints()) set->RehashWhenStale();
    articulator->TakeAsBuilt(PSS, StageType());
  }
  Relocate(lateral, articulator, FromSecondConstruction());

  MoveLateralCopies(lateral);
}
