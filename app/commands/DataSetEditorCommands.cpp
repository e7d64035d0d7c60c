// The data-set editor's rules and events. What follows a committed value: the row's key decides
// which ages, heights, pictures, landmarks and simulations are recomputed, and how numbers and
// scenario defaults are brought in line; every change ends with both views repainted and the
// patient marked modified. Then the editor's other questions: pick lists, checks, row selection
// and the picture a row's edit button chooses.
#include "app/commands/DataSetEditorCommands.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/commands/CommandContext.h"
#include "app/commands/DataSetEditorEvents.h"
#include "app/commands/DigitizeCommands.h"
#include "app/commands/Recomputation.h"
#include "app/commands/ToolCommands.h"
#include "app/dialogs/Prompt.h"
#include "app/logic/ActionStates.h"
#include "app/logic/PropertyRowsExpansion.h"
#include "app/logic/StatusLine.h"
#include "display/drawing/Regimen.h"
#include "model/ArticulatorData.h"
#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/StringLib.h"

namespace {

bool IsAnyOf(std::string_view Key, std::initializer_list<std::string_view> Keys) {
  for (std::string_view key : Keys)
    if (Key == key) return true;
  return false;
}

// The row's old text as a real; NaN when it holds none, so no rescaling takes it.
double OldValue(const std::string& Text) {
  try {
    return StrToFloatDot(Text);
  } catch (const EConvertError&) {
    return std::nan("");
  }
}

std::string MaindataText(const IXMLPatient& Patient, std::string_view Name) {
  IXMLMaindata maindata = Patient->Maindata();
  return maindata ? maindata->ChildText(Name) : std::string();
}

IXMLPicture PictureOf(const IXMLPointData& Analysis, std::string_view Kind) {
  if (!Analysis) return nullptr;
  if (Kind == "Xray") return Analysis->Xray();
  if (Kind == "Photo") return Analysis->Photo();
  if (Kind == "Model") return Analysis->Model();
  return nullptr;
}

// The other resolution in proportion after one changed from Old to New: Other x New / Old
// rounded to 10 decimals; none when the proportion cannot be taken (an old value of 0 or not
// finite) or would give no usable resolution.
std::optional<double> LockedResolution(double Other, double Old, double New) {
  if (!std::isfinite(Old) || Old == 0 || !std::isfinite(Other) || !std::isfinite(New)) return std::nullopt;
  const double value = RoundToDecimals(10, Other * New / Old);
  if (!std::isfinite(value) || !(value > 0)) return std::nullopt;
  return value;
}

// The settings' "Simulation"/"TreatmentScenarios"; null when the settings lack it.
IXMLNode ScenarioSettings(const IXMLEnvironment& Environment) {
  IXMLNode simulation = Environment ? Environment->FindChild("Simulation") : nullptr;
  return simulation ? simulation->FindChild("TreatmentScenarios") : nullptr;
}

// Whether the settings define the scenario Name (else its change sets nothing).
bool FindScenarioSettings(const IXMLEnvironment& Environment, const std::string& Name) {
  IXMLNode scenarios = ScenarioSettings(Environment);
  for (IXMLNode child = scenarios ? scenarios->FirstChild() : nullptr; child; child = child->NextSibling())
    if (child->Attribute("Id") == Name) return true;
  return false;
}

// Why a surgical value typed for a simulation moves nothing; empty when it can (or is 0).
std::string UnmadeSurgeryMessage(const IXMLNode& Node, const std::string& Value) {
  IXMLNode frame = Node ? Node->ParentNode() : nullptr;
  IXMLNode owner = frame ? frame->ParentNode() : nullptr;
  IXMLSimulation simulation = owner ? owner->TryAs<TXMLSimulation>() : nullptr;
  if (!simulation || frame->NodeName() != "Surgery") return {};
  // A move that cannot be made may still be taken back to nothing.
  try {
    if (StrToFloatDot(Value) == 0) return {};
  } catch (const EConvertError&) {
    return {};
  }
  return SurgeryMoveObstacle(*simulation, Node->NodeName());
}

}  // namespace

// ------------------------------------------------------------------ the editor's events

void TDataSetEditorCommands::Register(TCommandDispatcher& Dispatcher) {
  Dispatcher.On("EditLockAspectRatioAction", [this] { FLockAspectRatio = !FLockAspectRatio; });
}

