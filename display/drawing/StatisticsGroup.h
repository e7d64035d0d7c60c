#pragma once
// The open statistics group as the display and the window reach it through the patient
// selector: the main view draws its visible members beside the mean patient, the caption and
// the save question name its file. The group (exchange/Statistics.h) implements it, so the
// display layer draws a group without linking the exchange layer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/XMLForward.h"

class TLandmarkSource;

// One data set of a member as the member's recomputed document had it when it was loaded: what
// a drawing of it reads.
struct TMemberDataSet {
  bool Simulation = false;
  int No = 0;                            // its slot: what GetStageByNo (GetSimulationByNo) finds
  std::string Type;                      // the stage's or simulation's type, which gives its colour
  std::vector<std::string> Conditions;   // its drawing conditions
  // Its analyses by element name, each with its landmarks as a drawing of it reads them (the
  // constructed points built for Type).
  std::vector<std::pair<std::string, const TLandmarkSource*>> Analyses;
  // Null when the data set has no such analysis.
  const TLandmarkSource* Analysis(std::string_view Name) const {
    for (const auto& [name, landmarks] : Analyses)
      if (name == Name) return landmarks;
    return nullptr;
  }
};

class IStatisticsGroup {
public:
  // The statistics file; empty for a new group.
  virtual const std::string& GroupFilename() const = 0;
  // Changes not yet in the file.
  virtual bool GroupModified() const = 0;
  // The main view draws the mean patient's own tracings.
  virtual bool MeanTracingsVisible() const = 0;
  // The data sets of a member (list index) with slot numbers, stages first: null for one that is
  // not loaded. Kept with the member, read as they stand: nothing is made for a drawing.
  virtual const std::vector<TMemberDataSet>* MemberDataSets(std::size_t Member) const = 0;
  // The list indexes of the members the main view draws, in list order.
  virtual std::vector<std::size_t> VisibleMembers() const = 0;
  // Differs from every earlier answer of any group once the members or their documents changed:
  // what was recorded of the members before holds no longer.
  virtual std::uint64_t MembersGeneration() const = 0;

protected:
  ~IStatisticsGroup() = default;
};
