#include "app/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "app/Configuration.h"
#include "app/DigitizerServices.h"
#include "app/FileCommands.h"
#include "app/HelpPages.h"
#include "app/Prompt.h"
#include "app/StatusPanel.h"
#include "display/History.h"
#include "display/JawView.h"
#include "display/MainView.h"
#include "display/Regimen.h"
#include "display/RegimenPointSequences.h"
#include "exchange/Statistics.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/PointData.h"
#include "model/Picture.h"
#include "model/PredefinedStructures.h"
#include "model/SimulationConstants.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"

namespace fs = std::filesystem;

namespace {

// The key and value grid of a property editor: columns 120 and 135 wide, rows 16 high.
QTableWidget* PropertyGrid(const char* name, QWidget* parent) {
  auto* grid = new QTableWidget(0, 2, parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setMinimumSectionSize(16);
  grid->verticalHeader()->setDefaultSectionSize(16);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->setColumnWidth(0, 120);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return grid;
}

void SetRow(QTableWidget* grid, int row, const QString& key, const QString& value) {
  grid->setItem(row, 0, new QTableWidgetItem(key));
  grid->setItem(row, 1, new QTableWidgetItem(value));
}

[[noreturn]] void StartupError(const std::string& what) { throw EQuarnError(what); }

// Runs Load; an error whose message does not name File gets it named in front.
template <class F>
void NamingFile(const std::filesystem::path& file, const F& load) {
  try {
    load();
  } catch (const EQuarnError& error) {
    const std::string what = error.what();
    if (what.find(file.string()) != std::string::npos) throw;
    StartupError("\"" + file.string() + "\": " + what);
  }
}

}  // namespace

TQuarnForm::TQuarnForm(IPrompt& Prompt, TStartupSettings Settings, std::unique_ptr<IOneShotTimer> HintTimer,
                       QWidget* Parent)
    : QMainWindow(Parent),
      FPrompt(Prompt),
      FSettings(std::move(Settings)),
      FStatus(HintTimer ? std::move(HintTimer) : std::make_unique<TQtOneShotTimer>()),
      FScreenCursors(std::make_unique<TScreenCursors>()) {
  setObjectName(QStringLiteral("QuarnForm"));
  setWindowTitle(QStringLiteral("Quarn4"));
  FDelayedRepaint = std::make_unique<TDelayedAction>(std::make_unique<TQtOneShotTimer>(), [this] {
    RepaintMainView();
    RepaintJawView();
  });
  BuildWindow();
  CreateActions();
  FStatus.OnUpdate = [this] {
    if (FStatusBar) FStatusBar->update();
  };
}

TQuarnForm::~TQuarnForm() {
  FStatus.OnUpdate = nullptr;
  // The selector goes first: its history closes the journal, and its fields point into the
  // patient. The reference documents stay until the patient is gone: its nodes point into them.
  FPS.reset();
  FPatientDoc.reset();
}

std::string TQuarnForm::CurrentAnalysisName() const {
  return AnalysisViewName(FPS ? FPS->AnalysisView : EAnalysisView::AVLateral);
}

std::string TQuarnForm::ProgramFolder() const {
  std::string folder = FSettings.ProgramFolder.string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// ------------------------------------------------------------------ the window and its actions

void TQuarnForm::BuildWindow() {
  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* panels = new QHBoxLayout;
  panels->setContentsMargins(0, 0, 0, 0);
  panels->setSpacing(3);
  outer->addLayout(panels, 1);

  FLeftPanel = new QWidget(central);
  FLeftPanel->setObjectName(QStringLiteral("LeftPanel"));
  auto* left = new QVBoxLayout(FLeftPanel);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  FStatisticsHeading = new THeadingPanel(QStringLiteral("Statistics"), FLeftPanel);
  FStatisticsHeading->setObjectName(QStringLiteral("StatisticsHeading"));
  FStatisticsTreeView = new QTreeWidget(FLeftPanel);
  FStatisticsTreeView->setObjectName(QStringLiteral("StatisticsTreeView"));
  FStatisticsTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FStatisticsTreeView->setHeaderHidden(true);
  FStatisticsHeading->hide();
  FStatisticsTreeView->hide();
  auto* mainHeading = new THeadingPanel(QStringLiteral("Maindata"), FLeftPanel);
  mainHeading->setObjectName(QStringLiteral("LeftTopHeading"));
  FMaindata = PropertyGrid("Maindata", FLeftPanel);
  auto* comboPanel = new QWidget(FLeftPanel);
  comboPanel->setObjectName(QStringLiteral("ComboPanel"));
  auto* comboLayout = new QHBoxLayout(comboPanel);
  comboLayout->setContentsMargins(0, 0, 0, 0);
  FActiveDatasetCombo = new QComboBox(comboPanel);
  FActiveDatasetCombo->setObjectName(QStringLiteral("ActiveDatasetCombo"));
  // The combo's colour $DF967A (a Windows colour: blue $DF, green $96, red $7A).
  FActiveDatasetCombo->setStyleSheet(
      QStringLiteral("QComboBox { background-color: #7A96DF; color: palette(base); font-weight: bold; }"));
  comboLayout->addWidget(FActiveDatasetCombo);
  FSndValueListEditor = PropertyGrid("SndValueListEditor", FLeftPanel);
  FSndValueListEditor->hide();
  left->addWidget(FStatisticsHeading);
  left->addWidget(FStatisticsTreeView);
  left->addWidget(mainHeading);
  left->addWidget(FMaindata);
  left->addWidget(comboPanel);
  left->addWidget(FSndValueListEditor, 1);
  left->addStretch(1);

  FMiddlePanel = new QSplitter(Qt::Vertical, central);
  FMiddlePanel->setObjectName(QStringLiteral("MiddlePanel"));
  FMainView = new TQOGLMainView(FMiddlePanel);
  FMainView->setObjectName(QStringLiteral("MainView"));
  FBottomPanel = new QWidget(FMiddlePanel);
  FBottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  auto* bottom = new QVBoxLayout(FBottomPanel);
  bottom->setContentsMargins(0, 0, 0, 0);
  FVariableView = new QTableWidget(0, 2, FBottomPanel);
  FVariableView->setObjectName(QStringLiteral("VariableView"));
  FVariableView->verticalHeader()->hide();
  FVariableView->verticalHeader()->setDefaultSectionSize(16);
  FVariableView->setHorizontalHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Unit")});
  FVariableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  FVariableView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  FVariableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  bottom->addWidget(FVariableView);
  FMiddlePanel->addWidget(FMainView);
  FMiddlePanel->addWidget(FBottomPanel);
  FMiddlePanel->setStretchFactor(0, 1);
  FMiddlePanel->setStretchFactor(1, 0);
  FMiddlePanel->setChildrenCollapsible(false);

  FRightPanel = new QWidget(central);
  FRightPanel->setObjectName(QStringLiteral("RightPanel"));
  auto* right = new QVBoxLayout(FRightPanel);
  right->setContentsMargins(0, 0, 0, 0);
  FJawView = new TQOGLJawView(FRightPanel);
  FJawView->setObjectName(QStringLiteral("JawView"));
  right->addWidget(FJawView);

  panels->addWidget(FLeftPanel);
  panels->addWidget(FMiddlePanel, 1);
  panels->addWidget(FRightPanel);

  FStatusBar = new TStatusPanel(FStatus, [this] { return CurrentDataSet(); }, central);
  outer->addWidget(FStatusBar);
  setCentralWidget(central);

  FTimerCommandlineParameters = new QTimer(this);
  FTimerCommandlineParameters->setObjectName(QStringLiteral("TimerCommandlineParameters"));
  FTimerCommandlineParameters->setInterval(1000);
  FTimerCommandlineParameters->setSingleShot(true);
  connect(FTimerCommandlineParameters, &QTimer::timeout, this, [this] { TimerCommandlineParametersTimer(); });
}

QAction* TQuarnForm::AddAction(QMenu* Menu, const char* Name, const char* Caption, bool Checkable) {
  auto* action = new QAction(QString::fromUtf8(Caption), this);
  action->setObjectName(QString::fromLatin1(Name));
  action->setCheckable(Checkable);
  Menu->addAction(action);
  return action;
}

void TQuarnForm::CreateActions() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  QAction* fileNew = AddAction(file, "FileNewAction", "&New", false);
  fileNew->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
  fileNew->setStatusTip(QStringLiteral("New Patient File"));
  connect(fileNew, &QAction::triggered, this, [this] { RunCommand([this] { FileNewActionExecute(); }); });
  file->addSeparator();
  QAction* exitAction = AddAction(file, "FileExitAction", "E&xit", false);
  connect(exitAction, &QAction::triggered, this, &QWidget::close);

  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  AddAction(view, "OffsetCranialRefAction", "Offset C&ranial Reference", true);
  view->addSeparator();
  AddAction(view, "ViewShowIdsAction", "Show La&ndmark IDs", true);
  AddAction(view, "ViewShowCurveHatchesAction", "Show Landmar&k Hatches", true);
  AddAction(view, "ViewShowCurvesAction", "Show Curves", true);
  AddAction(view, "ViewShowCurveDefinitionLinesAction", "Show Cur&ve Definition Lines", true);
  view->addSeparator();
  AddAction(view, "ViewShowGuideLinesAction", "Show V&ertical Guidelines", true);
  AddAction(view, "ViewShowSymmetryLinesAction", "Show S&ymmetry Guides", true);
  AddAction(view, "ViewShowFillAction", "Show Tooth F&ill", true);
  AddAction(view, "ViewShowArchTeethMirrorsAction", "Show X-Ray Teeth on Ar&ches", true);
  AddAction(view, "ViewShowArchPerimeterAction", "Show Arch Perimeter", true);

  QMenu* digitize = menuBar()->addMenu(QStringLiteral("&Digitize"));
  AddAction(digitize, "DigitizeStandardToothAction", "Sta&ndard Tooth Length", true);
  AddAction(digitize, "DigitizeAutoFocusLandmarkAction", "A&uto Focus Landmark", true);
  AddAction(digitize, "ViewLandmarkDefinitionImageAction", "S&how Landmark Definition Picture", true);
  AddAction(digitize, "NSLHorizontalCorrectionAction", "NS&L Horizontal Correction", true);
  digitize->addSeparator();
  auto* cursors = new QActionGroup(this);
  const char* cursorNames[][2] = {{"DigitizerCursor1Action", "Di&gitizercursor Complete Adaptive  "},
                                  {"DigitizerCursor2Action", "Digiti&zercursor Hot Spot Adaptive"},
                                  {"DigitizerCursor3Action", "Digitizercursor &Black"},
                                  {"DigitizerCursor4Action", "D&igitizercursor White"}};
  for (int i = 0; i < 4; ++i) {
    QAction* cursor = AddAction(digitize, cursorNames[i][0], cursorNames[i][1], true);
    cursors->addAction(cursor);
    connect(cursor, &QAction::triggered, this, [this, i] {
      // A main view showing the digitizer cursor changes to the chosen one at once.
      const bool shown = FMainView->cursor() == DigitizerCursorShape();
      FDigitizerCursor = i + 1;
      if (shown) FMainView->setCursor(DigitizerCursorShape());
    });
  }

  FVariableMenu = menuBar()->addMenu(QStringLiteral("Va&riable"));

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  connect(AddAction(help, "HelpUsersGuideAction", "&User Guide", false), &QAction::triggered, this,
          [this] { RunCommand([this] { OpenHelpPage(UsersGuidePage); }); });
  connect(AddAction(help, "HelpCephalometricGuideAction", "&Cephalometric Guide", false), &QAction::triggered,
          this, [this] { RunCommand([this] { OpenHelpPage(CephalometricGuidePage); }); });
  connect(AddAction(help, "AboutAction", "&About", false), &QAction::triggered, this,
          [this] { FPrompt.ShowInformation(QStringLiteral("Quarn4 - version 3.5.26.0")); });

  for (QAction* action : findChildren<QAction*>())
    if (!action->objectName().isEmpty()) FActionTable[action->objectName()] = action;

  // The switches of the View and Digitize menus: each command applies its new check mark.
  for (const char* name : {"OffsetCranialRefAction", "ViewShowIdsAction", "ViewShowCurveHatchesAction",
                           "ViewShowCurvesAction", "ViewShowCurveDefinitionLinesAction", "ViewShowGuideLinesAction",
                           "ViewShowSymmetryLinesAction", "ViewShowFillAction", "ViewShowArchTeethMirrorsAction",
                           "ViewShowArchPerimeterAction", "DigitizeStandardToothAction",
                           "DigitizeAutoFocusLandmarkAction", "ViewLandmarkDefinitionImageAction",
                           "NSLHorizontalCorrectionAction"}) {
    QAction* action = Action(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, action] { RunCommand([this, action] { ApplySwitch(action); }); });
  }
}