void TDataSetEditorCommands::AddSwitches(std::vector<TSwitchState>& Switches) const {
  Switches.push_back({"EditLockAspectRatioAction", FLockAspectRatio});
}

// ------------------------------------------------------------------ the dispatch

void TDataSetEditorCommands::SndValueListEditorValueChanged(const std::string& KeyName, const std::string& /*Value*/,
                                                            const std::string& Old, const IXMLNode& Node) {
  IXMLPatient patient = FCtx.Patient();
  if (!patient) return;
  const std::string& old = Old;
  // The value is in the document already: whatever a rule raises, the views and the modified
  // flag follow it.
  // Each kind of data set reports what its value reached.
  try {
    bool reported = false;
    if (FCtx.PS->State == EState::SStage || FCtx.PS->State == EState::SDigitize) {
      if (IXMLStage stage = patient->Stages() ? patient->Stages()->Current() : nullptr) {
        StageValueChanged(patient, stage, KeyName, old, Node);
        reported = true;
      }
    } else if (FCtx.PS->State == EState::SSimulation) {
      if (IXMLSimulation simulation = patient->Simulations() ? patient->Simulations()->Current() : nullptr) {
        SimulationValueChanged(simulation, KeyName, old);
        reported = true;
      }
    }
    if (!reported) FCtx.Changed(CHViews);
  } catch (...) {
    FCtx.Changed(CHViews);
    FCtx.SetModified();
    throw;
  }
  FCtx.SetModified();
}

void TDataSetEditorCommands::StageValueChanged(const IXMLPatient& Patient, const IXMLStage& Stage,
                                               const std::string& Key, const std::string& Old,
                                               const IXMLNode& Node) {
  const bool mean = Patient->IsStatisticsMean(true);
  const std::string sex = MaindataText(Patient, "Sex");
  const std::string ethnic = MaindataText(Patient, "EthnicGroup");
  IXMLCDS cds = Stage->CDS();

  if (Key == "No") RenumberDataSet(Stage, Old);
  if (Key == "Regimen") {
    if (IXMLRegimen regimen = FCtx.Regimens->GetRegimen(Stage->RegimenName())) FCtx.PS->Regimen = regimen;
    FTools.SortCurrentStructurePoints();
  }
  if (Key == "Date") {
    if (!mean && cds)
      cds->CalculateChronologicalAge(Patient->Maindata() ? Patient->Maindata()->BirthDateNode() : nullptr,
                                     Stage->Date());
    FCtx.Changed(CHDataSetValues);
    IXMLDate date = Stage->Date();
    if (date && date->Date() != -1)
      for (IXMLDate other : {Stage->DateOfHeight(), Stage->DateOfRusStages(), Stage->DateOfTeeth()})
        if (other && other->Text().empty()) {
          other->SetText(date->Text());
          FCtx.Changed(CHDataSetValues);
        }
  }
  if (IsAnyOf(Key, {"RusStages", "DateOfRusStages", "Date", "ForcedSkeletalAge"})) {
    if (!mean && cds)
      cds->CalculateSkeletalAge(Stage->Date(), Stage->DateOfRusStages(), Stage->RusStagesNode(),
                                Stage->ForcedSkeletalAge(), sex, ethnic, FCtx.SimulationConstants);
    FCtx.Changed(CHDataSetValues);
    FCtx.Recompute->UpdateAll();
  }
  if (IsAnyOf(Key, {"NoOfTeeth", "DateOfTeeth", "Date", "ForcedDentalAge"})) {
    if (!mean && cds)
      cds->CalculateDentalAge(Stage->Date(), Stage->DateOfTeeth(), Stage->NoOfTeethNode(), Stage->ForcedDentalAge(),
                              sex, ethnic, FCtx.SimulationConstants);
    FCtx.Changed(CHDataSetValues);
  }
  if (IsAnyOf(Key, {"Height", "RusStages", "DateOfHeight", "ForcedSkeletalAge"})) {
    if (!mean && cds)
      cds->CalculateMeanAndPredictedHeight(Stage->Date(), Stage->DateOfRusStages(), Stage->RusStagesNode(),
                                           Stage->ForcedSkeletalAge(), Stage->HeightNode(), sex, ethnic,
                                           FCtx.SimulationConstants);
    FCtx.Changed(CHDataSetValues);
  }
  PictureValueChanged(Stage, Key, Old);
  bool landmark = false;
  if (Key.ends_with(".X") || Key.ends_with(".Y") || Key.ends_with(".Z")) {
    IXMLNode parent = Node ? Node->ParentNode() : nullptr;
    if (IXMLPoint point = parent && parent->NodeName() == "Point" ? parent->TryAs<TXMLPoint>() : nullptr) {
      point->Update();
      // One landmark of the stage moved, as a fixer's click moves one: what it reaches is
      // recomputed once, the stage's rebuild and its variables with it.
      FCtx.Recompute->UpdateAfterDataSetEdit(Stage);
      landmark = true;
    }
  }
  if (Key == "Articulator.ArticulatorType") FCtx.Recompute->UpdateAll();
  if (Key == "Articulator.PinHeight") {
    FCtx.Recompute->UpdateAll();
    FCtx.Changed(CHDataSetValues);
  }
  if (IsAnyOf(Key, {"Articulator.MidlineShift", "Articulator.HorizRotIncCen", "Articulator.RightMaxVertAdjust",
                    "Articulator.LeftMaxVertAdjust", "Articulator.VerticalShift", "Articulator.VertRotIncCen"})) {
    FCtx.Recompute->UpdateAll();
    FCtx.Changed(CHDataSetValues);
    FCtx.Recompute->RefreshVariableView(true);
  }
  // Last, whatever else the key: the current stage rebuilt from its landmarks.
  IXMLStage current = Patient->Stages() ? Patient->Stages()->Current() : nullptr;
  if (current && !landmark) {
    if (IXMLPointData lateral = current->Lateral())
      if (IXMLPoints points = lateral->Points()) points->Update();
    current->Update(FCtx.PredefinedStructures);
    FCtx.Recompute->UpdateCurrentVariables();
  }
  // A landmark moved reaches the stage's tracing and those of the simulations from it; any other
  // value may reach what every tracing is drawn from.
  if (landmark) {
    FCtx.ChangedStage(Stage);
    FCtx.Changed(CHJawView);
  } else {
    FCtx.Changed(CHViews);
  }
}

