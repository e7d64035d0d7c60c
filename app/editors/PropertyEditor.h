#pragma once
// The tree property editor: a key and value grid over TPropertyRows, bound live to the elements
// of a document. The current row's value cell always holds its editor (a masked line, a pick
// list or a line with an edit button); a value is committed when the row is left, on Enter, on
// focus-out, on a pick-list change and whenever the owner calls CheckContent (before every
// command). Refusals are reported through the prompt.

#include <QElapsedTimer>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <string>

#include "app/logic/PropertyRows.h"

class IPrompt;
class QComboBox;
class QLineEdit;
class TPropertyTableModel;

class TValueListEditorExt : public QTableView {
public:
  static constexpr int kRowHeight = 17;

  explicit TValueListEditorExt(IPrompt& Prompt, QWidget* Parent = nullptr);
  ~TValueListEditorExt() override;

  // The rows, their schema look-up, date settings, identifier mask and value events
  // (OnGetElementDef, OnCheckValue, OnValueChanged, OnGetPickList).
  TPropertyRows& Rows() { return FRows; }
  const TPropertyRows& Rows() const { return FRows; }

  // Ctrl+Z in the editor: the owner's undo instead of the cell's own.
  std::function<void()> OnUndoEvent;
  // The edit button of a row (or Ctrl+Right on it) was pressed.
  std::function<void(const std::string& Key)> OnEditButtonClick;
  // Another row became the current row (also by SelectNode).
  std::function<void(int Row)> OnSelectCell;

  // Lists Node's descendants, shown expanded as stored; null empties the editor. The current
  // row keeps its position where it still exists. Text being typed is committed first when
  // another root is listed, and kept in its row when the same root is listed again.
  void SetRootNode(const IXMLNode& Node);
  // No row takes a value while on (statistics mode); text being typed is committed first.
  void SetReadOnly(bool ReadOnly);
  IXMLNode RootNode() const { return FRows.RootNode(); }
  // The current row becomes the row showing Node; nothing when it is not listed.
  void SelectNode(const IXMLNode& Node);
  void ExpandNode(const IXMLNode& Node);
  void CollapseNode(const IXMLNode& Node);
  // Rewrites every row's value from the document and repaints; text being typed stays.
  void ForcedUpdate();
  // How many times the rows were rebuilt (the cells and the editor made anew), and how many rows'
  // values a listing of the same rows again has drawn anew, for tests.
  int RowRebuilds() const { return FRowRebuilds; }
  int RowsRelisted() const { return FRowsRelisted; }
  static bool Expanded(const IXMLNode& Node) { return TPropertyRows::Expanded(Node); }
  // Null beyond the rows.
  IXMLNode GetRowNode(int Row) const { return FRows.RowNode(Row); }
  IXMLElementDef GetRowElementDef(int Row) const { return FRows.RowElementDef(Row); }
  // Commits what the current row's editor holds; nothing when it is unchanged.
  void CheckContent();

  int CurrentRow() const;
  // The current row's value as the document holds it (what a refused edit returns to); while a
  // change is being reported, the value the changed row held before it.
  std::string OldText() const {
    if (FRows.Reporting()) return FRows.OldText();
    return CurrentRow() >= 0 ? FRows.Row(CurrentRow()).Value : std::string();
  }
  // The text the current row's editor holds; empty without an editor.
  QString EditorText() const;
  // The current row's editor (a QLineEdit or a QComboBox); null on read-only rows.
  QWidget* CellEditor() const { return FEditor; }
  // A key shown highlighted (the analysis in view, "Lateral").
  void SetActiveCaption(const std::string& Caption);
  const std::string& ActiveCaption() const { return FActiveCaption; }
  // The track bar of a row in viewport coordinates (from its left end to its right end).
  QRect TrackBarRect(int Row) const;

  // For the delegate; the flat editor draws its own cells.
  virtual void PaintCell(class QPainter& Painter, const QRect& Rect, int Row, int Column) const;
  QWidget* CreateCellEditor(QWidget* Parent, int Row);

protected:
  // Text typed into a row and not committed yet.
  struct TPendingText {
    IXMLNode Node;
    QString Text;
  };
  // The text the current row's line holds when it was typed into and is not being committed;
  // none otherwise.
  TPendingText PendingText() const;
  // After the rows were replaced underneath: the current row kept where it still exists, or
  // the row of Pending's node with its text back in the line.
  void Rebuild(int CurrentRow, const TPendingText& Pending = {});
  // After values changed underneath.
  void RefreshValues();
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

private:
  void CommitRow(int Row);
  void OpenEditor(int Row, bool Focus);
  void CloseEditor();
  void ToggleRow(int Row);
  void TypeAhead(QComboBox* Combo, const QString& Letter);
  bool IsEditorModified() const;
  void SetEditorText(const QString& Text, bool Modified);
  int TrackBarValue(int Row) const;
  void SetTrackBarValue(int Row, int Value);

  IPrompt& FPrompt;
  TPropertyRows FRows;
  TPropertyTableModel* FModel;
  QPointer<QWidget> FEditor;
  int FEditorRow = -1;
  std::string FActiveCaption;
  TTypeAhead FTypeAhead;
  QElapsedTimer FClock;
  bool FCommitting = false;
  bool FRebuilding = false;
  bool FSplitterDrag = false;
  int FDragOffset = 0;
  bool FTrackBarDragging = false;
  bool FComboModified = false;
  int FRowRebuilds = 0, FRowsRelisted = 0;
};