void TQuarnForm::RunCommand(const std::function<void()>& Command) {
  try {
    Command();
  } catch (const std::exception& error) {
    FPrompt.ShowError(QString::fromUtf8(error.what()));
  }
}

QAction* TQuarnForm::Action(const QString& Name) const {
  const auto found = FActionTable.find(Name);
  return found == FActionTable.end() ? nullptr : found->second;
}

// ------------------------------------------------------------------ start-up

void TQuarnForm::FormCreate() {
  FIsInitializing = true;
  FLoading = false;
  ParseCommandLine();
  LoadEnvironment();
  if (FEnvironment->GetPropertyText("Main.Language") == "EnglishUS") FDateFormat = "mm-dd-yy";
  try {
    UpgradeEnvironment(FEnvironment, FEnvironmentFilename);
  } catch (const EFileError& error) {
    // The upgraded settings serve this run; the file stays as it was.
    ShowWarningText(std::string("The upgraded settings could not be written: ") + error.what());
  }
  CreatePatientSelector();
  // Numbers are shown with "." whatever the user's locale; the model converts without one.
  QLocale::setDefault(QLocale::c());
  FZoomRatio = DefaultZoomRatio();
  CreateViews();
  FPS->AnalysisView = EAnalysisView::AVLateral;
  LoadInitializationFiles();
  SelectVariableDefinitionSet(FEnvironment->GetPropertyText("Variable.CephalometricAnalysis"));
  InitializeSounds();
  FPatientDoc.reset();
  FModified = false;
  FileNewActionExecute();
  if (!ApplyCommandLine()) {
    FPS->State = EState::SData;
    FModified = false;
  }
  AssignPredefinedStructures();
  ConnectViews();
  if (QAction* cursor = Action(QStringLiteral("DigitizerCursor1Action"))) cursor->setChecked(true);
  FDigitizerCursor = 1;
  FScreenCursors->Register();
  ApplyViewSettings();
  BuildVariableMenu();
  SizePanels();
  FTimerCommandlineParameters->start();
}

