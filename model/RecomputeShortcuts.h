#pragma once
// The shortcuts the recomputation takes to do less work for the same result. Each can be switched
// off, so that a test can compare what is written with and without it; the program leaves them on.

#include <string_view>

#include "model/XMLForward.h"

struct TRecomputeShortcuts {
  // FitCatenary answers a curve it fitted a moment ago from memory.
  bool CatenaryFitCache = true;
  // A coordinate or variable text that would be written with the text it already has is left
  // alone instead of being replaced.
  bool KeepUnchangedTexts = true;
  // An analysis' calculated-point index is rebuilt after its update only when its children no
  // longer match it.
  bool RehashOnlyWhenStale = true;
  // Each measurement definition is evaluated once instead of three times in succession where the
  // repetitions cannot change what it wrote.
  bool EvaluateOnceUnlessSelfReading = true;
  // An analysis' constructed points are built again only when something they are built from
  // changed since they were last built.
  bool UpdateOnlyChangedAnalyses = true;
  // A simulation copies its reference stage's points over the simulated analyses as they are and
  // clears the points not copied afterwards, instead of clearing all of them first.
  bool CopyOverSimulatedPoints = true;
  // The measurement definitions are read into a plan once and kept until they change, instead of
  // being read again for every analysis measured.
  bool KeepDefinitionPlans = true;
  // An analysis' variables are measured again only where something they are measured from
  // changed since the last measurement: none when nothing did, only the measurements that read
  // other data sets when only the reference or base analysis changed.
  bool MeasureOnlyChangedAnalyses = true;
  // After a change of the main data the stages' constructed points and consolidation are left as
  // they are, where they are as their last build left them (the main data reaches none of them),
  // and the stages' variables are measured over those they hold where that gives what a
  // measurement from none gives.
  bool RecomputeOnlyWhatMaindataReaches = true;
  // An analysis' index of points by Id is kept across a constructed point's addition, with the
  // entry of that Id brought up to date, instead of being built again on the next look-up.
  bool KeepIndexOnAdd = true;
  // A stage's update builds its articulator's constructed points last and takes them as built,
  // so that the articulator's next update keeps them instead of building the same points again.
  bool StageUpdateBuildsArticulator = true;
  // A simulation recomputed from none of its analyses keeps those its earlier run in this session
  // built that have the shape the copy from its reference stage would give them, and removes only
  // the points the copy does not make, instead of removing them all and making every point again.
  bool BuildOverEarlierSimulation = true;
  // UpdateAll measures an analysis over the variables it holds, where they are shaped as a
  // measurement from none leaves them and that measurement provably writes the same, instead of
  // deleting them all and making every variable again.
  bool MeasureAfreshOverHeld = true;
  // A simulated analysis made anew gets its reference stage's points in one block, their
  // elements, node objects and index made in one pass, instead of point by point.
  bool CopySimulatedPointsAsBlock = true;
  // A simulated analysis kept from an earlier run takes the copied values into the points its
  // shape was checked against, its reference stage's points walked once, instead of walking them
  // again and looking every point up.
  bool StoreCopiesIntoMatchedPoints = true;
  // After a change of the main data a simulation is run again only where its last run in this
  // session read what follows the main data (the sex's growth figures, the reference stage's
  // ages) or something else it read changed since; the others keep what that run built.
  bool RunAgainOnlySimulationsReadingMaindata = true;
};

// The process-wide switches; single-threaded like the recomputation itself.
TRecomputeShortcuts& RecomputeShortcuts();

// SetChildText of Node, but with KeepUnchangedTexts a child that already holds exactly Value
// (as its one text, or nothing for the empty text) is left as it is: no element is replaced and
// no change is reported.
void SetChildTextWhenChanged(TXMLNode& Node, std::string_view Name, std::string_view Value);
