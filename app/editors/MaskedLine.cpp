#include "app/editors/MaskedLine.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionFrame>
#include <utility>

namespace {

std::u32string Ucs4(const QString& Text) {
  const QList<uint> codes = Text.toUcs4();
  return std::u32string(codes.begin(), codes.end());
}

}  // namespace

TMaskedLine::TMaskedLine(const TMaskedInput& Input, const QString& InputMask, QWidget* Parent)
    : QLineEdit(Parent), FInput(Input) {
  setInputMask(InputMask);
  if (!Masked()) return;
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (font().pointSizeF() > 0) fixed.setPointSizeF(font().pointSizeF());
  else fixed.setPixelSize(font().pixelSize());
  setFont(fixed);
  // A drop would be placed by the line's own rules; typing and pasting are checked.
  setAcceptDrops(false);
  FRefusalTimer = new QTimer(this);
  FRefusalTimer->setSingleShot(true);
  FRefusalTimer->setInterval(500);
  connect(FRefusalTimer, &QTimer::timeout, this, [this] { FlushRefusal(); });
}

bool TMaskedLine::FlushRefusal() {
  if (FPendingRefusal.empty()) return false;
  if (FRefusalTimer) FRefusalTimer->stop();
  const std::string message = std::exchange(FPendingRefusal, std::string());
  if (OnRefused) OnRefused(message);
  return true;
}

void TMaskedLine::ShowText(const QString& Text) {
  setText(Text);
  FInput.Reset();
  if (Masked()) setCursorPosition(FInput.FirstFree(Ucs4(displayText())));
}

void TMaskedLine::Opened() {
  if (Masked() && FInput.FirstFree(Ucs4(displayText())) == 0) {
    deselect();
    setCursorPosition(0);
  }
}

int TMaskedLine::InsertPosition() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

void TMaskedLine::KeepCursorInFront() {
  if (!Masked() || hasSelectedText()) return;
  const int free = FInput.FirstFree(Ucs4(displayText()));
  if (cursorPosition() > free) setCursorPosition(free);
}

void TMaskedLine::PasteText(const QString& Text) {
  if (!Masked()) {
    insert(Text);
    return;
  }
  // A date copied from a letter comes with the line's end or blanks around it.
  const std::u32string text = Ucs4(Text.trimmed());
  if (!FInput.Fits(InsertPosition(), text)) {
    if (OnRefused) OnRefused(FInput.Refusal());
    return;
  }
  // One character at a time, as typed, so the line places each where the check did.
  for (char32_t c : text) insert(QString::fromUcs4(&c, 1));
  FInput.Reset();
}

void TMaskedLine::paste() {
  if (Masked()) PasteText(QApplication::clipboard()->text());
  else QLineEdit::paste();
}

bool TMaskedLine::Admit(const QString& Text) {
  int pos = InsertPosition();
  const std::u32string text = Ucs4(Text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    pos = FInput.Type(pos, text[i]);
    if (pos < 0) {
      // The rest of the text goes with the refused run, which is told once the typing stops.
      PassOver(text.substr(i + 1));
      return false;
    }
  }
  return true;
}

void TMaskedLine::PassOver(std::u32string_view Text) {
  for (char32_t c : Text) FInput.AddRefused(c);
  FPendingRefusal = FInput.Refusal();
  FRefusalTimer->start();
}

void TMaskedLine::keyPressEvent(QKeyEvent* Event) {
  if (!Masked()) {
    QLineEdit::keyPressEvent(Event);
    return;
  }
  if (Event->matches(QKeySequence::Paste)) {
    paste();
    return;
  }
  const QString text = Event->text();
  const bool typed = !text.isEmpty() && text.at(0).isPrint() && !(Event->modifiers() & Qt::ControlModifier);
  if (RefusalPending()) {
    // The rest of a refused run goes with it; any other key ends the run and is told the refusal.
    if (typed) {
      PassOver(Ucs4(text));
    } else {
      FlushRefusal();
    }
    return;
  }
  if (typed && !Admit(text)) return;
  // Keys that move or delete end the run.
  if (!typed) FInput.Reset();
  QLineEdit::keyPressEvent(Event);
}

void TMaskedLine::inputMethodEvent(QInputMethodEvent* Event) {
  if (Masked() && !Event->commitString().isEmpty()) {
    // An input method hands over each typed character as a committed string: one typed after a
    // refusal is passed over with it, as a key would be.
    bool refused = RefusalPending();
    if (refused) PassOver(Ucs4(Event->commitString()));
    else refused = !Admit(Event->commitString());
    if (refused) {
      QInputMethodEvent ignored;
      QLineEdit::inputMethodEvent(&ignored);
      return;
    }
  }
  QLineEdit::inputMethodEvent(Event);
}

void TMaskedLine::mousePressEvent(QMouseEvent* Event) {
  QLineEdit::mousePressEvent(Event);
  if (Event->button() == Qt::LeftButton) KeepCursorInFront();
}

void TMaskedLine::mouseReleaseEvent(QMouseEvent* Event) {
  // The selection's middle-button paste goes through the check as well.
  if (Masked() && Event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
    PasteText(QApplication::clipboard()->text(QClipboard::Selection));
    return;
  }
  QLineEdit::mouseReleaseEvent(Event);
}

void TMaskedLine::mouseDoubleClickEvent(QMouseEvent* Event) {
  // A word of a masked line is a group of blanks as often as a value: the line's own selection
  // of it would put the typing somewhere in the middle. The double click stays a click.
  if (!Masked()) {
    QLineEdit::mouseDoubleClickEvent(Event);
    return;
  }
  if (Event->button() == Qt::LeftButton) KeepCursorInFront();
}

void TMaskedLine::focusInEvent(QFocusEvent* Event) {
  QLineEdit::focusInEvent(Event);
  KeepCursorInFront();
}

void TMaskedLine::contextMenuEvent(QContextMenuEvent* Event) {
  if (!Masked()) {
    QLineEdit::contextMenuEvent(Event);
    return;
  }
  QMenu* menu = createStandardContextMenu();
  for (QAction* action : menu->actions())
    if (action->objectName() == "edit-paste") {
      disconnect(action, &QAction::triggered, nullptr, nullptr);
      connect(action, &QAction::triggered, this, &TMaskedLine::paste);
    }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(Event->globalPos());
}

void TMaskedLine::paintEvent(QPaintEvent* Event) {
  QLineEdit::paintEvent(Event);
  if (!Masked()) return;
  // The order in the unfilled positions, where the line draws its blanks. The cells are wide
  // enough for their masks, so the text is never scrolled.
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const QRect contents =
      style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
  const QFontMetrics metrics(font());
  const int top = contents.y() + (contents.height() - metrics.height() + 1) / 2;
  const std::u32string shown = Ucs4(displayText());
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(QColor(160, 160, 160));
  constexpr int kHorizontalMargin = 2;  // the line's own margin before its text
  for (int i = 0; i < FInput.Length() && i < static_cast<int>(shown.size()); ++i) {
    if (FInput.IsLiteral(i) || shown[std::size_t(i)] != U' ') continue;
    const int x = contents.x() + kHorizontalMargin + metrics.horizontalAdvance(displayText().left(i));
    const char32_t order = FInput.OrderAt(i);
    painter.drawText(QPoint(x, top + metrics.ascent()), QString::fromUcs4(&order, 1));
  }
}
