#include "exchange/QuarnArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "model/AtomicFile.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Encoding.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/StringLib.h"
#include "model/XMLWriter.h"

namespace fs = std::filesystem;

TQuarnArchive::TQuarnArchive(fs::path FileName) : FFileName(std::move(FileName)) {}

namespace {

constexpr const char* kAnalyses[] = {"Lateral", "Frontal", "LowerArch", "UpperArch"};
constexpr const char* kPictures[] = {"Xray", "Photo", "Model"};

bool StartsWithNoCase(std::string_view Prefix, std::string_view S) {
  if (S.size() < Prefix.size()) return false;
  for (std::size_t i = 0; i < Prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(S[i])) != std::tolower(static_cast<unsigned char>(Prefix[i])))
      return false;
  return true;
}

std::string Slashes(std::string S) {
  for (char& c : S)
    if (c == '\\') c = '/';
  return S;
}

// Text after Folder when Name lies below it (at least three characters more), without a leading
// separator; nullopt otherwise. A folder setting without a final "/" ("/x/Xray") does not hold
// the files of its namesakes ("/x/Xray2/a.jpg").
std::optional<std::string> BelowFolder(const std::string& Name, const std::string& Folder) {
  if (Folder.empty() || Name.size() < Folder.size() + 3 || !StartsWith(Folder, Name)) return std::nullopt;
  if (Folder.back() != '/' && Name[Folder.size()] != '/') return std::nullopt;
  std::string rest = Name.substr(Folder.size());
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  if (rest.empty()) return std::nullopt;
  return rest;
}

std::string ReadWholeFile(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  if (!in) throw EFileError(File.string() + ": the picture cannot be read");
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw EFileError(File.string() + ": the picture cannot be read");
  return bytes;
}

std::time_t FileTime(const fs::path& File) {
  std::error_code ec;
  const auto t = fs::last_write_time(File, ec);
  if (ec) return std::time(nullptr);
  return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(t));
}

std::time_t TodayMidnight() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// The local calendar date of a time as a date value.
double DateOfTime(std::time_t T) {
  std::tm local{};
  localtime_r(&T, &local);
  double value = -1;
  TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, value);
  return value;
}

std::string SizeText(long long Bytes) { return FloatToStrDot(std::round(double(Bytes) * 10 / 1024) / 10); }

std::string DateText(double Date) {
  if (Date < 0) return {};
  try {
    return DateToStr(Date);
  } catch (const EConvertError&) {
    return {};
  }
}

struct TArchiveDeleter {
  void operator()(archive* A) const { archive_free(A); }
};
struct TEntryDeleter {
  void operator()(archive_entry* E) const { archive_entry_free(E); }
};
using TArchivePtr = std::unique_ptr<archive, TArchiveDeleter>;

// The tar being written, in memory until it is complete.
class TTarWriter {
public:
  explicit TTarWriter(const std::string& Source) : FSource(Source), FArchive(archive_write_new()) {
    if (!FArchive || archive_write_set_format_gnutar(FArchive.get()) != ARCHIVE_OK ||
        archive_write_open(FArchive.get(), &FBytes, nullptr, &Write, nullptr) != ARCHIVE_OK)
      Fail();
  }
  void Add(const std::string& Name, const std::string& Bytes, std::time_t Date) {
    std::unique_ptr<archive_entry, TEntryDeleter> entry(archive_entry_new());
    archive_entry_copy_pathname(entry.get(), Name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), la_int64_t(Bytes.size()));
    archive_entry_set_mtime(entry.get(), Date, 0);
    if (archive_write_header(FArchive.get(), entry.get()) != ARCHIVE_OK) Fail();
    if (!Bytes.empty() && archive_write_data(FArchive.get(), Bytes.data(), Bytes.size()) < 0) Fail();
  }
  std::string Finish() {
    if (archive_write_close(FArchive.get()) != ARCHIVE_OK) Fail();
    return std::move(FBytes);
  }

