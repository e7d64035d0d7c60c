#pragma once
// The frames of a tracing view as the window puts them on the screen, for the benchmarks of the
// real window: the times from an input until its first and its last frame, once no further frame
// has come for a quiet while (an input may bring several: its own, then the smoothed one at rest).

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QOpenGLWindow>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "display/views/OGLComponent.h"

namespace bench {

using TClock = std::chrono::steady_clock;

// Longer than the view's pause before it smooths and its replay, so the frame at rest is never
// taken for the last before it has come.
inline constexpr int kQuietMs = 400;
inline constexpr int kFirstFrameLimitMs = 5000;

inline double Ms(TClock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

inline double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const std::size_t n = Values.size();
  return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

// Calls Frame for every frame of View put on the screen: a QOpenGLWidget's frameSwapped, the
// view's own when it swaps its frames in a native window of its own, or that of a QOpenGLWindow
// (in a window container) lying in the view. False when none of them is there.
inline bool ConnectFrames(QWidget* View, const std::function<void()>& Frame) {
  if (auto* widget = qobject_cast<QOpenGLWidget*>(View)) {
    QObject::connect(widget, &QOpenGLWidget::frameSwapped, Frame);
    return true;
  }
  if (auto* view = dynamic_cast<TQOGLComponent*>(View)) {
    view->OnFrameSwapped = Frame;
    return true;
  }
  const QRect area(View->mapToGlobal(QPoint(0, 0)), View->size());
  for (QWindow* window : QGuiApplication::allWindows())
    if (auto* gl = qobject_cast<QOpenGLWindow*>(window))
      if (area.contains(gl->mapToGlobal(QPoint(gl->width() / 2, gl->height() / 2)))) {
        QObject::connect(gl, &QOpenGLWindow::frameSwapped, Frame);
        return true;
      }
  return false;
}

class TFrameClock {
public:
  struct TResult {
    int Frames = 0;
    double FirstMs = 0, LastMs = 0;
  };

  explicit TFrameClock(QWidget* View) {
    FConnected = ConnectFrames(View, [this] {
      FFrames.push_back(TClock::now());
      if (FOnFrame) FOnFrame();
    });
  }
  bool Connected() const { return FConnected; }

  // Runs the event loop until the frames Input brings have stopped coming; the times from just
  // before Input.
  TResult Measure(const std::function<void()>& Input) {
    FFrames.clear();
    const TClock::time_point start = TClock::now();
    Input();
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    FOnFrame = [&] { quiet.start(kQuietMs); };
    quiet.start(FFrames.empty() ? kFirstFrameLimitMs : kQuietMs);
    loop.exec();
    FOnFrame = nullptr;
    TResult r;
    r.Frames = int(FFrames.size());
    if (!FFrames.empty()) {
      r.FirstMs = Ms(FFrames.front() - start);
      r.LastMs = Ms(FFrames.back() - start);
    }
    return r;
  }
  // Lets whatever is pending paint.
  void Settle() {
    Measure([] {});
  }

private:
  std::vector<TClock::time_point> FFrames;
  std::function<void()> FOnFrame;
  bool FConnected = false;
};

// The figures of one benchmark: the manual time of each iteration (until the last frame), the
// medians of the last and the first frame and of the frames' count as counters.
class TSamples {
public:
  void Add(benchmark::State& State, const TFrameClock::TResult& R) {
    State.SetIterationTime(R.LastMs / 1000.0);
    FLast.push_back(R.LastMs);
    FFirst.push_back(R.FirstMs);
    FFrames.push_back(R.Frames);
  }
  void Report(benchmark::State& State) const {
    State.counters["median_ms"] = Median(FLast);
    State.counters["min_ms"] = FLast.empty() ? 0 : *std::min_element(FLast.begin(), FLast.end());
    State.counters["max_ms"] = FLast.empty() ? 0 : *std::max_element(FLast.begin(), FLast.end());
    State.counters["first_ms"] = Median(FFirst);
    State.counters["frames"] = Median(FFrames);
  }

private:
  std::vector<double> FLast, FFirst, FFrames;
};

}  // namespace bench
