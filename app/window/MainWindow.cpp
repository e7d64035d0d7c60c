#include "app/window/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QRect>
#include <QMenuBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "app/commands/Recomputation.h"
#include "app/dialogs/Prompt.h"
#include "app/editors/GroupTree.h"
#include "app/editors/MenuHints.h"
#include "app/editors/PropertyEditor.h"
#include "app/editors/ToolBarImages.h"
#include "app/editors/VariableGrid.h"
#include "app/logic/ActionTable.h"
#include "app/logic/Configuration.h"
#include "app/logic/DataFolders.h"
#include "app/logic/RaisedFlag.h"
#include "app/logic/WindowSizes.h"
#include "app/window/DigitizerServices.h"
#include "app/window/HelpPages.h"
#include "app/window/HelpWindow.h"
#include "app/window/StatusPanel.h"
#include "app/workers/PatientTools.h"
#include "display/drawing/Regimen.h"
#include "display/interaction/History.h"
#include "display/render/PictureTexture.h"
#include "display/views/JawView.h"
#include "display/views/MainView.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/Picture.h"
#include "model/VariableDefinition.h"

namespace {

// Calls Then at the first click or key anywhere in the program, then lets go.
class TFirstInput : public QObject {
public:
  TFirstInput(std::function<void()> Then, QObject* Parent) : QObject(Parent), FThen(std::move(Then)) {
    qApp->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* /*Watched*/, QEvent* Event) override {
    if (FThen && (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::KeyPress)) {
      qApp->removeEventFilter(this);
      std::exchange(FThen, nullptr)();
    }
    return false;
  }

private:
  std::function<void()> FThen;
};

}  // namespace

TQuarnForm::TQuarnForm(IPrompt& Prompt, TStartupSettings Settings, std::unique_ptr<IOneShotTimer> HintTimer,
                       QWidget* Parent)
    : QMainWindow(Parent),
      FPrompt(Prompt),
      FSettings(std::move(Settings)),
      FStatus(HintTimer ? std::move(HintTimer) : std::make_unique<TQtOneShotTimer>()),
      FCtx(Prompt, FStatus, FDispatcher, FActions, *this),
      FGroups(FCtx, *this, std::make_unique<TDigitizerDevices>()) {
  setObjectName(QStringLiteral("QuarnForm"));
  FCtx.ApplyChanges = [this] { ApplyChanges(); };
  FCtx.RequestDelayedRepaint = [this] { FDelayedRepaint->Request(); };
  FCtx.ReleasePatientViews = [this] {
    FJawView->ReleasePatient();
    FMainView->ReleasePatient();
  };
  // The hourglass on the views, the status panel, the menu bar and the editors.
  FCtx.BusyCursor = [this] {
    return std::make_shared<TBusyCursor>(std::vector<QPointer<QWidget>>{
        FMainView, FJawView, FStatusBar, menuBar(), FMaindata, FDataSetEditor});
  };
  FCtx.Progress = [this]() -> std::unique_ptr<IProgressReport> {
    if (!FProgressBar) return nullptr;
    if (ProgressClock) return std::make_unique<TStatusProgress>(*FProgressBar, ProgressClock);
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return std::make_unique<TStatusProgress>(*FProgressBar, [timer] { return std::int64_t(timer->elapsed()); });
  };
  FCtx.ProgramFolder = FSettings.ProgramFolder.string();
  if (FCtx.ProgramFolder.empty() || FCtx.ProgramFolder.back() != '/') FCtx.ProgramFolder += '/';
  // Printing into PDF files is always offered, also on a machine without printers.
  PrinterAvailable = [] { return true; };
  OpenUrl = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
  setWindowTitle(QStringLiteral("Quarn4"));
  FDelayedRepaint = std::make_unique<TDelayedAction>(std::make_unique<TQtOneShotTimer>(), [this] {
    Repaint(CHViews);
  });
  BuildWindow();
  CreateActions();
  ConnectEditors();
  FStatus.OnUpdate = [this] {
    if (FStatusBar) FStatusBar->update();
  };
}