private:
  static la_ssize_t Write(archive*, void* Client, const void* Buffer, size_t Length) {
    static_cast<std::string*>(Client)->append(static_cast<const char*>(Buffer), Length);
    return la_ssize_t(Length);
  }
  [[noreturn]] void Fail() {
    const char* reason = FArchive ? archive_error_string(FArchive.get()) : nullptr;
    throw EFileError(FSource + ": the archive cannot be written" + (reason ? std::string(" (") + reason + ")" : ""));
  }
  std::string FSource;
  std::string FBytes;
  TArchivePtr FArchive;
};

// The archive being read, member by member.
class TTarReader {
public:
  explicit TTarReader(const fs::path& File) : FSource(File.string()), FArchive(archive_read_new()) {
    if (!FArchive) Fail();
    archive_read_support_format_tar(FArchive.get());
    archive_read_support_format_gnutar(FArchive.get());
    if (archive_read_open_filename(FArchive.get(), File.c_str(), 10240) != ARCHIVE_OK) Fail();
  }
  // The next member; null at the end.
  archive_entry* Next() {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(FArchive.get(), &entry);
    if (r == ARCHIVE_EOF) return nullptr;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) Fail();
    return entry;
  }
  std::string Data() {
    std::string bytes;
    char buffer[65536];
    for (;;) {
      const la_ssize_t n = archive_read_data(FArchive.get(), buffer, sizeof buffer);
      if (n < 0) Fail();
      if (n == 0) return bytes;
      bytes.append(buffer, std::size_t(n));
    }
  }
  [[noreturn]] void Fail() {
    const char* reason = FArchive ? archive_error_string(FArchive.get()) : nullptr;
    throw EFileError(FSource + ": the archive cannot be read" + (reason ? std::string(" (") + reason + ")" : ""));
  }

private:
  std::string FSource;
  TArchivePtr FArchive;
};

// Patient text as UTF-8 with a byte-order mark and CR LF line ends; text without a mark is read
// as the older editions' 8-bit text (UTF-8 in it is kept).
std::string PatientTextAsUtf8(std::string_view Bytes) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  const bool marked = Bytes.substr(0, 3) == bom;
  if (marked) Bytes.remove_prefix(3);
  const std::string text = marked ? std::string(Bytes) : RepairUtf8(Bytes);
  std::string out(bom);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = text.find_first_of("\r\n", i);
    out.append(text, i, end == std::string::npos ? std::string::npos : end - i);
    if (end == std::string::npos) {
      out += "\r\n";
      break;
    }
    out += "\r\n";
    const char partner = text[end] == '\r' ? '\n' : '\r';
    i = end + 1 + (end + 1 < text.size() && text[end + 1] == partner ? 1 : 0);
  }
  return out;
}

// Text in the older editions' 8-bit code page where that holds it; text with characters the code
// page lacks stays UTF-8 (with a byte-order mark for a file), which extraction reads as well, so
// nothing turns into "?".
std::string EightBitName(const std::string& Name) {
  const std::string ansi = Utf8ToAnsi(Name);
  return AnsiToUtf8(ansi) == Name ? ansi : Name;
}
std::string EightBitText(const std::string& Text) {
  const std::string ansi = Utf8ToAnsi(Text);
  return AnsiToUtf8(ansi) == Text ? ansi : "\xEF\xBB\xBF" + Text;
}

bool IsPatientFile(const std::string& Path) { return EndsWith(".qxd", Path) || EndsWith(".q4xd", Path); }

}  // namespace

std::string TQuarnArchive::ReplaceQuestion(const std::string& Target, const std::string& MemberName,
                                           long long MemberSize, double MemberDate) {
  std::error_code ec;
  const auto size = fs::file_size(Target, ec);
  const long long existingSize = ec ? 0 : static_cast<long long>(size);
  return "The folder already contains this file\n\nWould you like to replace the existing file:\n  " + Target +
         "\n  " + SizeText(existingSize) + "kB  " + DateText(DateOfTime(FileTime(Target))) +
         "\n\nwhith this one:\n  " + MemberName + "\n  " + SizeText(MemberSize) + "kB  " + DateText(MemberDate);
}

