#pragma once
// The File menu's Import and Export commands, and their pieces: the dialogs' filters, the kind of
// file a chosen name stands for, and the replace question asked through the prompt when no
// dialog makes it.

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "app/dialogs/Prompt.h"
#include "exchange/ImportFormats.h"
#include "exchange/PatientTools.h"
#include "exchange/QuarnArchive.h"
#include "model/XMLForward.h"

class TCommandDispatcher;
class TPatientPreparation;
class TStatisticsMode;
struct TCommandContext;

// Yes or No per file: "to All" is never answered.
class TYesNoReplacePrompt : public IReplacePrompt {
public:
  explicit TYesNoReplacePrompt(IPrompt& Prompt) : FPrompt(Prompt) {}
  EReplaceAnswer AskReplace(const std::string& Text) override;

private:
  IPrompt& FPrompt;
};

// File Import (a Quarn4 or Quarn2005 archive, a Quarn2005 or Quarn2000 file) and File Export (a
// Quarn4 archive, in expert mode also a Quarn2005 file).
class TExchangeCommands {
public:
  TExchangeCommands(TCommandContext& Ctx, TStatisticsMode& StatisticsMode, TPatientPreparation& Preparation)
      : FCtx(Ctx), FStatisticsMode(StatisticsMode), FPreparation(Preparation) {}
  // Import and Export; the replace question becomes the four-button box unless one is set.
  void Register(TCommandDispatcher& Dispatcher);

  // The chosen file read whole into a document of its own before it replaces the patient; a
  // running sequence is asked about and the unsaved patient offered for saving first.
  void FileImportActionExecute();
  // The patient in memory, unsaved changes included, written to the chosen file; a patient
  // without a file name is refused.
  void FileExportActionExecute();
  // Makes the question asked before an archive member replaces a file; the window starts with
  // the four-button question box (Yes, No, No to All, Yes to All).
  std::function<std::unique_ptr<IReplacePrompt>()> ReplacePromptFactory;
  // The kinds Import reads, their dialog's file types and readers; tests add a kind.
  std::span<const TImportFormat> Formats = ImportFormats();

private:
  // Shows an imported document as the window's patient.
  void ShowImportedPatient(std::unique_ptr<TXMLDocument> Document, const std::string& FileName,
                           const std::string& Text, bool Recomputed);
  void ShowImportedArchive(TImportedPatient Imported, const std::string& FileName);

  TCommandContext& FCtx;
  TStatisticsMode& FStatisticsMode;
  TPatientPreparation& FPreparation;
};
