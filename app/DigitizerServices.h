#pragma once
// The window's side of what the digitizing state asks for: the fixer's one-shot timer on the
// event loop, and the digitizer sounds. The program links no audio library, so the sounds are
// silent: digitizing works the same, it is only not heard.

#include <QTimer>
#include <functional>

#include "display/DigitizerServices.h"

class TQtDigitizerTimer : public IDigitizerTimer {
public:
  TQtDigitizerTimer();
  // A running timer is re-armed with the new action; the old one never runs.
  void Start(int Milliseconds, std::function<void()> OnTimeout) override;
  void Stop() override;
  bool Active() const override;

private:
  QTimer FTimer;
  std::function<void()> FOnTimeout;
};

class TSilentDigitizerSounds : public IDigitizerSounds {
public:
  void PlaySound(std::string_view) override {}
};
