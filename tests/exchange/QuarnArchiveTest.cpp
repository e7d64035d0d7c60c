// The patient archive: member order, names and dates as tar lists them; extraction under other
// folder settings with local picture paths; the replace questions; and member names that would
// write outside the target folders, refused before anything is written.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <string>

#include "tests/exchange/ExchangeFixtures.h"
#include "exchange/QuarnArchive.h"
#include "model/Bitmap32.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Encoding.h"
#include "model/Errors.h"
#include "model/Picture.h"
#include "model/PictureFile.h"
#include "model/PointData.h"
#include "model/Stage.h"

namespace {

using namespace exchange_test;

struct ScriptedPrompt : IReplacePrompt {
  std::deque<EReplaceAnswer> Answers;
  std::vector<std::string> Questions;
  EReplaceAnswer AskReplace(const std::string& Text) override {
    Questions.push_back(Text);
    if (Answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << Text;
      return EReplaceAnswer::No;
    }
    EReplaceAnswer a = Answers.front();
    Answers.pop_front();
    return a;
  }
};

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t end = s.find('\n', i);
    if (end == std::string::npos) end = s.size();
    lines.push_back(s.substr(i, end - i));
    i = end + 1;
  }
  return lines;
}

std::string LocalDay(std::time_t t, const char* format = "%Y-%m-%d") {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, format, &tm);
  return buffer;
}

std::time_t PictureTime() {
  std::tm tm{};
  tm.tm_year = 2020 - 1900;
  tm.tm_mon = 5;
  tm.tm_mday = 15;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::time_t FileTime(const fs::path& file) {
  return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(fs::last_write_time(file)));
}

void MakePicture(const fs::path& file, std::uint32_t colour) {
  fs::create_directories(file.parent_path());
  WriteBmpFile(TBitmap32(4, 3, colour), file.string());
  fs::last_write_time(file, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(PictureTime())));
}

IXMLPicture Picture(const IXMLPatient& patient, int stage, const char* analysis, const char* kind) {
  return patient->GetStageByNo(stage)->FindChild(analysis)->FindChild(kind)->As<TXMLPicture>();
}

// A patient with pictures inside and outside the folders of the sending installation.
class ArchiveTest : public ::testing::Test {
protected:
  void SetUp() override {
    Root = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    From = std::make_unique<Settings>(Root / "A/data", Root / "A/xray", Root / "A/photo", Root / "A/model");
    To = std::make_unique<Settings>(Root / "B/data", Root / "B/xray", Root / "B/photo", Root / "B/model");
    Source = ImportFile(kData / "WholePatient.qrn");
    IXMLPatient p = Source->Patient;
    const std::pair<IXMLPicture, fs::path> pictures[] = {
        {Picture(p, 1, "Lateral", "Xray"), Root / "A/xray/P1/a.bmp"},
        {Picture(p, 1, "Lateral", "Photo"), Root / "elsewhere/one/a.bmp"},
        {Picture(p, 1, "Frontal", "Photo"), Root / "elsewhere/two/a.bmp"},
        {Picture(p, 1, "UpperArch", "Model"), Root / "A/model/m.bmp"},
    };
    std::uint32_t colour = 0xFF102030;
    for (const auto& [picture, file] : pictures) {
      MakePicture(file, colour++);
      picture->SetFilename(file.string());
      picture->Load();
      ASSERT_TRUE(picture->IsLoaded());
    }
    MakePicture(Root / "A/xray/P1/b.bmp", 0xFF000000);  // named but never loaded: not archived
    Picture(p, 2, "Lateral", "Xray")->SetFilename((Root / "A/xray/P1/b.bmp").string());
    ArchiveFile = Root / "p.q4xa";
    TQuarnArchive archive(ArchiveFile);
    archive.Environment = From->Env;
    archive.PatientFolderName = "A 123";
    Before = XmlNodeToString(p);
    archive.CreateArchive(p, (Root / "A/data/P1/p.q4xd").string());
  }
  TArchiveExtraction Extract(IReplacePrompt* prompt, Settings& settings) {
    TQuarnArchive archive(ArchiveFile);
    archive.Environment = settings.Env;
    archive.Prompt = prompt;
    return archive.ExtractArchive();
  }
  // Archives P under FolderName as an export does; the pictures it left out.
  std::vector<std::string> Archive(const IXMLPatient& P, const std::string& FolderName) {
    TQuarnArchive archive(ArchiveFile);
    archive.Environment = From->Env;
    archive.PatientFolderName = FolderName;
    return archive.CreateArchive(P, (Root / "A/data/P1/p.q4xd").string());
  }
  // The archive extracted into an empty B and its patient read with the picture names an import
  // gives them (its document kept in Arrived); null when no patient was extracted.
  IXMLPatient Arrive() {
    fs::remove_all(Root / "B");
    const TArchiveExtraction result = Extract(nullptr, *To);
    if (!result.PatientExtracted) return nullptr;
    Arrived = std::make_unique<TXMLDocument>();
    Arrived->LoadFromFile(result.PatientFile);
    IXMLPatient patient = GetPatient(*Arrived);
    TQuarnArchive reader(ArchiveFile);
    reader.Environment = To->Env;
    reader.UpdatePictureFileNames(patient);
    return patient;
  }
  std::vector<fs::path> Targets() const {
    return {Root / "B/xray/P1/a.bmp", Root / "B/photo/A 123/Stage1/a.bmp", Root / "B/photo/A 123/Stage1/a (2).bmp",
            Root / "B/model/m.bmp", Root / "B/data/P1/p.q4xd"};
  }
  fs::path Root, ArchiveFile;
  std::unique_ptr<Settings> From, To;
  std::unique_ptr<exchange_test::Imported> Source;
  std::string Before;
  std::unique_ptr<TXMLDocument> Arrived;
};

