#include "app/window/Startup.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/commands/CommandContext.h"
#include "app/commands/CommandGroups.h"
#include "app/commands/EditingCommands.h"
#include "app/commands/OpenPatient.h"
#include "app/logic/Configuration.h"
#include "app/logic/StatusLine.h"
#include "display/drawing/Regimen.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/PredefinedStructures.h"
#include "model/SimulationConstants.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void StartupError(const std::string& what) { throw EQuarnError(what); }

// Runs Load; an error whose message does not name File gets it named in front.
template <class F>
void NamingFile(const fs::path& file, const F& load) {
  try {
    load();
  } catch (const EQuarnError& error) {
    const std::string what = error.what();
    if (what.find(file.string()) != std::string::npos) throw;
    StartupError("\"" + file.string() + "\": " + what);
  }
}

// The main data's elements with their texts, in document order.
std::vector<std::pair<std::string, std::string>> MaindataTexts(const IXMLMaindata& Maindata) {
  std::vector<std::pair<std::string, std::string>> texts;
  if (Maindata)
    for (const IXMLNode& child : Maindata->Children()) texts.emplace_back(child->NodeName(), child->Text());
  return texts;
}

std::vector<std::string> ChangedKeys(const std::vector<std::pair<std::string, std::string>>& Before,
                                     const std::vector<std::pair<std::string, std::string>>& After) {
  std::vector<std::string> keys;
  for (const auto& [key, text] : After)
    if (std::find(Before.begin(), Before.end(), std::make_pair(key, text)) == Before.end()) keys.push_back(key);
  return keys;
}

}  // namespace

void ParseCommandLine(TCommandContext& Ctx, const TStartupSettings& Settings) {
  Ctx.CommandLine = ParseCommandLine(Settings.Arguments);
  // The warning first: it stays once the echo's time is up.
  std::string refused;
  for (const std::string& line : Ctx.CommandLine.Refused) refused += (refused.empty() ? "" : "; ") + line;
  if (!refused.empty()) Ctx.Status.ShowWarningText(refused);
  if (!Ctx.CommandLine.Hint.empty()) Ctx.Status.ShowHintText(Ctx.CommandLine.Hint);
}

void LoadEnvironment(TCommandContext& Ctx, const TStartupSettings& Settings) {
  const fs::path file = LocateEnvironmentFile(Settings.ProgramFolder, Settings.CommonDataFolder, Ctx.CommandLine.CLUser);
  NamingFile(file, [&] {
    TLoadedEnvironment loaded = LoadEnvironmentFile(file);
    Ctx.EnvironmentDoc = std::move(loaded.Document);
    Ctx.Environment = loaded.Environment;
    Ctx.EnvironmentFilename = loaded.Filename;
  });
}

void LoadInitializationFiles(TCommandContext& Ctx, const TStartupSettings& Settings) {
  const fs::path folder = Settings.ProgramFolder / "System" / "Quarn";
  Ctx.PatientSchema = std::make_unique<TXMLTSchemaDoc>();
  NamingFile(folder / "Patient.xsd", [&] { Ctx.PatientSchema->LoadFromFile(folder / "Patient.xsd"); });
  Ctx.EnvironmentSchema = std::make_unique<TXMLTSchemaDoc>();
  NamingFile(folder / "Environment.xsd", [&] { Ctx.EnvironmentSchema->LoadFromFile(folder / "Environment.xsd"); });
  Ctx.PredefinedStructuresDoc = std::make_unique<TXMLDocument>();
  NamingFile(folder / "PredefinedStructures.xml", [&] {
    Ctx.PredefinedStructuresDoc->LoadFromFile(folder / "PredefinedStructures.xml");
    Ctx.PredefinedStructures = GetPredefinedStructures(*Ctx.PredefinedStructuresDoc);
  });
  Ctx.SimulationConstantsDoc = std::make_unique<TXMLDocument>();
  NamingFile(folder / "SimulationConstants.xml", [&] {
    Ctx.SimulationConstantsDoc->LoadFromFile(folder / "SimulationConstants.xml");
    Ctx.SimulationConstants = Ctx.SimulationConstantsDoc->GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
  });
  NamingFile(folder, [&] { Ctx.Regimens = std::make_unique<TXMLRegimens>(folder); });
  Ctx.Regimens->SetBaseRegimen("Complete");
  if (!Ctx.Regimens->GetRegimen("Complete"))
    StartupError("the folder \"" + folder.string() + "\" holds no regimen \"Complete\".");
  NamingFile(folder, [&] { Ctx.VariableDefsSets = std::make_unique<TXMLVariableDefsSets>(folder); });
}

void AssignPredefinedStructures(TCommandContext& Ctx) {
  for (int i = 0; i < Ctx.Regimens->GetSize(); ++i) {
    IXMLRegimen regimen = Ctx.Regimens->GetRegimenWithIndex(i);
    for (IXMLDrawing drawing = regimen->GetFirstDrawing(); drawing; drawing = regimen->GetNextDrawing(drawing))
      drawing->SetPredefinedStructures(Ctx.PredefinedStructures);
  }
}

bool ApplyCommandLine(TCommandContext& Ctx, TCommandGroups& Groups, std::string& OpenError) {
  OpenError.clear();
  if (Ctx.CommandLine.CLFilename.empty()) return false;
  const std::string name =
      CompletePatientFileName(Ctx.CommandLine.CLFilename, Ctx.Environment->GetPropertyText("Data.KorviPath"));
  std::error_code error;
  if (fs::exists(name, error)) {
    // As File > Open: the error ends the opening, not the program. The options belong to the
    // patient of that file, so the empty patient does not get them.
    try {
      Groups.Files().OpenPatientFile(name);
    } catch (const std::exception& failure) {
      OpenError = failure.what();
      Ctx.Changed(CHCaption);
      return true;
    }
  } else {
    Groups.OpenPatient().TakeFileName(name);
    Ctx.SetModified();
  }
  Ctx.Changed(CHCaption);
  const IXMLMaindata maindata = Ctx.Patient()->Maindata();
  const std::vector<std::pair<std::string, std::string>> before = MaindataTexts(maindata);
  if (ApplyMainDataOptions(Ctx.CommandLine, maindata, Ctx.Environment->GetPropertyText("Main.IdSettings"),
                           [&](const std::string& CPR) { return Groups.Editing().MaindataCheckValue("CPR", CPR); })) {
    // The patient is computed for the values given, as the editor computes it for values typed.
    Groups.Editing().MaindataChanged(ChangedKeys(before, MaindataTexts(maindata)));
    Ctx.Changed(CHMainData);
    Ctx.SetModified();
  }
  return true;
}