void TQuarnArchive::CreateArchive(const IXMLPatient& Patient, const std::string& PatientFilename) {
  if (FFileName.empty()) return;
  if (!Environment) throw EXMLError("the archive has no settings");
  // The member names go into a copy; the open document keeps its own file names.
  TXMLDocument copy;
  copy.LoadFromString(XmlNodeToString(Patient), "the patient");
  IXMLPatient written = GetPatient(copy);

  TTarWriter tar(FFileName.string());
  std::map<std::string, std::string> sources;  // member name to the picture file it holds
  IXMLStages stages = Patient->Stages(), writtenStages = written->Stages();
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr, w = writtenStages ? writtenStages->GetFirst() : nullptr;
       stage && w; stage = stages->GetNext(stage), w = writtenStages->GetNext(w))
    for (const char* analysisName : kAnalyses) {
      IXMLNode analysis = stage->FindChild(analysisName), writtenAnalysis = w->FindChild(analysisName);
      if (!analysis || !writtenAnalysis) continue;
      for (const char* kind : kPictures) {
        IXMLNode node = analysis->FindChild(kind);
        IXMLPicture picture = node ? node->TryAs<TXMLPicture>() : nullptr;
        if (!picture || !picture->IsLoaded() || !picture->GetBitmap()) continue;
        const std::string file = picture->GetFilename();
        const std::string prefix = std::string("$") + kind + "$/";
        const auto below = BelowFolder(file, Environment->GetPropertyText(std::string("Data.") + kind + "Path"));
        std::string name = prefix + (below ? *below
                                           : PatientFolderName + "/Stage" + stage->No() + "/" +
                                                 fs::path(file).filename().string());
        name = EightBitName(Slashes(name));
        // Two different pictures never share a member: a later one gets a number before its extension.
        const fs::path base(name);
        for (int n = 2; sources.count(name) && sources[name] != file; ++n)
          name = (base.parent_path() / base.stem()).string() + " (" + std::to_string(n) + ")" + base.extension().string();
        if (!sources.count(name)) {
          tar.Add(name, ReadWholeFile(file), FileTime(file));
          sources[name] = file;
        }
        writtenAnalysis->FindChild(kind)->SetChildText("Filename", RepairUtf8(name));
      }
    }

  const std::string patientFile = Slashes(PatientFilename);
  const auto below = BelowFolder(patientFile, Slashes(Environment->GetPropertyText("Data.KorviPath")));
  const std::string member = EightBitName(below ? *below : fs::path(patientFile).filename().string());
  tar.Add(member, EightBitText(XmlNodeToString(written)), TodayMidnight());
  WriteFileAtomically(FFileName, tar.Finish());
}

namespace {

struct TMember {
  std::string Name;  // as stored
  fs::path Target;
  bool Directory = false;
};

[[noreturn]] void Refuse(const fs::path& Archive, const std::string& Name, const std::string& Why) {
  throw EFileError(Archive.string() + ": the member \"" + RepairUtf8(Name) + "\" is refused: " + Why +
                   "; nothing was extracted");
}

}  // namespace