void TQuarnForm::ParseCommandLine() {
  FCommandLine = ::ParseCommandLine(FSettings.Arguments);
  if (!FCommandLine.Hint.empty()) ShowHintText(FCommandLine.Hint);
}

void TQuarnForm::LoadEnvironment() {
  const fs::path file = LocateEnvironmentFile(FSettings.ProgramFolder, FSettings.CommonDataFolder, FCommandLine.CLUser);
  NamingFile(file, [&] {
    TLoadedEnvironment loaded = LoadEnvironmentFile(file);
    FEnvironmentDoc = std::move(loaded.Document);
    FEnvironment = loaded.Environment;
    FEnvironmentFilename = loaded.Filename;
  });
}

void TQuarnForm::CreatePatientSelector() {
  FFixerTimer = std::make_unique<TQtDigitizerTimer>();
  FSounds = std::make_unique<TDigitizerSounds>();
  FPS = std::make_unique<TPatientSelector>(ProgramFolder());
  FPS->FixerTimer = FFixerTimer.get();
  FPS->Sounds = FSounds.get();
  FPS->History.SetOnHistoryEvent([this](THistory&) { HistoryChanged(); });
  // A journal that cannot be written is a record lost, not an edit: the run goes on.
  FPS->History.SetOnJournalError([this](const std::string& Message) { ShowWarningText(Message); });
  FPS->History.SetHistoryFilename(THistory::DefaultHistoryFilename());
}