TEST_F(ArchiveTest, TarListsThePicturesStageByStageAndThePatientLast) {
  EXPECT_EQ(XmlNodeToString(Source->Patient), Before);  // the open document keeps its names
  const std::vector<std::string> names = SplitLines(Shell("tar -tf '" + ArchiveFile.string() + "'"));
  EXPECT_EQ(names, (std::vector<std::string>{"$Xray$/P1/a.bmp", "$Photo$/A 123/Stage1/a.bmp",
                                             "$Photo$/A 123/Stage1/a (2).bmp", "$Model$/m.bmp", "P1/p.q4xd"}));
  const std::vector<std::string> listing = SplitLines(Shell("tar -tvf '" + ArchiveFile.string() + "' 2>&1"));
  ASSERT_EQ(listing.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_NE(listing[i].find(LocalDay(PictureTime(), "%Y-%m-%d %H:%M")), std::string::npos) << listing[i];
  EXPECT_NE(listing[4].find(LocalDay(std::time(nullptr)) + " 00:00"), std::string::npos) << listing[4];
}

// A picture that cannot be read ends the export and leaves the archive as it was; a patient path
// written with backslashes still gives a member with "/".
TEST_F(ArchiveTest, AnUnreadablePictureLeavesTheOldArchive) {
  const std::string old = Bytes(ArchiveFile);
  fs::remove(Root / "elsewhere/two/a.bmp");
  TQuarnArchive archive(ArchiveFile);
  archive.Environment = From->Env;
  archive.PatientFolderName = "A 123";
  EXPECT_THROW(archive.CreateArchive(Source->Patient, (Root / "A/data/P1/p.q4xd").string()), EFileError);
  EXPECT_EQ(Bytes(ArchiveFile), old);
  EXPECT_EQ(XmlNodeToString(Source->Patient), Before);

  IXMLPatient p = Source->Patient;
  for (const char* analysis : {"Lateral", "Frontal", "UpperArch"})
    for (const char* kind : {"Xray", "Photo", "Model"})
      if (IXMLNode node = p->GetStageByNo(1)->FindChild(analysis)->FindChild(kind)) node->As<TXMLPicture>()->Clean();
  archive.CreateArchive(p, (Root / "A/data").string() + "/P1\\Sub\\p.q4xd");
  EXPECT_EQ(SplitLines(Shell("tar -tf '" + ArchiveFile.string() + "'")), std::vector<std::string>{"P1/Sub/p.q4xd"});
}

TEST_F(ArchiveTest, ExtractionUnderOtherFoldersGivesLocalPictures) {
  const TArchiveExtraction result = Extract(nullptr, *To);
  EXPECT_EQ(result.PatientFile, (Root / "B/data/P1/p.q4xd").string());
  EXPECT_TRUE(result.PatientExtracted);
  for (const fs::path& target : Targets()) EXPECT_TRUE(fs::exists(target)) << target;
  EXPECT_EQ(Bytes(Root / "B/xray/P1/a.bmp"), Bytes(Root / "A/xray/P1/a.bmp"));
  EXPECT_EQ(Bytes(Root / "B/photo/A 123/Stage1/a (2).bmp"), Bytes(Root / "elsewhere/two/a.bmp"));
  EXPECT_EQ(FileTime(Root / "B/xray/P1/a.bmp"), PictureTime());

  // The patient file: UTF-8 with a byte-order mark, CR LF line ends, pictures by member name.
  const std::string text = Bytes(result.PatientFile);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(text.find("<FirstName>S\xC3\xB8ren</FirstName>\r\n"), std::string::npos);
  std::size_t lf = 0, crlf = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') ++lf, crlf += i > 0 && text[i - 1] == '\r';
  EXPECT_EQ(crlf, lf);

  TXMLDocument doc;
  doc.LoadFromFile(result.PatientFile);
  IXMLPatient patient = GetPatient(doc);
  EXPECT_EQ(Picture(patient, 1, "Lateral", "Xray")->GetFilename(), "$Xray$/P1/a.bmp");
  TQuarnArchive archive(ArchiveFile);
  archive.Environment = To->Env;
  archive.UpdatePictureFileNames(patient);
  EXPECT_EQ(Picture(patient, 1, "Lateral", "Xray")->GetFilename(), (Root / "B/xray/P1/a.bmp").string());
  EXPECT_EQ(Picture(patient, 1, "Frontal", "Photo")->GetFilename(), (Root / "B/photo/A 123/Stage1/a (2).bmp").string());
  EXPECT_EQ(Picture(patient, 1, "UpperArch", "Model")->GetFilename(), (Root / "B/model/m.bmp").string());
  EXPECT_EQ(Picture(patient, 2, "Lateral", "Xray")->GetFilename(), (Root / "A/xray/P1/b.bmp").string());
  EXPECT_TRUE(Picture(patient, 1, "Lateral", "Xray")->Load().X == 4);
}

TEST_F(ArchiveTest, TheReplaceQuestions) {
  ShortDateSettings() = TShortDateSettings();  // the questions show dates in the process's form
  Extract(nullptr, *To);
  auto mark = [&] {
    for (const fs::path& target : Targets()) WriteBytes(target, "old");
  };
  // No for the first, Yes to All for the rest: asked twice.
  mark();
  ScriptedPrompt prompt;
  prompt.Answers = {EReplaceAnswer::No, EReplaceAnswer::YesToAll};
  EXPECT_TRUE(Extract(&prompt, *To).PatientExtracted);
  ASSERT_EQ(prompt.Questions.size(), 2u);
  EXPECT_EQ(prompt.Questions[0].rfind("The folder already contains this file.\n\nWould you like to replace the existing file:\n  " +
                                          Targets()[0].string() + "\n  3 bytes  ",
                                      0),
            0u)
      << prompt.Questions[0];
  // The pictures by the names the user knows: the archive's file and the picture's below its
  // folder, not the archive's inner "$Xray$"; both dates with the time of day.
  EXPECT_NE(prompt.Questions[0].find("\n\nwith this one from the archive \"" + ArchiveFile.string() + "\":\n  P1/a.bmp\n  "),
            std::string::npos)
      << prompt.Questions[0];
  EXPECT_EQ(prompt.Questions[0].find("$Xray$"), std::string::npos) << prompt.Questions[0];
  const std::size_t dated = prompt.Questions[0].rfind(" bytes  2020-06-15 ");
  ASSERT_NE(dated, std::string::npos) << prompt.Questions[0];
  const std::string time = prompt.Questions[0].substr(dated + std::string(" bytes  2020-06-15 ").size());
  EXPECT_TRUE(time.size() == 5 && time[2] == ':') << prompt.Questions[0];
  EXPECT_EQ(Bytes(Targets()[0]), "old");
  for (std::size_t i = 1; i < Targets().size(); ++i) EXPECT_NE(Bytes(Targets()[i]), "old") << Targets()[i];

  // No to All: one question, no existing file replaced, a missing one still extracted; the
  // patient was not extracted and the result says so.
  mark();
  fs::remove(Targets()[3]);
  ScriptedPrompt declining;
  declining.Answers = {EReplaceAnswer::NoToAll};
  const TArchiveExtraction kept = Extract(&declining, *To);
  EXPECT_EQ(declining.Questions.size(), 1u);
  EXPECT_FALSE(kept.PatientExtracted);
  EXPECT_EQ(kept.PatientFile, Targets()[4].string());
  for (std::size_t i = 0; i < Targets().size(); ++i)
    EXPECT_EQ(Bytes(Targets()[i]) == "old", i != 3) << Targets()[i];

  // In expert mode nothing is asked and everything is replaced.
  Settings expert(Root / "B/data", Root / "B/xray", Root / "B/photo", Root / "B/model", "Expert");
  ScriptedPrompt silent;
  EXPECT_TRUE(Extract(&silent, expert).PatientExtracted);
  EXPECT_TRUE(silent.Questions.empty());
  for (const fs::path& target : Targets()) EXPECT_NE(Bytes(target), "old") << target;
}

// A size under 1 kB is given in bytes, where tenths of a kB would say "0kB".
TEST(QuarnArchive, TheReplaceQuestionGivesSmallSizesInBytes) {
  const std::pair<long long, const char*> sizes[] = {{0, "0 bytes"},  {1, "1 byte"},   {5, "5 bytes"},
                                                     {1023, "1023 bytes"}, {1024, "1kB"}, {1536, "1.5kB"},
                                                     {2048, "2kB"}, {10 * 1024 * 1024, "10240kB"}};
  for (const auto& [size, text] : sizes) {
    const std::string question = TQuarnArchive::ReplaceQuestion("/no/such/file", "$Xray$/a.bmp", size, 43831);
    EXPECT_NE(question.find("\n  a.bmp\n  " + std::string(text) + "  "), std::string::npos) << question;
  }
  const fs::path root = Scratch("replace-sizes");
  WriteBytes(root / "five.bmp", "12345");
  EXPECT_NE(TQuarnArchive::ReplaceQuestion((root / "five.bmp").string(), "$Xray$/a.bmp", 5, 43831)
                .find((root / "five.bmp").string() + "\n  5 bytes  "),
            std::string::npos);
}

// Folder names the patient file cannot carry as they are (a control character, which its writer
// drops; blanks before a "/", which reading a picture's file name drops) would name files that
// are not there once extracted: the member names leave them out, so every picture arrives under
// the name the extracted patient gives it.
TEST_F(ArchiveTest, PicturesInFoldersThePatientFileCannotNameArriveAll) {
  IXMLPatient p = Source->Patient;
  const fs::path odd = Root / "A/xray/P\x02" "1/c.bmp";
  MakePicture(odd, 0xFF445566);
  Picture(p, 1, "Lateral", "Xray")->SetFilename(odd.string());
  ASSERT_TRUE(Picture(p, 1, "Lateral", "Xray")->Load().X == 4);
  for (const std::string folderName : {"A\x01 123 ", "A 123\t", " /", ""}) {
    SCOPED_TRACE(folderName);
    Archive(p, folderName);
    IXMLPatient patient = Arrive();
    ASSERT_TRUE(patient);
    const std::pair<const char*, const char*> archived[] = {
        {"Lateral", "Xray"}, {"Lateral", "Photo"}, {"Frontal", "Photo"}, {"UpperArch", "Model"}};
    for (const auto& [analysis, kind] : archived) {
      SCOPED_TRACE(std::string(analysis) + " " + kind);
      IXMLPicture arrived = Picture(patient, 1, analysis, kind);
      EXPECT_EQ(arrived->GetFilename().rfind((Root / "B").string(), 0), 0u) << arrived->GetFilename();
      EXPECT_EQ(arrived->Load().X, 4) << arrived->GetFilename();
      EXPECT_EQ(Bytes(arrived->GetFilename()), Bytes(Picture(p, 1, analysis, kind)->GetFilename()));
    }
  }
}

// Danish letters in a folder name travel as the older editions' 8-bit names and arrive as the
// same UTF-8 folder; a folder setting without its final "/" does not take in its namesakes.
TEST_F(ArchiveTest, FolderNamesWithDanishLetters) {
  Settings bare(Root / "A/data", Root / "A/xray", Root / "A/photo", Root / "A/mod", "Standard");
  TQuarnArchive archive(ArchiveFile);
  archive.Environment = bare.Env;
  bare.Env->SetPropertyText("Data.ModelPath", (Root / "A/mod").string());  // /A/model is no file of it
  archive.PatientFolderName = "\xC3\x86r\xC3\xB8 1";
  archive.CreateArchive(Source->Patient, (Root / "A/data/P1/p.q4xd").string());
  const std::vector<std::string> names =
      SplitLines(Shell("tar --quoting-style=literal -tf '" + ArchiveFile.string() + "'"));
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[1], "$Photo$/\xC6r\xF8 1/Stage1/a.bmp");
  EXPECT_EQ(names[3], "$Model$/\xC6r\xF8 1/Stage1/m.bmp");

  const TArchiveExtraction result = Extract(nullptr, *To);
  EXPECT_EQ(Bytes(Root / "B/photo/\xC3\x86r\xC3\xB8 1/Stage1/a.bmp"), Bytes(Root / "elsewhere/one/a.bmp"));
  TXMLDocument doc;
  doc.LoadFromFile(result.PatientFile);
  IXMLPatient patient = GetPatient(doc);
  TQuarnArchive reader(ArchiveFile);
  reader.Environment = To->Env;
  reader.UpdatePictureFileNames(patient);
  EXPECT_EQ(Picture(patient, 1, "Lateral", "Photo")->GetFilename(), (Root / "B/photo/\xC3\x86r\xC3\xB8 1/Stage1/a.bmp").string());

  // Letters the 8-bit code page lacks stay UTF-8 rather than turning into "?".
  const std::string lodz = "\xC5\x81\xC3\xB3" "d\xC5\xBA", lukasz = "\xC5\x81ukasz";
  Source->Patient->Maindata()->FirstNameNode()->SetText(lukasz);
  archive.PatientFolderName = lodz;
  archive.CreateArchive(Source->Patient, (Root / "A/data/P1/p.q4xd").string());
  Settings expert(Root / "B/data", Root / "B/xray", Root / "B/photo", Root / "B/model", "Expert");
  const TArchiveExtraction wide = Extract(nullptr, expert);
  EXPECT_TRUE(fs::exists(Root / "B/photo" / lodz / "Stage1/a.bmp"));
  TXMLDocument wideDoc;
  wideDoc.LoadFromFile(wide.PatientFile);
  IXMLPatient widePatient = GetPatient(wideDoc);
  EXPECT_EQ(widePatient->Maindata()->FirstNameNode()->Text(), lukasz);
  reader.UpdatePictureFileNames(widePatient);
  EXPECT_EQ(Picture(widePatient, 1, "Lateral", "Photo")->GetFilename(), (Root / "B/photo" / lodz / "Stage1/a.bmp").string());

  // The prefix counts at the start of a file name only, in any letter case.
  Picture(patient, 1, "Lateral", "Xray")->SetFilename("$xray$/a/$Photo$/b.bmp");
  Picture(patient, 1, "Frontal", "Xray")->SetFilename("old/$Xray$/c.bmp");
  reader.UpdatePictureFileNames(patient);
  EXPECT_EQ(Picture(patient, 1, "Lateral", "Xray")->GetFilename(), (Root / "B/xray/a/$Photo$/b.bmp").string());
  EXPECT_EQ(Picture(patient, 1, "Frontal", "Xray")->GetFilename(), "old/$Xray$/c.bmp");
}

