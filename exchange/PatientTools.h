#pragma once
// The patient data folders of the settings and the tools that serve them: the folder and file
// names a patient gets there, the consolidation of a patient's pictures into its stage folders,
// the empty picture folders of Create Image Folders and the dump folder.
//
// Picture folder of a stage: the kind's folder ("Data.XrayPath", "Data.PhotoPath",
// "Data.ModelPath") / patient folder name / "Stage" + number /. Patient file: "Data.KorviPath" /
// default file name + ".q4xd".

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/QuarnArchive.h"
#include "model/XMLForward.h"

// Text typed by a user made fit to be one folder or file name: "/", "\", ":" and control
// characters become "_", blanks at both ends are dropped. Raises EQuarnError naming the text
// when what is left is empty, "." or "..", so no name ever leads out of its folder.
std::string SafeFileNamePart(std::string_view Name);

// Identifier + " " + personal number (the unfilled mask counts as none) when both are given,
// else the one given, else empty.
std::string PatientFolderName(const IXMLPatient& Patient);

// The stage's picture folder for a kind folder, ending with "/". Raises as SafeFileNamePart for
// a folder name or a stage number that cannot be one folder.
std::string StagePictureFolder(std::string_view KindFolder, std::string_view PatientFolder, std::string_view StageNo);

// The question before an existing file is replaced.
std::string ReplaceFileQuestion(const std::string& FileName);
// The question after a picture was copied into its folder.
std::string DeleteTemporaryQuestion(const std::string& FileName);

// The answers the consolidation asks for; the application answers with message boxes.
class IConsolidationPrompt : public IReplacePrompt {
public:
  // Yes deletes the old picture.
  virtual bool AskDeleteTemporary(const std::string& Text) = 0;
};

struct TConsolidation {
  // The pictures that now lie in their stage folders, each "old -> new" as the names went.
  std::vector<std::string> MovedPictures;
  // The patient file of the structure, and whether it was written (false when the user kept the
  // existing file: the patient keeps its old file name then).
  std::string PatientFile;
  bool PatientWritten = false;
};

// PatientFileName is the name Save As proposes (the window's default file name), without
// folder and extension; it is checked here before it becomes a file name.
//
// Copies every picture of every stage (Lateral, Frontal, LowerArch, UpperArch; X-ray, model,
// photo) into its stage folder and writes the patient there with WritePatient. Targets are
// unique within a run: a name that another file takes there gets a numbered suffix ("x_2.bmp");
// pictures of one file in one folder share one copy. A picture's name changes only after its
// copy succeeded (or when its file is missing, so nothing can be lost). Once all are copied,
// deleting an old file is offered only when every picture that used it points at a copy with
// its bytes. An existing file that no picture uses is replaced only when the prompt says so (in
// expert mode without asking; "No to All" keeps every further file, the patient file included). Raises EQuarnError for a patient without a name or
// whose names cannot be folder names, before anything is copied, and EFileError when a copy or
// the write fails; pictures copied before keep their new names.
TConsolidation ConsolidatePatient(const IXMLPatient& Patient, std::string_view PatientFileName,
                                  const IXMLEnvironment& Environment,
                                  IConsolidationPrompt& Prompt,
                                  const std::function<void(const std::filesystem::path&)>& WritePatient);

// The choices of Create Image Folders.
struct TImageFolderChoice {
  std::array<bool, 10> Stages{false, true, true, false, false, false, false, false, false, false};  // 1 to 9
  bool Xray = true;
  bool Photo = false;
  bool Model = true;
  std::string XrayFolder, PhotoFolder, ModelFolder;  // each ending with "/"
};
// The defaults for the patient: each kind's folder setting / patient folder name /. Raises as
// StagePictureFolder.
TImageFolderChoice DefaultImageFolderChoice(const IXMLPatient& Patient, const IXMLEnvironment& Environment);
// The folders in the order they are made: X-ray, photo, model, each followed by its chosen stages.
std::vector<std::string> ImageFolders(const TImageFolderChoice& Choice);
// Creates them in order, with their parents; the folder that could not be made, empty when all were.
std::string CreateImageFolders(const TImageFolderChoice& Choice);

// "Data.KorviPath" / "Dump".
std::string DumpFolder(const IXMLEnvironment& Environment);
// PatientFileName (or "Unknown" when empty) + "_" + analysis + ".bmp", made safe as a file name.
std::string DumpFileName(std::string_view PatientFileName, std::string_view AnalysisName);