void TQuarnForm::InitializeSounds() { FSounds->InitializeSounds(); }

void TQuarnForm::PlaySound(std::string_view Sound) {
  if (FSounds) FSounds->PlaySound(Sound);
}

QCursor TQuarnForm::ScreenCursor(int Number) const { return FScreenCursors->Cursor(Number); }

void TQuarnForm::HistoryChanged() {
  if (QAction* undo = Action(QStringLiteral("EditUndoAction"))) undo->setEnabled(FPS->History.CanUndo());
}

double TQuarnForm::DefaultZoomRatio() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int height = screen ? screen->geometry().height() : 1200;
  return FEnvironment->GetReal("View.DefaultZoom") * 1200.0 / (height > 0 ? height : 1200);
}

int TQuarnForm::RightPanelWidth(int ScreenWidth) {
  return static_cast<int>(std::nearbyint(ScreenWidth * 500.0 / 1920.0));
}

void TQuarnForm::CreateViews() {
  FStandardDrawingSettings = TDrawingSettings();
  // Every switch's mark starts from its state, so that a setting applied later that differs from
  // the default reaches the switch (a mark that started off while its switch was on would make a
  // "False" setting change nothing).
  for (const auto& [name, action] : FActionTable)
    if (const bool* sw = FStandardDrawingSettings.SwitchOfAction(name.toStdString())) action->setChecked(*sw);
  if (QAction* action = Action(QStringLiteral("OffsetCranialRefAction")))
    action->setChecked(FStandardDrawingSettings.ShowOffsetCranialRef);
  const std::pair<const char*, bool> selectorMarks[] = {
      {"NSLHorizontalCorrectionAction", FPS->NSLHorizontalCorrection},
      {"DigitizeStandardToothAction", FPS->StandardTooth},
      {"DigitizeAutoFocusLandmarkAction", FAutoFocusLandmark},
  };
  for (const auto& [name, state] : selectorMarks)
    if (QAction* action = Action(QString::fromLatin1(name))) action->setChecked(state);
}