void TDataSetEditorCommands::PictureValueChanged(const IXMLStage& Stage, const std::string& Key,
                                                 const std::string& Old) {
  const std::size_t dot = Key.find('.');
  if (dot == std::string::npos) return;
  const std::string analysisName = Key.substr(0, dot);
  const std::string rest = Key.substr(dot + 1);
  if (!AnalysisViewFromName(analysisName) || analysisName == "Articulator") return;
  IXMLPointData analysis = Stage->GetAnalysis(analysisName);
  if (!analysis) return;
  const bool shown = analysisName == FCtx.CurrentAnalysisName();
  const std::size_t kindEnd = rest.find('.');
  const std::string kind = rest.substr(0, kindEnd);
  const std::string field = kindEnd == std::string::npos ? std::string() : rest.substr(kindEnd + 1);
  IXMLPicture picture = PictureOf(analysis, kind);
  if (!picture) return;

  if (field == "Filename") {
    if (picture->IsLoaded()) return;
    TakePictureFile(analysis, picture, Old);
    return;
  }

  // Filters: the shown picture rebuilt from the loaded one.
  if (StartsWith("Filters.", field)) {
    FCtx.Status.ShowMessageText("Updating Image");
    try {
      picture->UpdateBitmap();
    } catch (...) {
      // The picture put its filters back to those it shows: the rows show them again.
      FCtx.Status.ShowMessageText("");
      FCtx.Changed(CHDataSetValues);
      throw;
    }
    FCtx.Status.ShowMessageText("");
    if (shown) FCtx.Changed(CHMainView);
    return;
  }

  // Enlargement and resolutions: the landmarks follow the picture's new scale, whether or not
  // the picture is loaded now, so that calibration and landmarks never drift apart.
  const EImageView image = kind == "Photo" ? EImageView::IVPhoto : kind == "Model" ? EImageView::IVModel : EImageView::IVXray;
  const double old = OldValue(Old);
  const auto report = [this] {
    if (!FCtx.PS->StatusText.empty()) FCtx.Status.ShowWarningText(FCtx.PS->StatusText);
  };
  if (field == "Enlargement") {
    FCtx.PS->ChangeEnlargement(Stage, analysis, picture, old, image);
    report();
    if (kind == "Xray") FCtx.Recompute->UpdateAll();
    if (shown) FCtx.Changed(CHMainView);
    return;
  }
  const bool x = field == "ResolutionX";
  if (!x && field != "ResolutionY") return;
  // Each answers whether the landmarks were rescaled.
  const auto changeX = [&](double OldX) {
    FCtx.PS->ChangeResolutionX(Stage, analysis, picture, OldX, image);
    report();
    return FCtx.PS->StatusText.empty();
  };
  const auto changeY = [&](double OldY) {
    FCtx.PS->ChangeResolutionY(Stage, analysis, picture, OldY, image);
    report();
    return FCtx.PS->StatusText.empty();
  };
  const bool rescaled = x ? changeX(old) : changeY(old);
  // The other resolution keeps the picture's pixel aspect and its landmarks follow. It changes
  // only after the first rescaling went through, and goes back when its own is refused.
  if (rescaled && FLockAspectRatio) {
    const double other = x ? picture->GetResolutionY() : picture->GetResolutionX();
    const double changed = x ? picture->GetResolutionX() : picture->GetResolutionY();
    if (const std::optional<double> value = LockedResolution(other, old, changed)) {
      if (x) {
        picture->SetResolutionY(*value);
        if (!changeY(other)) picture->SetResolutionY(other);
      } else {
        picture->SetResolutionX(*value);
        if (!changeX(other)) picture->SetResolutionX(other);
      }
      FCtx.Changed(CHDataSetValues);
    }
  }
  FCtx.Recompute->UpdateAll();
  if (shown) FCtx.Changed(CHMainView);
}