TQuarnForm::~TQuarnForm() {
  FStatus.OnUpdate = nullptr;
  // The selector goes first: its history closes the journal, and its fields point into the
  // patient. The reference documents stay until the patient is gone: its nodes point into them.
  // The pictures' textures go with the patient, in the context the texture maker makes current.
  FCtx.PS.reset();
  FCtx.PatientDoc.reset();
  if (TXMLPicture::Textures() == FPictureTextures.get()) TXMLPicture::SetTextures(nullptr);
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
  FStatisticsTreeView->setIndentation(19);
  FStatisticsTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FStatisticsTreeView->setMouseTracking(true);
  // Every change of the selection, by mouse or keys, decides what the main view draws.
  connect(FStatisticsTreeView, &QTreeWidget::itemSelectionChanged, this, [this] { StatisticsTreeViewSelection(); });
  connect(FStatisticsTreeView, &QTreeWidget::itemEntered, this,
          [this](QTreeWidgetItem* Item, int) { FStatus.ShowHintText(GroupTreeHint(*Item).toStdString()); });
  FStatisticsHeading->hide();
  FStatisticsTreeView->hide();
  auto* mainHeading = new THeadingPanel(QStringLiteral("Maindata"), FLeftPanel);
  mainHeading->setObjectName(QStringLiteral("LeftTopHeading"));
  CreateEditors(FLeftPanel);
  auto* comboPanel = new QWidget(FLeftPanel);
  comboPanel->setObjectName(QStringLiteral("ComboPanel"));
  auto* comboLayout = new QHBoxLayout(comboPanel);
  comboLayout->setContentsMargins(0, 0, 0, 0);
  FDataSetCombo = new QComboBox(comboPanel);
  FActions.SetCombo([this](bool Enabled) { FDataSetCombo->setEnabled(Enabled); });
  FDataSetCombo->setObjectName(QStringLiteral("ActiveDatasetCombo"));
  // The combo's colour $DF967A (a Windows colour: blue $DF, green $96, red $7A).
  connect(FDataSetCombo, &QComboBox::activated, this, [this](int) {
    FCtx.RunCommand([this] {
      CommitEditors();
      FGroups.Navigation().ActiveDatasetComboSelect(FDataSetCombo->currentText().toStdString());
    });
  });
  // The open list reads as any list, black on white (the combo's own white text would be lost on
  // it); the entry under the mouse takes the combo's colour.
  FDataSetCombo->setStyleSheet(QStringLiteral(
      "QComboBox { background-color: #7A96DF; color: white; font-weight: bold; }"
      "QComboBox QAbstractItemView { background-color: white; color: black; "
      "selection-background-color: #7A96DF; selection-color: white; }"));
  // The list's own colours hold only with a plain item delegate (the menu-like default one paints
  // with the combo's).
  FDataSetCombo->setItemDelegate(new QStyledItemDelegate(FDataSetCombo));
  comboLayout->addWidget(FDataSetCombo);
  left->addWidget(FStatisticsHeading);
  left->addWidget(FStatisticsTreeView);
  left->addWidget(mainHeading);
  left->addWidget(FMaindata);
  left->addWidget(comboPanel);
  left->addWidget(FDataSetEditor, 1);
  // Without a current data set the main data keep their height and the rest stays empty.
  left->addStretch(0);

  FMiddlePanel = new QSplitter(Qt::Vertical, central);
  FMiddlePanel->setObjectName(QStringLiteral("MiddlePanel"));
  FMainView = new TQOGLMainView(FMiddlePanel);
  FMainView->setObjectName(QStringLiteral("MainView"));
  FBottomPanel = new QWidget(FMiddlePanel);
  FBottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  auto* bottom = new QVBoxLayout(FBottomPanel);
  bottom->setContentsMargins(0, 0, 0, 0);
  FVariableView = new TVariableView(FBottomPanel);
  FVariableView->setObjectName(QStringLiteral("VariableView"));
  bottom->addWidget(FVariableView);
  FMiddlePanel->addWidget(FMainView);
  FMiddlePanel->addWidget(FBottomPanel);
  FMiddlePanel->setStretchFactor(0, 1);
  FMiddlePanel->setStretchFactor(1, 0);
  FMiddlePanel->setChildrenCollapsible(false);
  FMiddlePanel->installEventFilter(this);
  FBottomPanel->installEventFilter(this);
  new TFirstInput([this] { FUserActed = true; }, this);

  FRightPanel = new QWidget(central);
  FRightPanel->setObjectName(QStringLiteral("RightPanel"));
  auto* right = new QVBoxLayout(FRightPanel);
  right->setContentsMargins(0, 0, 0, 0);
  FJawView = new TQOGLJawView(FRightPanel);
  FMainView->installEventFilter(this);
  FJawView->installEventFilter(this);
  FJawView->setObjectName(QStringLiteral("JawView"));
  right->addWidget(FJawView);

  panels->addWidget(FLeftPanel);
  panels->addWidget(FMiddlePanel, 1);
  panels->addWidget(FRightPanel);

  // It stays while the picture's scale is a guess, not in the status line, whose texts come and
  // go. It lies over the top of the main view, out of the layout: it comes and goes with the
  // analysis shown, and the views keep their size (a view resized draws its tracings anew).
  // Clicks go through it to the view.
  FScaleWarning = new QLabel(central);
  FScaleWarning->setObjectName(QStringLiteral("ScaleWarning"));
  FScaleWarning->setStyleSheet(QStringLiteral("QLabel { background: #FFAAAA; color: black; font-weight: bold; "
                                              "padding: 2px 4px; }"));
  FScaleWarning->setWordWrap(true);
  FScaleWarning->setAttribute(Qt::WA_TransparentForMouseEvents);
  FScaleWarning->hide();
  FStatusBar = new TStatusPanel(FStatus, [this] { return CurrentDataSet(FCtx.Patient()); }, central);
  outer->addWidget(FStatusBar);
  FProgressBar = new QProgressBar(FStatusBar);
  FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  FProgressBar->hide();
  setCentralWidget(central);

  FTimerCommandlineParameters = new QTimer(this);
  FTimerCommandlineParameters->setObjectName(QStringLiteral("TimerCommandlineParameters"));
  FTimerCommandlineParameters->setInterval(1000);
  FTimerCommandlineParameters->setSingleShot(true);
  connect(FTimerCommandlineParameters, &QTimer::timeout, this, [this] { TimerCommandlineParametersTimer(); });
}

