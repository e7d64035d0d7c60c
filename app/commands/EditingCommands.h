#pragma once
// The Edit menu and the main-data editor: the check of a typed personal number, what a committed
// main-data value brings about, its undo entry and Undo itself, and Copy and Paste into the
// widget with the focus.

#include <map>
#include <optional>
#include <string>
#include <vector>

class TCommandDispatcher;
class TDigitizeCommands;
struct TCommandContext;
struct TEditorRow;

class TEditingCommands {
public:
  TEditingCommands(TCommandContext& Ctx, TDigitizeCommands& Digitize) : FCtx(Ctx), FDigitize(Digitize) {}
  // Undo, Redo, Copy and Paste.
  void Register(TCommandDispatcher& Dispatcher);

  // The main-data editor's check (and the command line's, after it stored a personal number):
  // a "CPR" other than empty or unfilled must pass CheckCPRNumber with a zero serial allowed,
  // else "Invalid CPR: " and the value are shown and the answer is false; a valid one sets
  // "Sex" from its last digit unless its serial begins with "000". Other keys pass.
  bool MaindataCheckValue(const std::string& KeyName, const std::string& Value);
  // A committed change of the main-data editor; Before is the value it replaced.
  void OnMaindataValueChanged(const std::string& Key, const std::string& Before, const std::string& Value);
  // What a change of the main-data elements Keys brings about, whichever road made it (the
  // editor, Undo, the command line): a sex, birth date or personal number recomputes the whole
  // patient (ages, heights, norms, simulations) as opening it would; a lateral rotation turns the
  // main view.
  void MaindataChanged(const std::vector<std::string>& Keys);
  // Row selection: the row's hint; a pending fixer ends.
  void MaindataSelectCell(const TEditorRow& Row);
  // Undo of the last main-data change: its row becomes the current one and gets the focus, and
  // the text it held is put back and reported like a committed one (OnMaindataValueChanged).
  void EditUndoActionExecute();
  // Redo: nothing is ever redone.
  void EditRedoActionExecute();

private:
  TCommandContext& FCtx;
  TDigitizeCommands& FDigitize;
  // The sex before the personal number being checked set it, and per undo entry of a personal
  // number (by its depth in the history) the sex its undo gives back.
  std::optional<std::string> FSexBeforeCPR;
  std::map<int, std::string> FSexOfCPREntry;
};