// "P1 " and "P1" are two folders: two X-rays that differ by that blank travel as two members and
// arrive as two files, each stage with its own; a picture named but not there is left out and
// said so.
TEST_F(ArchiveTest, FoldersThatDifferByATrailingBlankStayTwo) {
  IXMLPatient p = Source->Patient;
  const fs::path blank = Root / "A/xray/P1 /a.bmp", plain = Root / "A/xray/P1/a.bmp";
  MakePicture(blank, 0xFF776655);
  ASSERT_NE(Bytes(blank), Bytes(plain));
  Picture(p, 1, "Lateral", "Xray")->SetFilename(blank.string());
  Picture(p, 2, "Lateral", "Xray")->SetFilename(plain.string());
  for (int stage : {1, 2}) ASSERT_EQ(Picture(p, stage, "Lateral", "Xray")->Load().X, 4);
  EXPECT_EQ(Picture(p, 1, "Lateral", "Xray")->GetFilename(), blank.string());
  const fs::path gone = Root / "A/photo/gone.bmp";
  Picture(p, 1, "Frontal", "Photo")->SetFilename(gone.string());
  Picture(p, 1, "Frontal", "Photo")->Load();
  EXPECT_EQ(Archive(p, "A 123"), std::vector<std::string>{gone.string()});
  const std::vector<std::string> names = SplitLines(Shell("tar --quoting-style=literal -tf '" + ArchiveFile.string() + "'"));
  EXPECT_EQ(names, (std::vector<std::string>{"$Xray$/P1 /a.bmp", "$Photo$/A 123/Stage1/a.bmp", "$Model$/m.bmp",
                                             "$Xray$/P1/a.bmp", "P1/p.q4xd"}));

  IXMLPatient patient = Arrive();
  ASSERT_TRUE(patient);
  EXPECT_EQ(Picture(patient, 1, "Lateral", "Xray")->GetFilename(), (Root / "B/xray/P1 /a.bmp").string());
  EXPECT_EQ(Picture(patient, 2, "Lateral", "Xray")->GetFilename(), (Root / "B/xray/P1/a.bmp").string());
  EXPECT_EQ(Picture(patient, 1, "Frontal", "Photo")->GetFilename(), gone.string());
  for (int stage : {1, 2}) {
    IXMLPicture arrived = Picture(patient, stage, "Lateral", "Xray");
    EXPECT_EQ(arrived->Load().X, 4) << stage;
    EXPECT_EQ(Bytes(arrived->GetFilename()), Bytes(stage == 1 ? blank : plain)) << stage;
  }
}