void TQuarnForm::CreateActions() {
  std::map<std::string_view, QMenu*> menus;
  for (std::string_view caption : MenuCaptions()) {
    menus[caption] = menuBar()->addMenu(QString::fromUtf8(caption.data(), int(caption.size())));
    ShowGreyedItemReasons(*menus[caption]);
  }
  FGroups.Variables().SetMenu(*menus.at("Va&riable"), [this](QAction* action) { ActionManagerExecute(action); });
  auto* cursors = new QActionGroup(this);
  for (const TActionRow& row : ActionTable()) {
    QMenu* menu = row.Menu.empty() ? nullptr : menus.at(row.Menu);
    if (row.Name == "-") {
      menu->addSeparator();
      continue;
    }
    auto* action = new QAction(QString::fromUtf8(row.Caption.data(), int(row.Caption.size())), this);
    const QString name = QString::fromUtf8(row.Name.data(), int(row.Name.size()));
    action->setObjectName(name);
    action->setIcon(ToolBarImage(row.Name));
    action->setIconVisibleInMenu(true);
    const QString hint = QString::fromUtf8(row.Hint.data(), int(row.Hint.size()));
    action->setStatusTip(hint);
    action->setToolTip(hint);
    if (!row.Shortcut.empty())
      action->setShortcut(QKeySequence(QString::fromUtf8(row.Shortcut.data(), int(row.Shortcut.size()))));
    action->setCheckable(row.Flags & AFCheckable);
    action->setChecked(row.Flags & AFChecked);
    if (row.Flags & AFHidden) action->setVisible(false);
    if (row.Flags & AFNeverShown) action->setVisible(false);
    if (name.startsWith(QStringLiteral("ViewDigitizerCursor"))) cursors->addAction(action);
    if (menu) menu->addAction(action);
    else addAction(action);  // its keys work without a menu item
    FActions.Add(action);
    connect(action, &QAction::triggered, this, [this, action] { ActionManagerExecute(action); });
  }
  // Analysis views: one group of check buttons.
  auto* views = new QActionGroup(this);
  for (std::string_view name : AnalysisViewActions()) views->addAction(Action(name));
  ConnectHandlers();
  CreateToolBars();
}

