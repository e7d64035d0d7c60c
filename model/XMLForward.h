#pragma once
// Every document node class and its reference type. An empty reference means nil.

#include <memory>

class TXMLDocument;

#define QUARN_NODE(Name)  \
  class TXML##Name;       \
  using IXML##Name = std::shared_ptr<TXML##Name>;

QUARN_NODE(Node)
// Points and analyses
QUARN_NODE(Point)
QUARN_NODE(Points)
QUARN_NODE(PointData)
QUARN_NODE(Picture)
QUARN_NODE(Variable)
QUARN_NODE(Variables)
// Patient
QUARN_NODE(Patient)
QUARN_NODE(Maindata)
QUARN_NODE(CPR)
QUARN_NODE(Date)
QUARN_NODE(Age)
QUARN_NODE(CDS)
QUARN_NODE(DataSet)
QUARN_NODE(Stage)
QUARN_NODE(Stages)
QUARN_NODE(Simulation)
QUARN_NODE(Simulations)
QUARN_NODE(ArticulatorData)
// Simulation frames
QUARN_NODE(GeneralDataFrame)
QUARN_NODE(OrthopaedicsFrame)
QUARN_NODE(SurgeryFrame)
QUARN_NODE(ArchChangeFrame)
QUARN_NODE(ExtractionsSubFrame)
QUARN_NODE(ToothAdjustmentFrame)
QUARN_NODE(LipAdjustmentFrame)
// Reference documents
QUARN_NODE(Environment)
QUARN_NODE(PredefinedStructures)
QUARN_NODE(PredefinedStructure)
QUARN_NODE(SimulationConstants)
QUARN_NODE(Tables)
QUARN_NODE(Table)
QUARN_NODE(VariableDefsSet)
QUARN_NODE(VariableDefs)
QUARN_NODE(VariableDefGroup)
QUARN_NODE(VariableDef)
QUARN_NODE(Calculation)
QUARN_NODE(Translation)
// Regimens
QUARN_NODE(Regimen)
QUARN_NODE(PointSequences)
QUARN_NODE(PointSequence)
QUARN_NODE(PointSequenceGroup)
QUARN_NODE(PointSequencePoint)
QUARN_NODE(Drawings)
QUARN_NODE(Drawing)
QUARN_NODE(Structure)

#undef QUARN_NODE

// The two kinds of data set a patient holds (a stage, a simulation), each of its own node class.
enum class EDataSetKind { Stage, Simulation };
