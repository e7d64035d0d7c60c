// The main window's two property editors (main data and the current data set): how they are built
// and wired to the command groups.

#include "app/window/MainWindow.h"

#include <QAction>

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
  FCtx.Maindata = PropertyEditor(FPrompt, "Maindata", Parent);
  FCtx.DataSetEditor = PropertyEditor(FPrompt, "SndValueListEditor", Parent);
  FCtx.DataSetEditor->hide();
}

void TQuarnForm::ConnectEditors() {
  for (TValueListEditorExt* editor : {FCtx.Maindata, FCtx.DataSetEditor}) {
    editor->Rows().OnGetElementDef = [this](const IXMLNode& Node) -> IXMLElementDef {
      return FCtx.PatientSchema ? FCtx.PatientSchema->DetermineNodeElementDef(Node) : nullptr;
    };
    // Ctrl+Z in an editor is the window's Undo.
    editor->OnUndoEvent = [this] {
      if (QAction* undo = Action("EditUndoAction")) ActionManagerExecute(undo);
    };
  }
  FGroups.Editing().ConnectEditor();
  FGroups.DataSetEditor().ConnectEditor();
}