// Two pictures whose names are as long as a file name can be: the second's number takes the
// place of the end of its stem (never of half a letter), and the archive imports whole.
TEST_F(ArchiveTest, NamesAsLongAsAFileNameCanBeImportWhenNumberedApart) {
  for (const std::string& stem : {std::string(251, 'n'), [] {
         std::string s;
         for (int i = 0; i < 125; ++i) s += "\xC3\xB8";
         return s + "x";
       }()}) {
    SCOPED_TRACE(stem.size());
    IXMLPatient p = Source->Patient;
    const fs::path one = Root / "elsewhere/one" / (stem + ".bmp"), two = Root / "elsewhere/two" / (stem + ".bmp");
    MakePicture(one, 0xFF010203);
    MakePicture(two, 0xFF040506);
    Picture(p, 1, "Lateral", "Photo")->SetFilename(one.string());
    Picture(p, 1, "Frontal", "Photo")->SetFilename(two.string());
    for (const char* analysis : {"Lateral", "Frontal"}) ASSERT_EQ(Picture(p, 1, analysis, "Photo")->Load().X, 4);
    Archive(p, "A 123");
    IXMLPatient patient = Arrive();
    ASSERT_TRUE(patient);
    const std::string second = Picture(patient, 1, "Frontal", "Photo")->GetFilename();
    EXPECT_TRUE(IsValidUtf8(second));
    EXPECT_LE(fs::path(second).filename().string().size(), 255u);
    EXPECT_NE(second.find(" (2).bmp"), std::string::npos) << second;
    EXPECT_EQ(Bytes(Picture(patient, 1, "Lateral", "Photo")->GetFilename()), Bytes(one));
    EXPECT_EQ(Bytes(second), Bytes(two));
  }
}