void TQuarnForm::CreateToolBars() {
  // One bar per row; "||" begins the next row.
  const auto addRow = [this] {
    auto* bar = new QToolBar(QStringLiteral("ToolBar%1").arg(FToolBars.size() + 1), this);
    bar->setObjectName(bar->windowTitle());
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(32, 32));
    // The grey ramp: 230 at the top, white from the 25th line on.
    bar->setStyleSheet(QStringLiteral(
        "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e6e6e6, stop:0.66 #ffffff, "
        "stop:1 #ffffff); border: none; padding: 0px; spacing: 0px; }"));
    if (!FToolBars.empty()) addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, bar);
    FToolBars.push_back(bar);
    return bar;
  };
  QToolBar* bar = addRow();
  for (std::string_view item : ToolBarLayout()) {
    if (item == "||") bar = addRow();
    else if (item == "|") bar->addSeparator();
    else if (item == "overlay|") {
      QAction* separator = bar->addSeparator();
      separator->setVisible(false);
      FActions.SetOverlaySeparator(separator);
    } else {
      QAction* action = Action(item);
      bar->addAction(action);
      bar->widgetForAction(action)->setFixedSize(39, 38);
    }
  }
}

void TQuarnForm::ConnectHandlers() {
  const auto on = [this](const char* name, std::function<void()> handler) {
    FDispatcher.On(ActionKey(QString::fromLatin1(name)), std::move(handler));
  };
  FGroups.Register(FDispatcher);
  on("FileExitAction", [this] { close(); });
  // ToolsDumpActionExecute: the main view as a BMP at its scale.
  on("ToolsDumpMainWindowAction", [this] {
    RunDumpMainWindow(*FMainView, DefaultPatientFileName(FCtx.Patient()), FCtx.Environment, FPrompt,
                      FCtx.CurrentAnalysisName(), FCtx.PS->World.Main.ZoomRatio);
  });
  on("MiscQuickTest1Action", [this] { FCtx.Recompute->UpdateAllVariables(); });
  on("MiscQuickTest2Action", [] {});
  on("MiscQuickTest3Action", [] {});
  on("HelpUsersGuideAction", [this] { OpenHelpPage(UsersGuidePage); });
  on("HelpCephalometricGuideAction", [this] { OpenHelpPage(CephalometricGuidePage); });
  on("AboutAction", [this] { FPrompt.ShowInformation(QStringLiteral("Quarn4 - version 3.5.26.0")); });
}

void TQuarnForm::ActionManagerExecute(QAction* Action) {
  const TCommandContext::TCommandScope scope(FCtx);
  const QString name = Action->objectName();
  FCtx.RunCommand([&] {
    CommitEditors();
    if (!KeepsFixerMode(name.toStdString())) FGroups.Digitize().LeaveFixerMode();
  });
  // The window may run every group's commands; a name without a handler is refused.
  FCtx.RunCommand([&] { FDispatcher.Run(name.toStdString(), ECommandGroup::Window); });
}

void TQuarnForm::ApplyChanges() {
  // An editor's event raised while the editors are brought in line (a row selected, a value
  // committed as another root is listed) is a command of its own: what it reports is applied
  // here, with the rest.
  if (FApplying) return;
  const TRaisedFlag applying(FApplying), quiet(FQuietRows);
  unsigned changes = FCtx.TakeChanges();
  if (FCtx.PS) {
    BringInLine(changes);
    for (unsigned more = FCtx.TakeChanges(); more != CHNone; more = FCtx.TakeChanges()) {
      BringInLine(more);
      changes |= more;
    }
    ApplyViewState(changes);
    FActions.Apply(ActionStates(Situation()));
    ShowScaleWarning();
  }
  Repaint(changes);
  FStatusBar->update();
}

void TQuarnForm::BringInLine(unsigned What) {
  if (What & CHDataSetList) ShowDataSetList();
  if (What & CHCaption) setWindowTitle(QString::fromStdString(WindowCaption(*FCtx.PS)));
  ApplyEditorPanels(What);
  ApplyVariableGrid(What);
}

