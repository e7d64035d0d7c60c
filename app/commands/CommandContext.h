#pragma once
// What the command groups share: the reference documents and the patient, the selector (with the
// views' state and the reference overlay), what the editor panels show, the prompt and the status
// line, the dispatcher, and what a command changed. No widget: the window brings its views and
// editors in line with it after each command.
// The window fills it as start-up creates each part. A group keeps a reference to the context,
// never to the window, so it can be read and tested on its own.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/WindowServices.h"
#include "app/logic/ActionStates.h"
#include "app/logic/CommandLine.h"
#include "display/drawing/DrawingSettings.h"
#include "display/interaction/PatientSelector.h"
#include "model/XMLForward.h"

class IPrompt;
class TActionSet;
class QWidget;
class TRecomputation;
class TRegimenPointSequences;
class TStatusLine;
class TXMLRegimens;
class TXMLTSchemaDoc;
class TXMLVariableDefsSets;
struct TPatientReferences;

// What a command changed; the dispatcher brings the window in line once, after the command.
enum EChange : unsigned {
  CHNone = 0,
  CHMainView = 1u << 0,  // the main view's picture, every tracing recorded anew
  CHJawView = 1u << 1,   // the jaw view's picture
  CHViews = CHMainView | CHJawView,
  // The tracings of the data sets reported by ChangedDataSets and ChangedStage only; the others
  // are drawn as recorded. Reported by those two.
  CHMainViewDataSets = 1u << 2,
  // The main view's picture without any tracing recorded anew: a switch of what is drawn of
  // the lists as they stand (the pictures, the reference tracings, the tracings at all).
  CHMainViewPicture = 1u << 3,
  // The data-set editor's rows listed again from the document (landmarks added, moved or deleted,
  // nodes rebuilt); the data set it shows stays.
  CHDataSetEditor = 1u << 4,
  // The main-data editor bound again to the patient's main data (a value changed under it).
  CHMainData = 1u << 5,
  // The window's caption: the patient's file name, or the statistics group's.
  CHCaption = 1u << 6,
  // The data-set list: the patient's data sets and the current one.
  CHDataSetList = 1u << 7,
  // The simulated photo built anew at the main view's next full paint (the simulation it shows
  // changed).
  CHSimulationImage = 1u << 15,
  // --- the editors' part
  // ForcedUpdate of the main-data editor (CHMainDataValues) or of the data-set editor
  // (CHDataSetValues): every row's value read again from the document, the rows and the text
  // being typed as they stand.
  CHMainDataValues = 1u << 8,
  CHDataSetValues = 1u << 9,
  // RefreshVariableView: the variable grid refilled from the visible data sets, once however often
  // a command asks; CHVariableColumns makes new columns in any case.
  CHVariables = 1u << 10,
  CHVariableColumns = 1u << 11,
  // SetVariableDefs: the grid's rows those of the active definition set for the analysis in view,
  // its columns removed; a refill asked for before it is void.
  CHVariableRows = 1u << 12,
  // The grid's columns removed, its rows kept; a refill asked for before it is void.
  CHVariablesCleared = 1u << 13,
  // UpdateGroupTree: the statistics group tree listed again from the group.
  CHGroupTree = 1u << 14,
};

// What the editor panels of the window show, as the commands leave it: the window makes its
// widgets show it once after every command (TQuarnForm::ApplyEditorPanels). The requests (a row
// to select, the panel to take the focus) are taken by the window as it applies them.
struct TEditorPanels {
  // The data set the data-set editor lists (null: none), and whether the editor is shown.
  IXMLNode DataSetRoot;
  bool DataSetEditorShown = false;
  // The main data the main-data editor lists; the mask of its "Identifier" row.
  IXMLNode MaindataRoot;
  std::string IdMask = "L";
  // Statistics mode: both editors read-only, the group tree and its heading shown.
  bool ReadOnly = false;
  bool StatisticsShown = false;
  // How both editors show dates (the settings' language decides it at start-up).
  std::string DateFormat = "dd-mm-yy";
  // The data-set editor's key shown highlighted (the analysis in view).
  std::string ActiveCaption;
  // The row to become current in either editor (null Node: none asked for); WhereVisible: only
  // where the editor is visible on the screen (TCommandContext::SelectDataSetRow and
  // SelectMaindataRow ask for them).
  struct TRowRequest {
    IXMLNode Node;
    bool WhereVisible = false;
  };
  TRowRequest SelectDataSet, SelectMaindata;
  // The panel to take the focus, where it is visible.
  enum class EFocus { None, Maindata, DataSetEditor, GroupTree };
  EFocus Focus = EFocus::None;
};

// A row of an editor as the window's editor events hand it to the commands: its element, and
// its hint when the schema declares the row (Declared; false too where the window brings the
// editor in line and the row's help is not to be shown anew).
struct TEditorRow {
  IXMLNode Node;
  bool Declared = false;
  std::string Hint;
};

