#pragma once
// The recomputation after one edit, with less work than the patient's UpdateAll and to the same
// document: only what the edit can reach is rebuilt, each part as UpdateAll rebuilds it.

#include "model/XMLForward.h"

// After a change of the landmarks of Stage alone: the stage's constructed points and its
// consolidation; each simulation whose "Reference1" names the stage emptied (but a statistics
// mean patient's) and simulated again; the variables of the stage, of those simulations and of
// every stage and simulation whose measurements read one of these (its reference stage, the
// first stage) deleted and measured again. The rest and every age stay as they are: the
// landmarks reach none of them. Nothing for null. Raises as UpdateAll does.
void RecomputeAfterStageEdit(TXMLPatient& Patient, const IXMLStage& Stage, const IXMLVariableDefsSet& VDefSet,
                             const IXMLSimulationConstants& SimulationConstants, const IXMLPredefinedStructures& PSS);

// After a change of one simulation's values: the simulation emptied (but a statistics mean
// patient's), simulated again and its variables measured again; no other data set reads a
// simulation. Nothing for null.
void RecomputeAfterSimulationEdit(TXMLPatient& Patient, const IXMLSimulation& Simulation,
                                  const IXMLVariableDefsSet& VDefSet, const IXMLSimulationConstants& SimulationConstants,
                                  const IXMLPredefinedStructures& PSS);

// After a change of the main data (the sex, the birth date, the personal number): the stages'
// ages, every simulation emptied (but a statistics mean patient's) and simulated again, and every
// variable measured again; what UpdateAll gives. The stages' constructed points and consolidation
// are built again only where an analysis of the stage is not as its last build left it. UpdateAll
// itself without RecomputeOnlyWhatMaindataReaches, or without VDefSet. Raises as UpdateAll does.
void RecomputeAfterMaindataEdit(TXMLPatient& Patient, const IXMLVariableDefsSet& VDefSet,
                                const IXMLSimulationConstants& SimulationConstants, const IXMLPredefinedStructures& PSS);
