#pragma once
// How a length or an angle changed from the reference stage's analysis to the simulated one, for
// the steps that move landmarks by such a change. A change needs all its points in both
// analyses: measured with a point missing on one side it would take a whole length or angle
// for a change, so it counts as 0. A null analysis counts as one whose points are all missing.
// Lengths in hundredths of a millimetre, angles in degrees.

#include <string_view>

#include "model/XMLForward.h"

// GetChangeLength(P1, P2, R) in Reference minus the same in Simulated.
double ChangeLengthDifference(const IXMLPointData& Reference, const IXMLPointData& Simulated,
                              std::string_view P1, std::string_view P2, std::string_view R);

// GetAngleFromLineLToK(L1, L2, K1, K2) in Reference minus the same in Simulated.
double AngleDifference(const IXMLPointData& Reference, const IXMLPointData& Simulated,
                       std::string_view L1, std::string_view L2, std::string_view K1,
                       std::string_view K2);

// GetLength(P1, P2) in Simulated minus the same in Reference: how much the distance grew.
double LengthGain(const IXMLPointData& Reference, const IXMLPointData& Simulated,
                  std::string_view P1, std::string_view P2);
