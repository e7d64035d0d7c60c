#include "exchange/PatientTools.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include "model/AtomicFile.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PlainFile.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/StringLib.h"
#include "model/XMLNode.h"

namespace fs = std::filesystem;

namespace {

std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string NodeText(const IXMLNode& node) { return node ? node->Text() : std::string(); }

// The personal number's text; the unfilled mask (blanks and the dash) counts as empty.
std::string CprText(const IXMLMaindata& main) {
  const std::string text = Trimmed(NodeText(main->CPRNode()));
  for (char c : text)
    if (c != ' ' && c != '-') return text;
  return {};
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

void CreateFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder, error))
    throw EFileError("Cannot create the folder \"" + folder.string() + "\"");
}

void CopyPictureFile(const std::string& from, const std::string& to) {
  CreateFolder(fs::path(to).parent_path());
  CheckPlainFile(from);
  std::ifstream in(from, std::ios::binary);
  if (!in) throw EFileError("Cannot open file \"" + from + "\"");
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw EFileError("Cannot read file \"" + from + "\"");
  WriteFileAtomically(to, bytes);
}

std::string ReadPicture(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both files there and alike: a copy that can stand for its original.
bool SameBytes(const std::string& a, const std::string& b) {
  std::error_code error;
  if (!fs::is_regular_file(a, error) || !fs::is_regular_file(b, error)) return false;
  if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
  return ReadPicture(a) == ReadPicture(b);
}

struct TReplaceState {
  bool YesToAll = false;
  bool NoToAll = false;
};

bool QueryReplaceFile(const std::string& file, TReplaceState& state, IReplacePrompt& prompt) {
  if (state.YesToAll) return true;
  if (state.NoToAll) return false;
  switch (prompt.AskReplace(ReplaceFileQuestion(file))) {
    case EReplaceAnswer::Yes: return true;
    case EReplaceAnswer::YesToAll: state.YesToAll = true; return true;
    case EReplaceAnswer::NoToAll: state.NoToAll = true; return false;
    case EReplaceAnswer::No: break;
  }
  return false;
}

struct TPictureKind {
  const char* Element;
  const char* Setting;
};
// In the order each analysis's pictures are consolidated.
constexpr TPictureKind kKinds[] = {{"Xray", "Data.XrayPath"}, {"Model", "Data.ModelPath"}, {"Photo", "Data.PhotoPath"}};

}  // namespace

