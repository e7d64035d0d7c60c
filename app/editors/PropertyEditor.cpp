#include "app/editors/PropertyEditor.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/editors/MaskedLine.h"
#include "app/editors/Prompt.h"
#include "model/PointData.h"
#include "model/XMLNode.h"

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

bool IsGreyHeading(const std::string& Name) { return IsAnalysisName(Name) || Name == "CDS"; }

bool IsSilverHeading(const std::string& Name) {
  return Name == "Photo" || Name == "Xray" || Name == "Model" || Name == "Points" || Name == "PhotoPoints" ||
         Name == "CalculatedPoints" || Name == "Variables";
}

// The three dots of an edit button.
QIcon EllipsisIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  for (int x : {3, 7, 11}) painter.drawRect(x, 11, 2, 2);
  return QIcon(pixmap);
}

}  // namespace

class TPropertyTableModel : public QAbstractTableModel {
public:
  explicit TPropertyTableModel(const TPropertyRows& Rows, QObject* Parent) : QAbstractTableModel(Parent), FRows(Rows) {}
  int rowCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : FRows.Count(); }
  int columnCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (Role != Qt::DisplayRole || !Index.isValid() || Index.row() >= FRows.Count()) return {};
    const TPropertyRow& row = FRows.Row(Index.row());
    if (Index.column() == 1) return Q(row.Value);
    const std::size_t dot = row.Key.rfind('.');
    QString caption = Q(dot == std::string::npos ? row.Key : row.Key.substr(dot + 1));
    return caption.replace('_', ' ');
  }
  Qt::ItemFlags flags(const QModelIndex& Index) const override {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Index.column() == 1 && !FRows.IsReadOnly(Index.row())) flags |= Qt::ItemIsEditable;
    return flags;
  }
  // The rows were rebuilt underneath.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void ValuesChanged() {
    if (FRows.Count() > 0) emit dataChanged(index(0, 0), index(FRows.Count() - 1, 1));
  }
  void RowChanged(int Row) { emit dataChanged(index(Row, 1), index(Row, 1)); }

private:
  const TPropertyRows& FRows;
};

namespace {

class TPropertyDelegate : public QStyledItemDelegate {
public:
  explicit TPropertyDelegate(TValueListEditorExt& Editor) : QStyledItemDelegate(&Editor), FEditor(Editor) {}
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    FEditor.PaintCell(*Painter, Option.rect, Index.row(), Index.column());
  }
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex&) const override {
    return {Option.rect.width(), TValueListEditorExt::kRowHeight};
  }
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex& Index) const override {
    return FEditor.CreateCellEditor(Parent, Index.row());
  }
  // The editor keeps its own text; values reach the document only through the rows' commit.
  void setEditorData(QWidget*, const QModelIndex&) const override {}
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
  void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // A track-bar row keeps a small box for its number in front of the bar.
    if (FEditor.Rows().IsTrackBarRow(Index.row()))
      Editor->setGeometry(Option.rect.left() + 2, Option.rect.top() + 2, 20, 14);
    else
      Editor->setGeometry(Option.rect.adjusted(0, 0, 0, -1));
  }

protected:
  // The editor's keys and focus are handled by the editor grid itself.
  bool eventFilter(QObject*, QEvent*) override { return false; }

private:
  TValueListEditorExt& FEditor;
};

}  // namespace

