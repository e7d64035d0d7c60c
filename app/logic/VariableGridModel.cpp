#include "app/logic/VariableGridModel.h"

#include <algorithm>
#include <charconv>

#include "model/Collections.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/Variable.h"
#include "model/VariableDefinition.h"

namespace {

// The real of a variable's text, or false when the text is empty or no number.
template <class Read>
bool ReadReal(const std::string& Text, Read read, double& Value) {
  if (Text.empty()) return false;
  try {
    Value = read();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string TVariableGridModel::FormatTenths(double Value) {
  // Ten times the value to the nearest integer, halves to even; + 0.0 turns -0 into 0.
  const double tenths = RoundHalfEven(Value * 10) / 10 + 0.0;
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, tenths, std::chars_format::fixed, 1);
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
}

EDeviationBand TVariableGridModel::BandOf(double Deviation) {
  if (Deviation < -0.5) return EDeviationBand::Small;
  if (Deviation > 0.5) return EDeviationBand::Large;
  return EDeviationBand::Neutral;
}

void TVariableGridModel::ListGroup(const IXMLVariableDefGroup& Group, std::size_t At) {
  std::vector<TRow> rows;
  for (IXMLVariableDef def = Group->GetFirst(); def; def = Group->GetNext(def))
    if (def->Attribute("Visible") != "False") rows.push_back({def, false, false});
  FRows.insert(FRows.begin() + std::ptrdiff_t(At), rows.begin(), rows.end());
}

void TVariableGridModel::SetVariableDefs(const IXMLVariableDefs& Defs) {
  FDefs = Defs;
  FRows.clear();
  FColumns.clear();
  if (!Defs) return;
  for (IXMLVariableDefGroup group = Defs->GetFirst(); group; group = Defs->GetNext(group)) {
    FRows.push_back({group, true, true});
    ListGroup(group, FRows.size());
  }
}

void TVariableGridModel::Clear() { FColumns.clear(); }

void TVariableGridModel::SetHeading(int Index, std::string_view Text) {
  if (Index < 0) return;
  if (int(FColumns.size()) < Index + 1) FColumns.resize(std::size_t(Index) + 1);
  FColumns[std::size_t(Index)].Heading = Text;
}

void TVariableGridModel::SetVariables(std::string_view Heading, const IXMLVariables& Variables) {
  for (TColumn& column : FColumns)
    if (column.Heading == Heading) {
      column.Variables = Variables;
      return;
    }
}

bool TVariableGridModel::Refresh(const IXMLPatient& Patient, std::string_view AnalysisName, bool Rebuild) {
  std::vector<TColumn> wanted;
  const auto add = [&](const IXMLDataSet& dataSet) {
    const IXMLPointData analysis = dataSet->GetAnalysis(AnalysisName);
    wanted.push_back({dataSet->Identifier(), analysis ? analysis->GetVariables() : nullptr});
  };
  if (Patient) {
    if (IXMLStages stages = Patient->Stages())
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s))
        if (s->Visible()) add(s);
    if (IXMLSimulations simulations = Patient->Simulations())
      for (IXMLSimulation s = simulations->GetFirst(); s; s = simulations->GetNext(s))
        if (s->Visible()) add(s);
  }
  const auto same = [](const TColumn& a, const TColumn& b) {
    return a.Heading == b.Heading && a.Variables == b.Variables;
  };
  if (!Rebuild && std::equal(wanted.begin(), wanted.end(), FColumns.begin(), FColumns.end(), same)) return false;
  Clear();
  for (int i = 0; i < int(wanted.size()); ++i) {
    SetHeading(i, wanted[std::size_t(i)].Heading);
    SetVariables(wanted[std::size_t(i)].Heading, wanted[std::size_t(i)].Variables);
  }
  return true;
}

const TVariableGridModel::TRow* TVariableGridModel::RowAt(int Row) const {
  if (Row < 1 || Row > int(FRows.size())) return nullptr;
  return &FRows[std::size_t(Row - 1)];
}

bool TVariableGridModel::IsGroupRow(int Row) const {
  const TRow* row = RowAt(Row);
  return row && row->Group;
}

bool TVariableGridModel::IsExpanded(int Row) const {
  const TRow* row = RowAt(Row);
  return row && row->Group && row->Expanded;
}

void TVariableGridModel::ToggleGroup(int Row) {
  if (!IsGroupRow(Row)) return;
  const std::size_t at = std::size_t(Row);  // the index after the group's own entry
  TRow& group = FRows[at - 1];
  if (group.Expanded) {
    std::size_t end = at;
    while (end < FRows.size() && !FRows[end].Group) ++end;
    FRows.erase(FRows.begin() + std::ptrdiff_t(at), FRows.begin() + std::ptrdiff_t(end));
    group.Expanded = false;
  } else {
    group.Expanded = true;
    const IXMLVariableDefGroup node = group.Node->As<TXMLVariableDefGroup>();
    ListGroup(node, at);
  }
}

std::string TVariableGridModel::RowLabel(int Row) const {
  const TRow* row = RowAt(Row);
  if (!row) return {};
  if (row->Group) return row->Node->Attribute("Id");
  return FDesignation == "Definition" ? row->Node->Attribute("Id") : row->Node->ChildText("Name");
}

std::string TVariableGridModel::RowUnit(int Row) const {
  const TRow* row = RowAt(Row);
  return row && !row->Group ? row->Node->ChildText("Unit") : std::string();
}

std::string TVariableGridModel::DefinitionId(int Row) const {
  const TRow* row = RowAt(Row);
  return row && !row->Group ? row->Node->Attribute("Id") : std::string();
}

std::string TVariableGridModel::EstimatedNorm(int Row) const {
  const TRow* row = RowAt(Row);
  return row && !row->Group ? row->Node->As<TXMLVariableDef>()->EstimatedNorm() : std::string();
}

std::string TVariableGridModel::EstimatedNormHint(int Row) const {
  const std::string part = EstimatedNorm(Row);
  if (part.empty()) return {};
  return "* Estimated norm (" + part + "): made for this definition set, not read from a published table. "
         "Read its mean and deviation as a guide.";
}

std::string TVariableGridModel::Heading(int Column) const {
  if (Column < 1 || Column > int(FColumns.size())) return {};
  return FColumns[std::size_t(Column - 1)].Heading;
}

bool TVariableGridModel::HasVariables(int Column) const {
  return Column >= 1 && Column <= int(FColumns.size()) && FColumns[std::size_t(Column - 1)].Variables;
}

TVariableCell TVariableGridModel::Cell(int Row, int Column) const {
  TVariableCell cell;
  const TRow* row = RowAt(Row);
  if (!row || row->Group || !HasVariables(Column)) return cell;
  const IXMLVariable variable = FColumns[std::size_t(Column - 1)].Variables->GetVariable(row->Node->Attribute("Id"));
  if (!variable) return cell;
  cell.Present = true;
  double v = 0;
  if (ReadReal(variable->Deviation(), [&] { return variable->RealDeviation(); }, v)) {
    cell.Band = BandOf(v);
    cell.Deviation = FormatTenths(v);
    cell.Interpretation = variable->Interpretation();
  }
  if (ReadReal(variable->VarValue(), [&] { return variable->RealValue(); }, v)) cell.Value = FormatTenths(v);
  if (ReadReal(variable->Mean(), [&] { return variable->RealMean(); }, v)) {
    cell.Mean = FormatTenths(v);
    cell.EstimatedMean = !EstimatedNorm(Row).empty();
  }
  return cell;
}