void TQuarnForm::LoadInitializationFiles() {
  const fs::path folder = FSettings.ProgramFolder / "System" / "Quarn";
  const auto guarded = [](const fs::path& file, const auto& load) { NamingFile(file, load); };
  FPatientSchema = std::make_unique<TXMLTSchemaDoc>();
  guarded(folder / "Patient.xsd", [&] { FPatientSchema->LoadFromFile(folder / "Patient.xsd"); });
  FEnvironmentSchema = std::make_unique<TXMLTSchemaDoc>();
  guarded(folder / "Environment.xsd", [&] { FEnvironmentSchema->LoadFromFile(folder / "Environment.xsd"); });
  FPredefinedStructuresDoc = std::make_unique<TXMLDocument>();
  guarded(folder / "PredefinedStructures.xml", [&] {
    FPredefinedStructuresDoc->LoadFromFile(folder / "PredefinedStructures.xml");
    FPredefinedStructures = GetPredefinedStructures(*FPredefinedStructuresDoc);
  });
  FSimulationConstantsDoc = std::make_unique<TXMLDocument>();
  guarded(folder / "SimulationConstants.xml", [&] {
    FSimulationConstantsDoc->LoadFromFile(folder / "SimulationConstants.xml");
    FSimulationConstants = FSimulationConstantsDoc->GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
  });
  guarded(folder, [&] { FRegimens = std::make_unique<TXMLRegimens>(folder); });
  FRegimens->SetBaseRegimen("Complete");
  if (!FRegimens->GetRegimen("Complete"))
    StartupError("the folder \"" + folder.string() + "\" holds no regimen \"Complete\".");
  guarded(folder, [&] { FVariableDefsSets = std::make_unique<TXMLVariableDefsSets>(folder); });
}

