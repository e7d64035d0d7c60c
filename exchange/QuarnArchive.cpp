#include "exchange/QuarnArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include <vector>

#include "model/AtomicFile.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Encoding.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PlainFile.h"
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

// A member name whose every part reaches the receiving installation as it was written: the
// patient file cannot hold control characters (its writer drops them), so a name holding one
// would name, once extracted, a file that is not there and the picture would be lost. Such
// characters become "_", and empty parts ("$Photo$//Stage2", a patient without identifier) are
// left out. Blanks stay: "P1 " and "P1" are two folders.
std::string SurvivingMemberName(const std::string& Name) {
  std::string out, part;
  const auto flush = [&] {
    if (part.empty()) return;
    if (!out.empty()) out += '/';
    out += part;
    part.clear();
  };
  for (const char c : Name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/') flush();
    else part += u < 0x20 || u == 0x7F ? '_' : c;
  }
  flush();
  return out;
}

// The patient's folder name as one part of a member name.
std::string FolderNamePart(std::string Name) {
  for (char& c : Name)
    if (c == '/' || c == '\\') c = '_';
  return Name == "." || Name == ".." ? std::string("_") : Name;
}

// The last part of a name is at most this long on the file systems extraction writes to.
constexpr std::size_t kNameMax = 255;

