#pragma once
// The window's side of what the digitizing state asks for: the fixer's one-shot timer on the
// event loop, the digitizer sounds and the screen cursors. Sounds and cursors are resources
// linked into the program; without an audio device the sounds are silent and digitizing works
// the same.

#include <QCursor>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/commands/DigitizeCommands.h"
#include "display/interaction/DigitizerServices.h"

class QSoundEffect;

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

// The WAVE resources DING, WHOOSH and FINISH, each loaded once into the sound table under the
// name it was played by and kept for the rest of the run.
class TDigitizerSounds : public IDigitizerSounds {
public:
  TDigitizerSounds();
  ~TDigitizerSounds() override;
  // Empties the sound table.
  void InitializeSounds();
  // Plays without waiting; a sound still playing stops first. A name without a resource plays
  // nothing, stops the playing sound and is not stored.
  void PlaySound(std::string_view Sound) override;
  // The table's sound of that name; null when it was never played or has no resource.
  const QSoundEffect* Cached(std::string_view Sound) const;
  std::size_t Count() const { return FSoundTable.size(); }
  // The resource (":/sounds/DING") whose name matches without regard to case; empty when none.
  static QString FindSoundResource(std::string_view Sound);

private:
  std::map<std::string, std::unique_ptr<QSoundEffect>, std::less<>> FSoundTable;
  QSoundEffect* FPlaying = nullptr;
};

// The screen cursors: 1 to 4 the digitizer cursors "digitizer" .. "digitizer4", 5 the
// measuring cursor "measurement", each with its hot spot at the image's centre.
class TScreenCursors {
public:
  static constexpr int MeasurementCursor = 5;
  // Registers the five cursors from the resources; a missing one raises an error naming it.
  void Register();
  // The arrow for a number that is not registered.
  QCursor Cursor(int Number) const;
  bool Registered(int Number) const { return FCursors.count(Number) != 0; }

private:
  std::map<int, QCursor> FCursors;
};

// The window's devices, handed to the digitizing commands.
class TDigitizerDevices : public IDigitizerDevices {
public:
  IDigitizerTimer& FixerTimer() override { return FTimer; }
  IDigitizerSounds& Sounds() override { return FSounds; }
  void InitializeSounds() override { FSounds.InitializeSounds(); }
  void RegisterScreenCursors() override { FCursors.Register(); }
  QCursor ScreenCursor(int Number) const override { return FCursors.Cursor(Number); }

private:
  TQtDigitizerTimer FTimer;
  TDigitizerSounds FSounds;
  TScreenCursors FCursors;
};
