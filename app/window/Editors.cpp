// The main window's two property editors (main data and the current data set): how they are built
// and wired to the command groups.

#include "app/window/MainWindow.h"

#include <QAction>

#include "app/commands/DataSetEditorCommands.h"
#include "app/commands/DataSetEditorEvents.h"
#include "app/commands/EditingCommands.h"
#include "app/editors/PropertyEditor.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"

namespace {

TValueListEditorExt* PropertyEditor(IPrompt& Prompt, const char* Name, QWidget* Parent) {
  auto* editor = new TValueListEditorExt(Prompt, Parent);
  editor->setObjectName(QString::fromLatin1(Name));
  // The keys of the deepest rows ("ForcedSkeletalAge", "CalculatedPoints") and the values of
  // the longest ("GF-GFF-GGG-GG-GGG") both fit the 257 pixels of the left panel.
  QFont font = editor->font();
  font.setPointSizeF(8);
  editor->setFont(font);
  editor->setColumnWidth(0, 128);
  return editor;
}

}  // namespace

// ------------------------------------------------------------------ the editors

void TQuarnForm::CreateEditors(QWidget* Parent) {
  FMaindata = PropertyEditor(FPrompt, "Maindata", Parent);
  FDataSetEditor = PropertyEditor(FPrompt, "SndValueListEditor", Parent);
  FDataSetEditor->hide();
}

// The editors' events handed to the command groups with what they read of the editor: the row's
// element, the text it held before, its hint.
void TQuarnForm::ConnectEditors() {
  for (TValueListEditorExt* editor : {FMaindata, FDataSetEditor}) {
    editor->Rows().OnGetElementDef = [this](const IXMLNode& Node) -> IXMLElementDef {
      return FCtx.PatientSchema ? FCtx.PatientSchema->DetermineNodeElementDef(Node) : nullptr;
    };
    // Ctrl+Z in an editor is the window's Undo.
    editor->OnUndoEvent = [this] {
      if (QAction* undo = Action("EditUndoAction")) ActionManagerExecute(undo);
    };
  }
  const auto rowOf = [this](const TValueListEditorExt& Editor, int Row) {
    return TEditorRow{Editor.GetRowNode(Row), !FQuietRows && Editor.GetRowElementDef(Row) != nullptr,
                      Editor.Rows().Hint(Row)};
  };
  const auto nodeOf = [](const TValueListEditorExt& Editor, const std::string& Key) {
    return Editor.GetRowNode(Editor.Rows().FindKey(Key));
  };

  TEditingCommands& editing = FGroups.Editing();
  FMaindata->Rows().OnCheckValue = [&editing](const std::string& Key, const std::string& Value) {
    return editing.MaindataCheckValue(Key, Value);
  };
  // A commit is an event of its own when the user leaves the cell. Its undo entry notes the
  // text replaced as stored: a date's shown two-digit year would put it back in another century.
  FMaindata->Rows().OnValueChanged = [this, &editing](const std::string& Key, const std::string&) {
    const TCommandContext::TCommandScope scope(FCtx);
    const TPropertyRows& rows = FMaindata->Rows();
    editing.OnMaindataValueChanged(Key, rows.OldText(), rows.StoredText(rows.FindKey(Key)));
  };
  FMaindata->OnSelectCell = [this, &editing, rowOf](int Row) {
    FCtx.RunCommand([&] { editing.MaindataSelectCell(rowOf(*FMaindata, Row)); });
  };

  TDataSetEditorCommands& dataSet = FGroups.DataSetEditor();
  FDataSetEditor->Rows().OnValueChanged = [this, &dataSet, nodeOf](const std::string& Key, const std::string& Value) {
    const TCommandContext::TCommandScope scope(FCtx);
    // The row is found by its key: a row left for another is committed after the current row
    // has moved on.
    dataSet.SndValueListEditorValueChanged(Key, Value, FDataSetEditor->OldText(), nodeOf(*FDataSetEditor, Key));
  };
  FDataSetEditor->OnSelectCell = [this, &dataSet, rowOf](int Row) {
    FCtx.RunCommand([&] { dataSet.SndValueListEditorSelectCell(rowOf(*FDataSetEditor, Row)); });
  };
  FDataSetEditor->Rows().OnGetPickList = [&dataSet](const std::string& Key, std::vector<std::string>& Values) {
    dataSet.SndValueListEditorGetPickList(Key, Values);
  };
  FDataSetEditor->Rows().OnCheckValue = [this, &dataSet, nodeOf](const std::string& Key, const std::string& Value) {
    return dataSet.SndValueListEditorCheckValue(Key, Value, nodeOf(*FDataSetEditor, Key));
  };
  // The Surgery values of a simulation of another type would do nothing: greyed, their reason
  // as the hint.
  FDataSetEditor->Rows().OnGetLockReason = [](const IXMLNode& Node) { return UnusedParameterReason(Node); };
  FDataSetEditor->OnEditButtonClick = [this, &dataSet, nodeOf](const std::string& Key) {
    FCtx.RunCommand([&] { dataSet.SndValueListEditorEditButtonClick(nodeOf(*FDataSetEditor, Key)); });
  };
}
