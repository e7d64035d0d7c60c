#pragma once
// The extraction spaces of the dentoalveolar step, open to their callers and tests: the tally of
// missing teeth and the spaces it leaves in the lower and the upper arch, in hundredths of a
// millimetre.

#include <array>

#include "simulation/SimulationRun.h"

// Lower spaces of the r side (E1) and the l side (E2), upper ones likewise (U1, U2). Positive
// spaces let the molars move forward; a negative upper space holds the upper molar back.
struct TExtractionSpaces {
  double E1 = 0;
  double E2 = 0;
  double U1 = 0;
  double U2 = 0;
};

// Rebuilds Run.ExtractionTally from the "ArchChange" pattern ("None", empty or any other text:
// nothing extracted) and, when either tooth sub-frame exists, from the tooth statuses instead,
// an absent sub-frame counting as every tooth of its arch erupted. Without the frame the tally
// stays zero. A missing tooth that cannot be measured on the simulation's arch gets an estimate
// or a standard width. Unreadable frame fields raise to the caller.
void CalculateExtractionSpace(SimulationRun& Run);

// The spaces from Run.ExtractionTally, the pattern and the reference stage's lateral molars
// (the l side follows the pattern only when the reference has a valid "mipl" or "msml").
TExtractionSpaces ExtractionSpaces(const SimulationRun& Run);

// The expected sums of the widths of teeth 3 to 5 of one side of the upper and the lower arch,
// from the simulation's lateral incisors (else its central incisors scaled, else a standard
// width) and its upper first molar (else a standard width).
void GetExpectedBuccalSums(const SimulationRun& Run, double& UpperSum, double& LowerSum);

// Widths of teeth 3, 4 and 5 of Side ('l' or 'r') of Arch: measured where the distal point is
// valid, the rest of the expected sum shared among the others.
std::array<double, 3> EstimateBuccalWidths(const SimulationRun& Run, const IXMLPointData& Arch,
                                           bool Upper, char Side);
