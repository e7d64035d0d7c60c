#pragma once
// The Qt side of the status line: the painted one-line panel, the timer behind IOneShotTimer,
// the busy cursor and the grey panel headings of the left column.

#include <QCursor>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/commands/WindowServices.h"
#include "app/logic/StatusLine.h"

// IOneShotTimer on a QTimer of the user-interface thread.
class TQtOneShotTimer : public IOneShotTimer {
public:
  TQtOneShotTimer();
  void Start(int Milliseconds) override;
  void Stop() override;
  bool IsActive() const override;

private:
  QTimer FTimer;
};

// The status line, 19 pixels high: a dark line on top, a gradient from the colour of the text's
// kind toward white, the text in black bold at (4, 3).
class TStatusPanel : public QWidget {
public:
  TStatusPanel(const TStatusLine& Status, std::function<ECurrentDataSet()> Current, QWidget* Parent);

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  const TStatusLine& FStatus;
  std::function<ECurrentDataSet()> FCurrent;
};

// A heading 16 pixels high: grey background, its caption in white bold at (2, 1).
class THeadingPanel : public QWidget {
public:
  THeadingPanel(const QString& Caption, QWidget* Parent);

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  QString FCaption;
};

// The hourglass on the given widgets while it lives, the default cursor again afterwards, also
// when the work ends by an exception.
class TBusyCursor {
public:
  explicit TBusyCursor(std::vector<QPointer<QWidget>> Widgets);
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

  // Sets one cursor on every widget still alive.
  static void SetCursor(const std::vector<QPointer<QWidget>>& Widgets, const QCursor& Cursor);

private:
  std::vector<QPointer<QWidget>> FWidgets;
};

// IProgressReport on a bar at the right end of the status panel, "n of N": shown once the work
// has taken kDelayMs by Clock (milliseconds), painted at once, since the work holds the
// user-interface thread, and hidden when the report goes.
class TStatusProgress : public IProgressReport {
public:
  static constexpr std::int64_t kDelayMs = 500;
  TStatusProgress(QProgressBar& Bar, std::function<std::int64_t()> Clock);
  ~TStatusProgress() override;
  TStatusProgress(const TStatusProgress&) = delete;
  TStatusProgress& operator=(const TStatusProgress&) = delete;
  void Report(std::size_t Done, std::size_t Total) override;

private:
  QPointer<QProgressBar> FBar;
  std::function<std::int64_t()> FClock;
  std::int64_t FStart;
};