void TQuarnForm::ApplyEditorPanels(unsigned What) {
  TEditorPanels& panels = FCtx.Panels;
  if (What & CHGroupTree) {
    if (const TStatistics* group = FGroups.StatisticsMode().Group()) {
      UpdateGroupTree(*FStatisticsTreeView, *group);
    } else {
      const QSignalBlocker blocked(FStatisticsTreeView);
      FStatisticsTreeView->clear();
    }
  }
  FStatisticsHeading->setVisible(panels.StatisticsShown);
  FStatisticsTreeView->setVisible(panels.StatisticsShown);
  // The rows themselves refuse values: a value cell keeps its line editor open on every row.
  for (TValueListEditorExt* editor : {FMaindata, FDataSetEditor})
    if (editor->Rows().ReadOnly != panels.ReadOnly) editor->SetReadOnly(panels.ReadOnly);

  FMaindata->Rows().IdMask = panels.IdMask;
  if ((What & CHMainData) || FMaindata->RootNode() != panels.MaindataRoot) {
    FMaindata->SetRootNode(panels.MaindataRoot);
    // The editor is as high as its rows; the data-set editor below takes the rest.
    FMaindata->setFixedHeight(std::max(1, FMaindata->Rows().Count()) * TValueListEditorExt::kRowHeight + 2);
  }
  if (What & CHMainDataValues) FMaindata->ForcedUpdate();

  if (FDataSetEditor->isHidden() == panels.DataSetEditorShown) FDataSetEditor->setVisible(panels.DataSetEditorShown);
  if (FDataSetEditor->RootNode() != panels.DataSetRoot || ((What & CHDataSetEditor) && panels.DataSetRoot))
    FDataSetEditor->SetRootNode(panels.DataSetRoot);
  if ((What & CHDataSetValues) && FDataSetEditor->RootNode()) FDataSetEditor->ForcedUpdate();
  if (FDataSetEditor->ActiveCaption() != panels.ActiveCaption) FDataSetEditor->SetActiveCaption(panels.ActiveCaption);
  if (What != CHNone) FDataSetEditor->viewport()->update();

  // The requests, taken before a selected row's own event can ask anew.
  const TEditorPanels::EFocus focus = std::exchange(panels.Focus, TEditorPanels::EFocus::None);
  const TEditorPanels::TRowRequest maindataRow = std::exchange(panels.SelectMaindata, {});
  const TEditorPanels::TRowRequest dataSetRow = std::exchange(panels.SelectDataSet, {});
  if (focus == TEditorPanels::EFocus::Maindata && FMaindata->isVisible()) FMaindata->setFocus();
  if (focus == TEditorPanels::EFocus::DataSetEditor && FDataSetEditor->isVisible()) FDataSetEditor->setFocus();
  if (focus == TEditorPanels::EFocus::GroupTree) FStatisticsTreeView->setFocus();
  // The rows asked for had their help shown as the command asked for them.
  const auto select = [](TValueListEditorExt& Editor, const TEditorPanels::TRowRequest& Request) {
    if (Request.Node && (!Request.WhereVisible || Editor.isVisible())) Editor.SelectNode(Request.Node);
  };
  select(*FMaindata, maindataRow);
  select(*FDataSetEditor, dataSetRow);
}

void TQuarnForm::ApplyVariableGrid(unsigned What) {
  // After every command the grid's labels are the window's designation, refilled or not.
  FVariableView->SetDesignation(FCtx.Measurement.Designation);
  if (What & CHVariableRows)
    FVariableView->SetVariableDefs(
        FCtx.VariableDefinitions ? FCtx.VariableDefinitions->GetVariableDefs(FCtx.CurrentAnalysisName()) : nullptr);
  if (What & CHVariablesCleared) FVariableView->Clear();
  if (What & CHVariables) {
    FVariableView->RefreshVariableView(FCtx.Patient(), FCtx.CurrentAnalysisName(), What & CHVariableColumns);
    FVariableView->viewport()->update();
  }
}

void TQuarnForm::StatisticsTreeViewSelection() {
  FCtx.RunCommand([this] {
    TStatistics* group = FGroups.StatisticsMode().Group();
    // The rules change the selection themselves; that change is theirs, not the user's.
    if (!group || FApplyingTreeSelection) return;
    const TRaisedFlag applying(FApplyingTreeSelection);
    ApplyGroupTreeSelection(*FStatisticsTreeView, *group);
    FGroups.Statistics().StatisticsTreeViewClick();
  });
}

void TQuarnForm::ApplyViewState(unsigned What) {
  TViewState& state = FCtx.PS->View;
  const QCursor cursor = [&]() -> QCursor {
    switch (state.Cursor) {
      case EViewCursor::VCSizeAll: return Qt::SizeAllCursor;
      case EViewCursor::VCDigitizer: return FGroups.Digitize().DigitizerCursorShape();
      case EViewCursor::VCMeasurement: return FGroups.Digitize().ScreenCursor(IDigitizerDevices::MeasurementCursor);
      case EViewCursor::VCArrow: break;
    }
    return Qt::ArrowCursor;
  }();
  if (FMainView->cursor() != cursor) FMainView->setCursor(cursor);
  // The picture is the expected landmark's, whichever road changed what is expected.
  state.PointDefinitionImage = FCtx.PS->PointDefinitionImageFile();
  FMainView->UpdatePointDefinitionImage();
  if (What & CHSimulationImage) FMainView->UpdateSimulationImage = true;
  // A film larger than the view would come up cut: its first showing shows it whole.
  if (PictureShownFirst() && ShowPictureWhole(*FCtx.PS)) FMainView->RepaintFast();
}

