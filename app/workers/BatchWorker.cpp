#include "app/workers/BatchWorker.h"

#include <utility>

TBatchWorker::TBatchWorker(std::size_t Count, QObject* Receiver, std::function<void(std::size_t)> Step, int PauseMs)
    : FCount(Count), FReceiver(Receiver), FStep(std::move(Step)), FPauseMs(PauseMs) {}

void TBatchWorker::run() {
  for (std::size_t i = 0; i < FCount && !FStop; ++i) {
    QMetaObject::invokeMethod(FReceiver, [this, i] { FStep(i); }, Qt::BlockingQueuedConnection);
    if (FPauseMs > 0) msleep(static_cast<unsigned long>(FPauseMs));
  }
}

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TBatchDialog::TBatchDialog(QWidget* Parent) : QDialog(Parent) {
  setFont(QFont("Tahoma"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

TBatchDialog::~TBatchDialog() {
  if (!FWorker) return;
  // Only reached when the owner goes away during a run: the worker may be waiting for a step of
  // this thread, so events are served until it has ended.
  FWorker->RequestStop();
  while (!FWorker->wait(10)) QCoreApplication::processEvents();
  delete FWorker;
}

void TBatchDialog::AddRunControls(QLayout* Content, const QString& StartCaption) {
  FStartCaption = StartCaption;
  ListBox = new QListWidget(this);
  Content->addWidget(ListBox);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(Content);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setMaximum(0);
  ProgressBar->setMinimum(0);
  ProgressBar->setValue(0);
  layout->addWidget(ProgressBar);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ButtonStart = new QPushButton(StartCaption, this);
  ButtonClose = new QPushButton("Close", this);
  buttons->addWidget(ButtonStart);
  buttons->addWidget(ButtonClose);
  layout->addLayout(buttons);
  connect(ButtonStart, &QPushButton::clicked, this, &TBatchDialog::StartClicked);
  connect(ButtonClose, &QPushButton::clicked, this, &TBatchDialog::close);
}

void TBatchDialog::StartClicked() {
  if (FWorker) {
    FWorker->RequestStop();
    ButtonStart->setEnabled(false);
    return;
  }
  StartRequested();
}

void TBatchDialog::StartRun(std::size_t Count, std::function<std::size_t()> Done,
                            std::function<std::optional<TListLine>()> Step) {
  ListBox->clear();
  ProgressBar->setMaximum(int(Count));
  ProgressBar->setValue(0);
  const auto step = [this, Done = std::move(Done), Step = std::move(Step)](std::size_t) {
    ProgressBar->setValue(int(Done()));
    if (const std::optional<TListLine> line = Step()) {
      const QString text = QString::fromStdString(line->File) + QString::fromUtf8(line->Note);
      if (line->Failed) {
        auto* item = new QListWidgetItem(text, ListBox);
        item->setToolTip(QString::fromStdString(line->Error));
      } else {
        ListBox->addItem(text);
      }
    }
    if (OnFileDone) OnFileDone(int(Done()));
  };
  FWorker = new TBatchWorker(Count, this, step, PauseMs);
  // Emitted on the worker's thread, handled on this one once the thread has ended.
  connect(FWorker, &QThread::finished, this, &TBatchDialog::WorkerFinished, Qt::QueuedConnection);
  ButtonStart->setText("Stop");
  ButtonClose->setEnabled(false);
  FWorker->start();
}

void TBatchDialog::WorkerFinished() {
  if (!FWorker) return;
  FWorker->wait();
  FWorker->deleteLater();
  FWorker = nullptr;
  RunDone();
  ProgressBar->setValue(ProgressBar->maximum());
  ButtonStart->setText(FStartCaption);
  ButtonStart->setEnabled(true);
  ButtonClose->setEnabled(true);
  if (OnRunFinished) OnRunFinished();
}

void TBatchDialog::closeEvent(QCloseEvent* Event) {
  if (FWorker)
    Event->ignore();
  else
    QDialog::closeEvent(Event);
}

void TBatchDialog::reject() {
  // Escape during a run would close the dialog under the worker.
  if (!FWorker) QDialog::reject();
}