TArchiveExtraction TQuarnArchive::ExtractArchive() {
  if (!Environment) throw EXMLError("the archive has no settings");
  const std::pair<const char*, const char*> prefixes[] = {
      {"$Xray$/", "Data.XrayPath"}, {"$Photo$/", "Data.PhotoPath"}, {"$Model$/", "Data.ModelPath"}};

  // Every name is checked before anything is written.
  std::vector<TMember> members;
  {
    TTarReader reader(FFileName);
    while (archive_entry* entry = reader.Next()) {
      const char* raw = archive_entry_pathname(entry);
      TMember m;
      m.Name = raw ? raw : "";
      const mode_t type = archive_entry_filetype(entry);
      if (archive_entry_hardlink(entry) || type == AE_IFLNK) Refuse(FFileName, m.Name, "it is a link");
      m.Directory = type == AE_IFDIR;
      if (!m.Directory && type != AE_IFREG) Refuse(FFileName, m.Name, "it is no plain file");
      std::string name = Slashes(RepairUtf8(m.Name));
      if (m.Directory)
        while (!name.empty() && name.back() == '/') name.pop_back();
      if (name.empty()) Refuse(FFileName, m.Name, "it has no name");
      if (name.front() == '/' || (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':'))
        Refuse(FFileName, m.Name, "its name is absolute");
      for (std::size_t i = 0; i <= name.size();) {
        const std::size_t end = std::min(name.find('/', i), name.size());
        if (name.compare(i, end - i, "..") == 0 && end - i == 2) Refuse(FFileName, m.Name, "its name climbs out with \"..\"");
        i = end + 1;
      }
      std::string folder = Environment->GetPropertyText("Data.KorviPath");
      std::string rest = name;
      for (const auto& [prefix, key] : prefixes)
        if (StartsWithNoCase(prefix, name)) {
          folder = Environment->GetPropertyText(key);
          rest = name.substr(std::string_view(prefix).size());
          break;
        }
      if (rest.empty()) Refuse(FFileName, m.Name, "it names no file");
      if (rest.front() == '/') Refuse(FFileName, m.Name, "its name is absolute");
      const fs::path base = fs::path(Slashes(folder)).lexically_normal();
      m.Target = (base / rest).lexically_normal();
      const fs::path relative = m.Target.lexically_relative(base);
      if (folder.empty() || relative.empty() || *relative.begin() == ".." || *relative.begin() == ".")
        Refuse(FFileName, m.Name, "it would land outside its folder");
      members.push_back(std::move(m));
    }
  }

  TArchiveExtraction result;
  bool replaceAll = Environment->GetMode() == EMode::MExpert, skipAll = false;
  TTarReader reader(FFileName);
  for (const TMember& m : members) {
    archive_entry* entry = reader.Next();
    if (!entry) reader.Fail();
    if (m.Directory) continue;
    const std::string target = m.Target.string();
    const bool patient = IsPatientFile(target);
    if (patient) result = {target, false};
    std::error_code ec;
    if (fs::exists(m.Target, ec) && !replaceAll) {
      if (skipAll) continue;
      const EReplaceAnswer answer =
          Prompt ? Prompt->AskReplace(ReplaceQuestion(target, RepairUtf8(m.Name), archive_entry_size(entry),
                                                      DateOfTime(archive_entry_mtime(entry))))
                 : EReplaceAnswer::No;
      if (answer == EReplaceAnswer::NoToAll) skipAll = true;
      if (answer == EReplaceAnswer::YesToAll) replaceAll = true;
      if (answer == EReplaceAnswer::No || answer == EReplaceAnswer::NoToAll) continue;
    }
    fs::create_directories(m.Target.parent_path(), ec);
    if (ec) throw EFileError(m.Target.parent_path().string() + ": the folder cannot be made (" + ec.message() + ")");
    const std::string bytes = reader.Data();
    WriteFileAtomically(m.Target, patient ? PatientTextAsUtf8(bytes) : bytes);
    const auto date = std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(archive_entry_mtime(entry)));
    fs::last_write_time(m.Target, date, ec);
    if (patient) result.PatientExtracted = true;
  }
  return result;
}

void TQuarnArchive::UpdatePictureFileNames(const IXMLPatient& Patient) {
  if (!Environment) throw EXMLError("the archive has no settings");
  IXMLStages stages = Patient ? Patient->Stages() : nullptr;
  if (!stages) return;
  for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage))
    for (const char* analysisName : kAnalyses) {
      IXMLNode analysis = stage->FindChild(analysisName);
      if (!analysis) continue;
      for (const char* kind : kPictures) {
        IXMLNode node = analysis->FindChild(kind);
        IXMLPicture picture = node ? node->TryAs<TXMLPicture>() : nullptr;
        if (!picture) continue;
        std::string name = picture->GetFilename();
        for (const char* prefixKind : kPictures) {
          const std::string prefix = std::string("$") + prefixKind + "$/";
          if (StartsWithNoCase(prefix, name)) {
            name = JoinPath(Environment->GetPropertyText(std::string("Data.") + prefixKind + "Path"),
                            name.substr(prefix.size()));
            break;
          }
        }
        picture->SetFilename(NormalizePathSeparators(name));
      }
    }
}
