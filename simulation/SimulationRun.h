#pragma once
// The working state of one simulation run, shared by every step of TXMLSimulation::Simulate and
// discarded when the run returns. Nothing of it is stored in the document. Numbers start at 0,
// texts empty. Ages are in years, lengths in hundredths of a millimetre, angles in degrees.

#include <string>

#include "model/XMLForward.h"

// Missing teeth per quadrant and the summed widths of the missing lower teeth.
struct TExtractionTally {
  int UpperRight = 0;
  int UpperLeft = 0;
  int LowerRight = 0;
  int LowerLeft = 0;
  double LowerRightWidth = 0;
  double LowerLeftWidth = 0;
};

struct SimulationRun {
  IXMLSimulation Simulation;  // the target of every move
  IXMLStage Reference;        // Reference1: read, except the point "acr" of its lateral analysis
  std::string Sex;
  std::string Ethnic;
  IXMLSimulationConstants Constants;
  IXMLPredefinedStructures Structures;

  // A step read the figures below that follow the main data (set by the driver).
  bool ReadMaindata = false;

  double StartAge = 0;
  double EndAge = 0;
  double GrowthIncrement = 0;
  double AntCbGrowthAmount = 0;
  double MedCbGrowthAmount = 0;
  double BaseFlexBaChangeAmount = 0;
  double FaxeGrowthChangeAmount = 0;
  double FaxeIncliChangeAmount = 0;
  double MandRotChangeAmount = 0;
  double MaxRotChangeAmount = 0;
  // The remodelling's turn of the nasal floor about "pm", as a factor on MaxRotChangeAmount.
  double NasalFloorRemodelling = 0;
  double LoIncPosValue = 0;
  double LoIncMmlValue = 0;
  double UpIncMmlValue = 0;

  TExtractionTally ExtractionTally;
  double RecordedArchesExpansion = 0;

  // Surgery and the articulator plan: the subnasal and mandibular soft-tissue changes (d1, d2),
  // the plan's turns of the anterior and posterior maxillary segments (a1, a2) and the
  // autorotation applied to the articulator.
  double SubnasalChange = 0;
  double MandibularChange = 0;
  double AnteriorSegmentAngle = 0;
  double PosteriorSegmentAngle = 0;
  double ArticulatorAutorotation = 0;

  // Growth and orthopaedics: the working values of that step under their usual letters (the
  // last value where one is measured twice); no other step reads them.
  struct TGrowthValues {
    double h = 0, r = 0, dMap = 0, a = 0, b = 0, c = 0, dS = 0, dA = 0, t = 0, k = 0;
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0, m = 0, q = 0, w = 0, e = 0, R = 0, dMx = 0;
    double S = 0, V = 0, g = 0, dMa = 0, o = 0;
  } Growth;
};

// Age span and growth amounts of a treatment of Period months from StartAge, looked up in
// Run.Constants for Run.Sex with GrowthType as the index of the growth tables. Period 0 gives
// EndAge = StartAge and every amount 0. Errors of the look-ups reach the caller.
void ComputeGrowthAmounts(SimulationRun& Run, double Period, const std::string& GrowthType);
// The start age from Run.Reference's ages, then ComputeGrowthAmounts with S's period and growth
// type: what every run computes once its analyses are copied, whichever steps read it. Raises
// EConvertError for a period that is no number, and as ComputeGrowthAmounts.
void PrepareFigures(TXMLSimulation& S, SimulationRun& Run);

// The steps of the run built elsewhere; each moves landmarks of Run.Simulation's analyses.
// Those not built yet leave every landmark where it is.
void SimulateGrowthAndOrthopaedics(SimulationRun& Run);
void SimulateSurgery(SimulationRun& Run);
void SimulateSubnasalSoftTissue(SimulationRun& Run);
void SimulateSurgicalSoftTissue(SimulationRun& Run);
void StoreSurgicalCopies(SimulationRun& Run);
void TransferArticulatorPositions(SimulationRun& Run);
void CalculateOcclusalPoints(SimulationRun& Run);
void SimulateDentalGrowth(SimulationRun& Run);
void SimulateDentoalveolar(SimulationRun& Run);
void AdjustIncisors(SimulationRun& Run);
void SimulateSoftTissue(SimulationRun& Run);
void SimulateUpperArch(SimulationRun& Run);
void SimulateLowerArch(SimulationRun& Run);
void PlaceUpperShadowTeeth(SimulationRun& Run);
void PlaceLowerShadowTeeth(SimulationRun& Run);
void UpdateArticulatorFromLateral(SimulationRun& Run);
