#pragma once
// The start-up's reading steps: the command line, the settings, the reference documents and the
// command line's patient, each filling the command context. A step that fails raises its error,
// naming the file; only the command line's patient file does not end the start-up.

#include <filesystem>
#include <string>
#include <vector>

class TCommandGroups;
struct TCommandContext;

// Where the program runs: the installation folder, the platform's common application-data
// folder and the arguments it was started with.
struct TStartupSettings {
  std::filesystem::path ProgramFolder;     // holds System/ and the default "Quarn.cfg"
  std::filesystem::path CommonDataFolder;  // empty when the platform has none
  std::vector<std::string> Arguments;      // [0] is the program's path
};

// The command line read; what it refuses is shown as a warning, its echo as a hint.
void ParseCommandLine(TCommandContext& Ctx, const TStartupSettings& Settings);
// The settings file located (the command line's user may choose it) and loaded.
void LoadEnvironment(TCommandContext& Ctx, const TStartupSettings& Settings);
// The reference documents of System/Quarn: the schemas, the predefined structures, the
// simulation constants, the regimens (one of them "Complete") and the measurement-definition sets.
void LoadInitializationFiles(TCommandContext& Ctx, const TStartupSettings& Settings);
// Every drawing of every regimen gets the predefined structures.
void AssignPredefinedStructures(TCommandContext& Ctx);
// The command line's patient file opened, or named for a new patient when it does not exist, and
// its main-data options applied. False when the command line names no file. A file that cannot be
// opened leaves the empty patient as it was, without the options, and its error in OpenError
// (empty otherwise), for the window to show as File > Open shows it.
bool ApplyCommandLine(TCommandContext& Ctx, TCommandGroups& Groups, std::string& OpenError);