void TDataSetEditorCommands::SimulationValueChanged(const IXMLSimulation& Simulation, const std::string& Key,
                                                    const std::string& Old) {
  const bool simulationImage = FCtx.PS->View.ViewSimulationImage;
  if (Key == "No") {
    RenumberDataSet(Simulation, Old);
    FCtx.Recompute->UpdateAfterDataSetEdit(Simulation);
  } else if (Key == "Type" || Key == "TreatmentScenario") {
    if (Key == "Type") {
      // A new type starts from its own default scenario.
      if (IXMLNode scenario = Simulation->TreatmentScenarioNode())
        scenario->SetText(TypeScenario(Simulation->SimulationType(), scenario->Text()));
    }
    // Said, as it resets what was typed (asked before when it does, SndValueListEditorCheckValue).
    const std::string scenario = Simulation->TreatmentScenario();
    const std::vector<TScenarioReset> resets =
        ScenarioResets(Simulation, scenario, ScenarioSettings(FCtx.Environment));
    const std::string value = Key == "Type" ? Simulation->SimulationType() : scenario;
    if (FindScenarioSettings(FCtx.Environment, scenario))
      FCtx.Status.ShowHintText(ScenarioReport(Key, value, scenario, resets));
    ApplyTreatmentScenario(Simulation);
    FCtx.Recompute->UpdateAfterDataSetEdit(Simulation);
    if (simulationImage) {
      if (Key == "Type") FCtx.Changed(CHDataSetValues);
      FCtx.Changed(CHSimulationImage);
    }
  } else if (Key == "Reference1") {
    // The predicted analyses are rebuilt from the new reference stage alone.
    FCtx.Recompute->UpdateAfterDataSetEdit(Simulation);
    FCtx.Panels.DataSetRoot = Simulation;
    FCtx.Changed(CHDataSetEditor);
    if (simulationImage) {
      FCtx.Changed(CHSimulationImage);
    }
  } else {
    const auto pinHeight = [&] {
      IXMLArticulatorData articulator = Simulation->Articulator();
      return articulator ? articulator->ChildText("PinHeight") : std::string("0");
    };
    const std::string before = pinHeight();
    FCtx.Recompute->UpdateAfterDataSetEdit(Simulation);
    if (simulationImage) {
      FCtx.Changed(CHSimulationImage);
    }
    if (pinHeight() != before) FCtx.Changed(CHDataSetValues);
  }
  // Only the simulation is simulated again; a new number renames it everywhere.
  if (Key == "No") {
    FCtx.Changed(CHViews);
  } else {
    FCtx.ChangedDataSets({Simulation});
    FCtx.Changed(CHJawView);
  }
}

