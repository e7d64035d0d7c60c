#pragma once
// The line of a property editor's value cell. With a mask it shows the mask's order in grey in
// the positions not filled yet ("dd-mm-yy", "LL-9999"), in a fixed-pitch font so that each
// letter of the order stands where its character goes; a click or the focus puts the cursor no
// further than the first unfilled position, so typing starts at the front of an empty cell; and
// a typed, pasted or dropped character that does not fit where it lands is refused as a whole
// (TMaskedInput) through OnRefused instead of being moved elsewhere or swallowed. A refusal while
// typing is held until the typing stops (half a second without a key, or a key that is no
// character: Return, Tab, an arrow): the characters typed meanwhile are passed over with it, so
// that they and the Return after them never reach the message box and close it unread. Without a
// mask it is a plain line.

#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <string>
#include <string_view>

#include "app/logic/MaskedInput.h"

class TMaskedLine : public QLineEdit {
  Q_OBJECT

public:
  TMaskedLine(const TMaskedInput& Input, const QString& InputMask, QWidget* Parent = nullptr);

  // Input that does not fit, with the message naming the format; the line is left as it was.
  std::function<void(const std::string& Message)> OnRefused;

  // The text shown anew (not typed): the run of typed characters ends, and the cursor stands at
  // the first unfilled position.
  void ShowText(const QString& Text);
  // The line was opened in its cell (which selects its whole text): an unfilled masked line
  // shows its cursor at the first position instead of a selection of blanks.
  void Opened();
  // Pastes Text as typed, character by character; refused as a whole when it does not fit.
  void PasteText(const QString& Text);
  const TMaskedInput& Input() const { return FInput; }
  // A refusal held while typing goes on: OnRefused runs now. False when none was held.
  bool FlushRefusal();
  bool RefusalPending() const { return !FPendingRefusal.empty(); }

public slots:
  // The clipboard's text through PasteText; found before the line's own by the window's Paste
  // command, which calls "paste" on the focused widget.
  void paste();

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void inputMethodEvent(QInputMethodEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

private:
  bool Masked() const { return !FInput.Empty(); }
  // Where typed text goes: the start of the selection, else the cursor.
  int InsertPosition() const;
  // False, after OnRefused, when Text typed at the insert position does not fit.
  bool Admit(const QString& Text);
  // Text typed after a refusal, passed over with it: the refusal, told later, names it too.
  void PassOver(std::u32string_view Text);
  void KeepCursorInFront();

  TMaskedInput FInput;
  std::string FPendingRefusal;
  QTimer* FRefusalTimer = nullptr;
};