TValueListEditorExt::TValueListEditorExt(IPrompt& Prompt, QWidget* Parent)
    : QTableView(Parent), FPrompt(Prompt), FModel(new TPropertyTableModel(FRows, this)) {
  setModel(FModel);
  setItemDelegate(new TPropertyDelegate(*this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(kRowHeight);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  horizontalHeader()->setStretchLastSection(true);
  setColumnWidth(0, 150);
  setShowGrid(false);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setMouseTracking(true);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Base, Qt::white);
  viewport()->setPalette(palette);
  FClock.start();
  FRows.OnAskCentury = [this](const std::string& Question) {
    return FPrompt.Ask(Q(Question), false) == EPromptAnswer::Yes;
  };
}

TValueListEditorExt::~TValueListEditorExt() { FEditor = nullptr; }

// ---------------------------------------------------------------- rows

void TValueListEditorExt::SetRootNode(const IXMLNode& Node) {
  if (Node != FRows.RootNode() && !FCommitting) CommitRow(FEditorRow);
  const TPendingText pending = PendingText();
  const int current = CurrentRow();
  if (Node && Node == FRows.RootNode()) {
    // Listed again after an edit: the same rows keep their cells and editor, and only the values
    // that changed are drawn again.
    if (const std::optional<std::vector<int>> changed = FRows.Relist()) {
      for (const int row : *changed) {
        FModel->RowChanged(row);
        if (row == FEditorRow && FEditor && !IsEditorModified()) SetEditorText(Q(FRows.Row(row).Value), false);
      }
      FRowsRelisted += int(changed->size());
      return;
    }
    Rebuild(current, pending);
    return;
  }
  FRows.SetRootNode(Node);
  Rebuild(current, pending);
}

void TValueListEditorExt::SetReadOnly(bool ReadOnly) {
  if (!FCommitting) CommitRow(FEditorRow);
  FRows.ReadOnly = ReadOnly;
  Rebuild(CurrentRow());
}

TValueListEditorExt::TPendingText TValueListEditorExt::PendingText() const {
  auto* line = qobject_cast<QLineEdit*>(FEditor.data());
  if (FCommitting || !line || !line->isModified()) return {};
  const IXMLNode node = FRows.RowNode(FEditorRow);
  if (!node) return {};
  return {node, EditorText()};
}

void TValueListEditorExt::Rebuild(int Current, const TPendingText& Pending) {
  const bool focus = hasFocus() || (FEditor && FEditor->hasFocus());
  CloseEditor();
  ++FRowRebuilds;
  FRebuilding = true;
  FModel->Reset();
  const int pendingRow = FRows.FindNode(Pending.Node);
  if (pendingRow >= 0) Current = pendingRow;
  const int row = FRows.Count() == 0 ? -1 : std::clamp(Current, 0, FRows.Count() - 1);
  if (row >= 0) setCurrentIndex(FModel->index(row, 1));
  FRebuilding = false;
  OpenEditor(row, focus);
  if (pendingRow >= 0 && row == FEditorRow && FEditor) SetEditorText(Pending.Text, true);
  viewport()->update();
}

void TValueListEditorExt::RefreshValues() {
  FModel->ValuesChanged();
  if (FEditor && FEditorRow >= 0 && FEditorRow < FRows.Count()) SetEditorText(Q(FRows.Row(FEditorRow).Value), false);
  viewport()->update();
}

void TValueListEditorExt::SelectNode(const IXMLNode& Node) {
  const int row = FRows.FindNode(Node);
  if (row >= 0) setCurrentIndex(FModel->index(row, 1));
}

void TValueListEditorExt::ExpandNode(const IXMLNode& Node) {
  if (FRows.FindNode(Node) < 0) return;
  CheckContent();
  const IXMLNode current = FRows.RowNode(CurrentRow());
  FRows.ExpandRow(FRows.FindNode(Node));
  const int row = FRows.FindNode(current);
  Rebuild(row >= 0 ? row : FRows.FindNode(Node));
}

void TValueListEditorExt::CollapseNode(const IXMLNode& Node) {
  if (FRows.FindNode(Node) < 0) return;
  CheckContent();
  const IXMLNode current = FRows.RowNode(CurrentRow());
  FRows.CollapseRow(FRows.FindNode(Node));
  // A current row inside the closed part moves to the closed row.
  const int row = FRows.FindNode(current);
  Rebuild(row >= 0 ? row : FRows.FindNode(Node));
}

void TValueListEditorExt::ToggleRow(int Row) {
  const IXMLNode node = FRows.RowNode(Row);
  if (!node || !FRows.Row(Row).Structured) return;
  if (Expanded(node))
    CollapseNode(node);
  else
    ExpandNode(node);
  SelectNode(node);
}

void TValueListEditorExt::ForcedUpdate() {
  const TPendingText pending = PendingText();
  FRows.ForcedUpdate();
  Rebuild(CurrentRow(), pending);
}

int TValueListEditorExt::CurrentRow() const {
  const QModelIndex index = currentIndex();
  return index.isValid() ? index.row() : -1;
}

void TValueListEditorExt::SetActiveCaption(const std::string& Caption) {
  FActiveCaption = Caption;
  viewport()->update();
}

// ---------------------------------------------------------------- the cell editor

QWidget* TValueListEditorExt::CreateCellEditor(QWidget* Parent, int Row) {
  QWidget* editor;
  const QString value = Q(FRows.Row(Row).Value);
  if (FRows.EditStyle(Row) == EEditStyle::PickList) {
    auto* combo = new QComboBox(Parent);
    combo->setFrame(false);
    for (const std::string& entry : FRows.PickList(Row)) combo->addItem(Q(entry));
    combo->setCurrentIndex(combo->findText(value));
    // A value the list lacks (a number the owner no longer offers) is still shown.
    combo->setPlaceholderText(value);
    FComboModified = false;
    // A value picked from the list is committed at once.
    connect(combo, &QComboBox::activated, this, [this] {
      FComboModified = true;
      CommitRow(FEditorRow);
    });
    editor = combo;
  } else {
    auto* line = new TMaskedLine(FRows.MaskedInput(Row), Q(EditMaskToInputMask(FRows.EditMask(Row))), Parent);
    line->setFrame(false);
    line->ShowText(value);
    line->setModified(false);
    line->OnRefused = [this, line](const std::string& Message) {
      // The row's value back first: the message box takes the focus, and what had been typed
      // must not be committed by that.
      if (line == FEditor.data() && FEditorRow >= 0) SetEditorText(Q(FRows.Row(FEditorRow).Value), false);
      FPrompt.ShowError(Q(Message));
    };
    if (FRows.EditStyle(Row) == EEditStyle::EditButton) {
      QAction* button = line->addAction(EllipsisIcon(), QLineEdit::TrailingPosition);
      button->setObjectName("EditButton");
      const std::string key = FRows.Row(Row).Key;
      connect(button, &QAction::triggered, this, [this, key] {
        if (OnEditButtonClick) OnEditButtonClick(key);
      });
    }
    editor = line;
  }
  editor->setAutoFillBackground(true);
  QPalette palette = editor->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Window, Qt::white);
  editor->setPalette(palette);
  editor->installEventFilter(this);
  FEditor = editor;
  return editor;
}