void TQuarnForm::SelectVariableDefinitionSet(const std::string& Id) {
  IXMLVariableDefsSet set = FVariableDefsSets->GetVariableDefsSet(Id);
  if (!set)
    StartupError("the measurement-definition set \"" + Id + "\" that \"Variable.CephalometricAnalysis\" of \"" +
                 FEnvironmentFilename.string() + "\" names is not in \"" +
                 (FSettings.ProgramFolder / "System" / "Quarn").string() + "\".");
  FVariableDefinitions = set;
  // The grid's rows: the definitions of the current analysis, labelled by the designation.
  const bool byDefinition = FEnvironment->GetPropertyText("Variable.Designation") == "Definition";
  FVariableView->setRowCount(0);
  if (IXMLVariableDefs defs = set->GetVariableDefs(CurrentAnalysisName())) {
    for (IXMLVariableDefGroup group = defs->GetFirst(); group; group = defs->GetNext(group)) {
      for (IXMLVariableDef def = group->GetFirst(); def; def = group->GetNext(def)) {
        const int row = FVariableView->rowCount();
        FVariableView->insertRow(row);
        FVariableView->setItem(
            row, 0, new QTableWidgetItem(QString::fromStdString(byDefinition ? def->GetIdentifier() : def->GetName())));
        FVariableView->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(def->ChildText("Unit"))));
      }
    }
  }

}

void TQuarnForm::BuildVariableMenu() {
  FVariableMenu->clear();
  auto* group = new QActionGroup(FVariableMenu);
  for (int i = 0; i < FVariableDefsSets->GetSize(); ++i) {
    IXMLVariableDefsSet set = FVariableDefsSets->GetVariableDefsSetAt(i);
    QAction* action = FVariableMenu->addAction(QString::fromStdString(set->Attribute("Id")));
    action->setCheckable(true);
    action->setChecked(set == FVariableDefinitions);
    group->addAction(action);
  }
}

void TQuarnForm::AssignPredefinedStructures() {
  for (int i = 0; i < FRegimens->GetSize(); ++i) {
    IXMLRegimen regimen = FRegimens->GetRegimenWithIndex(i);
    for (IXMLDrawing drawing = regimen->GetFirstDrawing(); drawing; drawing = regimen->GetNextDrawing(drawing))
      drawing->SetPredefinedStructures(FPredefinedStructures);
  }
}

void TQuarnForm::ConnectViews() {
  for (TQOGLComponent* view : {static_cast<TQOGLComponent*>(FMainView), static_cast<TQOGLComponent*>(FJawView)}) {
    view->PS = FPS.get();
    view->DS = &FStandardDrawingSettings;
    view->PredefinedStructures = FPredefinedStructures;
    view->Environment = FEnvironment;
    view->Regimens = FRegimens.get();
    view->OnNotification = [this](TQOGLComponent&, const std::string& Text, ENotification Kind) {
      FStatus.RouteViewNotification(Text, Kind);
    };
  }
  // The jaw view follows the main view's overlay of the current tracing.
  FMainView->OnCurrentWorldChange = [this](TQOGLComponent& Sender, double X, double Y, double Rotation) {
    FJawView->OnCurrentJawWorldChange(Sender, X, Y, Rotation);
  };
}

bool TQuarnForm::ApplyCommandLine() {
  if (FCommandLine.CLFilename.empty()) return false;
  const std::string name =
      CompletePatientFileName(FCommandLine.CLFilename, FEnvironment->GetPropertyText("Data.KorviPath"));
  std::error_code error;
  if (fs::exists(name, error)) {
    LoadPatientFile(name);
    const std::string loading = "Loading file \"" + name + "\"";
    ShowMessageText(loading);
    PreparePatient(loading);
    ShowMessageText("File: \"" + name + "\" loaded");
  } else {
    FPS->Filename = name;
    SetModified();
  }
  UpdateCaption();
  if (ApplyMainDataOptions(FCommandLine, Patient()->Maindata(), FEnvironment->GetPropertyText("Main.IdSettings"),
                           nullptr)) {
    ShowMainData();
    SetModified();
  }
  return true;
}

void TQuarnForm::ApplyBooleanSetting(QAction* Action, const char* Key) {
  if (!Action) return;
  const bool value = FEnvironment->GetBoolean(Key);
  if (Action->isChecked() == value) return;
  Action->setChecked(value);
  ApplySwitch(Action);
}

