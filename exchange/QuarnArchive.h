#pragma once
// The patient archive (".q4xa", read also in the previous edition's ".qxa"): a tar file holding
// the pictures of a patient's stages and, last, the patient file, so that a patient moves to an
// installation whose folders differ.
//
// Pictures are stored under "$Xray$/", "$Photo$/" or "$Model$/" and their path below the picture
// folder of that kind ("Data.XrayPath", "Data.PhotoPath", "Data.ModelPath"), or, outside it,
// below the patient's folder name and the stage ("$Photo$/A 123/Stage2/a.jpg"); the patient file
// under its path below "Data.KorviPath" or its bare name. Extraction puts each member below the
// receiving installation's folder of the same kind.

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "model/XMLForward.h"

// The user's answer when a member would replace an existing file.
enum class EReplaceAnswer { Yes, No, NoToAll, YesToAll };

// Asks the user; the application answers with its message box, tests with a script.
class IReplacePrompt {
public:
  virtual ~IReplacePrompt() = default;
  // Text: the question with the existing file and the member (see TQuarnArchive::ReplaceQuestion).
  virtual EReplaceAnswer AskReplace(const std::string& Text) = 0;
};

// What an extraction did with the patient file.
struct TArchiveExtraction {
  // The last member ending in ".qxd" or ".q4xd", as a path of this installation; empty when the
  // archive holds none.
  std::string PatientFile;
  // False when that member was passed over because the user kept the existing file: the import
  // then loads nothing.
  bool PatientExtracted = false;
};

class TQuarnArchive {
public:
  explicit TQuarnArchive(std::filesystem::path FileName);

  // The settings document; set before any operation.
  IXMLEnvironment Environment;
  // The folder name for pictures outside the picture folders; set before CreateArchive.
  std::string PatientFolderName;
  // Asked before a member replaces an existing file; without one no existing file is replaced.
  IReplacePrompt* Prompt = nullptr;

  // Writes the archive (atomically) of Patient as held in memory: its loaded pictures, stage by
  // stage, then the patient file named by PatientFilename, in which every archived picture is
  // named by its member name. A member name has "_" for a control character (which would not
  // survive the patient file), so each picture arrives under the name the extracted patient gives
  // it. Nothing when the archive's file name is empty. The open document is not changed. Answers
  // the file names of the named pictures left out because they are not loaded (no file there).
  // Raises EFileError, leaving any old archive as it was, when a picture cannot be read or the
  // archive cannot be written.
  std::vector<std::string> CreateArchive(const IXMLPatient& Patient, const std::string& PatientFilename);

  // Checks every member name and target first and refuses the whole archive (EFileError naming
  // the member, nothing written) for an absolute name, a ".." part, a link or special file, a name
  // that would land outside its folder (through a link already in the folder too), a name too long
  // to write, a file or folder in the way, or a symbolic link, named pipe or device standing at
  // the member's own name (a link there is never written through, wherever it leads). Member names are read in one encoding for the
  // archive: UTF-8 when all are valid UTF-8, else Windows-1252. Then extracts every member into
  // its folder, streamed in blocks and written atomically with the member's date (a sparse member
  // keeps its holes); an existing file is replaced only when the prompt says so (in expert mode
  // without asking). Patient files (".qxd", ".q4xd") are stored as UTF-8 text with a byte-order
  // mark and CR LF line ends, their encoding decided for the whole file (see ETextEncoding).
  // Raises EFileError when the archive cannot be read or a file cannot be written.
  TArchiveExtraction ExtractArchive();

  // Turns the member names in the picture file names of an extracted patient into paths of this
  // installation: "$Xray$/", "$Photo$/" or "$Model$/" at the start of a name (any letter case) is
  // replaced by the folder of that kind. A name that came from Windows gets its separators
  // normalised; one that names a file here as it is stays as it is.
  void UpdatePictureFileNames(const IXMLPatient& Patient);

  // The question asked before Target (an existing file) is replaced by the member of the archive
  // Archive: both files by the names the user knows (the member without the archive's inner
  // folder marker such as "$Xray$/"), their sizes (under 1 kB in bytes, "5 bytes", others in kB
  // with one decimal at most, "1.5kB") and their dates with the time of day. MemberTime is the
  // member's modification time.
  static std::string ReplaceQuestion(const std::string& Target, const std::string& MemberName,
                                     long long MemberSize, std::time_t MemberTime,
                                     const std::string& Archive = {});

private:
  std::filesystem::path FFileName;
};