void TDataSetEditorCommands::ApplyTreatmentScenario(const IXMLSimulation& Simulation) {
  if (!ApplyScenarioDefaults(Simulation, ScenarioSettings(FCtx.Environment))) return;
  ExpandScenarioFrames(Simulation);
  if (FCtx.Panels.DataSetRoot == Simulation) FCtx.Changed(CHDataSetEditor);
}

// ------------------------------------------------------------------ renumbering

void TDataSetEditorCommands::RenumberDataSet(const IXMLDataSet& DataSet, const std::string& OldNo) {
  IXMLPatient patient = FCtx.Patient();
  if (!patient || !DataSet) return;
  IXMLStage stage = DataSet->TryAs<TXMLStage>();
  if (stage) patient->Stages()->Sort();
  else patient->Simulations()->Sort();
  FCtx.Changed(CHDataSetList);
  if (!stage || OldNo == stage->No()) return;
  // The simulations keep their reference stage under its new number.
  IXMLSimulations simulations = patient->Simulations();
  for (IXMLSimulation sim = simulations ? simulations->GetFirst() : nullptr; sim; sim = simulations->GetNext(sim))
    for (IXMLNode reference : {sim->Reference1Node(), sim->Reference2Node()})
      if (reference && reference->Text() == OldNo) reference->SetText(stage->No());
}

// ------------------------------------------------------------------ pictures

bool TDataSetEditorCommands::PictureHasBitmap(const IXMLPicture& Picture) const {
  return Picture && Picture->HasPicture();
}

void TDataSetEditorCommands::TakePictureFile(const IXMLPointData& Analysis, const IXMLPicture& Picture,
                                             const std::string& OldName) {
  const TPictureFailure failure = ReloadAnalysisImage(Analysis, Picture);
  if (!failure.Text.empty()) {
    // The stage keeps what it held, so the row never names a file it does not show.
    Picture->SetFilename(OldName);
    if (!OldName.empty()) {
      try {
        Picture->LoadEx(FCtx.Environment, FCtx.ProgramFolder);
      } catch (const EQuarnError&) {
        // It could not be read before either: the name stays as it was stored.
      }
    }
    const std::string kept = OldName.empty() ? "The stage keeps no picture there."
                                             : "The stage keeps \"" + OldName + "\".";
    if (failure.Unreadable) FCtx.Prompt.ShowError(QString::fromStdString(failure.Text + "\n" + kept));
    else FCtx.Status.ShowErrorText(failure.Text + " " + kept);
  }
  FCtx.Changed(CHDataSetValues);
  FCtx.ZoomRatio = FCtx.DefaultZoomRatio();
  FCtx.PS->DetermineInputPictures();
  FCtx.Changed(CHMainView);
}

