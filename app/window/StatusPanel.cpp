#include "app/window/StatusPanel.h"

#include <QPainter>
#include <algorithm>
#include <limits>

#include "model/Bitmap32.h"

namespace {

QColor FromWindows(int value) { return QColor::fromRgba(Color32FromWindowsColor(value)); }

}  // namespace

TQtOneShotTimer::TQtOneShotTimer() {
  FTimer.setSingleShot(true);
  QObject::connect(&FTimer, &QTimer::timeout, [this] {
    if (OnTimeout) OnTimeout();
  });
}

void TQtOneShotTimer::Start(int Milliseconds) { FTimer.start(Milliseconds); }
void TQtOneShotTimer::Stop() { FTimer.stop(); }
bool TQtOneShotTimer::IsActive() const { return FTimer.isActive(); }

TStatusPanel::TStatusPanel(const TStatusLine& Status, std::function<ECurrentDataSet()> Current, QWidget* Parent)
    : QWidget(Parent), FStatus(Status), FCurrent(std::move(Current)) {
  setObjectName(QStringLiteral("StatusBar"));
  setFixedHeight(19);
}

void TStatusPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const std::string& caption = FStatus.Caption();
  const QColor from = FromWindows(
      StatusBackgroundColor(caption, FStatus.StatusType(), FCurrent ? FCurrent() : ECurrentDataSet::None));
  const int w = width();
  painter.setPen(FromWindows(0x666666));
  painter.drawLine(0, 0, w, 0);
  for (int y = 1; y <= 18; ++y) {
    painter.setPen(QColor(GradientChannel(from.red(), 255, y, 1, 18), GradientChannel(from.green(), 255, y, 1, 18),
                          GradientChannel(from.blue(), 255, y, 1, 18)));
    painter.drawLine(0, y, w, y);
  }
  QFont font = this->font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(4, 3, w - 4, height() - 3), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QString::fromStdString(caption));
}

THeadingPanel::THeadingPanel(const QString& Caption, QWidget* Parent) : QWidget(Parent), FCaption(Caption) {
  setFixedHeight(16);
}

void THeadingPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
  QFont font = this->font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(2, 1, width() - 2, height() - 1), Qt::AlignLeft | Qt::AlignTop, FCaption);
}

TBusyCursor::TBusyCursor(std::vector<QPointer<QWidget>> Widgets) : FWidgets(std::move(Widgets)) {
  SetCursor(FWidgets, QCursor(Qt::WaitCursor));
}

TBusyCursor::~TBusyCursor() { SetCursor(FWidgets, QCursor(Qt::ArrowCursor)); }

void TBusyCursor::SetCursor(const std::vector<QPointer<QWidget>>& Widgets, const QCursor& Cursor) {
  for (const QPointer<QWidget>& widget : Widgets)
    if (widget) widget->setCursor(Cursor);
}

TStatusProgress::TStatusProgress(QProgressBar& Bar, std::function<std::int64_t()> Clock)
    : FBar(&Bar), FClock(std::move(Clock)), FStart(FClock()) {}

TStatusProgress::~TStatusProgress() {
  if (FBar) FBar->hide();
}

void TStatusProgress::Report(std::size_t Done, std::size_t Total) {
  if (!FBar || (FBar->isHidden() && FClock() - FStart < kDelayMs)) return;
  const int total = int(std::min<std::size_t>(Total, std::size_t(std::numeric_limits<int>::max())));
  const bool first = FBar->isHidden();
  QWidget* panel = FBar->parentWidget();
  if (first) {
    const int width = std::min(220, panel ? panel->width() / 2 : 220);
    if (panel) FBar->setGeometry(panel->width() - width - 2, 2, width, panel->height() - 3);
    FBar->setFormat(QStringLiteral("%v of %m"));
    FBar->setTextVisible(true);
    // A load counts from nothing, not from where the one before ended.
    FBar->reset();
    FBar->show();
  }
  FBar->setRange(0, total);
  FBar->setValue(int(std::min<std::size_t>(Done, std::size_t(total))));
  // The first time the panel too, so that the text of what is loading shows beside the count.
  if (first && panel) panel->repaint();
  else FBar->repaint();
}