void TValueListEditorExt::OpenEditor(int Row, bool Focus) {
  FEditorRow = Row;
  if (Row < 0 || Row >= FRows.Count() || FRows.IsReadOnly(Row)) return;
  openPersistentEditor(FModel->index(Row, 1));
  if (auto* masked = dynamic_cast<TMaskedLine*>(FEditor.data())) masked->Opened();
  if (FEditor && Focus) FEditor->setFocus();
}

void TValueListEditorExt::CloseEditor() {
  QWidget* editor = FEditor;
  const int row = FEditorRow;
  // Cleared first: hiding the editor moves the focus, and that focus-out must not commit again.
  FEditor = nullptr;
  FEditorRow = -1;
  if (!editor) return;
  if (editor->hasFocus()) setFocus();
  if (row >= 0 && row < FModel->rowCount(QModelIndex())) closePersistentEditor(FModel->index(row, 1));
}

QString TValueListEditorExt::EditorText() const {
  if (auto* line = qobject_cast<QLineEdit*>(FEditor.data()))
    // A masked cell keeps its blanks, so an unfilled personal number reads "      -    ".
    return line->inputMask().isEmpty() ? line->text() : line->displayText();
  if (auto* combo = qobject_cast<QComboBox*>(FEditor.data())) return combo->currentText();
  return {};
}