TDataSetEditorCommands::TPictureFailure TDataSetEditorCommands::ReloadAnalysisImage(const IXMLPointData& Analysis,
                                                                                     const IXMLPicture& Picture) {
  if (!Analysis || !Picture) return {};
  FCtx.Status.ShowMessageText("Loading image");
  try {
    Picture->LoadEx(FCtx.Environment, FCtx.ProgramFolder);
  } catch (const EQuarnError& error) {
    FCtx.Status.ShowMessageText("");
    return {error.what(), true};
  }
  FCtx.Status.ShowMessageText("");
  if (!PictureHasBitmap(Picture)) {
    // A name without a file places nothing: the resolutions and landmarks stay as they are. An
    // emptied name just takes the picture away.
    if (Picture->GetFilename().empty()) return {};
    return {"The picture \"" + Picture->GetFilename() + "\" was not found.", false};
  }
  std::string warning;
  if (!FCtx.PS->IsDigitized(Analysis, Picture)) {
    TResolution resolution;
    const bool found = Picture->FindResolution(resolution);
    Picture->SetResolutionX(resolution.X);
    Picture->SetResolutionY(resolution.Y);
    if (Picture->IsXray() && FCtx.Environment->GetReal("Stage.ResolutionX") != 0) {
      Picture->SetResolutionX(FCtx.Environment->GetReal("Stage.ResolutionX"));
      Picture->SetResolutionY(FCtx.Environment->GetReal("Stage.ResolutionY"));
    } else if (!found || TXMLPicture::IsCameraDefaultResolution(resolution)) {
      // A guessed scale shows the picture at a wrong size beside its tracing: the user has to
      // know, and where to give the true one.
      const std::string name = std::filesystem::path(Picture->GetFilename()).filename().string();
      const std::string row = Analysis->NodeName() + " > " + Picture->NodeName() + " > ResolutionX";
      warning = (found ? "\"" + name + "\" gives " + FloatToStrDot(resolution.X) +
                             " dpi, the default of cameras and programs, not the picture's scale"
                       : "No resolution was found in \"" + name + "\": " + FloatToStrDot(resolution.X) +
                             " dpi is assumed") +
                ". Set the true resolution (dots per inch) in the data-set editor's row " + row + ".";
    }
    FCtx.PS->ResetReferencePoints(Analysis, Picture,
                                  Analysis->NodeName() == "Lateral" ? TPoint{40, 50} : TPoint{50, 50});
    if (!FCtx.PS->StatusText.empty()) warning += (warning.empty() ? "" : "  ") + FCtx.PS->StatusText;
  }
  if (Analysis == FCtx.PS->CurrentAnalysis) {
    // The picture just chosen is the one shown.
    if (Picture->IsPhoto() && FCtx.PS->ImageView != EImageView::IVPhoto) FCtx.Dispatcher.Run("ViewPhotoAction", ECommandGroup::DataSetEditor);
    if (Picture->IsXray() && FCtx.PS->ImageView != EImageView::IVXray) FCtx.Dispatcher.Run("ViewXrayAction", ECommandGroup::DataSetEditor);
  }
  FCtx.Status.ShowMessageText("");
  if (!warning.empty()) FCtx.Status.ShowWarningText(warning);
  return {};
}

// ------------------------------------------------------------------ pick lists, checks, rows and pictures

void TDataSetEditorCommands::SndValueListEditorGetPickList(const std::string& KeyName,
                                                           std::vector<std::string>& Values) {
  DataSetPickList(FCtx.Patient(), FCtx.PS->State, FCtx.Regimens->RegimenNames(), KeyName, Values);
}

bool TDataSetEditorCommands::SndValueListEditorCheckValue(const std::string& KeyName, const std::string& Value,
                                                         const IXMLNode& Node) {
  // An emptied coordinate would leave its landmark unplaced without a word.
  const TEmptiedCoordinate emptied = EmptiedCoordinate(Node, Value);
  if (emptied.Kind == TEmptiedCoordinate::EKind::Refuse) {
    FCtx.Prompt.ShowError(QString::fromStdString(emptied.Text), QStringLiteral("Error"));
    return false;
  }
  if (emptied.Kind == TEmptiedCoordinate::EKind::AskDeletion) {
    // Either way the cell's own value is not what is stored: the landmark goes, or it stays.
    if (FCtx.Prompt.AskDefault(QString::fromStdString(emptied.Text), false, EPromptAnswer::No) == EPromptAnswer::Yes)
      DeleteLandmark(emptied.Point);
    return false;
  }
  if (!AgreedToScenarioDefaults(KeyName, Value)) return false;
  std::string message = ForcedAgeMessage(KeyName, Value);
  if (message.empty()) message = DataSetNumberMessage(FCtx.Patient(), FCtx.PS->State, KeyName, Value);
  if (message.empty()) message = UnmadeSurgeryMessage(Node, Value);
  if (message.empty()) return true;
  FCtx.Prompt.ShowError(QString::fromStdString(message), QStringLiteral("Error"));
  return false;
}

