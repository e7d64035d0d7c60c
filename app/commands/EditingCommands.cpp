// The Edit menu and the main-data editor: personal-number checks, committed main-data values with
// their undo entries, Undo, and Copy and Paste into the widget with the focus.
#include "app/commands/EditingCommands.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

#include "app/commands/CommandContext.h"
#include "app/commands/DigitizeCommands.h"
#include "app/commands/OpenPatient.h"
#include "app/commands/Recomputation.h"
#include "app/dialogs/Prompt.h"
#include "app/logic/PropertyRows.h"
#include "app/logic/StatusLine.h"
#include "display/interaction/History.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/StringLib.h"
#include "model/XMLNode.h"

void TEditingCommands::Register(TCommandDispatcher& Dispatcher) {
  Dispatcher.On("EditUndoAction", [this] { EditUndoActionExecute(); });
  Dispatcher.On("EditRedoAction", [this] { EditRedoActionExecute(); });
  Dispatcher.On("EditCopyAction", [] {
    if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, "copy");
  });
  Dispatcher.On("EditPasteAction", [] {
    if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, "paste");
  });
}

bool TEditingCommands::MaindataCheckValue(const std::string& KeyName, const std::string& Value) {
  // The range reads an empty rotation as 0, but "" is stored and read back as no number.
  if (KeyName == "LateralRotation" && TrimBlanks(Value).empty()) {
    FCtx.Prompt.ShowError(QStringLiteral("The lateral rotation needs a value in degrees (0 for none)"));
    return false;
  }
  if (KeyName != "CPR") return true;
  IXMLPatient patient = FCtx.Patient();
  IXMLMaindata maindata = patient ? patient->Maindata() : nullptr;
  IXMLNode sex = maindata ? maindata->SexNode() : nullptr;
  // An undo puts back the number the document held, with the sex it held.
  if (FCtx.PS->History.IsUndoing) return true;
  FSexBeforeCPR = sex ? std::optional<std::string>(sex->Text()) : std::nullopt;
  if (Value.empty() || IsBlankCPR(Value)) return true;
  if (!CheckCPRNumber(Value, true)) {
    FCtx.Prompt.ShowError(QString::fromStdString("Invalid CPR: " + Value));
    return false;
  }
  // The serial follows the separator, which may be any one character.
  std::size_t serial = 7;
  if (static_cast<unsigned char>(Value[6]) >= 0xC0)
    while (serial < Value.size() && (static_cast<unsigned char>(Value[serial]) & 0xC0) == 0x80) ++serial;
  if (sex && Value.compare(serial, 3, "000") != 0) {
    sex->SetText((Value[serial + 3] - '0') % 2 ? "Male" : "Female");
    // The number itself is written by the commit (the command line has stored it already).
    FCtx.Changed(CHMainDataValues);
  }
  return true;
}

void TEditingCommands::OnMaindataValueChanged(const std::string& Key, const std::string& Before,
                                              const std::string& Value) {
  FCtx.SetModified();
  THistory& history = FCtx.PS->History;
  if (!history.IsUndoing) {
    history.PushHistoryEntryValueChange(EHistoryEntryType::HETMaindataChange, Key, Before, Value);
    // The undo of this entry gives the sex back that the number may have replaced.
    if (Key == "CPR" && FSexBeforeCPR) FSexOfCPREntry[history.Count()] = *FSexBeforeCPR;
    else FSexOfCPREntry.erase(history.Count());
  }
  FSexBeforeCPR.reset();
  MaindataChanged({Key});
}

void TEditingCommands::MaindataChanged(const std::vector<std::string>& Keys) {
  const auto changed = [&](std::string_view Key) { return std::find(Keys.begin(), Keys.end(), Key) != Keys.end(); };
  if (changed("Sex") || changed("BirthDate") || changed("CPR")) {
    // The ages read the birth date (the personal number's when there is no "BirthDate") and the
    // sex; the sex also selects the norms and the growth tables the simulations use. Ages,
    // simulations and variables all follow; the landmarks and what is built from them stay.
    FCtx.Recompute->UpdateAfterMaindataEdit();
    FCtx.Recompute->RefreshVariableView(false);
    // The simulations' analyses are rebuilt: the data-set editor lists the new nodes.
    FCtx.Changed(CHViews | CHDataSetEditor);
  }
  if (changed("LateralRotation")) FCtx.Recompute->ApplyLateralRotation();
}

void TEditingCommands::EditUndoActionExecute() {
  // The values being typed were committed by the window before the command.
  THistory& history = FCtx.PS->History;
  if (history.EntryType() == EHistoryEntryType::HETMaindataChange) {
    // The row of the entry's key as the main-data editor lists it.
    const IXMLNode row = TPropertyRows::KeyNode(FCtx.Panels.MaindataRoot, history.Id());
    struct TUndoing {
      THistory& History;
      ~TUndoing() { History.IsUndoing = false; }
    } undoing{history};
    history.IsUndoing = true;
    // An entry whose row the main data no longer has (another patient's) is dropped unapplied.
    if (row && row->IsInDocument()) {
      FCtx.SelectMaindataRow(row);
      const auto sex = FSexOfCPREntry.find(history.Count());
      if (history.Id() == "CPR" && sex != FSexOfCPREntry.end())
        if (IXMLNode node = FCtx.Patient()->Maindata()->SexNode()) node->SetText(sex->second);
      // The stored text is put back and reported like a typed one, so the document, the
      // modified flag and the change's effects all return to the state before the change.
      const std::string replaced = row->Text();
      if (replaced != history.Before()) {
        row->SetText(history.Before());
        OnMaindataValueChanged(history.Id(), replaced, history.Before());
      }
      FCtx.Changed(CHMainDataValues);
    }
    FSexOfCPREntry.erase(history.Count());
    FCtx.Panels.Focus = TEditorPanels::EFocus::Maindata;
    history.PopHistoryEntry();
  }
}

void TEditingCommands::EditRedoActionExecute() {}

void TEditingCommands::MaindataSelectCell(const TEditorRow& Row) {
  if (Row.Declared) FCtx.Status.ShowHintText(Row.Hint);
  FDigitize.LeaveFixerMode();
}