bool TValueListEditorExt::IsEditorModified() const {
  if (auto* line = qobject_cast<QLineEdit*>(FEditor.data())) return line->isModified();
  if (qobject_cast<QComboBox*>(FEditor.data())) return FComboModified;
  return false;
}

void TValueListEditorExt::SetEditorText(const QString& Text, bool Modified) {
  if (auto* masked = dynamic_cast<TMaskedLine*>(FEditor.data())) {
    masked->ShowText(Text);
    masked->setModified(Modified);
  } else if (auto* line = qobject_cast<QLineEdit*>(FEditor.data())) {
    line->setText(Text);
    line->setModified(Modified);
  } else if (auto* combo = qobject_cast<QComboBox*>(FEditor.data())) {
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(combo->findText(Text));
    combo->setPlaceholderText(Text);
    FComboModified = Modified;
  }
}

// ---------------------------------------------------------------- committing

void TValueListEditorExt::CheckContent() { CommitRow(FEditorRow); }

void TValueListEditorExt::CommitRow(int Row) {
  if (FCommitting || !FEditor || Row != FEditorRow || Row < 0 || Row >= FRows.Count()) return;
  // A refusal still held is told first, and what was typed before it is not committed.
  if (auto* masked = dynamic_cast<TMaskedLine*>(FEditor.data()); masked && masked->FlushRefusal()) return;
  if (!IsEditorModified()) return;
  FCommitting = true;
  const int generation = FRows.Generation();
  const std::string text = EditorText().toStdString();
  TCommitResult result;
  try {
    result = FRows.Commit(Row, text);
  } catch (const std::exception& error) {
    // The owner's handling of the change failed; the error box tells, as for any command.
    result = {false, false, error.what()};
  }
  if (FRows.Generation() != generation) {
    // The owner rebuilt the rows while handling the change.
    FCommitting = false;
    Rebuild(CurrentRow());
    if (!result.Message.empty()) FPrompt.ShowError(Q(result.Message));
    return;
  }
  // The cell shows what the document holds: the refused text is replaced by the old value, an
  // accepted one by its stored form. A rule that rewrote the rows may have opened another row.
  if (Row == FEditorRow) SetEditorText(Q(FRows.Row(Row).Value), false);
  FModel->ValuesChanged();
  viewport()->update();
  if (!result.Message.empty()) FPrompt.ShowError(Q(result.Message));
  FCommitting = false;
}

void TValueListEditorExt::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  QTableView::currentChanged(Current, Previous);
  if (FRebuilding) return;
  const int row = Current.isValid() ? Current.row() : -1;
  if (row == FEditorRow && (FEditor || row < 0)) return;
  const bool focus = hasFocus() || (FEditor && FEditor->hasFocus());
  const int generation = FRows.Generation();
  CommitRow(FEditorRow);
  if (FRows.Generation() == generation) {
    CloseEditor();
    OpenEditor(row, focus);
  }
  viewport()->update();
  if (OnSelectCell) OnSelectCell(CurrentRow());
}

// ---------------------------------------------------------------- keys

void TValueListEditorExt::TypeAhead(QComboBox* Combo, const QString& Letter) {
  std::vector<std::string> entries;
  for (int i = 0; i < Combo->count(); ++i) entries.push_back(Combo->itemText(i).toStdString());
  const std::string value = Combo->currentText().toStdString();
  const std::string chosen = FTypeAhead.Type(Letter.toUcs4().value(0), static_cast<long>(FClock.elapsed()), entries, value);
  if (chosen == value) return;
  Combo->setCurrentIndex(Combo->findText(Q(chosen)));
  FComboModified = true;
  CommitRow(FEditorRow);
}

