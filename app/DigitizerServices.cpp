#include "app/DigitizerServices.h"

TQtDigitizerTimer::TQtDigitizerTimer() {
  FTimer.setSingleShot(true);
  QObject::connect(&FTimer, &QTimer::timeout, [this] {
    // The action may arm the timer again; it must not be destroyed while it runs.
    std::function<void()> action = std::move(FOnTimeout);
    FOnTimeout = nullptr;
    if (action) action();
  });
}

void TQtDigitizerTimer::Start(int Milliseconds, std::function<void()> OnTimeout) {
  FOnTimeout = std::move(OnTimeout);
  FTimer.start(Milliseconds);
}

void TQtDigitizerTimer::Stop() {
  FTimer.stop();
  FOnTimeout = nullptr;
}

bool TQtDigitizerTimer::Active() const { return FTimer.isActive(); }