void TQuarnForm::ApplySwitch(QAction* Action) {
  const bool value = Action->isChecked();
  const QString name = Action->objectName();
  if (name == "NSLHorizontalCorrectionAction") {
    FPS->NSLHorizontalCorrection = value;
  } else if (name == "OffsetCranialRefAction") {
    FStandardDrawingSettings.ShowOffsetCranialRef = value;
  } else if (name == "DigitizeStandardToothAction") {
    FPS->StandardTooth = value;
    RepaintMainView();
    return;
  } else if (name == "DigitizeAutoFocusLandmarkAction") {
    FAutoFocusLandmark = value;
    return;
  } else {
    FStandardDrawingSettings.ChangeSetting(name.toStdString(), value);
    if (name == "ViewShowFillAction") FPS->PreDigitizeShowFill = value;
  }
  RepaintMainView();
  RepaintJawView();
}

void TQuarnForm::ApplyViewSettings() {
  const std::pair<const char*, const char*> rows[] = {
      {"ViewShowArchTeethMirrorsAction", "View.ShowXRayTeethMirrors"},
      {"ViewShowFillAction", "View.ShowToothFill"},
      {"ViewShowArchPerimeterAction", "View.ShowArchPerimeter"},
      {"ViewShowCurvesAction", "View.ShowCurves"},
      {"ViewShowCurveHatchesAction", "View.ShowLandmarkHatches"},
      {"ViewLandmarkDefinitionImageAction", "View.ShowLandmarkDefinitionPicture"},
      {"NSLHorizontalCorrectionAction", "View.NSLHorizontalCorrection"},
      {"OffsetCranialRefAction", "View.OffsetCranialReference"},
      {"DigitizeStandardToothAction", "Digitize.StandardToothLength"},
      {"DigitizeAutoFocusLandmarkAction", "Digitize.AutoFocusLandmark"},
  };
  for (const auto& [action, key] : rows) ApplyBooleanSetting(Action(QString::fromLatin1(action)), key);
  const std::string orientation = FEnvironment->GetPropertyText("View.FaceOrientation");
  if (orientation == "Right") FPS->FaceOrientation = EFaceOrientation::FORight;
  else if (orientation == "Left") FPS->FaceOrientation = EFaceOrientation::FOLeft;
}

void TQuarnForm::SizePanels() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  FLeftPanel->setFixedWidth(257);
  FRightPanel->setFixedWidth(RightPanelWidth(screen ? screen->geometry().width() : 1920));
  FBottomPanel->setMinimumHeight(40);
  const int total = std::max(FMiddlePanel->height(), 600);
  FMiddlePanel->setSizes({total - 137, 137});
}

void TQuarnForm::TimerCommandlineParametersTimer() {
  FTimerCommandlineParameters->stop();
  {
    const auto busy = BusyCursor();
    IXMLPatient patient = Patient();
    IXMLStages stages = patient ? patient->Stages() : nullptr;
    const std::string programFolder = ProgramFolder();
    const auto load = [&](const IXMLPicture& picture) {
      // A picture the preparation found elsewhere by the folder search keeps its bitmap; the
      // others are searched the same way rather than only at their stored path.
      if (!picture || picture->GetBitmap() || picture->GetFilename().empty()) return;
      try {
        picture->LoadEx(FEnvironment, programFolder);
      } catch (const EQuarnError& error) {
        ShowErrorText(error.what());
      }
    };
    for (IXMLStage stage = stages ? stages->GetFirst() : nullptr; stage; stage = stages->GetNext(stage)) {
      for (IXMLPointData analysis : {stage->Lateral(), stage->Frontal()}) {
        if (!analysis) continue;
        load(analysis->Xray());
        load(analysis->Photo());
      }
      for (IXMLPointData analysis : {stage->LowerArch(), stage->UpperArch()})
        if (analysis) load(analysis->Model());
    }
    RepaintMainView();
  }
  FIsInitializing = false;
}

void TQuarnForm::OpenHelpPage(const std::string& Page) {
  QDesktopServices::openUrl(HelpPageUrl(FEnvironment->GetPropertyText("Main.HelpSite"), Page));
}

// ------------------------------------------------------------------ the patient

IXMLPatient TQuarnForm::Patient() const { return FPS ? FPS->Patient : nullptr; }

