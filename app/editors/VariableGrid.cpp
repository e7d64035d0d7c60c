#include "app/editors/VariableGrid.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <any>

#include "app/editors/Fonts.h"
#include "model/VariableDefinition.h"

namespace {

// Rows and columns are separated by a one-pixel white line.
constexpr int kRowPitch = TVariableView::RowHeight + 1;

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// The collapsed (plus) or expanded (minus) symbol of a group row, 9 pixels square.
void DrawToggle(QPainter& Painter, int X, int Y, bool Expanded) {
  Painter.save();
  Painter.setRenderHint(QPainter::Antialiasing, false);
  Painter.setPen(QColor(255, 255, 255));
  Painter.setBrush(QColor(128, 128, 128));
  Painter.drawRect(X, Y, 8, 8);
  Painter.drawLine(X + 2, Y + 4, X + 6, Y + 4);
  if (!Expanded) Painter.drawLine(X + 4, Y + 2, X + 4, Y + 6);
  Painter.restore();
}

}  // namespace

const QColor TVariableView::CaptionColor(128, 128, 128);
const QColor TVariableView::CaptionTextColor(255, 255, 255);
const QColor TVariableView::NeutralColor(255, 255, 255);
const QColor TVariableView::SmallColor(255, 204, 204);
const QColor TVariableView::LargeColor(204, 255, 204);

QColor TVariableView::BandColor(EDeviationBand Band) {
  switch (Band) {
    case EDeviationBand::Small: return SmallColor;
    case EDeviationBand::Large: return LargeColor;
    case EDeviationBand::Neutral: break;
  }
  return NeutralColor;
}

TVariableView::TVariableView(QWidget* Parent) : QAbstractScrollArea(Parent) {
  setObjectName(QStringLiteral("VariableView"));
  setFrameShape(QFrame::NoFrame);
  setFont(MappedFont(QStringLiteral("MS Sans Serif"), 8));
  viewport()->setAutoFillBackground(true);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window, NeutralColor);
  viewport()->setPalette(palette);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(1);
  Measure();
  UpdateScrollBars();
}

void TVariableView::SetDesignation(std::string_view Designation) {
  if (FModel.Designation() == Designation) return;
  FModel.SetDesignation(Designation);
  Measure();
  Changed();
}

void TVariableView::SetVariableDefs(const IXMLVariableDefs& Defs) {
  FModel.SetVariableDefs(Defs);
  Measure();
  verticalScrollBar()->setValue(0);
  Changed();
}

void TVariableView::Clear() {
  FModel.Clear();
  Changed();
}

void TVariableView::RefreshVariableView(const IXMLPatient& Patient, std::string_view AnalysisName, bool Rebuild) {
  const bool columns = FModel.Refresh(Patient, AnalysisName, Rebuild);
  const int width = FModel.ColumnCount() - 1;
  const std::size_t cells = std::size_t(FModel.RowCount() - 1) * std::size_t(width);
  if (columns || cells != FShown.size()) {
    // Filled as the cells are painted.
    FShown.assign(cells, TVariableCell{});
    Changed();
    return;
  }
  // The same rows and columns: of the cells on the screen only those that read differently are
  // painted again; the others are read when they are scrolled into view.
  const auto same = [](const TVariableCell& a, const TVariableCell& b) {
    return a.Band == b.Band && a.Value == b.Value && a.Mean == b.Mean && a.Deviation == b.Deviation &&
           a.Interpretation == b.Interpretation && a.EstimatedMean == b.EstimatedMean;
  };
  const QRect shown = viewport()->rect();
  for (int row = 1; row < FModel.RowCount(); ++row)
    for (int column = 1; column <= width; ++column) {
      const QRect rect = CellRect(row, column);
      if (!rect.intersects(shown) || FModel.IsGroupRow(row)) continue;
      const TVariableCell cell = FModel.Cell(row, column);
      TVariableCell& was = *ShownCell(row, column);
      if (same(cell, was)) continue;
      was = cell;
      viewport()->update(rect.adjusted(0, 0, 1, 1));
    }
}

TVariableCell* TVariableView::ShownCell(int Row, int Column) {
  const std::size_t width = std::size_t(FModel.ColumnCount() - 1);
  if (FShown.size() != std::size_t(FModel.RowCount() - 1) * width) return nullptr;
  return &FShown[std::size_t(Row - 1) * width + std::size_t(Column - 1)];
}

