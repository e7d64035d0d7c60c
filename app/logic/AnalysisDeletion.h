#pragma once
// Deleting one analysis of a stage (the Delete Analysis command and the file manager), and the
// data set the window shows afterwards.

#include <string>
#include <vector>

#include "model/PatientFile.h"
#include "model/XMLForward.h"

// Removes Stage's analysis named Name (TXMLPatient::RemoveStageAnalysis: with the patient's last
// Lateral the lateral rotation goes back to 0). Removing the "Articulator" also removes every calculated
// point of the stage's Lateral and rebuilds the stage, so the lateral tracing loses the
// articulator's effect. Every simulation whose "Reference1" or "Reference2" names the stage
// loses its own analysis of that name and is simulated again; the others are left alone.
// Answers the simulations simulated again; nothing happens when the stage lacks the analysis.
std::vector<IXMLSimulation> DeleteStageAnalysis(const IXMLPatient& Patient, const IXMLStage& Stage, const std::string& Name,
                                                const TPatientReferences& References);

// The data set the window shows after a deletion: the current stage, else the current
// simulation (which stays current, with its analyses simulated again), else null (no data set,
// the window's data state). Never a data set that left the document.
IXMLDataSet CurrentDataSetAfterDeletion(const IXMLPatient& Patient);
