#include "app/commands/CommandContext.h"

#include <QGuiApplication>
#include <QScreen>

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/commands/DataSetEditorEvents.h"
#include "app/commands/Recomputation.h"
#include "app/logic/PropertyRows.h"
#include "app/logic/StatusLine.h"
#include "app/dialogs/Prompt.h"
#include "display/drawing/Regimen.h"
#include "display/drawing/RegimenPointSequences.h"
#include "model/Environment.h"
#include "model/PatientFile.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"

void TCommandDispatcher::Run(std::string_view Action, ECommandGroup Caller) const {
  const auto found = FHandlers.find(Action);
  if (found == FHandlers.end())
    throw std::logic_error("The command \"" + std::string(Action) + "\" has no handler: no command group registered it.");
  if (found->second.Group > Caller)
    throw std::logic_error("The command \"" + std::string(Action) + "\" belongs to a later command group than its caller's.");
  found->second.Handler();
}

std::vector<std::string> TCommandDispatcher::Actions() const {
  std::vector<std::string> names;
  names.reserve(FHandlers.size());
  for (const auto& [name, entry] : FHandlers) names.push_back(name);
  return names;
}

TCommandContext::TCommandContext(IPrompt& APrompt, TStatusLine& AStatus, TCommandDispatcher& ADispatcher,
                                 TActionSet& AActions, QWidget& AWindow)
    : Prompt(APrompt), Status(AStatus), Dispatcher(ADispatcher), Actions(AActions), Window(AWindow),
      Recompute(std::make_unique<TRecomputation>(*this)) {}

TCommandContext::~TCommandContext() = default;

void TCommandContext::OfferOverlayCommands(bool Value) {
  OverlayCommands = Value ? EOverlayCommands::OCAll : EOverlayCommands::OCNone;
  if (!Value) OverlayPair = EImageView::IVNoImage;
  else if (PS && (PS->ImageView == EImageView::IVXray || PS->ImageView == EImageView::IVPhoto)) OverlayPair = PS->ImageView;
}

void TCommandContext::SelectDataSetRow(const IXMLNode& Node, bool WhereVisible) {
  Panels.SelectDataSet = {Node, WhereVisible};
  if ((WhereVisible && !Panels.DataSetEditorShown) || !TPropertyRows::Lists(Panels.DataSetRoot, Node)) return;
  // A row whose declaration has no hint clears the help; a row without one leaves it.
  if (const IXMLElementDef def = PatientSchema ? PatientSchema->DetermineNodeElementDef(Node) : nullptr) {
    const std::string locked = UnusedParameterReason(Node);
    Status.ShowHelpText(locked.empty() ? def->Attribute("hint") : locked);
  }
}

void TCommandContext::SelectMaindataRow(const IXMLNode& Node, bool WhereVisible) {
  Panels.SelectMaindata = {Node, WhereVisible};
  if (!TPropertyRows::Lists(Panels.MaindataRoot, Node)) return;
  if (const IXMLElementDef def = PatientSchema ? PatientSchema->DetermineNodeElementDef(Node) : nullptr)
    Status.ShowHintText(def->Attribute("hint"));
}

TPatientReferences TCommandContext::PatientReferences() {
  if (!FPatientSequences && Regimens) FPatientSequences = std::make_unique<TRegimenPointSequences>(*Regimens);
  return {VariableDefinitions, SimulationConstants, PredefinedStructures, FPatientSequences.get()};
}

TPatientReferences TCommandContext::UnmeasuredPatientReferences() {
  TPatientReferences references = PatientReferences();
  references.VariableDefinitions = nullptr;
  return references;
}

// The one "Stop and delete points?": Stop, and every command that lets go of the patient.
bool TCommandContext::MayEndDigitizing() {
  return PS->State != EState::SDigitize || Prompt.Ask(QStringLiteral("Stop and delete points?"), false) == EPromptAnswer::Yes;
}

IXMLPatient TCommandContext::Patient() const { return PS ? PS->Patient : nullptr; }

std::string TCommandContext::CurrentAnalysisName() const {
  return AnalysisViewName(PS ? PS->AnalysisView : EAnalysisView::AVLateral);
}

double TCommandContext::DefaultZoomRatio() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int height = screen ? screen->geometry().height() : 1200;
  return Environment->GetReal("View.DefaultZoom") * 1200.0 / (height > 0 ? height : 1200);
}

// A data set that cannot be named (none current) is taken for all of them.
void TCommandContext::ChangedDataSets(const std::vector<IXMLDataSet>& Sets) {
  FChanges |= CHMainViewDataSets;
  for (const IXMLDataSet& set : Sets) {
    if (!set) FChanges |= CHMainView;
    FChangedDataSets.DataSets.push_back(set);
  }
}

// The jaw view draws the jaws and arches of the stages and of the simulations from them.
void TCommandContext::ChangedStage(const IXMLStage& Stage) {
  FChanges |= (Stage ? CHMainViewDataSets : CHMainView) | CHJawView;
  FChangedDataSets.Stages.push_back(Stage);
}

TCommandContext::TCommandScope::TCommandScope(TCommandContext& Ctx) : FCtx(Ctx), FExceptions(std::uncaught_exceptions()) {
  ++FCtx.FCommandDepth;
}

TCommandContext::TCommandScope::~TCommandScope() {
  if (--FCtx.FCommandDepth != 0) return;
  // Left by an error, the scope still shows what the command did before it; the error itself is
  // the one reported.
  const bool unwinding = std::uncaught_exceptions() != FExceptions;
  try {
    if (const std::function<void()> atEnd = std::exchange(FCtx.AtCommandEnd, nullptr)) atEnd();
  } catch (const std::exception& error) {
    if (!unwinding) FCtx.Prompt.ShowError(QString::fromUtf8(error.what()));
  } catch (...) {
  }
  // The prediction and the turn a centring asked for are final now.
  if (FCtx.PS && SettleMainWorld(*FCtx.PS)) FCtx.Changed(CHMainViewPicture);
  if (!FCtx.ApplyChanges) return;
  try {
    FCtx.ApplyChanges();
  } catch (const std::exception& error) {
    if (!unwinding) FCtx.Prompt.ShowError(QString::fromUtf8(error.what()));
  } catch (...) {
  }
}

void TCommandContext::RunCommand(const std::function<void()>& Command) {
  const TCommandScope scope(*this);
  try {
    Command();
  } catch (const std::exception& error) {
    Prompt.ShowError(QString::fromUtf8(error.what()));
  }
}