// The command groups in the order they are declared (CommandGroups.h): a group runs only its own
// and earlier groups' commands. The window's own commands come after every group.
enum class ECommandGroup {
  OpenPatient,
  StatisticsMode,
  View,
  Printing,
  Variables,
  Navigation,
  PatientPreparation,
  Digitize,
  Editing,
  Tools,
  DataSetEditor,
  DataSetStructure,
  Exchange,
  Statistics,
  Files,
  Window,
};

// The action handlers by action name, each with the group that registered it. The window runs
// them through its action manager (commit hooks first, the error box on failure, then the changes
// applied).
class TCommandDispatcher {
public:
  using THandler = std::function<void()>;
  // The group whose handlers On registers from now on (the window's until one is named).
  void RegisteringGroup(ECommandGroup Group) { FRegistering = Group; }
  ECommandGroup RegisteringGroup() const { return FRegistering; }
  void On(std::string_view Action, THandler Handler) {
    FHandlers[std::string(Action)] = {std::move(Handler), FRegistering};
  }
  // Null when no handler is registered.
  const THandler* Find(std::string_view Action) const {
    const auto found = FHandlers.find(Action);
    return found == FHandlers.end() ? nullptr : &found->second.Handler;
  }
  // The group that registered the action's handler; nothing when none is registered.
  std::optional<ECommandGroup> GroupOf(std::string_view Action) const {
    const auto found = FHandlers.find(Action);
    return found == FHandlers.end() ? std::nullopt : std::optional(found->second.Group);
  }
  // Runs a registered handler directly (a command of Caller's that performs another's). A later
  // group's command is refused with std::logic_error: calls among the groups go down their order
  // only, so a command never reaches a group that holds its own. So is a name no group
  // registered: a command misspelt or left out of its group's Register is never passed over.
  void Run(std::string_view Action, ECommandGroup Caller) const;
  // The registered action names, in name order.
  std::vector<std::string> Actions() const;

private:
  struct TEntry {
    THandler Handler;
    ECommandGroup Group;
  };
  std::map<std::string, TEntry, std::less<>> FHandlers;
  ECommandGroup FRegistering = ECommandGroup::Window;
};

// The window's switches that its patient is measured and labelled with, in their one copy. A
// patient is measured only through TRecomputation, which gives it these each time, so whichever
// road brought it into the window it is measured with what the Variable menu shows; the menu's
// marks are derived from here, the grid and the printer take the designation from here.
struct TMeasurementSwitches {
  IXMLVariableDefsSet VariableDefinitions;  // the active measurement-definition set
  // "Use Stage1 As DiffRef": a later stage's differences against stage 1 rather than against the
  // visible stage before it.
  bool Stage1AsReference = false;
  // "Definition" labels the grid's and the sheets' rows with the definitions' Ids, "Name" with
  // their names.
  std::string Designation = "Definition";
};

struct TCommandContext {
  TCommandContext(IPrompt& APrompt, TStatusLine& AStatus, TCommandDispatcher& ADispatcher, TActionSet& AActions,
                  QWidget& AWindow);
  ~TCommandContext();
  TCommandContext(const TCommandContext&) = delete;
  TCommandContext& operator=(const TCommandContext&) = delete;

  IPrompt& Prompt;
  TStatusLine& Status;
  TCommandDispatcher& Dispatcher;
  TActionSet& Actions;
  QWidget& Window;  // the parent of the commands' dialogs
  // The installation folder, with a final separator.
  std::string ProgramFolder;

  // Reference documents, alive from start-up to shut-down. They are declared before the patient
  // and the selector, which point into them and so must go first.
  std::unique_ptr<TXMLDocument> EnvironmentDoc;
  IXMLEnvironment Environment;
  std::filesystem::path EnvironmentFilename;
  std::unique_ptr<TXMLTSchemaDoc> PatientSchema, EnvironmentSchema;
  std::unique_ptr<TXMLDocument> PredefinedStructuresDoc, SimulationConstantsDoc;
  IXMLPredefinedStructures PredefinedStructures;
  IXMLSimulationConstants SimulationConstants;
  std::unique_ptr<TXMLRegimens> Regimens;
  std::unique_ptr<TXMLVariableDefsSets> VariableDefsSets;
  TMeasurementSwitches Measurement;
  // The active set, by the name every caller knows it: Measurement's.
  IXMLVariableDefsSet& VariableDefinitions = Measurement.VariableDefinitions;
  TDrawingSettings StandardDrawingSettings;
  TCommandLine CommandLine;

  // The one patient document, and the selector with its history (created at start-up, freed
  // first at shut-down: its history closes the journal and its fields point into the patient).
  std::unique_ptr<TXMLDocument> PatientDoc;
  std::unique_ptr<TPatientSelector> PS;
  bool Modified = false;
  bool Loading = false;  // a file is being loaded: edits do not mark the patient modified
  bool IsInitializing = true;
  // The overlay commands the views offer now (Display Photo, an overlay being laid, ...), and the
  // image view whose selection pair they offer (IVXray, IVPhoto, or IVNoImage for neither).
  EOverlayCommands OverlayCommands = EOverlayCommands::OCNone;
  EImageView OverlayPair = EImageView::IVNoImage;