void TQuarnForm::FileNewActionExecute() {
  std::unique_ptr<TXMLDocument> document =
      NewPatientDocument(*FPatientSchema, FEnvironment->GetPropertyText("Main.IdSettings"));
  // The selector lets go of the old patient before its document is freed.
  FPS->Patient = GetPatient(*document);
  FPS->Filename.clear();
  FPatientDoc = std::move(document);
  FPS->DetermineInputPictures();
  FModified = false;
  ShowMainData();
  FSndValueListEditor->hide();
  UpdateCaption();
}

void TQuarnForm::LoadPatientFile(const std::string& FileName) {
  const TRegimenPointSequences sequences(*FRegimens);
  TPatientReferences references{FVariableDefinitions, FSimulationConstants, FPredefinedStructures, &sequences};
  std::unique_ptr<TXMLDocument> document = ::LoadPatientFile(FileName, references);
  FPS->Patient = GetPatient(*document);
  FPS->Filename = FileName;
  FPatientDoc = std::move(document);
  FPS->DetermineInputPictures();
}

void TQuarnForm::PreparePatient(const std::string& Text) {
  FLoading = true;
  ShowMainData();
  FLoading = false;
  FModified = false;
  ShowMessageText(Text);
}

void TQuarnForm::SetModified() {
  if (!FLoading) FModified = true;
}

void TQuarnForm::ShowMainData() {
  FMaindata->setRowCount(0);
  IXMLPatient patient = Patient();
  IXMLMaindata maindata = patient ? patient->Maindata() : nullptr;
  if (!maindata) return;
  for (const IXMLNode& child : maindata->Children()) {
    std::string value = child->Text();
    if (IXMLDate date = child->TryAs<TXMLDate>(); date && child->NodeName() != "CPR")
      value = date->GetDateString(FDateFormat, '-', 70);
    const int row = FMaindata->rowCount();
    FMaindata->insertRow(row);
    SetRow(FMaindata, row, QString::fromStdString(child->NodeName()), QString::fromStdString(value));
  }
  // The editor is as high as its rows; the data-set editor below takes the rest.
  FMaindata->setFixedHeight(FMaindata->verticalHeader()->length() + 2 * FMaindata->frameWidth());
}

ECurrentDataSet TQuarnForm::CurrentDataSet() const {
  IXMLPatient patient = Patient();
  if (!patient) return ECurrentDataSet::None;
  if (patient->Stages() && patient->Stages()->Current()) return ECurrentDataSet::Stage;
  if (patient->Simulations() && patient->Simulations()->Current()) return ECurrentDataSet::Simulation;
  return ECurrentDataSet::None;
}

void TQuarnForm::UpdateCaption() {
  QString caption = QStringLiteral("Quarn4");
  if (FPS->IsStatistics) {
    caption += QStringLiteral(" [statistics]");
    if (FPS->Statistics && !FPS->Statistics->Filename.empty())
      caption += QStringLiteral(" - ") + QString::fromStdString(FPS->Statistics->Filename);
  } else if (!FPS->Filename.empty()) {
    caption += QStringLiteral(" - ") + QString::fromStdString(FPS->Filename);
  }
  setWindowTitle(caption);
}

// ------------------------------------------------------------------ status helpers

void TQuarnForm::SetBusyCursor(const QCursor& Cursor) {
  TBusyCursor::SetCursor({FMainView, FJawView, FStatusBar, menuBar(), FMaindata, FSndValueListEditor}, Cursor);
}

std::unique_ptr<TBusyCursor> TQuarnForm::BusyCursor() {
  return std::make_unique<TBusyCursor>(std::vector<QPointer<QWidget>>{
      FMainView, FJawView, FStatusBar, menuBar(), FMaindata, FSndValueListEditor});
}

void TQuarnForm::RepaintMainView() {
  FStatusBar->update();
  FMainView->Repaint();
}

void TQuarnForm::RepaintJawView() { FJawView->Repaint(); }

void TQuarnForm::RequestDelayedRepaint() { FDelayedRepaint->Request(); }

void TQuarnForm::closeEvent(QCloseEvent* Event) {
  FTimerCommandlineParameters->stop();
  Event->accept();
}