// Earlier exports wrote "$Photo$//Stage2/a.jpg" for a patient with neither identifier nor
// personal number: such a member lies below its folder, and the picture is named by that file.
TEST(QuarnArchive, AnEmptyPatientFolderNameExtractsBelowItsFolder) {
  const fs::path root = Scratch("empty-folder-name");
  Settings settings(root / "data", root / "xray", root / "photo", root / "model");
  const fs::path file = root / "p.q4xa";
  WriteBytes(file, MakeTar({{"$Photo$//Stage2/a.jpg", "jpeg"},
                            {"$Xray$///Stage2/b.bmp", "bmp"},
                            {"p.q4xd", "<Patient><Stages><Stage><No>2</No><Lateral><Xray><Filename>$Xray$///Stage2/b.bmp"
                                       "</Filename></Xray><Photo><Filename>$Photo$//Stage2/a.jpg</Filename></Photo>"
                                       "</Lateral></Stage></Stages></Patient>"}}));
  TQuarnArchive archive(file);
  archive.Environment = settings.Env;
  const TArchiveExtraction result = archive.ExtractArchive();
  EXPECT_EQ(Bytes(root / "photo/Stage2/a.jpg"), "jpeg");
  EXPECT_EQ(Bytes(root / "xray/Stage2/b.bmp"), "bmp");
  TXMLDocument doc;
  doc.LoadFromFile(result.PatientFile);
  IXMLPatient patient = GetPatient(doc);
  archive.UpdatePictureFileNames(patient);
  EXPECT_EQ(Picture(patient, 2, "Lateral", "Photo")->GetFilename(), (root / "photo/Stage2/a.jpg").string());
  EXPECT_EQ(Picture(patient, 2, "Lateral", "Xray")->GetFilename(), (root / "xray/Stage2/b.bmp").string());
}

