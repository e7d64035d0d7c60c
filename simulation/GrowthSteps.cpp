// Growth over the period and the orthopaedic effects, applied to the simulation's lateral
// analysis. Lengths are in hundredths of a millimetre, angles in degrees; in the lateral frame the
// face looks towards -x and y points up, so a positive turn (counter-clockwise) carries the chin
// backwards and down.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "model/Frames.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "simulation/LandmarkChanges.h"
#include "simulation/SimulationRun.h"

namespace {

using TIds = std::vector<std::string>;

TIds Join(TIds head, const TIds& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TIds Without(TIds ids, const std::string& id) {
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
  return ids;
}

TIds InsertAfter(TIds ids, const std::string& after, const std::string& id) {
  ids.insert(std::find(ids.begin(), ids.end(), after) + 1, id);
  return ids;
}

// The landmark groups. Order matters: Grow takes its direction from the first id.

// Anterior cranial base with the nose and the maxilla.
const TIds kF = {"n",        "na",        "sss",       "photo.sss", "ft",        "sgs",
                 "gs",       "ns",        "photo.ft",  "photo.sgs", "photo.gs",  "photo.ns",
                 "nlp",      "pm",        "pal",       "ss",        "sp",        "pml",
                 "dn",       "unt",       "prn",       "lnt",       "nst",       "sn",
                 "photo.dn", "photo.unt", "photo.prn", "photo.lnt", "photo.nst", "photo.sn",
                 "mxrp",     "mxcr",      "mx1",       "mx2",       "mx1l",      "mx2l"};
// Posterior cranial base, condyles and rami.
const TIds kP = {"ba",  "ar",  "ara", "cds",  "cd",   "cdp", "arl",  "aral", "cdsl", "cdl", "cdpl",
                 "rls", "rli", "go",  "rlsl", "rlil", "gol", "scap", "sctg", "scip", "fcip"};
// Mandible with the soft chin.
const TIds kM = {"spg",      "ma1",       "ma2",       "ma1l",     "ma2l",      "mlp",
                 "ag",       "mla",       "mlpl",      "agl",      "mlal",      "gn",
                 "pgn",      "pg",        "sm",        "sym",      "sms",       "pgs",
                 "ct",       "pns",       "gns",       "sme",      "photo.sms", "photo.pgs",
                 "photo.ct", "photo.pns", "photo.gns", "photo.sme"};
const TIds kMH = InsertAfter(kM, "sym", "hy");
// Mandibular body.
const TIds kMB = {"ma1", "ma2",  "ma1l", "ma2l", "mlp", "ag", "mla", "mlpl",
                  "agl", "mlal", "gn",   "pgn",  "pg",  "sm", "sym"};
// Maxilla with the nose.
const TIds kX = {"nlp",      "pm",       "pal",       "ss",        "sp",        "pml",
                 "mx1",      "mx2",      "mx1l",      "mx2l",      "mxrp",      "mxcr",
                 "dn",       "unt",      "prn",       "lnt",       "nst",       "sn",
                 "sss",      "photo.dn", "photo.unt", "photo.prn", "photo.lnt", "photo.nst",
                 "photo.sn", "photo.sss"};
// The same without the teeth.
const TIds kXS = {"nlp",       "pm",        "pal",       "ss",       "sp",
                  "pml",       "dn",        "unt",       "prn",      "lnt",
                  "nst",       "sn",        "sss",       "photo.dn", "photo.unt",
                  "photo.prn", "photo.lnt", "photo.nst", "photo.sn", "photo.sss"};
const TIds kN13 = {"sp",       "dn",        "unt",       "prn",       "lnt",       "nst",     "sn",
                   "photo.dn", "photo.unt", "photo.prn", "photo.lnt", "photo.nst", "photo.sn"};
const TIds kN10 = {"nst",       "dn",       "unt",       "prn",       "lnt",
                   "photo.nst", "photo.dn", "photo.unt", "photo.prn", "photo.lnt"};
// What the remodelling of the nasal floor turns about "pm": the nasal line's other end, the left
// twin of "pm" and the nasal line's crossing with the facial line.
const TIds kNasalFloor = {"sp", "pml", "nlp"};
// Teeth.
const TIds kT = {"iii",  "aii",  "iip",  "isi",  "asi",  "iic",  "isp",  "mim",  "rim",
                 "mip",  "cim",  "oim",  "msm",  "rsm",  "msp",  "csm",  "osm",  "miml",
                 "riml", "mipl", "ciml", "oiml", "msml", "rsml", "mspl", "csml", "osml"};
// Lips.
const TIds kL = {"ls",        "lst",       "sts",      "sti",       "lit",       "li",
                 "llt",       "photo.pls", "photo.ls", "photo.lst", "photo.sts", "photo.col",
                 "photo.sti", "photo.lit", "photo.li", "photo.pli", "photo.llt"};
// Occlusal plane, lips and teeth.
const TIds kO = Join(Join({"opa", "opp", "pop", "mop", "opc", "popl", "mopl", "opcl"}, kL), kT);
// What turns about "opp" after the jaws: the same without "opp".
const TIds kOAboutOpp = Without(kO, "opp");

// Orthopaedics: what follows an induced mandibular turn forwards, what the maxillary sagittal
// change moves in full, by half and by a quarter, and what the vertical inhibition turns.
const TIds kFollowMandibleForward = {"go", "sp", "ss", "pal", "pm", "pml"};
const TIds kMaxillaSagittal = {"mxp", "nlp", "sp", "pal", "ss", "mx1", "mx2", "mx1l", "mx2l"};
const TIds kMaxillaSagittalHalf = {"tp2", "sss", "sn", "photo.sss", "photo.sn"};
const TIds kMaxillaSagittalQuarter = {"tp2", "nst", "photo.nst"};
const TIds kVerticalInhibition =
    Join(kMH, {"sp", "pal", "ss", "pm", "pml", "mx1", "mx2", "mx1l", "mx2l"});

// The induced maxillary turn by its centre.
struct TCentredIds {
  const char* Centre;
  TIds Ids;
};
const TCentredIds kMaxillaryTurns[] = {
    {"pm", {"sp", "pal", "ss", "mx1", "mx2", "mx1l", "mx2l"}},
    {"sp", {"pal", "ss", "pm", "pml", "mx1", "mx2", "mx1l", "mx2l"}},
};
// The occlusal-plane turn by its centre: the centre and its twin stay.
const TCentredIds kOcclusalTurns[] = {
    {"opa", Join({"opp", "pop", "mop", "opc", "popl", "mopl", "opcl"}, kT)},
    {"pop", Join({"opa", "opp", "mop", "opc", "mopl", "opcl"}, kT)},
    {"mop", Join({"opa", "opp", "pop", "opc", "popl", "opcl"}, kT)},
    {"opc", Join({"opa", "opp", "pop", "mop", "popl", "mopl"}, kT)},
};
// The vertical occlusal-plane shift; "tp2" first fixes the direction.
const TIds kOcclusalShift = Join({"tp2", "opa", "opp", "pop", "mop", "opc", "popl", "mopl"}, kT);

const TIds* TurnedAbout(std::span<const TCentredIds> table, const std::string& centre) {
  for (const TCentredIds& entry : table)
    if (centre == entry.Centre) return &entry.Ids;
  return nullptr;
}

// The frame values the step reads, all before the first move, so that a frame that cannot be
// read stops the step with nothing moved. An absent frame leaves its values 0 and its centres
// empty, which moves nothing; a centre is read only for a turn that is not 0.
struct TFrameValues {
  double MandSagStim = 0, InducMaxRot = 0, MaxTransStim = 0, InducMandRot = 0;
  double MaxSagStim = 0, MaxSagInhib = 0, MaxVertInhib = 0;
  double OlfAdjust = 0, OlfVertAdjust = 0;
  std::string MaxRotCent, OlfAdjustCent;
};

TFrameValues ReadFrames(const TXMLSimulation& simulation) {
  TFrameValues v;
  IXMLOrthopaedicsFrame ortho = simulation.Orthopaedics();
  IXMLArchChangeFrame arch = simulation.ArchChange();
  IXMLToothAdjustmentFrame tooth = simulation.ToothAdjustment();
  if (ortho) {
    v.MandSagStim = ortho->GetMandSagStim();
    v.InducMaxRot = ortho->GetInducMaxRot();
    if (v.InducMaxRot != 0) v.MaxRotCent = ortho->GetMaxRotCent();
    v.MaxTransStim = ortho->GetMaxTransStim();
  }
  if (arch) v.InducMandRot = arch->GetInducMandRot();
  if (ortho) {
    v.MaxSagStim = ortho->GetMaxSagStim();
    v.MaxSagInhib = ortho->GetMaxSagInhib();
    v.MaxVertInhib = ortho->GetMaxVertInhib();
  }
  if (tooth) {
    v.OlfAdjust = tooth->GetOlfAdjust();
    if (v.OlfAdjust != 0) v.OlfAdjustCent = tooth->GetOlfAdjustCent();
    v.OlfVertAdjust = tooth->GetOlfVertAdjust();
  }
  return v;
}

bool AllValid(TXMLPointData* analysis, std::initializer_list<const char*> ids) {
  if (!analysis) return false;
  for (const char* id : ids)
    if (!analysis->IsValid2D(id)) return false;
  return true;
}

// A landmark group grows along the direction from the centre to its first landmark. When that
// one is missing the next valid landmark gives the direction, so that one missing landmark (say
// "spg", which leads the mandible) does not hold back the whole group.
void GrowGroup(TXMLPointData& a, const TIds& group, const char* centre, double len) {
  const auto first = std::find_if(group.begin(), group.end(),
                                  [&](const std::string& id) { return a.IsValid2D(id); });
  if (first == group.end()) return;
  a.Grow(first == group.begin() ? group : TIds(first, group.end()), centre, len);
}

// Growth rate of the mean age: 1.4 in childhood, falling to 0 when growth ends.
struct TGrowthRate {
  double t, k, f1, f2, f3, f4;
};

TGrowthRate GrowthRate(const SimulationRun& run) {
  const double mean = (run.StartAge + run.EndAge) / 2;
  if (run.Sex == "Female") {
    const double t = std::clamp(mean, 6.5, 15.5);
    return {t, std::sqrt((81 - (t - 6.5) * (t - 6.5)) * 49 / 81) / 5, 0.45, 0.3, 0.3, 0.15};
  }
  const double t = std::clamp(mean, 6.5, 17.0);
  return {t, std::sqrt((100 - (t - 7) * (t - 7)) * 49 / 100) / 5, 0.43, 0.28, 0.28, 0.13};
}

}  // namespace

void SimulateGrowthAndOrthopaedics(SimulationRun& Run) {
  if (!Run.Simulation) return;
  IXMLPointData simulated = Run.Simulation->Lateral();
  if (!simulated) return;
  const IXMLPointData reference = Run.Reference ? Run.Reference->Lateral() : nullptr;
  TXMLPointData& sim = *simulated;
  const TFrameValues frame = ReadFrames(*Run.Simulation);
  SimulationRun::TGrowthValues& v = Run.Growth;

  // Cranial base.
  GrowGroup(sim, kF, "sa", Run.AntCbGrowthAmount);
  GrowGroup(sim, kP, "s", Run.MedCbGrowthAmount);
  sim.Rotate(kP, "s", Run.BaseFlexBaChangeAmount);

  // Condyle and ramus.
  v.h = 0.5 * Run.FaxeGrowthChangeAmount;
  v.r = -0.25 * Run.MandRotChangeAmount;
  sim.Grow({"scip"}, "sctg", 0.5 * v.h);
  sim.Grow({"fcip"}, "sctg", v.h);
  sim.Grow({"rls"}, "ar", 0.5 * v.h);
  sim.Grow({"rlsl"}, "arl", 0.5 * v.h);
  sim.Grow({"rli", "go"}, "ar", v.h);
  sim.Grow({"rlil", "gol"}, "arl", v.h);
  sim.Rotate({"rls", "rli", "go"}, "ar", v.r);
  sim.Rotate({"rlsl", "rlil", "gol"}, "arl", v.r);

  // Mandible along the facial axis.
  GrowGroup(sim, kM, "sa", Run.FaxeGrowthChangeAmount);
  sim.Grow({"hy"}, "sa", Run.FaxeGrowthChangeAmount);
  sim.Rotate(kM, "sa", Run.FaxeIncliChangeAmount);
  sim.Rotate(kMB, "spg", Run.MandRotChangeAmount - Run.FaxeIncliChangeAmount);

  // Mandibular remodelling.
  sim.CalculateProjection("map", "ma1", "n", "sa");
  v.dMap = ChangeLengthDifference(reference, simulated, "map", "sa", "n");
  v.a = -0.66 * Run.MandRotChangeAmount;
  v.b = 0.66 * v.a;
  v.c = 0.1 * Run.FaxeGrowthChangeAmount;
  sim.Grow({"mlp", "ag", "mlpl", "agl"}, "gn", v.dMap);
  sim.Rotate({"mlp", "mlpl"}, "gn", v.a);
  sim.Rotate({"ag", "agl"}, "gn", v.b);
  sim.Grow({"gn", "gns"}, "n", v.c);
  sim.Grow({"mla", "mlal", "sme"}, "n", v.c);

  // Growth rate and the maxilla.
  v.dS = ChangeLengthDifference(reference, simulated, "spg", "n", "pg");
  v.dA = AngleDifference(reference, simulated, "n", "spg", "n", "sa");
  const TGrowthRate rate = GrowthRate(Run);
  v.t = rate.t;
  v.k = rate.k;
  v.s1 = rate.f1 * v.k * v.dS;
  v.s2 = rate.f2 * v.k * v.dS;
  v.s3 = rate.f3 * v.k * v.dA;
  v.s4 = rate.f4 * v.k * v.dS;
  v.m = Run.MaxRotChangeAmount - v.s3;
  v.q = 0.25 * Run.AntCbGrowthAmount;
  v.w = Run.AntCbGrowthAmount;
  sim.Rotate(kX, "n", v.s3);
  GrowGroup(sim, kXS, "n", v.s1);
  GrowGroup(sim, kN13, "pm", v.q);
  sim.Grow({"pm", "pml"}, "sp", v.w);
  sim.Grow({"ss", "sss", "photo.sss", "pal"}, "n", 0.25 * v.s4);
  sim.Grow({"mxrp", "mxcr", "mx1", "mx2", "mx1l", "mx2l"}, "n", v.s2);
  sim.Rotate({"mx1", "mx2"}, "mxcr", v.m);
  sim.Rotate({"mx1l", "mx2l"}, "mxcr", v.m);
  // The nasal floor turns with the maxilla, and its remodelling turns it back by more than that
  // about "pm" (the constants' factor on the maxilla's turn), so that the nasal line rises slightly
  // against S-N while the maxilla turns forward.
  sim.Rotate(kNasalFloor, "pm", v.m - Run.NasalFloorRemodelling * Run.MaxRotChangeAmount);
  GrowGroup(sim, kN10, "pm", v.q);

  // Orthopaedics of the mandible. Only a forward induced turn of the maxilla about "pm" carries
  // the mandible with it; about "sp" both senses do, against the turn.
  GrowGroup(sim, kMH, "ar", 100 * frame.MandSagStim);
  const double i = frame.InducMaxRot;
  v.e = 0;
  if (i != 0 && frame.MaxRotCent == "pm") {
    if (i > 0) v.e = 0.66 * i;
  } else if (i != 0 && frame.MaxRotCent == "sp") {
    v.e = i > 0 ? -0.33 * i : -0.66 * i;
  }
  v.e += 0.25 * frame.MaxTransStim;
  v.R = v.e + frame.InducMandRot;
  sim.Rotate(kMH, "ar", v.R);
  if (v.R > 0) sim.Rotate(kFollowMandibleForward, "ar", 0.5 * v.R);
  sim.Rotate({"rli"}, "ar", 0.25 * v.R);

  // Orthopaedics of the maxilla. The inhibitions hold back a share of what growth did so far:
  // the sagittal one of the move of "mxp", the vertical one of the turn of "mx1" about "ar".
  sim.CalculateProjection("mxp", "mx1", "n", "sa");
  v.dMx = ChangeLengthDifference(reference, simulated, "mxp", "sa", "n");
  v.S = 100 * frame.MaxSagStim - (frame.MaxSagInhib / 100) * v.dMx;
  v.V = AllValid(&sim, {"ar", "bmx1", "mx1"})
            ? -(frame.MaxVertInhib / 100) * sim.GetAngleFromLineLToK("ar", "bmx1", "ar", "mx1")
            : 0;
  sim.AssignPoint("tp2", "mxp");
  sim.Grow(kMaxillaSagittal, "sa", v.S);
  sim.Grow(kMaxillaSagittalHalf, "sa", 0.5 * v.S);
  sim.Grow(kMaxillaSagittalQuarter, "sa", 0.25 * v.S);
  if (i != 0)
    if (const TIds* turned = TurnedAbout(kMaxillaryTurns, frame.MaxRotCent))
      sim.Rotate(*turned, frame.MaxRotCent, i);
  sim.Rotate(kVerticalInhibition, "ar", v.V);

  // Occlusal plane, teeth and lips follow the jaws.
  v.dS = ChangeLengthDifference(reference, simulated, "spg", "n", "pg");
  v.dA = AngleDifference(reference, simulated, "n", "spg", "n", "sa");
  v.g = 0.55 * v.dS;
  v.dMa = AngleDifference(reference, simulated, "sa", "n", "ma2", "ma1");
  v.o = -0.55 * v.dMa - v.dA;
  sim.Rotate(kO, "n", v.dA);
  GrowGroup(sim, kO, "n", v.g);
  sim.Rotate(kOAboutOpp, "opp", v.o);

  // Occlusal-plane adjustment: a turn about the chosen occlusal point, then a shift
  // perpendicular to "opa"-"opc", towards "gn" for a positive value.
  if (frame.OlfAdjust != 0)
    if (const TIds* turned = TurnedAbout(kOcclusalTurns, frame.OlfAdjustCent))
      sim.Rotate(*turned, frame.OlfAdjustCent, frame.OlfAdjust);
  sim.CalculateProjection("tp2", "gn", "opa", "opc");
  sim.Grow(kOcclusalShift, "gn", -100 * frame.OlfVertAdjust);
}
