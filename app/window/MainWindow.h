#pragma once
// TQuarnForm, the main window: it builds the window (panels, menus, tool bars, views, editors),
// wires it to the command groups and runs the start-up sequence; the rules live in the model and
// in the command groups.
//
// The documents, the selector, the views and the status line are the command context's
// (app/commands/CommandContext.h), which the window fills as start-up creates each part; the
// editors, the variable grid and the group tree are the window's own, showing what the commands
// leave in the context (its Panels and the changes they report). Each command group is a class of app/commands that holds the context and the groups it
// calls and registers its own handlers; TCommandGroups (app/commands/CommandGroups.h) owns them
// all and reads the situation the action states follow. The window serves the groups only what
// is its own (IWindowServices). The start-up's loading steps are in Startup.cpp, the editors are
// built in Editors.cpp.

#include <QMainWindow>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/ActionSet.h"
#include "app/commands/CommandContext.h"
#include "app/commands/CommandGroups.h"
#include "app/commands/WindowServices.h"
#include "app/logic/ActionStates.h"
#include "app/logic/StatusLine.h"
#include "app/window/Startup.h"

class IPictureTextures;
class IPrompt;
class QAction;
class QComboBox;
class QLabel;
class QProgressBar;
class QSplitter;
class QTimer;
class QToolBar;
class TQOGLJawView;
class TQOGLMainView;
class TStatusPanel;
class QTreeWidget;
class TValueListEditorExt;
class TVariableView;

// The dispatcher's key of an action name.
inline std::string ActionKey(const QString& Name) { return Name.toStdString(); }
inline std::string ActionKey(const char* Name) { return Name; }
inline std::string ActionKey(std::string_view Name) { return std::string(Name); }

class TQuarnForm : public QMainWindow, private IWindowServices {
public:
  // The window without its documents; FormCreate runs the start-up. A null HintTimer gets a
  // Qt timer (tests pass a fake one).
  TQuarnForm(IPrompt& Prompt, TStartupSettings Settings, std::unique_ptr<IOneShotTimer> HintTimer = nullptr,
             QWidget* Parent = nullptr);
  ~TQuarnForm() override;

  // The start-up sequence. A step that fails raises its error and no later step runs; the
  // window must then not be shown.
  void FormCreate();

  // What the command groups share (documents, selector, views, editor panels, status line), for
  // the tests.
  TCommandContext& Context() { return FCtx; }
  const TCommandContext& Context() const { return FCtx; }
  // The views, the editors, the variable grid and the statistics group tree: the window's own
  // widgets, which show what the commands left in the context (the selector's view state and
  // overlay, the Panels, the changes).
  TQOGLMainView* MainView() const { return FMainView; }
  TQOGLJawView* JawView() const { return FJawView; }
  TValueListEditorExt& MaindataEditor() const { return *FMaindata; }
  TValueListEditorExt& DataSetEditor() const { return *FDataSetEditor; }
  TVariableView& VariableView() const { return *FVariableView; }
  QTreeWidget& StatisticsTreeView() const { return *FStatisticsTreeView; }
  // The one-shot start-up timer: the pictures of every stage loaded, the start-up over.
  void TimerCommandlineParametersTimer();
  // Shows a help page ("Index_docu_ug.html") of the documentation site "Main.HelpSite", or the
  // installation's own copy of it (LocateHelpPage): a local page in the help window (a child
  // THelpWindow), a web address through OpenUrl, and the installation's copy in the help window
  // when the desktop cannot open the address. A page that is not there is an error box naming it.
  void OpenHelpPage(const std::string& Page);
  // Hands a web address to the desktop's browser; tests replace it.
  std::function<bool(const QUrl&)> OpenUrl;

  // The action of that name (its objectName); null when none.
  QAction* Action(const QString& Name) const;
  QAction* Action(std::string_view Name) const { return Action(QString::fromUtf8(Name.data(), int(Name.size()))); }
  QAction* Action(const char* Name) const { return Action(std::string_view(Name)); }
  // The tool bar of a row, from 0 at the top; null beyond the last.
  QToolBar* ToolBar(int Row) const { return Row >= 0 && Row < int(FToolBars.size()) ? FToolBars[Row] : nullptr; }
  int ToolBarRows() const { return int(FToolBars.size()); }

  // Run before every command: both editors check and commit their current row, so the values
  // being typed reach the document (a rejected value shows its message and is put back; the
  // command still runs).
  void CommitEditors();
  // What runs before every command: the commit hooks, then a pending fixer or overlay mode ends
  // unless the command is one of the overlay and image-display commands.
  void ActionManagerExecute(QAction* Action);
  // Whether a printer is installed; tests replace it.
  std::function<bool()> PrinterAvailable;
  // Milliseconds for the progress bar's delay, from any start (unset: a steady clock; tests step it).
  std::function<std::int64_t()> ProgressClock;

