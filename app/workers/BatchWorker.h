#pragma once
// The pace of a batch tool: a worker thread that hands each file's whole job to the owner's
// (user-interface) thread and waits for it, pauses, and stops between files when asked. The
// worker itself touches no document and no widget.

#include <QThread>

#include <atomic>
#include <cstddef>
#include <functional>

class TBatchWorker : public QThread {
public:
  // Step(I) runs on Receiver's thread for I = 0, 1, ... Count - 1, one at a time; PauseMs after each.
  TBatchWorker(std::size_t Count, QObject* Receiver, std::function<void(std::size_t)> Step, int PauseMs);

  // Read before each file; the file in work and its pause are finished first.
  void RequestStop() { FStop = true; }
  bool StopRequested() const { return FStop; }

protected:
  void run() override;

private:
  std::size_t FCount;
  QObject* FReceiver;
  std::function<void(std::size_t)> FStep;
  int FPauseMs;
  std::atomic<bool> FStop{false};
};

#include <QDialog>

#include <optional>
#include <string>

class QCloseEvent;
class QLayout;
class QListWidget;
class QProgressBar;
class QPushButton;

// What the batch dialogs share: idle ("Import" or "Find", Close enabled) and running ("Stop",
// disabled once pressed; Close disabled and closing refused) with one worker per run, and the
// list of the files handled with the progress bar below it.
class TBatchDialog : public QDialog {
public:
  explicit TBatchDialog(QWidget* Parent);
  ~TBatchDialog() override;

  QListWidget* ListBox = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* ButtonStart = nullptr;
  QPushButton* ButtonClose = nullptr;

  // The pause after each file; tests shorten it.
  int PauseMs = 200;
  bool ThreadRunning() const { return FWorker != nullptr; }

  // After each file's step, on the user-interface thread, with the number of files handled.
  std::function<void(int)> OnFileDone;
  // After the completion handler has run.
  std::function<void()> OnRunFinished;

protected:
  // A file's line in the list: the file and Note (" (imported)"); a failure shows Error as the
  // line's tool tip.
  struct TListLine {
    std::string File;
    const char* Note = "";
    bool Failed = false;
    std::string Error{};
  };

  // Builds the list at the end of Content, then below it the progress bar and the two buttons.
  void AddRunControls(QLayout* Content, const QString& StartCaption);
  // Starts a run of Count files over an emptied list. Before each file the progress bar shows
  // Done(); Step handles the file and answers its line, if it has one.
  void StartRun(std::size_t Count, std::function<std::size_t()> Done, std::function<std::optional<TListLine>()> Step);
  // The worker has ended: write the logs.
  virtual void RunDone() = 0;
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;

private:
  void StartClicked();
  virtual void StartRequested() = 0;
  void WorkerFinished();

  TBatchWorker* FWorker = nullptr;
  QString FStartCaption;
};