void TQuarnForm::ShowScaleWarning() {
  const TPatientSelector& ps = *FCtx.PS;
  const bool shown = ps.ImageView != EImageView::IVNoImage && ps.SelectView != ESelectView::SVReference;
  const QString text = QString::fromStdString(shown ? PictureScaleWarning(ps.CurrentAnalysis, ps.CurrentPicture) : "");
  if (FScaleWarning->text() != text) FScaleWarning->setText(text);
  PlaceScaleWarning();
  FScaleWarning->setVisible(!text.isEmpty());
}

void TQuarnForm::PlaceScaleWarning() {
  // Every command passes here: the text is laid out only while there is one, and the strip moved
  // only where its place changed.
  if (FScaleWarning->text().isEmpty()) return;
  const int width = FMainView->width();
  const int height = FScaleWarning->heightForWidth(width);
  const QRect place(FMainView->mapTo(FScaleWarning->parentWidget(), QPoint(0, 0)),
                    QSize(width, height > 0 ? height : FScaleWarning->sizeHint().height()));
  if (FScaleWarning->geometry() == place) return;
  FScaleWarning->setGeometry(place);
  FScaleWarning->raise();
}

bool TQuarnForm::PictureShownFirst() {
  const TPatientSelector& ps = *FCtx.PS;
  if (ps.ImageView == EImageView::IVNoImage) return false;
  const IXMLPicture& picture = ps.SelectView == ESelectView::SVReference ? ps.ReferencePicture : ps.CurrentPicture;
  if (!picture || !picture->HasPicture()) return false;
  std::erase_if(FPicturesShown, [](const auto& shown) { return shown.first.expired(); });
  const std::string file = picture->GetFilename();
  for (auto& [node, shownFile] : FPicturesShown)
    if (node.lock() == picture) return std::exchange(shownFile, file) != file;
  FPicturesShown.emplace_back(picture, file);
  return true;
}

void TQuarnForm::ShowDataSetList() {
  const IXMLPatient patient = FCtx.Patient();
  const bool same = !FListedPatient.owner_before(patient) && !patient.owner_before(FListedPatient);
  std::vector<std::string> listed;
  if (same)
    for (int i = 0; i < FDataSetCombo->count(); ++i) listed.push_back(FDataSetCombo->itemText(i).toStdString());
  const std::vector<std::string> entries = DataSetListEntries(listed, PatientDataSets(patient));
  if (!same || entries != listed) {
    FDataSetCombo->clear();
    for (const std::string& entry : entries) FDataSetCombo->addItem(QString::fromStdString(entry));
  }
  FListedPatient = patient;
  const int current = FDataSetCombo->findText(QString::fromStdString(CurrentDataSetIdentifier(patient)));
  if (FDataSetCombo->currentIndex() != current) FDataSetCombo->setCurrentIndex(current);
}

void TQuarnForm::Repaint(unsigned What) {
  const TCommandContext::TChangedDataSets sets = FCtx.TakeChangedDataSets();
  if (What & (CHMainView | CHMainViewDataSets | CHMainViewPicture)) FStatusBar->update();
  if (What & CHMainView) {
    FMainView->Repaint();
  } else if (What & CHMainViewDataSets) {
    FMainView->RepaintStages(sets.Stages, sets.DataSets);
  } else if (What & CHMainViewPicture) {
    FMainView->RepaintFast();
  }
  // The jaws and arches of the data sets an edit reported, the others' called as recorded.
  if ((What & CHJawView) && (What & CHMainViewDataSets) && !(What & CHMainView)) {
    FJawView->RepaintStages(sets.Stages, sets.DataSets);
  } else if (What & CHJawView) {
    FJawView->Repaint();
  }
}

void TQuarnForm::CommitEditors() {
  FMaindata->CheckContent();
  FDataSetEditor->CheckContent();
}

void TQuarnForm::RepaintToolBars() {
  for (QToolBar* bar : FToolBars) bar->update();
}

QAction* TQuarnForm::Action(const QString& Name) const {
  return FActions.Action(Name);
}

// ------------------------------------------------------------------ start-up