  // The situation the action states follow, as it is now.
  TActionSituation Situation();

  // The command groups.
  TCommandGroups& Groups() { return FGroups; }
  // The tool bars repainted (a data-set command shown or hidden).
  void RepaintToolBars() override;

  const std::string& DateFormat() const { return FCtx.Panels.DateFormat; }

protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // Situation -> action states -> the actions, then the reported changes brought to the screen.
  void ApplyChanges();
  // The data-set list, the caption and the editors as What names them.
  void BringInLine(unsigned What);
  // The cursor and the landmark-definition picture of the selector's view state, and the simulated
  // photo as What asks for it, given to the main view; a picture shown the first time shown whole.
  // The views read their world themselves.
  void ApplyViewState(unsigned What);
  // Whether the main view shows a picture (with its file) it has not shown before; it is then
  // counted as shown.
  bool PictureShownFirst();
  // The strip above the status line: the current picture's scale warning while it stands.
  void ShowScaleWarning();
  void PlaceScaleWarning();
  // The editor panels made to show the context's Panels; the editors' rows listed again or
  // their values read again as What names them, the requests (a row, the focus) taken.
  void ApplyEditorPanels(unsigned What);
  // The variable grid as What names it (CHVariableRows, CHVariablesCleared, CHVariables), its rows
  // labelled with the window's designation.
  void ApplyVariableGrid(unsigned What);
  // The group tree's selection given to the statistics group (the selection rules), as a command.
  void StatisticsTreeViewSelection();
  // The data-set list holds the patient's data sets and chooses the current one.
  void ShowDataSetList();
  // The main view (with the status panel) and the jaw view repainted as What names them.
  void Repaint(unsigned What);
  void BuildWindow();
  void CreateActions();
  void CreateToolBars();
  void ConnectHandlers();
  void CreatePatientSelector();
  void CreateViews();
  // Hands the views the selector, the switches and the reference documents, and wires their events.
  void ConnectViews();
  void SizePanels();
  void CreateEditors(QWidget* Parent);
  void ConnectEditors();

  IPrompt& FPrompt;
  TStartupSettings FSettings;
  TStatusLine FStatus;
  std::unique_ptr<TDelayedAction> FDelayedRepaint;

  // The documents, the selector and the views the command groups share.
  TCommandDispatcher FDispatcher;
  TActionSet FActions;
  TCommandContext FCtx;
  TCommandGroups FGroups;

  // Makes the pictures' textures in the main view's context.
  std::unique_ptr<IPictureTextures> FPictureTextures;

  std::vector<QToolBar*> FToolBars;  // top row first
  // Set by the first click or key: the view's size is told for the user's resizing only, not for
  // the start's own layout (the window maximised, the panels sized).
  bool FUserActed = false;

  // Controls.
  QWidget* FLeftPanel = nullptr;
  QSplitter* FMiddlePanel = nullptr;
  QWidget* FBottomPanel = nullptr;
  QWidget* FRightPanel = nullptr;
  QComboBox* FDataSetCombo = nullptr;
  QLabel* FScaleWarning = nullptr;
  // The pictures the main view has shown, each with the file it showed then.
  std::vector<std::pair<std::weak_ptr<TXMLPicture>, std::string>> FPicturesShown;
  // The patient whose data sets the list shows; another one is listed afresh.
  std::weak_ptr<TXMLPatient> FListedPatient;
  TStatusPanel* FStatusBar = nullptr;
  QProgressBar* FProgressBar = nullptr;
  QTimer* FTimerCommandlineParameters = nullptr;
  TQOGLMainView* FMainView = nullptr;
  TQOGLJawView* FJawView = nullptr;
  TValueListEditorExt* FMaindata = nullptr;
  TValueListEditorExt* FDataSetEditor = nullptr;
  TVariableView* FVariableView = nullptr;
  QTreeWidget* FStatisticsTreeView = nullptr;
  QWidget* FStatisticsHeading = nullptr;  // the heading above the group tree
  // While the window applies the changes: the editors' own events (a row selected, a value
  // committed as a root is listed) report theirs into the same application.
  bool FApplying = false;
  // Meanwhile the rows the editors come to show leave the help and the hint as the command left
  // them (a row a command asked for had its shown as it asked).
  bool FQuietRows = false;
  bool FApplyingTreeSelection = false;

  // -------------------------------------------------------------------------------------------
};
