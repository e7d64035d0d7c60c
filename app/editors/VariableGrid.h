#pragma once
// The variable grid of the main window's bottom panel (TVariableView).
//
// The grid paints what its TVariableGridModel holds: a fixed heading row and a fixed name
// column, one row per definition group and visible definition, one column per visible stage and
// visible simulation, each cell with value, norm mean, deviation and interpretation, its
// background coloured by the deviation. A press left of a group's name collapses or expands it.

#include <QAbstractScrollArea>
#include <QColor>
#include <QObject>
#include <string>
#include <string_view>
#include <vector>

#include "app/logic/VariableGridModel.h"
#include "model/XMLForward.h"


class TVariableView : public QAbstractScrollArea {
public:
  explicit TVariableView(QWidget* Parent = nullptr);

  // Pixels: each row 16 high and each data column 100 wide, plus a one-pixel white line; the
  // name column 160. Columns grow where the font needs more room for "-000.0" or the names.
  static constexpr int RowHeight = 16;
  static constexpr int DefaultColumnWidth = 100;
  static constexpr int NameColumnWidth = 160;
  // A press left of this x on a group row toggles the group.
  static constexpr int ToggleWidth = 20;

  static const QColor CaptionColor, CaptionTextColor, NeutralColor, SmallColor, LargeColor;
  // The background of an in-range, small or large deviation.
  static QColor BandColor(EDeviationBand Band);

  // "Definition" or "Name": what the name column shows; repaints when it changes.
  void SetDesignation(std::string_view Designation);
  // The rows of these definitions (null: none), every group expanded; the columns are removed.
  void SetVariableDefs(const IXMLVariableDefs& Defs);
  // The columns removed, the rows kept.
  void Clear();
  // After a recomputation: the columns from the patient's visible stages and simulations and
  // their analysis AnalysisName. Rebuild forces new columns (pass true while digitizing and after
  // an articulator change); otherwise they are rebuilt only when the data sets shown differ.
  // Repaints the cells whose texts or colour changed; all of them when the columns are new.
  void RefreshVariableView(const IXMLPatient& Patient, std::string_view AnalysisName, bool Rebuild);
  // The cells drawn by the last paint, for tests.
  int CellsPainted() const { return FCellsPainted; }

  const TVariableGridModel& Model() const { return FModel; }
  // The grid row and column under a viewport position; -1 outside the rows (columns).
  int RowAt(int Y) const;
  int ColumnAt(int X) const;
  // The viewport rectangle of a cell (without its white lines); empty when scrolled out of view.
  QRect CellRect(int Row, int Column) const;
  // The tooltip at a viewport position: the explanation of an estimated norm over its name and
  // over the cells whose mean is marked; empty elsewhere.
  QString ToolTipAt(const QPoint& At) const;

protected:
  void paintEvent(QPaintEvent* Event) override;
  bool viewportEvent(QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  void Changed();
  // The column widths for the font and the rows' names and units.
  void Measure();
  void UpdateScrollBars();
  int ColumnLeft(int Column) const;
  int ColumnWidth(int Column) const;
  void DrawCell(QPainter& Painter, int Row, int Column, const QRect& Rect);
  TVariableGridModel FModel;
  // The data cells as last painted, row by row, to find those a refresh changed.
  std::vector<TVariableCell> FShown;
  // A data cell's entry there; null while it is not sized for the rows and columns.
  TVariableCell* ShownCell(int Row, int Column);
  int FCellsPainted = 0;
  int FSlot = DefaultColumnWidth / 3, FColumnWidth = DefaultColumnWidth;
  int FNameWidth = NameColumnWidth, FUnitWidth = 22;
};