void TQuarnForm::FormCreate() {
  const TCommandContext::TCommandScope scope(FCtx);
  FCtx.IsInitializing = true;
  FCtx.Loading = false;
  ParseCommandLine(FCtx, FSettings);
  LoadEnvironment(FCtx, FSettings);
  if (FCtx.Environment->GetPropertyText("Main.Language") == "EnglishUS") FCtx.Panels.DateFormat = "mm-dd-yy";
  for (TValueListEditorExt* editor : {FMaindata, FDataSetEditor}) editor->Rows().DateFormat = FCtx.Panels.DateFormat;
  try {
    UpgradeEnvironment(FCtx.Environment, FCtx.EnvironmentFilename);
  } catch (const EFileError& error) {
    // The upgraded settings serve this run; the file stays as it was.
    FStatus.ShowWarningText(std::string("The upgraded settings could not be written: ") + error.what());
  }
  CreateDataFolders(FCtx.Environment, QDir::homePath().toStdString());
  CreatePatientSelector();
  // Numbers are shown with "." whatever the user's locale; the model converts without one.
  QLocale::setDefault(QLocale::c());
  FCtx.ZoomRatio = FCtx.DefaultZoomRatio();
  CreateViews();
  // Whoever loads, filters or frees a picture leaves the context to the texture maker.
  FPictureTextures = std::make_unique<TGLPictureTextures>(
      [view = QPointer<TQOGLMainView>(FMainView)] { return view && view->EnsureContextCurrent(); });
  TXMLPicture::SetTextures(FPictureTextures.get());
  FCtx.PS->AnalysisView = EAnalysisView::AVLateral;
  LoadInitializationFiles(FCtx, FSettings);
  FGroups.Printing().CreatePrinter();
  FGroups.Variables().SelectVariableDefinitionSet(FCtx.Environment->GetPropertyText("Variable.CephalometricAnalysis"));
  // The Variable menu's commands exist before the first patient reads "Use Stage1 As DiffRef".
  FGroups.Variables().BuildVariableMenu();
  FGroups.Digitize().InitializeSounds();
  FCtx.PatientDoc.reset();
  FCtx.Modified = false;
  FGroups.PatientPreparation().ShowNewPatient();
  FCtx.PS->State = EState::SData;
  std::string openError;
  if (!ApplyCommandLine(FCtx, FGroups, openError)) {
    FCtx.PS->State = EState::SData;
    FCtx.Modified = false;
  }
  // Over the window: the start-up shows it before its events are handled.
  if (!openError.empty())
    QTimer::singleShot(0, this, [this, openError] { FPrompt.ShowError(QString::fromUtf8(openError)); });
  AssignPredefinedStructures(FCtx);
  ConnectViews();
  if (QAction* cursor = Action(QStringLiteral("DigitizerCursor1Action"))) cursor->setChecked(true);
  FGroups.Digitize().RegisterScreenCursors();
  FGroups.View().ApplyViewSettings();
  // The patient came up before the settings turned the face: the main view looks from its side.
  const TPoint2 look = MainViewDefaultTranslation(FCtx.PS.get());
  FCtx.PS->World.Main.TranslationX = look.X;
  FCtx.PS->World.Main.TranslationY = look.Y;
  SizePanels();
  FTimerCommandlineParameters->start();
}

void TQuarnForm::CreatePatientSelector() {
  FCtx.PS = std::make_unique<TPatientSelector>(FCtx.ProgramFolder);
  FGroups.Digitize().ConnectSelector();
  // A change of the history outside a command is an event of its own: Undo follows it at once.
  FCtx.PS->History.SetOnHistoryEvent([this](THistory&) { const TCommandContext::TCommandScope scope(FCtx); });
  // A journal that cannot be written is a record lost, not an edit: the run goes on.
  FCtx.PS->History.SetOnJournalError([this](const std::string& Message) { FStatus.ShowWarningText(Message); });
  FCtx.PS->History.SetHistoryFilename(THistory::DefaultHistoryFilename());
}

void TQuarnForm::CreateViews() {
  // The switches' check marks follow their states once the start-up ends.
  FCtx.StandardDrawingSettings = TDrawingSettings();
}