void TVariableView::Changed() {
  UpdateScrollBars();
  viewport()->update();
}

void TVariableView::UpdateScrollBars() {
  // Scrolled by whole rows and columns; the heading row and the name column stay.
  const int rowsShown = std::max(0, (viewport()->height() - kRowPitch) / kRowPitch);
  verticalScrollBar()->setRange(0, std::max(0, FModel.RowCount() - 1 - rowsShown));
  verticalScrollBar()->setPageStep(std::max(1, rowsShown));
  const int columnsShown = std::max(0, (viewport()->width() - FNameWidth - 1) / (FColumnWidth + 1));
  horizontalScrollBar()->setRange(0, std::max(0, FModel.ColumnCount() - 1 - columnsShown));
  horizontalScrollBar()->setPageStep(std::max(1, columnsShown));
}

void TVariableView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  UpdateScrollBars();
}

int TVariableView::ColumnWidth(int Column) const { return Column == 0 ? FNameWidth : FColumnWidth; }

void TVariableView::Measure() {
  // A data column holds three slots (value, mean, deviation with the interpretation), each wide
  // enough for "-000.0" in the grid's font: 100 pixels where the font is small enough.
  const QFontMetrics metrics(font());
  FSlot = std::max(DefaultColumnWidth / 3, metrics.horizontalAdvance(QStringLiteral("-000.0")) + 8);
  FColumnWidth = std::max(DefaultColumnWidth, 3 * FSlot + 1);
  // The name column: at least 160 pixels, wider (up to 320) so names and units are read whole.
  FUnitWidth = 22;
  int label = 0;
  for (int row = 1; row < FModel.RowCount(); ++row) {
    FUnitWidth = std::max(FUnitWidth, metrics.horizontalAdvance(Q(FModel.RowUnit(row))) + 4);
    label = std::max(label, metrics.horizontalAdvance(Q(FModel.RowLabel(row))));
  }
  FNameWidth = std::clamp(14 + label + 6 + FUnitWidth, NameColumnWidth, 2 * NameColumnWidth);
}

int TVariableView::ColumnLeft(int Column) const {
  if (Column == 0) return 0;
  return FNameWidth + 1 + (Column - 1 - horizontalScrollBar()->value()) * (FColumnWidth + 1);
}

int TVariableView::RowAt(int Y) const {
  if (Y < 0) return -1;
  const int k = Y / kRowPitch;
  const int row = k == 0 ? 0 : k + verticalScrollBar()->value();
  return row < FModel.RowCount() ? row : -1;
}

int TVariableView::ColumnAt(int X) const {
  if (X < 0) return -1;
  if (X <= FNameWidth) return 0;
  const int column = (X - FNameWidth - 1) / (FColumnWidth + 1) + 1 + horizontalScrollBar()->value();
  return column < FModel.ColumnCount() ? column : -1;
}

QRect TVariableView::CellRect(int Row, int Column) const {
  if (Row < 0 || Row >= FModel.RowCount() || Column < 0 || Column >= FModel.ColumnCount()) return {};
  const int top = Row == 0 ? 0 : (Row - verticalScrollBar()->value()) * kRowPitch;
  const int left = ColumnLeft(Column);
  if ((Row > 0 && top < kRowPitch) || (Column > 0 && left <= FNameWidth)) return {};
  return QRect(left, top, ColumnWidth(Column), RowHeight);
}

void TVariableView::paintEvent(QPaintEvent* Event) {
  QPainter painter(viewport());
  painter.setFont(font());
  FCellsPainted = 0;
  const int rows = FModel.RowCount(), columns = FModel.ColumnCount();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const QRect rect = CellRect(row, column);
      if (rect.isEmpty()) continue;
      if (rect.top() > viewport()->height()) break;
      if (rect.left() > viewport()->width()) break;
      // With its white lines.
      if (!Event->region().intersects(rect.adjusted(0, 0, 1, 1))) continue;
      DrawCell(painter, row, column, rect);
      ++FCellsPainted;
    }
  }
}

