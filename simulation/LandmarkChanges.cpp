// Changes of lengths and angles from the reference stage to the simulation.
#include "simulation/LandmarkChanges.h"

#include <initializer_list>

#include "model/PointData.h"

namespace {

bool AllValid(const IXMLPointData& analysis, std::initializer_list<std::string_view> ids) {
  if (!analysis) return false;
  for (std::string_view id : ids)
    if (!analysis->IsValid2D(id)) return false;
  return true;
}

bool ValidInBoth(const IXMLPointData& reference, const IXMLPointData& simulated,
                 std::initializer_list<std::string_view> ids) {
  return AllValid(reference, ids) && AllValid(simulated, ids);
}

}  // namespace

double ChangeLengthDifference(const IXMLPointData& Reference, const IXMLPointData& Simulated,
                              std::string_view P1, std::string_view P2, std::string_view R) {
  if (!ValidInBoth(Reference, Simulated, {P1, P2, R})) return 0;
  return Reference->GetChangeLength(P1, P2, R) - Simulated->GetChangeLength(P1, P2, R);
}

double AngleDifference(const IXMLPointData& Reference, const IXMLPointData& Simulated,
                       std::string_view L1, std::string_view L2, std::string_view K1,
                       std::string_view K2) {
  if (!ValidInBoth(Reference, Simulated, {L1, L2, K1, K2})) return 0;
  return Reference->GetAngleFromLineLToK(L1, L2, K1, K2) -
         Simulated->GetAngleFromLineLToK(L1, L2, K1, K2);
}

double LengthGain(const IXMLPointData& Reference, const IXMLPointData& Simulated,
                  std::string_view P1, std::string_view P2) {
  if (!ValidInBoth(Reference, Simulated, {P1, P2})) return 0;
  return Simulated->GetLength(P1, P2) - Reference->GetLength(P1, P2);
}
