// The patient data folders: names checked before they become folders, the consolidation of a
// patient's pictures (standard and expert mode, "No to All", declined and failed copies) and the
// folders of Create Image Folders.

#include <gtest/gtest.h>

#include <string>

#include "tests/exchange/ExchangeFixtures.h"
#include "exchange/PatientTools.h"
#include "model/Collections.h"
#include "model/Errors.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Stage.h"

namespace {

using namespace exchange_test;

// Answers the questions from a script and records them.
struct Script : IConsolidationPrompt {
  std::vector<EReplaceAnswer> Replace;
  bool Delete = false;
  std::vector<std::string> Asked;
  EReplaceAnswer AskReplace(const std::string& text) override {
    Asked.push_back(text);
    EReplaceAnswer answer = Replace.empty() ? EReplaceAnswer::No : Replace.front();
    if (!Replace.empty()) Replace.erase(Replace.begin());
    return answer;
  }
  bool AskDeleteTemporary(const std::string& text) override {
    Asked.push_back(text);
    return Delete;
  }
};

// Patient 4711 without a personal number: stage 1 with a lateral X-ray and photo, stage 2 with an
// upper-arch model; the pictures lie in a temporary folder.
struct Fixture {
  fs::path Root;
  TXMLDocument Doc;
  IXMLPatient Patient;
  std::unique_ptr<Settings> Env;
  std::vector<std::string> Written;
  Fixture(const std::string& name, const std::string& mode, const std::string& identifier = "4711",
          const std::string& cpr = "") {
    Root = Scratch(name);
    const fs::path tmp = Root / "tmp";
    WriteBytes(tmp / "x1.bmp", "xray");
    WriteBytes(tmp / "p1.jpg", "photo");
    WriteBytes(tmp / "m2.bmp", "model");
    auto picture = [](const char* element, const fs::path& file) {
      return "<" + std::string(element) + "><Filename>" + file.string() + "</Filename></" + element + ">";
    };
    Doc.LoadFromString("<Patient><MainData><Identifier>" + identifier + "</Identifier>" +
                       (cpr.empty() ? "" : "<CPR>" + cpr + "</CPR>") +
                       "</MainData><Stages><Stage><No>1</No><Lateral>" + picture("Xray", tmp / "x1.bmp") +
                       picture("Photo", tmp / "p1.jpg") + "</Lateral></Stage><Stage><No>2</No><UpperArch>" +
                       picture("Model", tmp / "m2.bmp") + picture("Xray", tmp / "gone.bmp") +
                       "</UpperArch></Stage></Stages><Simulations/></Patient>");
    Patient = GetPatient(Doc);
    Env = std::make_unique<Settings>(Root / "data", Root / "xray", Root / "photo", Root / "model", mode);
  }
  IXMLPicture Picture(int stage, const char* element) {
    IXMLStage s = Patient->Stages()->GetStageByNo(stage);
    return (stage == 1 ? s->Lateral() : s->UpperArch())->GetPicture(element);
  }
  TConsolidation Consolidate(Script& prompt) {
    return ConsolidatePatient(Patient, Patient->Maindata()->IdentifierNode()->Text(), Env->Env, prompt, [this](const fs::path& f) {
      Written.push_back(f.string());
      WriteBytes(f, "patient");
    });
  }
};

TEST(PatientTools, NamesThatBecomeFoldersAreChecked) {
  EXPECT_EQ(SafeFileNamePart("4711"), "4711");
  EXPECT_EQ(SafeFileNamePart("AB-12 010203-1234"), "AB-12 010203-1234");
  EXPECT_EQ(SafeFileNamePart("../../etc"), ".._.._etc");
  EXPECT_EQ(SafeFileNamePart("a\\b/c:d\te\x01"), "a_b_c_d_e_");
  for (const char* refused : {"", "  ", ".", "..", " .. "}) EXPECT_THROW(SafeFileNamePart(refused), EQuarnError) << refused;
  EXPECT_EQ(StagePictureFolder("/x/", "4711", "2"), "/x/4711/Stage2/");
  EXPECT_EQ(StagePictureFolder("/x", "4711 0102", "1"), "/x/4711 0102/Stage1/");

  // A patient named ".." consolidates nothing and writes nothing.
  Fixture f("tools-refused", "Standard", "..");
  Script prompt;
  EXPECT_THROW(f.Consolidate(prompt), EQuarnError);
  EXPECT_TRUE(f.Written.empty());
  EXPECT_FALSE(fs::exists(f.Root / "xray"));
  EXPECT_EQ(f.Picture(1, "Xray")->GetFilename(), (f.Root / "tmp/x1.bmp").string());
}

TEST(PatientTools, TheFolderNameJoinsIdentifierAndPersonalNumber) {
  Fixture both("tools-name", "Standard", "AB-1", "010203-1234");
  EXPECT_EQ(PatientFolderName(both.Patient), "AB-1 010203-1234");
  TXMLDocument doc;
  doc.LoadFromString("<Patient><MainData><CPR>        -    </CPR></MainData></Patient>");
  EXPECT_EQ(PatientFolderName(GetPatient(doc)), "");
  EXPECT_EQ(DumpFileName("", "Lateral"), "Unknown_Lateral.bmp");
  EXPECT_EQ(DumpFileName("4711", "Lateral"), "4711_Lateral.bmp");
  EXPECT_EQ(DumpFileName("../x", "Frontal"), ".._x_Frontal.bmp");
}

TEST(PatientTools, ConsolidationMovesThePicturesIntoTheStageFolders) {
  Fixture f("tools-consolidate", "Standard");
  Script prompt;
  prompt.Delete = true;
  const TConsolidation result = f.Consolidate(prompt);
  const fs::path x1 = f.Root / "xray/4711/Stage1/x1.bmp";
  EXPECT_EQ(f.Picture(1, "Xray")->GetFilename(), x1.string());
  EXPECT_EQ(f.Picture(1, "Photo")->GetFilename(), (f.Root / "photo/4711/Stage1/p1.jpg").string());
  EXPECT_EQ(f.Picture(2, "Model")->GetFilename(), (f.Root / "model/4711/Stage2/m2.bmp").string());
  // A picture whose file is missing still points into its folder.
  EXPECT_EQ(f.Picture(2, "Xray")->GetFilename(), (f.Root / "xray/4711/Stage2/gone.bmp").string());
  EXPECT_EQ(Bytes(x1), "xray");
  EXPECT_FALSE(fs::exists(f.Root / "tmp/x1.bmp"));
  // Order: the lateral X-ray, then its photo, then stage 2's model; the delete question after each copy.
  EXPECT_EQ(prompt.Asked, (std::vector<std::string>{DeleteTemporaryQuestion((f.Root / "tmp/x1.bmp").string()),
                                                    DeleteTemporaryQuestion((f.Root / "tmp/p1.jpg").string()),
                                                    DeleteTemporaryQuestion((f.Root / "tmp/m2.bmp").string())}));
  EXPECT_TRUE(result.PatientWritten);
  EXPECT_EQ(result.PatientFile, (f.Root / "data/4711.q4xd").string());
  EXPECT_EQ(f.Written, std::vector<std::string>{result.PatientFile});

  // Again: every picture lies in its folder already, nothing is copied or offered for deletion;
  // the existing patient file is asked about, and kept on No.
  prompt.Asked.clear();
  const TConsolidation again = f.Consolidate(prompt);
  EXPECT_EQ(prompt.Asked, std::vector<std::string>{ReplaceFileQuestion(result.PatientFile)});
  EXPECT_FALSE(again.PatientWritten);
  EXPECT_EQ(f.Written.size(), 1u);
}

TEST(PatientTools, NoToAllKeepsEveryExistingFileAndTheOldNames) {
  Fixture f("tools-notoall", "Standard");
  WriteBytes(f.Root / "xray/4711/Stage1/x1.bmp", "older xray");
  WriteBytes(f.Root / "photo/4711/Stage1/p1.jpg", "older photo");
  WriteBytes(f.Root / "data/4711.q4xd", "older patient");
  Script prompt;
  prompt.Replace = {EReplaceAnswer::NoToAll};
  prompt.Delete = true;
  const TConsolidation result = f.Consolidate(prompt);
  // One question only; the declined pictures keep their names and are not offered for deletion.
  EXPECT_EQ(prompt.Asked, (std::vector<std::string>{ReplaceFileQuestion((f.Root / "xray/4711/Stage1/x1.bmp").string()),
                                                    DeleteTemporaryQuestion((f.Root / "tmp/m2.bmp").string())}));
  EXPECT_EQ(f.Picture(1, "Xray")->GetFilename(), (f.Root / "tmp/x1.bmp").string());
  EXPECT_EQ(f.Picture(1, "Photo")->GetFilename(), (f.Root / "tmp/p1.jpg").string());
  EXPECT_EQ(Bytes(f.Root / "xray/4711/Stage1/x1.bmp"), "older xray");
  EXPECT_TRUE(fs::exists(f.Root / "tmp/x1.bmp"));
  EXPECT_FALSE(result.PatientWritten);
  EXPECT_TRUE(f.Written.empty());
  EXPECT_EQ(Bytes(f.Root / "data/4711.q4xd"), "older patient");
}

TEST(PatientTools, ExpertModeReplacesWithoutAskingAndStillOffersDeletion) {
  Fixture f("tools-expert", "Expert");
  WriteBytes(f.Root / "xray/4711/Stage1/x1.bmp", "older xray");
  WriteBytes(f.Root / "data/4711.q4xd", "older patient");
  Script prompt;
  const TConsolidation result = f.Consolidate(prompt);
  EXPECT_EQ(prompt.Asked.size(), 3u);
  for (const std::string& asked : prompt.Asked) EXPECT_TRUE(asked.starts_with("Delete this temporary image file: "));
  EXPECT_EQ(Bytes(f.Root / "xray/4711/Stage1/x1.bmp"), "xray");
  EXPECT_TRUE(fs::exists(f.Root / "tmp/x1.bmp"));  // the user said No to deleting it
  EXPECT_TRUE(result.PatientWritten);
  EXPECT_EQ(Bytes(f.Root / "data/4711.q4xd"), "patient");
}

TEST(PatientTools, AFailedCopyKeepsTheNameAndOffersNoDeletion) {
  Fixture f("tools-copy-fails", "Standard");
  // A folder where the X-ray's stage folder should be: the copy cannot be made.
  WriteBytes(f.Root / "xray/4711", "a file, not a folder");
  Script prompt;
  prompt.Delete = true;
  EXPECT_THROW(f.Consolidate(prompt), EFileError);
  EXPECT_EQ(f.Picture(1, "Xray")->GetFilename(), (f.Root / "tmp/x1.bmp").string());
  EXPECT_TRUE(prompt.Asked.empty());
  EXPECT_TRUE(fs::exists(f.Root / "tmp/x1.bmp"));
  EXPECT_TRUE(f.Written.empty());
}

TEST(PatientTools, CreateImageFoldersWithTheDefaults) {
  Fixture f("tools-folders", "Standard");
  const TImageFolderChoice choice = DefaultImageFolderChoice(f.Patient, f.Env->Env);
  EXPECT_EQ(choice.XrayFolder, (f.Root / "xray/4711/").string());
  EXPECT_EQ(CreateImageFolders(choice), "");
  for (const char* folder : {"xray/4711/Stage1", "xray/4711/Stage2", "model/4711/Stage1", "model/4711/Stage2"})
    EXPECT_TRUE(fs::is_directory(f.Root / folder)) << folder;
  EXPECT_FALSE(fs::exists(f.Root / "xray/4711/Stage3"));
  EXPECT_FALSE(fs::exists(f.Root / "photo"));

  // A folder that cannot be made is named, and no later folder is made.
  TImageFolderChoice blocked = choice;
  blocked.XrayFolder = (f.Root / "tmp/x1.bmp/").string();
  blocked.ModelFolder = (f.Root / "later/").string();
  EXPECT_EQ(CreateImageFolders(blocked), blocked.XrayFolder);
  EXPECT_FALSE(fs::exists(f.Root / "later"));
  EXPECT_EQ(DumpFolder(f.Env->Env), (f.Root / "data/Dump").string());
}

}  // namespace
