#pragma once
// Constructed points of a lateral analysis that the simulation rebuilds between its moves. Each
// is built exactly as the analysis' construction script builds it, so that a change measured
// against the reference stage's own constructed point compares like with like. The result is a
// calculated point, cleared when an input is missing.

#include "model/PointData.h"

// "cp": the occlusal line "pop"-"mop" meets the facial line "ss"-"pg".
void CalculateOcclusalFacialCrossing(TXMLPointData& Lateral);
// "pr": the upper alveolar crest in front of the incisor axis "isi"->"asi".
void CalculateUpperAlveolarCrest(TXMLPointData& Lateral);
// "id": the lower alveolar crest in front of the incisor axis "iii"->"aii".
void CalculateLowerAlveolarCrest(TXMLPointData& Lateral);