void TVariableView::DrawCell(QPainter& Painter, int Row, int Column, const QRect& Rect) {
  Painter.save();
  const int left = Rect.left(), top = Rect.top(), right = Rect.right() + 1;
  QFont regular = font(), bold = font();
  bold.setBold(true);
  // A text drawn opaque from From to the cell's right edge, placed left (at X) or right-aligned
  // to end at End.
  const auto text = [&](const QString& s, int from, int x, int end, const QColor& background, const QColor& colour) {
    const QRect box(from, top, right - from, RowHeight);
    Painter.fillRect(box, background);
    Painter.setClipRect(box);
    Painter.setPen(colour);
    if (end > 0)
      Painter.drawText(QRect(from, top, end - from, RowHeight), Qt::AlignRight | Qt::AlignVCenter, s);
    else
      Painter.drawText(QRect(x, top, right - x, RowHeight), Qt::AlignLeft | Qt::AlignVCenter, s);
    Painter.setClipping(false);
  };

  if (Row == 0) {
    Painter.fillRect(Rect, CaptionColor);
    if (Column > 0) {
      Painter.setFont(bold);
      text(Q(FModel.Heading(Column)), left, left + 2, 0, CaptionColor, CaptionTextColor);
    }
  } else if (Column == 0 && FModel.IsGroupRow(Row)) {
    Painter.fillRect(Rect, CaptionColor);
    Painter.setFont(bold);
    text(Q(FModel.RowLabel(Row)), left + 16, left + 16, 0, CaptionColor, CaptionTextColor);
    DrawToggle(Painter, left + 4, top + 4, FModel.IsExpanded(Row));
  } else if (Column == 0) {
    const QColor face = QApplication::palette().color(QPalette::Button);
    Painter.fillRect(Rect, face);
    Painter.setFont(regular);
    const int unitX = left + FNameWidth - FUnitWidth;
    text(Q(FModel.RowLabel(Row)), left, left + 14, 0, face, Qt::black);
    text(Q(FModel.RowUnit(Row)), unitX, unitX, 0, face, CaptionColor);
  } else if (FModel.IsGroupRow(Row)) {
    Painter.fillRect(Rect, FModel.HasVariables(Column) ? CaptionColor : NeutralColor);
  } else {
    const TVariableCell cell = FModel.Cell(Row, Column);
    // What the screen shows now, for the next refresh to compare with.
    if (TVariableCell* shown = ShownCell(Row, Column)) *shown = cell;
    const QColor background = BandColor(cell.Band);
    Painter.fillRect(Rect, background);
    Painter.setFont(regular);
    // In a 100-pixel column: the value ends at 28, the mean runs from 33 to 61, the deviation
    // from 66 to 86 and the interpretation follows at 88.
    const int s = FSlot;
    if (!cell.Value.empty()) text(Q(cell.Value), left, 0, left + s - 5, background, Qt::black);
    if (!cell.Mean.empty()) text(Q(cell.Mean), left + s, 0, left + 2 * s - 5, background, CaptionColor);
    // An estimated norm's mark in the gap after its mean, so the means stay aligned.
    if (cell.EstimatedMean) text(QStringLiteral("*"), left + 2 * s - 6, 0, left + 2 * s, background, Qt::black);
    if (!cell.Deviation.empty()) {
      text(Q(cell.Deviation), left + 2 * s, 0, left + 3 * s - 13, background, Qt::black);
      text(Q(cell.Interpretation), left + 3 * s - 13, left + 3 * s - 11, 0, background, Qt::black);
    }
  }
  // The white lines along the right and bottom edges.
  Painter.setPen(NeutralColor);
  Painter.drawLine(right, top, right, top + RowHeight);
  Painter.drawLine(left, top + RowHeight, right, top + RowHeight);
  Painter.restore();
}

QString TVariableView::ToolTipAt(const QPoint& At) const {
  const int row = RowAt(At.y()), column = ColumnAt(At.x());
  if (row < 1 || column < 0) return {};
  if (column > 0 && !FModel.Cell(row, column).EstimatedMean) return {};
  return Q(FModel.EstimatedNormHint(row));
}

bool TVariableView::viewportEvent(QEvent* Event) {
  if (Event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(Event);
    const QString tip = ToolTipAt(help->pos());
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, viewport());
    return true;
  }
  return QAbstractScrollArea::viewportEvent(Event);
}

void TVariableView::mousePressEvent(QMouseEvent* Event) {
  const QPoint at = Event->position().toPoint();
  const int row = RowAt(at.y());
  if (Event->button() == Qt::LeftButton && at.x() < ToggleWidth && row >= 1 && FModel.IsGroupRow(row)) {
    FModel.ToggleGroup(row);
    Changed();
    return;
  }
  QAbstractScrollArea::mousePressEvent(Event);
}