std::string SafeFileNamePart(std::string_view Name) {
  std::string out;
  for (char c : Name) {
    const unsigned char u = static_cast<unsigned char>(c);
    out += (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  out = Trimmed(out);
  if (out.empty() || out == "." || out == "..")
    throw EQuarnError("\"" + std::string(Name) + "\" cannot be used as a folder or file name");
  return out;
}

std::string PatientFolderName(const IXMLPatient& Patient) {
  IXMLMaindata main = Patient ? Patient->Maindata() : IXMLMaindata();
  if (!main) return {};
  const std::string identifier = Trimmed(NodeText(main->IdentifierNode()));
  const std::string cpr = CprText(main);
  if (!identifier.empty() && !cpr.empty()) return identifier + " " + cpr;
  return identifier.empty() ? cpr : identifier;
}

std::string StagePictureFolder(std::string_view KindFolder, std::string_view PatientFolder, std::string_view StageNo) {
  return WithSlash(std::string(KindFolder)) + SafeFileNamePart(PatientFolder) + "/Stage" +
         SafeFileNamePart(StageNo) + "/";
}

std::string ReplaceFileQuestion(const std::string& FileName) {
  return "The folder already contains the file \"" + FileName + "\"\n\nWould you like to replace the existing file?";
}

std::string DeleteTemporaryQuestion(const std::string& FileName) {
  return "Delete this temporary image file: " + FileName;
}

TConsolidation ConsolidatePatient(const IXMLPatient& Patient, std::string_view PatientFileName,
                                  const IXMLEnvironment& Environment, IConsolidationPrompt& Prompt,
                                  const std::function<void(const fs::path&)>& WritePatient) {
  TConsolidation result;
  const std::string fileName = SafeFileNamePart(PatientFileName);
  const std::string folderName = PatientFolderName(Patient);
  IXMLStages stages = Patient->Stages();
  // Every folder is checked before the first copy, so a refused name moves nothing.
  struct TWork {
    IXMLPicture Picture;
    std::string Folder;
  };
  std::vector<TWork> work;
  for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage)) {
    for (const IXMLPointData& analysis : {stage->Lateral(), stage->Frontal(), stage->LowerArch(), stage->UpperArch()}) {
      if (!analysis) continue;
      for (const TPictureKind& kind : kKinds) {
        IXMLPicture picture = analysis->GetPicture(kind.Element);
        if (!picture || picture->GetFilename().empty()) continue;
        work.push_back({picture, StagePictureFolder(Environment->GetPropertyText(kind.Setting), folderName,
                                                    stage->ChildText("No"))});
      }
    }
  }
  // Each picture gets a target of its own: two pictures of one name from different folders
  // would otherwise meet in one file, and no copy may land on a file another picture still
  // uses. A taken name gives way to a numbered one beside it ("x_2.bmp"); pictures of one file
  // share its target.
  std::vector<std::string> sources, targets;
  std::map<std::string, std::string> owners;  // file -> the picture file that is or goes there
  for (const TWork& item : work) {
    sources.push_back(item.Picture->GetFilename());
    owners.emplace(sources.back(), sources.back());
  }
  for (std::size_t i = 0; i < work.size(); ++i) {
    const fs::path name = fs::path(sources[i]).filename();
    std::string target = work[i].Folder + name.string();
    for (int n = 2;; ++n) {
      const auto [owner, free] = owners.emplace(target, sources[i]);
      if (free || owner->second == sources[i]) break;
      target = work[i].Folder + name.stem().string() + "_" + std::to_string(n) + name.extension().string();
    }
    targets.push_back(target);
  }
  TReplaceState state;
  state.YesToAll = Environment->GetMode() == EMode::MExpert;
  std::set<std::string> copied;
  for (std::size_t i = 0; i < work.size(); ++i) {
    const TWork& item = work[i];
    const std::string& old = sources[i];
    const std::string& target = targets[i];
    std::error_code error;
    if (!fs::exists(old, error)) {
      // Nothing on disk to lose: the name points where the picture belongs.
      item.Picture->SetFilename(target);
      continue;
    }
    if (old == target) continue;
    if (copied.contains(target)) {
      // The same file for a second picture of the folder: one copy serves both.
      item.Picture->SetFilename(target);
      continue;
    }
    const bool targetExists = fs::exists(target, error);
    if (targetExists && fs::equivalent(old, target, error)) {
      // The same file under another spelling: copying it onto itself and deleting the old
      // name would lose it.
      item.Picture->SetFilename(target);
      continue;
    }
    if (targetExists && !QueryReplaceFile(target, state, Prompt)) continue;
    CopyPictureFile(old, target);
    copied.insert(target);
    item.Picture->SetFilename(target);
    result.MovedPictures.push_back(old + " -> " + target);
  }
  // An original goes only when every picture that used it points at a copy holding its bytes.
  std::vector<std::string> offered;
  for (std::size_t i = 0; i < work.size(); ++i) {
    const std::string& old = sources[i];
    if (std::find(offered.begin(), offered.end(), old) != offered.end()) continue;
    bool replaced = true;
    for (std::size_t j = 0; replaced && j < work.size(); ++j)
      if (sources[j] == old)
        replaced = work[j].Picture->GetFilename() == targets[j] && copied.contains(targets[j]) &&
                   SameBytes(old, targets[j]);
    if (!replaced) continue;
    offered.push_back(old);
    std::error_code error;
    if (Prompt.AskDeleteTemporary(DeleteTemporaryQuestion(old))) fs::remove(old, error);
  }
  const std::string korvi = Environment->GetPropertyText("Data.KorviPath");
  result.PatientFile = JoinPath(korvi, fileName + ".q4xd");
  std::error_code error;
  if (fs::exists(result.PatientFile, error) && !QueryReplaceFile(result.PatientFile, state, Prompt)) return result;
  CreateFolder(korvi);
  WritePatient(result.PatientFile);
  result.PatientWritten = true;
  return result;
}

TImageFolderChoice DefaultImageFolderChoice(const IXMLPatient& Patient, const IXMLEnvironment& Environment) {
  TImageFolderChoice choice;
  const std::string folder = SafeFileNamePart(PatientFolderName(Patient)) + "/";
  choice.XrayFolder = WithSlash(Environment->GetPropertyText("Data.XrayPath")) + folder;
  choice.PhotoFolder = WithSlash(Environment->GetPropertyText("Data.PhotoPath")) + folder;
  choice.ModelFolder = WithSlash(Environment->GetPropertyText("Data.ModelPath")) + folder;
  return choice;
}

std::vector<std::string> ImageFolders(const TImageFolderChoice& Choice) {
  std::vector<std::string> folders;
  auto add = [&](bool on, const std::string& folder) {
    if (!on) return;
    folders.push_back(folder);
    for (int i = 1; i <= 9; ++i)
      if (Choice.Stages[std::size_t(i)]) folders.push_back(folder + "Stage" + std::to_string(i));
  };
  add(Choice.Xray, Choice.XrayFolder);
  add(Choice.Photo, Choice.PhotoFolder);
  add(Choice.Model, Choice.ModelFolder);
  return folders;
}

std::string CreateImageFolders(const TImageFolderChoice& Choice) {
  for (const std::string& folder : ImageFolders(Choice)) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error)) return folder;
  }
  return {};
}

std::string DumpFolder(const IXMLEnvironment& Environment) {
  return JoinPath(Environment->GetPropertyText("Data.KorviPath"), "Dump");
}

std::string DumpFileName(std::string_view PatientFileName, std::string_view AnalysisName) {
  std::string name(PatientFileName);
  if (Trimmed(name).empty()) name = "Unknown";
  return SafeFileNamePart(name + "_" + std::string(AnalysisName) + ".bmp");
}
