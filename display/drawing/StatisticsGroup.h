#pragma once
// The open statistics group as the display and the window reach it through the patient
// selector: the main view draws its visible members beside the mean patient, the caption and
// the save question name its file. The group (exchange/Statistics.h) implements it, so the
// display layer draws a group without linking the exchange layer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/XMLForward.h"

class IStatisticsGroup {
public:
  // The statistics file; empty for a new group.
  virtual const std::string& GroupFilename() const = 0;
  // Changes not yet in the file.
  virtual bool GroupModified() const = 0;
  // The main view draws the mean patient's own tracings.
  virtual bool MeanTracingsVisible() const = 0;
  // The loaded patients of the given members (list indexes), one for each in that order, null
  // for one that is not loaded: their recomputed documents with all that a drawing of the given
  // analysis (empty: any) in the given data sets (simulation, number; none: all) reads, the other
  // data sets and analyses possibly left out, made for the drawing and kept until
  // ReleaseMemberPatients. Each is up to some megabytes: the view asks for a few at a time and
  // keeps what it recorded of them instead.
  virtual std::vector<IXMLPatient> MemberPatients(const std::vector<std::size_t>& Members,
                                                  const std::vector<std::pair<bool, int>>& DataSets,
                                                  const std::string& Analysis) const = 0;
  virtual void ReleaseMemberPatients() const = 0;
  // The list indexes of the members the main view draws, in list order.
  virtual std::vector<std::size_t> VisibleMembers() const = 0;
  // Differs from every earlier answer of any group once the members or their documents changed:
  // what was recorded of the members before holds no longer.
  virtual std::uint64_t MembersGeneration() const = 0;

protected:
  ~IStatisticsGroup() = default;
};
