#pragma once
// What the variable grid shows, without Qt: the rows (the definition groups of one analysis of
// the active definition set, each followed by its visible definitions, groups collapsible), the
// columns (every visible stage, then every visible simulation, with that data set's measured
// variables of the analysis) and each cell's texts and deviation band.
//
// Row 0 is the heading row and column 0 the names, as on screen: row r >= 1 is entry r - 1 of
// the listed nodes, column c >= 1 is data set c - 1.

#include <string>
#include <string_view>
#include <vector>

#include "model/XMLForward.h"

// How a data cell's background follows the deviation: white within -0.5 .. 0.5, "small" below,
// "large" above.
enum class EDeviationBand { Neutral, Small, Large };

// One data cell. Texts are empty where the variable lacks them or the column has no variable.
struct TVariableCell {
  bool Present = false;  // the column's data set measured this definition
  std::string Value, Mean, Deviation, Interpretation;
  EDeviationBand Band = EDeviationBand::Neutral;
  // The mean shown is of a norm estimated for the definition set, not a measured standard.
  bool EstimatedMean = false;
};

class TVariableGridModel {
public:
  // The designation "Definition" labels definition rows with their Id, anything else with the
  // text of their "Name".
  void SetDesignation(std::string_view Designation) { FDesignation = Designation; }
  const std::string& Designation() const { return FDesignation; }

  // Lists the rows: each group of Defs followed by its definitions that are not marked
  // Visible="False"; every group expanded. Null Defs gives no rows. The columns are removed.
  void SetVariableDefs(const IXMLVariableDefs& Defs);
  const IXMLVariableDefs& VariableDefs() const { return FDefs; }
  // Removes the columns; the rows stay.
  void Clear();
  // Column Index + 1 gets the heading; columns are added up to it.
  void SetHeading(int Index, std::string_view Text);
  // The first column headed Heading gets Variables (null: the data set lacks the analysis);
  // nothing when no column has that heading.
  void SetVariables(std::string_view Heading, const IXMLVariables& Variables);

  // The columns again from the patient: every visible stage in document order, then every
  // visible simulation, headed by its Identifier ("Stage1", "Simulation2") with the variables
  // of its analysis AnalysisName. The columns are rebuilt when Rebuild, when the visible data
  // sets or their variables' elements differ from the columns shown (a recomputation that
  // rebuilt a simulation's analysis), and left alone otherwise. Answers whether they were
  // rebuilt. A null patient leaves no columns.
  bool Refresh(const IXMLPatient& Patient, std::string_view AnalysisName, bool Rebuild);

  // Counts including the heading row and the name column.
  int RowCount() const { return 1 + int(FRows.size()); }
  int ColumnCount() const { return 1 + int(FColumns.size()); }

  // Row r >= 1: a group row, or a definition row.
  bool IsGroupRow(int Row) const;
  // A group row whose definitions are listed below it; false for any other row.
  bool IsExpanded(int Row) const;
  // Collapses an expanded group (its definition rows removed) or expands a collapsed one (its
  // visible definitions listed after it again). Nothing for a row that is not a group.
  void ToggleGroup(int Row);

  // Column 0: a group's "Id"; a definition's Id or Name (by the designation).
  std::string RowLabel(int Row) const;
  // A definition's "Unit"; empty for groups.
  std::string RowUnit(int Row) const;
  // A definition row's Id; empty for other rows.
  std::string DefinitionId(int Row) const;
  // What of a definition row's norm is an estimate (TXMLVariableDef::EstimatedNorm); empty for a
  // measured standard and for other rows.
  std::string EstimatedNorm(int Row) const;
  // The explanation of a row's estimated norm as the grid's tooltip gives it; empty when its
  // norm is a measured standard.
  std::string EstimatedNormHint(int Row) const;
  // Heading of column Column >= 1; empty outside.
  std::string Heading(int Column) const;
  // Whether column Column >= 1 has variables (its data set has the analysis).
  bool HasVariables(int Column) const;
  // The cell of a definition row and a data column; an empty cell elsewhere. Texts that are no
  // numbers are left empty rather than failing the paint.
  TVariableCell Cell(int Row, int Column) const;

  // A real as the grid shows it: rounded to one decimal, halves to the even tenth (12.345 ->
  // "12.3", 0.25 -> "0.2", 0.35 -> "0.4"), never "-0.0".
  static std::string FormatTenths(double Value);
  // The band of a deviation: Small below -0.5, Large above 0.5, Neutral from -0.5 to 0.5.
  static EDeviationBand BandOf(double Deviation);

private:
  struct TRow {
    IXMLNode Node;  // the "VariableDefinitionGroup" or "VariableDefinition" element
    bool Group = false;
    bool Expanded = false;
  };
  struct TColumn {
    std::string Heading;
    IXMLVariables Variables;
  };
  void ListGroup(const IXMLVariableDefGroup& Group, std::size_t At);
  const TRow* RowAt(int Row) const;

  std::string FDesignation = "Definition";
  IXMLVariableDefs FDefs;
  std::vector<TRow> FRows;
  std::vector<TColumn> FColumns;
};
