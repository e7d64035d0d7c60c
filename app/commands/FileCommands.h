#pragma once
// The patient file commands, New, Open, Save and Save As, over the open patient.

#include <string>

class TCommandDispatcher;
class TOpenPatient;
class TPatientPreparation;
class TStatisticsMode;
struct TCommandContext;

class TFileCommands {
public:
  TFileCommands(TCommandContext& Ctx, TOpenPatient& OpenPatient, TStatisticsMode& StatisticsMode,
                TPatientPreparation& Preparation)
      : FCtx(Ctx), FOpenPatient(OpenPatient), FStatisticsMode(StatisticsMode), FPreparation(Preparation) {}
  // New, Open, Save and Save As.
  void Register(TCommandDispatcher& Dispatcher);

  void FileNewActionExecute();
  void FileOpenActionExecute();
  void FileSaveActionExecute();
  // False when the dialog was cancelled.
  bool FileSaveAsActionExecute();
  // Reads and prepares the file: the patient is replaced only when the whole file could be read.
  void OpenPatientFile(const std::string& FileName);

private:
  TCommandContext& FCtx;
  TOpenPatient& FOpenPatient;
  TStatisticsMode& FStatisticsMode;
  TPatientPreparation& FPreparation;
};