// Nothing of an archive is written when one of its names would leave its folder.
TEST(QuarnArchive, UnsafeMemberNamesAreRefusedBeforeAnythingIsWritten) {
  const fs::path root = Scratch("unsafe");
  Settings settings(root / "data", root / "xray", root / "photo", root / "model");
  struct Case {
    TarMember Member;
    const char* Why;
  } cases[] = {
      {{"/tmp/evil.bmp", "x"}, "absolute"},
      {{"C:\\Quarn\\evil.bmp", "x"}, "absolute"},
      {{"../evil.bmp", "x"}, "\"..\""},
      {{"$Xray$/../evil.bmp", "x"}, "\"..\""},
      {{"P1\\..\\..\\evil.bmp", "x"}, "\"..\""},
      {{"$Photo$//../evil.bmp", "x"}, "\"..\""},
      {{"$Model$/.", "x"}, "outside its folder"},
      {{"$Xray$/link.bmp", "", '2', "/etc/passwd"}, "link"},
      {{"$Xray$/hard.bmp", "", '1', "$Xray$/good.bmp"}, "link"},
      {{"$Xray$/fifo", "", '6'}, "no plain file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Member.Name);
    const fs::path file = root / "bad.q4xa";
    WriteBytes(file, MakeTar({{"$Xray$/good.bmp", "good"}, c.Member, {"P1/p.q4xd", "<Patient/>"}}));
    TQuarnArchive archive(file);
    archive.Environment = settings.Env;
    try {
      archive.ExtractArchive();
      ADD_FAILURE() << "accepted";
    } catch (const EFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Why), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("nothing was extracted"), std::string::npos) << e.what();
    }
    for (const char* folder : {"data", "xray", "photo", "model"}) EXPECT_FALSE(fs::exists(root / folder)) << folder;
    EXPECT_FALSE(fs::exists(root / "evil.bmp") || fs::exists(root.parent_path() / "evil.bmp") || fs::exists("/tmp/evil.bmp"));
  }
}