bool TValueListEditorExt::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FEditor.data() || !FEditor) return QTableView::eventFilter(Watched, Event);
  if (Event->type() == QEvent::FocusOut) {
    if (static_cast<QFocusEvent*>(Event)->reason() != Qt::PopupFocusReason) CommitRow(FEditorRow);
    return false;
  }
  if (Event->type() == QEvent::ShortcutOverride) {
    // The cell's own undo never runs: Ctrl+Z is the owner's.
    if (static_cast<QKeyEvent*>(Event)->matches(QKeySequence::Undo)) {
      Event->accept();
      return true;
    }
    // Ctrl+U is the window's Undo command, not the cell's "delete the whole line".
    if (static_cast<QKeyEvent*>(Event)->matches(QKeySequence::DeleteCompleteLine)) {
      Event->ignore();
      return true;
    }
    return false;
  }
  if (Event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(Event);
  const int row = FEditorRow;
  // While a refusal is held the line takes the keys: it passes characters over and tells the
  // refusal at any other key, which goes no further.
  if (auto* masked = dynamic_cast<TMaskedLine*>(FEditor.data()); masked && masked->RefusalPending()) return false;
  if (key->matches(QKeySequence::Undo)) {
    if (OnUndoEvent) OnUndoEvent();
    return true;
  }
  switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) return false;
      const int page = std::max(1, viewport()->height() / kRowHeight - 1);
      const int step = key->key() == Qt::Key_Up ? -1 : key->key() == Qt::Key_Down ? 1 : key->key() == Qt::Key_PageUp ? -page : page;
      const int target = std::clamp(row + step, 0, FRows.Count() - 1);
      if (target != row) setCurrentIndex(FModel->index(target, 1));
      return true;
    }
    default: break;
  }
  if (auto* combo = qobject_cast<QComboBox*>(FEditor.data())) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;
    // A command key that found no enabled command (Ctrl+2 without a stage 2) must not reach the
    // list's own keyboard search and change the value unseen.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return true;
    const QString text = key->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      TypeAhead(combo, text);
      return true;
    }
    return false;
  }
  auto* line = qobject_cast<QLineEdit*>(FEditor.data());
  if (!line) return false;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: CommitRow(row); return true;
    case Qt::Key_Escape: SetEditorText(Q(FRows.Row(row).Value), false); return true;
    case Qt::Key_Right:
      if ((key->modifiers() & Qt::ControlModifier) && FRows.EditStyle(row) == EEditStyle::EditButton) {
        if (OnEditButtonClick) OnEditButtonClick(FRows.Row(row).Key);
        return true;
      }
      break;
    default: break;
  }
  // Reals are typed with "." whatever the keyboard; names and keywords keep their commas.
  if (key->text() == "," && FRows.IsNumericRow(row)) {
    line->insert(".");
    return true;
  }
  return false;
}

void TValueListEditorExt::keyPressEvent(QKeyEvent* Event) {
  const int row = CurrentRow();
  if (Event->matches(QKeySequence::Undo)) {
    if (OnUndoEvent) OnUndoEvent();
    return;
  }
  if ((Event->key() == Qt::Key_Right || Event->key() == Qt::Key_Left) && Event->modifiers() == Qt::NoModifier) {
    if (row >= 0 && FRows.Row(row).Structured) {
      const bool open = Expanded(FRows.Row(row).Node);
      if ((Event->key() == Qt::Key_Right) != open) ToggleRow(row);
    }
    return;
  }
  QTableView::keyPressEvent(Event);
}

// ---------------------------------------------------------------- mouse

QRect TValueListEditorExt::TrackBarRect(int Row) const {
  const QRect cell = visualRect(FModel->index(Row, 1));
  return QRect(QPoint(cell.left() + 30, cell.top()), QPoint(cell.right() - 2, cell.top() + kRowHeight - 1));
}

int TValueListEditorExt::TrackBarValue(int Row) const {
  const std::string text = (Row == FEditorRow && FEditor ? EditorText().toStdString() : FRows.Row(Row).Value);
  int value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last ? value : 0;
}

void TValueListEditorExt::SetTrackBarValue(int Row, int Value) {
  if (Row != FEditorRow || !FEditor) return;
  SetEditorText(QString::number(Value), true);
  viewport()->update();
}