bool TDataSetEditorCommands::AgreedToScenarioDefaults(const std::string& KeyName, const std::string& Value) {
  if (FCtx.PS->State != EState::SSimulation || (KeyName != "Type" && KeyName != "TreatmentScenario")) return true;
  IXMLPatient patient = FCtx.Patient();
  IXMLSimulation simulation = patient && patient->Simulations() ? patient->Simulations()->Current() : nullptr;
  if (!simulation || !simulation->FindChild(KeyName) || simulation->ChildText(KeyName) == Value) return true;
  const std::string scenario =
      KeyName == "Type" ? TypeScenario(Value, simulation->ChildText("TreatmentScenario")) : Value;
  const std::string question = ScenarioQuestion(
      KeyName, Value, scenario, ScenarioResets(simulation, scenario, ScenarioSettings(FCtx.Environment)));
  return question.empty() ||
         FCtx.Prompt.AskDefault(QString::fromStdString(question), false, EPromptAnswer::No) == EPromptAnswer::Yes;
}

void TDataSetEditorCommands::DeleteLandmark(const IXMLNode& Point) {
  IXMLNode set = Point ? Point->ParentNode() : nullptr;
  IXMLPoints points = set ? set->TryAs<TXMLPoints>() : nullptr;
  IXMLPatient patient = FCtx.Patient();
  IXMLStage stage = patient && patient->Stages() ? patient->Stages()->Current() : nullptr;
  if (!points || !stage) return;
  const TCommandContext::TCommandScope scope(FCtx);
  // The fixer its row armed would place it again with the next click.
  FDigitize.LeaveFixerMode();
  points->DeletePoint(Point->Attribute("Id"));
  // What follows a moved landmark follows its deletion.
  FCtx.Recompute->UpdateAll();
  if (IXMLPointData lateral = stage->Lateral())
    if (IXMLPoints landmarks = lateral->Points()) landmarks->Update();
  stage->Update(FCtx.PredefinedStructures);
  FCtx.Recompute->UpdateCurrentVariables();
  FCtx.ChangedStage(stage);
  FCtx.Changed(CHJawView | CHDataSetEditor);
  FCtx.SetModified();
}

void TDataSetEditorCommands::SndValueListEditorSelectCell(const TEditorRow& Row) {
  // A row whose declaration has no hint clears the help; a row without one leaves it.
  if (Row.Declared) FCtx.Status.ShowHelpText(Row.Hint);
  if (FCtx.PS->State != EState::SStage) return;
  // Any other row ends a pending fixer; a landmark row of the current analysis arms its own.
  const TFixerChoice choice = FixerForRow(*FCtx.PS, Row.Node, FCtx.CurrentAnalysisName());
  FDigitize.ChooseFixerPoint(choice.PointName, choice.FixerType);
}

void TDataSetEditorCommands::SndValueListEditorEditButtonClick(const IXMLNode& Node) {
  IXMLNode pictureNode = Node ? Node->ParentNode() : nullptr;
  IXMLNode analysisNode = pictureNode ? pictureNode->ParentNode() : nullptr;
  if (!analysisNode) return;
  const std::string kind = pictureNode->NodeName();
  const char* folderKey = kind == "Xray"    ? "Data.XrayPath"
                          : kind == "Photo" ? "Data.PhotoPath"
                          : kind == "Model" ? "Data.ModelPath"
                                            : nullptr;
  if (!folderKey) return;
  // The picture of that kind in the current stage's analysis of that name.
  const std::string analysisName = analysisNode->NodeName();
  IXMLPatient patient = FCtx.Patient();
  IXMLStage stage = patient && patient->Stages() ? patient->Stages()->Current() : nullptr;
  IXMLPointData analysis = stage ? stage->GetAnalysis(analysisName) : nullptr;
  IXMLPicture picture = analysis ? analysis->GetPicture(kind) : nullptr;
  if (!picture) return;
  const QString file = FCtx.Prompt.GetOpenFileName(QStringLiteral("Open"),
                                                   QString::fromStdString(FCtx.Environment->GetPropertyText(folderKey)),
                                                   QString::fromLatin1(PictureFileFilter));
  if (!file.isEmpty()) {
    const std::string old = picture->ChildText("Filename");
    picture->SetFilename(file.toStdString());
    TakePictureFile(analysis, picture, old);
    // The row already shows the stored name, so leaving it reports nothing: the choice is the
    // change.
    if (picture->ChildText("Filename") != old) FCtx.SetModified();
  }
  if (analysisName != FCtx.CurrentAnalysisName())
    FCtx.Status.ShowHintText(kind + " file selected for view different than current view");
}