void TQuarnForm::ConnectViews() {
  FCtx.PS->View.DefaultZoom = FCtx.ZoomRatio;
  FCtx.PS->World.Main.ZoomRatio = FCtx.PS->World.Jaw.ZoomRatio = FCtx.ZoomRatio;
  for (TQOGLComponent* view : {static_cast<TQOGLComponent*>(FMainView), static_cast<TQOGLComponent*>(FJawView)}) {
    view->PS = FCtx.PS.get();
    view->DS = &FCtx.StandardDrawingSettings;
    view->PredefinedStructures = FCtx.PredefinedStructures;
    view->Environment = FCtx.Environment;
    view->Regimens = FCtx.Regimens.get();
    view->ReadState();
    view->OnNotification = [this](TQOGLComponent&, const std::string& Text, ENotification Kind) {
      FStatus.RouteViewNotification(Text, Kind);
    };
    view->OnMeasureLength = [this](TQOGLComponent&, double X1, double Y1, double X2, double Y2, double Length) {
      FGroups.Digitize().OnViewMeasureLength(X1, Y1, X2, Y2, Length);
    };
  }
  // The simulated photo's progress: the text as a message, the value ignored.
  FMainView->OnSimulationImageProgress = [this](TQOGLComponent&, int, const std::string& Text) {
    FStatus.ShowMessageText(Text);
  };
  FGroups.Digitize().ConnectViews();
  // The jaw view follows the main view's overlay of the current tracing.
  FMainView->OnCurrentWorldChange = [this](TQOGLComponent& Sender) { FJawView->OnCurrentJawWorldChange(Sender); };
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
  const TCommandContext::TCommandScope scope(FCtx);
  FTimerCommandlineParameters->stop();
  FGroups.PatientPreparation().LoadStartupImages();
  FCtx.IsInitializing = false;
}

void TQuarnForm::OpenHelpPage(const std::string& Page) {
  std::string site;
  try {
    site = FCtx.Environment->GetPropertyText("Main.HelpSite");
  } catch (const EXMLError&) {
    // Settings older than the site key open the installation's copy.
  }
  QUrl page = LocateHelpPage(site, Page, FCtx.ProgramFolder);
  if (!page.isLocalFile()) {
    if (OpenUrl && OpenUrl(page)) return;
    // No browser took the address: the installation's own copy instead.
    page = LocateHelpPage("", Page, FCtx.ProgramFolder);
  }
  // Shown in a window of the program's own, which needs no browser on the machine.
  if (!QFileInfo(page.toLocalFile()).isFile()) {
    FPrompt.ShowError(QStringLiteral("The help page \"%1\" is not installed.").arg(page.toLocalFile()));
    return;
  }
  auto* help = findChild<THelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
  if (!help) help = new THelpWindow(this);
  help->ShowPage(page);
}

TActionSituation TQuarnForm::Situation() { return FGroups.Situation(PrinterAvailable && PrinterAvailable()); }

// ------------------------------------------------------------------ events

void TQuarnForm::closeEvent(QCloseEvent* Event) {
  // A save that fails keeps the window open: the error box has told why.
  bool cancel = true;
  // The value being typed is part of what the question asks about.
  FCtx.RunCommand([&] {
    CommitEditors();
    // As before New and Open: a running sequence is stopped only with the user's Yes, and a
    // patient saved now is written without it.
    if (!FCtx.MayEndDigitizing()) return;
    cancel = FGroups.StatisticsMode().QuerySaveChangesBeforeStop();
    if (!cancel && FCtx.PS->State == EState::SDigitize) FGroups.OpenPatient().ForceDigitizeStop();
  });
  if (cancel) {
    Event->ignore();
    return;
  }
  FTimerCommandlineParameters->stop();
  if (auto* help = findChild<THelpWindow*>(QString(), Qt::FindDirectChildrenOnly)) help->close();
  Event->accept();
}

bool TQuarnForm::eventFilter(QObject* Watched, QEvent* Event) {
  // A click into a view (a digitized landmark, a fixer) is a command: the value being typed is
  // committed before the view acts on the patient and rebuilds the editors.
  if (Event->type() == QEvent::MouseButtonPress && (Watched == FMainView || Watched == FJawView))
    FCtx.RunCommand([this] { CommitEditors(); });
  if ((Event->type() == QEvent::Resize || Event->type() == QEvent::Move) &&
      (Watched == FMainView || Watched == FMiddlePanel))
    PlaceScaleWarning();
  if (Event->type() == QEvent::Resize && !FCtx.IsInitializing && FUserActed &&
      (Watched == FMiddlePanel || Watched == FBottomPanel))
    FStatus.ShowHintText(MainWindowSizeText(FMainView->width(), FMainView->height()));
  return QMainWindow::eventFilter(Watched, Event);
}