namespace {

struct TTrackBarGeometry {
  int L, R;
  double Min, Max;
  int PointerX(int Value) const {
    return L + 2 + static_cast<int>(std::lround((Value - Min) * (R - L - 4) / (Max - Min)));
  }
  int Clamp(long Value) const {
    return static_cast<int>(std::clamp(Value, std::lround(Min), std::lround(Max)));
  }
  int ValueAt(int X) const { return Clamp(std::lround(Min + (Max - Min) * (X - L - 2) / (R - L - 4))); }
};

}  // namespace

void TValueListEditorExt::mousePressEvent(QMouseEvent* Event) {
  const QPoint pos = Event->position().toPoint();
  const int border = columnViewportPosition(1);
  if (Event->button() == Qt::LeftButton && std::abs(pos.x() - border) <= 4) {
    FSplitterDrag = true;
    FDragOffset = columnWidth(0) - pos.x();
    return;
  }
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) {
    QTableView::mousePressEvent(Event);
    return;
  }
  if (index.row() != CurrentRow()) setCurrentIndex(FModel->index(index.row(), 1));
  const int row = CurrentRow();
  if (row != index.row()) return;  // the rows were rebuilt by the commit
  if (index.column() == 0) {
    if (FRows.Row(row).Structured && pos.x() - columnViewportPosition(0) < 8 * FRows.Row(row).Depth + 12)
      ToggleRow(row);
    return;
  }
  if (Event->button() == Qt::LeftButton && FRows.IsTrackBarRow(row)) {
    const TRowRange range = FRows.Range(row);
    const QRect bar = TrackBarRect(row);
    if (range.Max == range.Min) return;
    const TTrackBarGeometry geometry{bar.left(), bar.right(), range.Min, range.Max};
    const int value = TrackBarValue(row);
    const int pointer = geometry.PointerX(value);
    if (std::abs(pos.x() - pointer) <= 2) {
      FTrackBarDragging = true;
      SetTrackBarValue(row, geometry.ValueAt(pos.x()));
    } else if (pos.x() >= bar.left() && pos.x() <= bar.right()) {
      const long step = std::lround((range.Max - range.Min) / 10);
      SetTrackBarValue(row, geometry.Clamp(pos.x() > pointer ? value + step : value - step));
      CommitRow(row);
    }
    return;
  }
  QTableView::mousePressEvent(Event);
}

void TValueListEditorExt::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint pos = Event->position().toPoint();
  if (FSplitterDrag) {
    const int x = std::clamp(pos.x(), 40, std::max(40, width() - 40));
    setColumnWidth(0, x + FDragOffset);
    return;
  }
  if (FTrackBarDragging) {
    const int row = CurrentRow();
    const TRowRange range = FRows.Range(row);
    const QRect bar = TrackBarRect(row);
    SetTrackBarValue(row, TTrackBarGeometry{bar.left(), bar.right(), range.Min, range.Max}.ValueAt(pos.x()));
    return;
  }
  if (std::abs(pos.x() - columnViewportPosition(1)) <= 4)
    viewport()->setCursor(Qt::SplitHCursor);
  else
    viewport()->unsetCursor();
  QTableView::mouseMoveEvent(Event);
}

void TValueListEditorExt::mouseReleaseEvent(QMouseEvent* Event) {
  if (FSplitterDrag) {
    FSplitterDrag = false;
    return;
  }
  if (FTrackBarDragging) {
    FTrackBarDragging = false;
    CommitRow(CurrentRow());
    return;
  }
  QTableView::mouseReleaseEvent(Event);
}

void TValueListEditorExt::mouseDoubleClickEvent(QMouseEvent*) {}

// ---------------------------------------------------------------- drawing