  // --- the editors' part: what the editor panels show, applied by the window after a command.
  TEditorPanels Panels;
  // The row of Node becomes the current row of the data-set (main-data) editor after the command;
  // WhereVisible: only where the editor is visible. Its help (hint) is shown as it is asked for,
  // as a selected row shows it, so that what the command says after it stands (the window's
  // selection of the row then leaves the status line as it is).
  void SelectDataSetRow(const IXMLNode& Node, bool WhereVisible = false);
  void SelectMaindataRow(const IXMLNode& Node, bool WhereVisible = false);

  // The patient's recomputation.
  std::unique_ptr<TRecomputation> Recompute;

  // Set by the window: the hourglass on the views and editors until the guard goes.
  std::function<std::shared_ptr<void>()> BusyCursor;
  // Set by the window: a progress bar with the count for work that reports how far it got, shown
  // only once the work has taken half a second, until the report goes. Unset: nothing is shown.
  std::function<std::unique_ptr<IProgressReport>()> Progress;

  // What loading a patient file needs of the reference documents (the regimens' landmark order
  // made once, on first use).
  TPatientReferences PatientReferences();
  // The same for a file read to become the window's patient (Open, Import): without the
  // definitions, so that nothing is measured before the window measures the patient once, with
  // its switches and every data set shown (TPatientPreparation::PreparePatient).
  TPatientReferences UnmeasuredPatientReferences();
  // Asked before a command replaces the patient during digitizing; false keeps everything.
  bool MayEndDigitizing();

  // The selector's patient; null before start-up has created the selector.
  IXMLPatient Patient() const;
  // "Lateral", "Frontal", "UpperArch", "LowerArch" or "Articulator".
  std::string CurrentAnalysisName() const;
  // The default zoom ratio of both views: "View.DefaultZoom" x 1200 / the screen height.
  double DefaultZoomRatio() const;
  // The views' zoom ratio: the default one at start-up and once a picture is loaded anew.
  double ZoomRatio = 1;

  // Marks the patient modified unless a file is being loaded.
  void SetModified() {
    if (!Loading) Modified = true;
  }
  // Offered, the overlay commands take the pair of the X-ray or photo view shown now; another
  // image view keeps the pair they had. Withdrawn, all of them go.
  void OfferOverlayCommands(bool Value);
  // A command, or an event that changes the situation (a view click, an editor commit, a timer,
  // an operation called from outside a command): when the outermost one ends, also by an error,
  // ApplyChanges brings the action states and the reported changes to the screen, once.
  class TCommandScope {
  public:
    explicit TCommandScope(TCommandContext& Ctx);
    ~TCommandScope();
    TCommandScope(const TCommandScope&) = delete;
    TCommandScope& operator=(const TCommandScope&) = delete;

  private:
    TCommandContext& FCtx;
    int FExceptions;
  };
  // Set by the window: situation -> action states -> the actions, then the changes repainted.
  std::function<void()> ApplyChanges;
  // Set by the window: both views repainted once, a second after the first request.
  std::function<void()> RequestDelayedRepaint;
  // Set by the window (ReleasePatient): the views let go of what they drew from the patient
  // (display lists, layers, its nodes) before it is freed.
  std::function<void()> ReleasePatientViews;
  // Runs a command in its scope; its error is shown in the standard error box.
  void RunCommand(const std::function<void()>& Command);

  // What the running command changed; the dispatcher takes it after the command. Of the main
  // view's kinds the widest reported in the scope counts: CHMainView over the data sets over
  // the picture.
  void Changed(unsigned What) {
    // A grid given new rows or emptied drops the refill asked for before.
    if (What & (CHVariableRows | CHVariablesCleared)) FChanges &= ~(CHVariables | CHVariableColumns);
    FChanges |= What;
  }
  unsigned TakeChanges() { return std::exchange(FChanges, CHNone); }
  // The command changed the tracings of these data sets only; a stage's change reaches also the
  // simulations that start from it (the main view asks the patient which).
  void ChangedDataSets(const std::vector<IXMLDataSet>& Sets);
  void ChangedStage(const IXMLStage& Stage);
  struct TChangedDataSets {
    std::vector<IXMLDataSet> DataSets;
    std::vector<IXMLStage> Stages;
  };
  // Taken with the changes: what CHMainViewDataSets names.
  TChangedDataSets TakeChangedDataSets() { return std::exchange(FChangedDataSets, {}); }
  // A command is running (its scope is open) and the window applies its changes at its end.
  bool Deferring() const { return FCommandDepth > 0 && ApplyChanges != nullptr; }

  // --- the sequence stop (overlay part) ---
  // Run once as the outermost command scope ends, before its changes are applied, then dropped:
  // the step a command left for a later one of its own that never came (the landmarks a save
  // before a stop withheld, when the command ended without stopping the sequence).
  std::function<void()> AtCommandEnd;

private:
  std::unique_ptr<TRegimenPointSequences> FPatientSequences;
  unsigned FChanges = CHNone;
  TChangedDataSets FChangedDataSets;
  int FCommandDepth = 0;  // the command scopes open
};