// The prefix counts only at the start of a name, in any letter case; a patient file whose
// extension is in capitals is extracted as it is and is not the patient.
TEST(QuarnArchive, PrefixesAndPatientFilesByTheirNames) {
  const fs::path root = Scratch("prefix");
  Settings settings(root / "data", root / "xray", root / "photo", root / "model");
  const fs::path file = root / "p.q4xa";
  WriteBytes(file, MakeTar({{"$xray$/a/$Photo$/b.bmp", "b"},
                            {"P1/one.q4xd", "<Patient><MainData><FirstName>S\xF8ren</FirstName></MainData></Patient>"},
                            {"P1/two.Q4XD", "\xF8"}}));
  TQuarnArchive archive(file);
  archive.Environment = settings.Env;
  const TArchiveExtraction result = archive.ExtractArchive();
  EXPECT_EQ(Bytes(root / "xray/a/$Photo$/b.bmp"), "b");
  EXPECT_EQ(result.PatientFile, (root / "data/P1/one.q4xd").string());
  EXPECT_EQ(Bytes(root / "data/P1/one.q4xd"),
            "\xEF\xBB\xBF<Patient><MainData><FirstName>S\xC3\xB8ren</FirstName></MainData></Patient>\r\n");
  EXPECT_EQ(Bytes(root / "data/P1/two.Q4XD"), "\xF8");

  // A file that is no tar is an error naming it, and nothing is written.
  const Settings elsewhere(root / "other/data", root / "other/xray", root / "other/photo", root / "other/model");
  WriteBytes(file, "PATIENT\r\n  ID 1\r\n");
  TQuarnArchive garbage(file);
  garbage.Environment = elsewhere.Env;
  EXPECT_THROW(garbage.ExtractArchive(), EFileError);
  EXPECT_FALSE(fs::exists(root / "other"));
}

}  // namespace