void TValueListEditorExt::PaintCell(QPainter& Painter, const QRect& Rect, int Row, int Column) const {
  if (Row < 0 || Row >= FRows.Count()) return;
  const TPropertyRow& row = FRows.Row(Row);
  const std::string name = row.Node ? row.Node->NodeName() : std::string();
  const bool grey = IsGreyHeading(name), silver = IsSilverHeading(name);
  const bool active = !FActiveCaption.empty() && row.Key == FActiveCaption;
  QColor background = Column == 1 ? QColor(Qt::white) : palette().color(QPalette::Button);
  if (grey) background = QColor(128, 128, 128);
  if (silver) background = QColor(192, 192, 192);
  if (active) background = Qt::black;
  Painter.save();
  Painter.fillRect(Rect, background);
  QFont font = Painter.font();
  // A row its data set does not use now is greyed, its reason in the hint.
  const bool locked = !grey && !silver && !active && !FRows.LockReason(Row).empty();
  const QColor text = active || ((grey || silver) && Column == 0) ? QColor(Qt::white)
                      : locked                                    ? QColor(150, 150, 150)
                                                                  : QColor(Qt::black);
  if (Column == 1) {
    Painter.setPen(text);
    Painter.drawText(Rect.adjusted(2, 0, 1, -1), Qt::AlignLeft | Qt::AlignVCenter, Q(row.Value));
    if (FRows.IsTrackBarRow(Row)) {
      const TRowRange range = FRows.Range(Row);
      const int top = Rect.top();
      const int l = Rect.left() + 30, r = Rect.right() - 2;
      // The value's own text sits in the box in front of the bar.
      Painter.fillRect(QRect(Rect.left() + 24, top, l - Rect.left() - 24, Rect.height()), Qt::white);
      Painter.setPen(Qt::black);
      Painter.setBrush(Qt::white);
      Painter.drawRect(QRect(QPoint(l, top + 6), QPoint(r, top + 8)));
      for (int i = 0; i <= 10; ++i) {
        const int x = l + 2 + static_cast<int>(std::lround((r - l - 4) * i / 10.0));
        Painter.drawLine(x, top + 14, x, top + 10);
      }
      if (range.Max != range.Min) {
        const int x = TTrackBarGeometry{l, r, range.Min, range.Max}.PointerX(TrackBarValue(Row));
        Painter.setBrush(Qt::black);
        const QPoint pointer[] = {{x - 2, top + 3}, {x + 2, top + 3}, {x, top + 12}};
        Painter.drawPolygon(pointer, 3);
      }
    }
  } else {
    const int x = Rect.left() + 8 * row.Depth;
    if (row.Structured) {
      const QRect box(x + 2, Rect.top() + 4, 8, 8);
      Painter.setPen(grey || silver ? QColor(Qt::white) : QColor(Qt::black));
      Painter.setBrush(grey || silver ? QColor(122, 150, 223) : QColor(Qt::white));
      Painter.drawRect(box);
      const int cy = box.top() + 4, cx = box.left() + 4;
      Painter.drawLine(box.left() + 2, cy, box.right() - 2, cy);
      if (!Expanded(row.Node)) Painter.drawLine(cx, box.top() + 2, cx, box.bottom() - 2);
    }
    font.setBold(grey || silver);
    Painter.setFont(font);
    Painter.setPen(text);
    Painter.drawText(QRect(x + 16, Rect.top(), Rect.right() - x - 16, Rect.height() - 1), Qt::AlignLeft | Qt::AlignVCenter,
                     FModel->data(FModel->index(Row, 0), Qt::DisplayRole).toString());
    Painter.setPen(Qt::white);
    Painter.drawLine(Rect.topRight(), Rect.bottomRight());
  }
  Painter.setPen(Qt::white);
  Painter.drawLine(Rect.bottomLeft(), Rect.bottomRight());
  Painter.restore();
}

void TValueListEditorExt::paintEvent(QPaintEvent* Event) {
  QTableView::paintEvent(Event);
  const int row = CurrentRow();
  if (row < 0) return;
  QPainter painter(viewport());
  painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
  const int y = rowViewportPosition(row);
  painter.drawLine(0, y - 1, viewport()->width(), y - 1);
  painter.drawLine(0, y + kRowHeight - 1, viewport()->width(), y + kRowHeight - 1);
}