// Name with " (N)" before its extension; the stem is shortened (never inside a UTF-8 letter) so
// that the last part stays as short as a file name can be, which extraction checks.
std::string NumberedName(const fs::path& Name, int N) {
  const std::string number = " (" + std::to_string(N) + ")", extension = Name.extension().string();
  std::string stem = Name.stem().string();
  const std::size_t room = kNameMax > number.size() + extension.size() ? kNameMax - number.size() - extension.size() : 1;
  if (stem.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return (Name.parent_path() / stem).string() + number + extension;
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

// "5 bytes" under 1 kB, where tenths of a kB would say "0kB"; "2kB", "1.5kB" from there on.
std::string SizeText(long long Bytes) {
  if (Bytes < 1024) return std::to_string(Bytes) + (Bytes == 1 ? " byte" : " bytes");
  return FloatToStrDot(std::round(double(Bytes) * 10 / 1024) / 10) + "kB";
}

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

constexpr std::size_t kBlock = 65536;

// The tar being written, straight into the archive's temporary file.
class TTarWriter {
public:
  TTarWriter(const std::string& Source, TAtomicFile& Out) : FSource(Source), FOut(Out), FArchive(archive_write_new()) {
    if (!FArchive || archive_write_set_format_gnutar(FArchive.get()) != ARCHIVE_OK ||
        archive_write_open(FArchive.get(), this, nullptr, &Write, nullptr) != ARCHIVE_OK)
      Fail();
  }
  void Add(const std::string& Name, const std::string& Bytes, std::time_t Date) {
    Header(Name, la_int64_t(Bytes.size()), Date);
    if (!Bytes.empty() && archive_write_data(FArchive.get(), Bytes.data(), Bytes.size()) < 0) Fail();
  }
  // A picture, read in blocks.
  void AddFile(const std::string& Name, const fs::path& File) {
    CheckPlainFile(File);
    std::ifstream in(File, std::ios::binary);
    std::error_code ec;
    const auto size = fs::file_size(File, ec);
    if (!in || ec) throw EFileError(File.string() + ": the picture cannot be read");
    Header(Name, la_int64_t(size), FileTime(File));
    std::vector<char> buffer(kBlock);
    std::uintmax_t done = 0;
    while (done < size) {
      in.read(buffer.data(), std::streamsize(std::min<std::uintmax_t>(kBlock, size - done)));
      const auto n = static_cast<std::size_t>(in.gcount());
      if (n == 0) throw EFileError(File.string() + ": the picture cannot be read");
      if (archive_write_data(FArchive.get(), buffer.data(), n) < 0) Fail();
      done += n;
    }
  }
  void Finish() {
    if (archive_write_close(FArchive.get()) != ARCHIVE_OK) Fail();
  }

private:
  void Header(const std::string& Name, la_int64_t Size, std::time_t Date) {
    std::unique_ptr<archive_entry, TEntryDeleter> entry(archive_entry_new());
    archive_entry_copy_pathname(entry.get(), Name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), Size);
    archive_entry_set_mtime(entry.get(), Date, 0);
    if (archive_write_header(FArchive.get(), entry.get()) != ARCHIVE_OK) Fail();
  }
  // No exception may cross the library: a failed write is kept and raised once it has returned.
  static la_ssize_t Write(archive*, void* Client, const void* Buffer, size_t Length) {
    auto* self = static_cast<TTarWriter*>(Client);
    try {
      self->FOut.Write(std::string_view(static_cast<const char*>(Buffer), Length));
    } catch (const EFileError& e) {
      self->FWriteError = e.what();
      return -1;
    }
    return la_ssize_t(Length);
  }
  [[noreturn]] void Fail() {
    if (!FWriteError.empty()) throw EFileError(FWriteError);
    const char* reason = FArchive ? archive_error_string(FArchive.get()) : nullptr;
    throw EFileError(FSource + ": the archive cannot be written" + (reason ? std::string(" (") + reason + ")" : ""));
  }
  std::string FSource;
  TAtomicFile& FOut;
  std::string FWriteError;
  TArchivePtr FArchive;
};

// The archive being read, member by member.
class TTarReader {
public:
  explicit TTarReader(const fs::path& File) : FSource(File.string()), FArchive(archive_read_new()) {
    CheckPlainFile(File);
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
  // The current member's data, block by block with its offset; a sparse member's holes are
  // passed over. Blocks are handed on as they come, so a member never has to fit in memory.
  template <typename F>
  void Data(F&& Block) {
    for (;;) {
      const void* buffer = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int r = archive_read_data_block(FArchive.get(), &buffer, &size, &offset);
      if (r == ARCHIVE_EOF) return;
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) Fail();
      if (offset < 0) Fail();
      if (size > 0) Block(std::uint64_t(offset), std::string_view(static_cast<const char*>(buffer), size));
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

// Line ends of a text given in pieces, each CR LF, LF CR, CR or LF written as CR LF; a text that
// does not end with a line end gets one.
class TLineEnds {
public:
  void Feed(std::string_view Text, std::string& Out) {
    for (const char c : Text) {
      if (c == '\r' || c == '\n') {
        if (FPending && c == (FPending == '\r' ? '\n' : '\r')) {
          FPending = 0;
          continue;
        }
        Out += "\r\n";
        FPending = c;
        FOpenLine = false;
      } else {
        FPending = 0;
        FOpenLine = true;
        Out += c;
      }
    }
  }
  void Finish(std::string& Out) {
    if (FOpenLine) Out += "\r\n";
  }

private:
  char FPending = 0;
  bool FOpenLine = false;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The patient member's bytes, written to Raw as they came, as UTF-8 text with a byte-order mark
// and CR LF line ends. Its encoding is decided for the whole text: the one it names, else UTF-8
// when all of it is valid UTF-8 (Valid), else Windows-1252.
void WritePatientText(const fs::path& Raw, const std::string& Head, bool Valid, TAtomicFile& Out) {
  const ETextEncoding encoding =
      MarkedTextEncoding(Head, true).value_or(Valid ? ETextEncoding::Utf8 : ETextEncoding::Ansi);
  std::ifstream in(Raw, std::ios::binary);
  if (!in) throw EFileError(Raw.string() + ": the extracted patient file cannot be read");
  TUtf8Pieces pieces;
  TLineEnds lineEnds;
  std::vector<char> buffer(kBlock);
  std::string text, out(kByteOrderMark);
  bool first = true;
  while (in) {
    in.read(buffer.data(), std::streamsize(buffer.size()));
    std::string_view block(buffer.data(), static_cast<std::size_t>(in.gcount()));
    if (block.empty()) break;
    if (first && block.starts_with(kByteOrderMark)) block.remove_prefix(kByteOrderMark.size());
    first = false;
    text.clear();
    if (encoding == ETextEncoding::Utf8) pieces.Feed(block, &text);
    else text = AnsiToUtf8(block);
    lineEnds.Feed(text, out);
    Out.Write(out);
    out.clear();
  }
  if (in.bad()) throw EFileError(Raw.string() + ": the extracted patient file cannot be read");
  text.clear();
  pieces.Finish(&text);
  lineEnds.Feed(text, out);
  lineEnds.Finish(out);
  Out.Write(out);
}

// Names in the older editions' 8-bit code page when it holds all of them; otherwise all stay
// UTF-8, which extraction reads as well, so nothing turns into "?". One choice for the archive, so
// that a reader decides once too.
bool FitsEightBit(const std::string& Text) { return AnsiToUtf8(Utf8ToAnsi(Text)) == Text; }
bool HoldsEightBit(std::string_view S) {
  return std::any_of(S.begin(), S.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}
// 8-bit bytes that are valid UTF-8 throughout would be read as UTF-8, and so as other letters.
bool ReadsAsUtf8(std::string_view EightBit) { return HoldsEightBit(EightBit) && IsValidUtf8(EightBit); }
// The patient member: 8-bit where that reads back unchanged, else UTF-8 marked by its byte-order
// mark, which the older editions' extraction honours too.
std::string EightBitText(const std::string& Text) {
  if (FitsEightBit(Text))
    if (std::string bytes = Utf8ToAnsi(Text); !ReadsAsUtf8(bytes)) return bytes;
  return std::string(kByteOrderMark) + Text;
}

bool IsPatientFile(const std::string& Path) { return EndsWith(".qxd", Path) || EndsWith(".q4xd", Path); }

}  // namespace

namespace {

// The date in the process's short form and the time of day ("15-06-2020 10:11").
std::string DateTimeText(std::time_t T) {
  std::tm local{};
  localtime_r(&T, &local);
  char time[8];
  std::strftime(time, sizeof time, "%H:%M", &local);
  const std::string date = DateText(DateOfTime(T));
  return date.empty() ? std::string(time) : date + " " + time;
}

// The member's name below the archive's inner folder marker: "P1/a.bmp" for "$Xray$/P1/a.bmp"
// (and for "$Xray$//P1/a.bmp" of earlier exports).
std::string KnownMemberName(const std::string& Name) {
  if (Name.size() < 2 || Name[0] != '$') return Name;
  const std::size_t close = Name.find('$', 1);
  if (close == std::string::npos || close + 1 >= Name.size() || Name[close + 1] != '/') return Name;
  const std::size_t rest = Name.find_first_not_of('/', close + 1);
  return rest == std::string::npos ? Name : Name.substr(rest);
}

}  // namespace

std::string TQuarnArchive::ReplaceQuestion(const std::string& Target, const std::string& MemberName,
                                           long long MemberSize, std::time_t MemberTime, const std::string& Archive) {
  std::error_code ec;
  const auto size = fs::file_size(Target, ec);
  const long long existingSize = ec ? 0 : static_cast<long long>(size);
  const std::string from = Archive.empty() ? "the archive" : "the archive \"" + Archive + "\"";
  return "The folder already contains this file.\n\nWould you like to replace the existing file:\n  " + Target +
         "\n  " + SizeText(existingSize) + "  " + DateTimeText(FileTime(Target)) + "\n\nwith this one from " + from +
         ":\n  " + KnownMemberName(MemberName) + "\n  " + SizeText(MemberSize) + "  " + DateTimeText(MemberTime);
}

std::vector<std::string> TQuarnArchive::CreateArchive(const IXMLPatient& Patient, const std::string& PatientFilename) {
  if (FFileName.empty()) return {};
  if (!Environment) throw EXMLError("the archive has no settings");
  // The member names go into a copy; the open document keeps its own file names.
  TXMLDocument copy;
  copy.LoadFromString(XmlNodeToString(Patient), "the patient");
  IXMLPatient written = GetPatient(copy);

  std::map<std::string, std::string> sources;  // member name to the picture file it holds
  std::vector<std::pair<std::string, std::string>> pictures;  // member name and file, in member order
  std::vector<std::string> leftOut;
  IXMLStages stages = Patient->Stages(), writtenStages = written->Stages();
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr, w = writtenStages ? writtenStages->GetFirst() : nullptr;
       stage && w; stage = stages->GetNext(stage), w = writtenStages->GetNext(w))
    for (const char* analysisName : kAnalyses) {
      IXMLNode analysis = stage->FindChild(analysisName), writtenAnalysis = w->FindChild(analysisName);
      if (!analysis || !writtenAnalysis) continue;
      for (const char* kind : kPictures) {
        IXMLNode node = analysis->FindChild(kind);
        IXMLPicture picture = node ? node->TryAs<TXMLPicture>() : nullptr;
        if (!picture) continue;
        if (!picture->IsLoaded()) {
          if (!picture->GetFilename().empty()) leftOut.push_back(picture->GetFilename());
          continue;
        }
        const std::string file = picture->GetFilename();
        const std::string prefix = std::string("$") + kind + "$/";
        const auto below = BelowFolder(file, Environment->GetPropertyText(std::string("Data.") + kind + "Path"));
        std::string name = prefix + SurvivingMemberName(Slashes(
                                        below ? *below
                                              : FolderNamePart(PatientFolderName) + "/Stage" + stage->No() + "/" +
                                                    fs::path(file).filename().string()));
        // Two different pictures never share a member: a later one gets a number before its extension.
        const fs::path base(name);
        for (int n = 2; sources.count(name) && sources[name] != file; ++n)
          name = NumberedName(base, n);
        if (!sources.count(name)) {
          pictures.emplace_back(name, file);
          sources[name] = file;
        }
        writtenAnalysis->FindChild(kind)->SetChildText("Filename", name);
      }
    }

  const std::string patientFile = Slashes(PatientFilename);
  const auto below = BelowFolder(patientFile, Slashes(Environment->GetPropertyText("Data.KorviPath")));
  const std::string member = below ? *below : fs::path(patientFile).filename().string();
  bool eightBit = FitsEightBit(member);
  for (const auto& picture : pictures) eightBit = eightBit && FitsEightBit(picture.first);
  if (eightBit) {
    // Extraction reads every name as UTF-8 when each of them is valid UTF-8.
    bool valid = true, high = false;
    const auto look = [&](const std::string& Name) {
      const std::string bytes = Utf8ToAnsi(Name);
      valid = valid && IsValidUtf8(bytes);
      high = high || HoldsEightBit(bytes);
    };
    look(member);
    for (const auto& picture : pictures) look(picture.first);
    eightBit = !(valid && high);
  }
  const auto stored = [&](const std::string& Name) { return eightBit ? Utf8ToAnsi(Name) : Name; };

  TAtomicFile out(FFileName);
  TTarWriter tar(FFileName.string(), out);
  for (const auto& [name, file] : pictures) tar.AddFile(stored(name), file);
  tar.Add(stored(member), EightBitText(XmlNodeToString(written)), TodayMidnight());
  tar.Finish();
  out.Commit();
  return leftOut;
}

namespace {

struct TMember {
  std::string Raw;   // as stored
  std::string Name;  // as read
  mode_t Type = 0;
  bool Link = false;
  fs::path Target;
  bool Directory = false;
};

[[noreturn]] void Refuse(const fs::path& Archive, const std::string& Name, const std::string& Why) {
  throw EFileError(Archive.string() + ": the member \"" + Name + "\" is refused: " + Why + "; nothing was extracted");
}

// The longest name of one path component where Folder is (or would be made).
std::size_t NameMax(fs::path Folder) {
  std::error_code ec;
  while (Folder.has_relative_path() && !fs::exists(Folder, ec)) Folder = Folder.parent_path();
  const long n = pathconf(Folder.empty() ? "." : Folder.c_str(), _PC_NAME_MAX);
  return n > 0 ? std::size_t(n) : 255;
}

// Why the file a member would be written to cannot be written there; empty when it can.
std::string TargetProblem(const fs::path& Base, const fs::path& Target, bool Directory) {
  const std::size_t nameMax = NameMax(Target.parent_path());
  const fs::path relative = Target.lexically_relative(Base);
  for (const fs::path& part : relative)
    if (part.string().size() > nameMax) return "its name is too long";
  // Room for the shortest temporary beside it.
  if (Target.string().size() + 32 >= PATH_MAX) return "its name is too long";

  // A link already in the folder must not lead the file out of it.
  std::error_code ec;
  const fs::path realBase = fs::weakly_canonical(Base, ec);
  if (ec) return "its folder cannot be found (" + ec.message() + ")";
  const fs::path realFolder = fs::weakly_canonical(Directory ? Target : Target.parent_path(), ec);
  if (ec) return "its folder cannot be found (" + ec.message() + ")";
  const fs::path inside = realFolder.lexically_relative(realBase);
  if (inside.empty() || *inside.begin() == "..") return "a link would lead it outside its folder";

  for (fs::path folder = Target.parent_path(); folder != Base && folder.has_relative_path(); folder = folder.parent_path())
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
      return "\"" + folder.string() + "\" is a file, not a folder";
  // What stands at the member's own name: a link there is neither followed (it may lead anywhere,
  // to a device, or round in a circle) nor silently replaced.
  if (struct stat at {}; !Directory && lstat(Target.c_str(), &at) == 0) {
    if (S_ISLNK(at.st_mode)) {
      const fs::path to = fs::read_symlink(Target, ec);
      return "a symbolic link of that name is there" + (ec ? std::string() : " (to \"" + to.string() + "\")") +
             ", which an archive never writes through";
    }
    if (!S_ISREG(at.st_mode) && !S_ISDIR(at.st_mode))
      return "\"" + Target.string() + "\"" + NotPlainFileReason(Target).substr(2);
  }
  if (!Directory && fs::is_directory(Target, ec)) return "a folder of that name is there";
  if (Directory && fs::exists(Target, ec) && !fs::is_directory(Target, ec)) return "a file of that name is there";
  if (!Directory && FileIsReadOnly(Target)) return "the file of that name there is read-only";
  fs::path folder = Directory ? Target : Target.parent_path();
  while (folder.has_relative_path() && !fs::exists(folder, ec)) folder = folder.parent_path();
  if (access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) return "\"" + folder.string() + "\" cannot be written";
  return {};
}

// A member's data written to Out as it comes, holes kept; Check (when given) sees the bytes as
// they read, holes as zeros, and Head receives the first of them.
void WriteMember(TTarReader& Reader, archive_entry* Entry, TAtomicFile& Out, TUtf8Pieces* Check = nullptr,
                 std::string* Head = nullptr) {
  std::uint64_t end = 0;
  constexpr std::string_view zero("\0", 1);
  Reader.Data([&](std::uint64_t Offset, std::string_view Block) {
    Out.WriteAt(Offset, Block);
    if (Check) {
      if (Offset != end) Check->Feed(zero, nullptr);
      Check->Feed(Block, nullptr);
    }
    if (Head && Offset == Head->size() && Head->size() < 512) Head->append(Block.substr(0, 512 - Head->size()));
    end = std::max(end, Offset + Block.size());
  });
  const la_int64_t size = archive_entry_size_is_set(Entry) ? archive_entry_size(Entry) : 0;
  if (size > 0 && std::uint64_t(size) > end) {
    Out.Resize(std::uint64_t(size));
    if (Check) Check->Feed(zero, nullptr);
  }
  if (Check) Check->Finish(nullptr);
}

}  // namespace

TArchiveExtraction TQuarnArchive::ExtractArchive() {
  if (!Environment) throw EXMLError("the archive has no settings");
  const std::pair<const char*, const char*> prefixes[] = {
      {"$Xray$/", "Data.XrayPath"}, {"$Photo$/", "Data.PhotoPath"}, {"$Model$/", "Data.ModelPath"}};

  // Every name and target is checked before anything is written.
  std::vector<TMember> members;
  {
    TTarReader reader(FFileName);
    while (archive_entry* entry = reader.Next()) {
      const char* raw = archive_entry_pathname(entry);
      TMember m;
      m.Raw = raw ? raw : "";
      m.Type = archive_entry_filetype(entry);
      m.Link = archive_entry_hardlink(entry) || m.Type == AE_IFLNK;
      members.push_back(std::move(m));
    }
  }
  // The names are in one encoding for the whole archive: UTF-8 when all of them are, else the
  // older editions' 8-bit code page.
  const bool utf8 = std::all_of(members.begin(), members.end(), [](const TMember& m) { return IsValidUtf8(m.Raw); });
  std::map<fs::path, const TMember*> folders;  // every folder a file member needs, with that member
  for (TMember& m : members) {
    m.Name = utf8 ? m.Raw : AnsiToUtf8(m.Raw);
    if (m.Link) Refuse(FFileName, m.Name, "it is a link");
    m.Directory = m.Type == AE_IFDIR;
    if (!m.Directory && m.Type != AE_IFREG) Refuse(FFileName, m.Name, "it is no plain file");
    std::string name = Slashes(m.Name);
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
    // "$Photo$//Stage2/a.jpg" (a patient without identifier) lies below the photo folder, as the
    // prefix's folder and the rest joined name it.
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    if (rest.empty()) Refuse(FFileName, m.Name, "it names no file");
    fs::path base = fs::path(Slashes(folder)).lexically_normal();
    if (!base.has_filename() && base.has_relative_path()) base = base.parent_path();
    m.Target = (base / rest).lexically_normal();
    const fs::path relative = m.Target.lexically_relative(base);
    if (folder.empty() || relative.empty() || *relative.begin() == ".." || *relative.begin() == ".")
      Refuse(FFileName, m.Name, "it would land outside its folder");
    if (const std::string problem = TargetProblem(base, m.Target, m.Directory); !problem.empty())
      Refuse(FFileName, m.Name, problem);
    if (!m.Directory)
      for (fs::path f = m.Target.parent_path(); f != base && f.has_relative_path(); f = f.parent_path()) folders.emplace(f, &m);
  }
  for (const TMember& m : members)
    if (!m.Directory)
      if (const auto clash = folders.find(m.Target); clash != folders.end())
        Refuse(FFileName, m.Name, "it is the folder of \"" + clash->second->Name + "\"");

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
          Prompt ? Prompt->AskReplace(ReplaceQuestion(target, m.Name, archive_entry_size(entry),
                                                      archive_entry_mtime(entry), FFileName.string()))
                 : EReplaceAnswer::No;
      if (answer == EReplaceAnswer::NoToAll) skipAll = true;
      if (answer == EReplaceAnswer::YesToAll) replaceAll = true;
      if (answer == EReplaceAnswer::No || answer == EReplaceAnswer::NoToAll) continue;
    }
    fs::create_directories(m.Target.parent_path(), ec);
    if (ec) throw EFileError(m.Target.parent_path().string() + ": the folder cannot be made (" + ec.message() + ")");
    if (patient) {
      // Read as it came first: its encoding is known only once all of it has been seen.
      TAtomicFile raw(m.Target, ELinks::Replace);
      TUtf8Pieces check;
      std::string head;
      WriteMember(reader, entry, raw, &check, &head);
      TAtomicFile out(m.Target, ELinks::Replace);
      WritePatientText(raw.TemporaryPath(), head, check.Valid(), out);
      out.Commit();
    } else {
      TAtomicFile out(m.Target, ELinks::Replace);
      WriteMember(reader, entry, out);
      out.Commit();
    }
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
            std::string rest = name.substr(prefix.size());
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);  // where extraction put it
            name = JoinPath(Environment->GetPropertyText(std::string("Data.") + prefixKind + "Path"), rest);
            break;
          }
        }
        picture->SetFilename(NormalizeStoredPathSeparators(name));
      }
    }
}
