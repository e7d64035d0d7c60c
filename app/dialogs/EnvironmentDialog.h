#pragma once
// The options dialog ("Environment"): the sections of the settings document as a tree, and the
// selected section in a property editor whose rows take masks, ranges, pick lists and styles
// from the settings schema. It edits the document in place; the options command writes the file
// after OK. Cancel puts the document back as it was when it was given, so what the session had
// (also changes a read-only file could not keep) stays and nothing needs reloading.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/XMLForward.h"

class IPrompt;
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;
class TPaintPanel;
class TValueListEditorExt;
class TXMLTSchemaDoc;

class TEnvironmentDlg : public QDialog {
public:
  explicit TEnvironmentDlg(IPrompt& Prompt, QWidget* Parent = nullptr);
  ~TEnvironmentDlg() override;

  // The settings root; builds the tree of its sections (an element with two or more children),
  // each named by its "Id", else by its element name.
  void SetEnvironment(const IXMLEnvironment& Environment);
  // The settings schema ("Environment.xsd"); without one the rows get no definitions.
  void SetSchema(const TXMLTSchemaDoc* Schema) { FSchema = Schema; }
  // Fills the pick lists of rows (the main window gives the regimen and definition-set names).
  std::function<void(const std::string& KeyName, std::vector<std::string>& Values)> OnGetPickList;

  // The section shown: its tree item's text with its ancestors' in front, joined by " - ".
  QString HeadingText() const { return FHeadingText; }
  QTreeWidget* TreeView() const { return FTreeView; }
  TValueListEditorExt* ValueListEditor() const { return FValueListEditor; }
  TPaintPanel* Heading() const { return FHeading; }
  QPushButton* OKBtn() const { return FOKBtn; }
  QPushButton* CancelBtn() const { return FCancelBtn; }
  // The element a tree item stands for.
  IXMLNode ItemElement(const QTreeWidgetItem* Item) const;

  // Commits the row being edited, then closes with OK.
  void accept() override;
  // Puts the settings document back as SetEnvironment found it (the root object stays, its
  // children are new), then closes with Cancel.
  void reject() override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void AddSectionNodes(QTreeWidgetItem* TreeNode, const IXMLNode& Element);
  QTreeWidgetItem* AddItem(QTreeWidgetItem* Parent, const QString& Text, const IXMLNode& Element);
  void TreeViewChange(QTreeWidgetItem* Node);
  // The names column as wide as the section's longest name.
  void FitKeyColumn();

  const TXMLTSchemaDoc* FSchema = nullptr;
  std::vector<IXMLNode> FElements;  // by the items' data
  IXMLNode FRoot;
  std::string FSnapshot;             // the document as given
  QString FHeadingText;
  QTreeWidget* FTreeView;
  TPaintPanel* FHeading;
  TValueListEditorExt* FValueListEditor;
  QPushButton* FOKBtn;
  QPushButton* FCancelBtn;
};

enum class EEnvironmentWrite { Written, ReadOnly, Failed };

// The options command's write after OK: the whole settings document over File with the
// system's XML writer, atomically (a temporary file in the same folder, flushed, renamed over
// the old one). A read-only file is left alone, and a failed write leaves the old file as it was;
// either is reported through Prompt, naming the file.
EEnvironmentWrite WriteEnvironmentFile(const IXMLEnvironment& Environment, const std::filesystem::path& File,
                                       IPrompt& Prompt);
