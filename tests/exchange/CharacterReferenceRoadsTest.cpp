// A character reference to a surrogate in a file (a lone one, or a pair as UTF-16 writers store a
// character beyond U+FFFF) is read, on every road a file comes in by, as UTF-8 text: the pair as
// its character, a lone one as U+FFFD. So a save writes UTF-8 only, and the next reading does not
// take the whole file for Windows-1252: "Søren" stays "Søren" through reading, saving and
// reading again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/exchange/ExchangeFixtures.h"
#include "exchange/PatientImport.h"
#include "exchange/Statistics.h"
#include "model/Encoding.h"
#include "model/Environment.h"
#include "model/PatientFile.h"
#include "tests/common/ShippedReferences.h"

namespace {

using namespace exchange_test;

const std::string kSoren = "S\xC3\xB8ren";
// "😀 " and U+FFFD: what the references below stand for.
const std::string kRead = "\xF0\x9F\x98\x80 \xEF\xBF\xBD";
const std::string kReferences = "&#xD83D;&#xDE00; &#xD800;";

// The shipped sample named Søren, its keywords the references: UTF-8, or the older editions'
// Windows-1252.
std::string SampleText(bool EightBit) {
  std::string text = FileBytes(kSample);
  const auto replace = [&](const std::string& From, const std::string& To) {
    const std::size_t at = text.find(From);
    ASSERT_NE(at, std::string::npos) << From;
    text.replace(at, From.size(), To);
  };
  replace("<FirstName>Ida</FirstName>", "<FirstName>" + (EightBit ? std::string("S\xF8ren") : kSoren) + "</FirstName>");
  replace("<Keywords>Sample Class II division 1 activator</Keywords>", "<Keywords>" + kReferences + "</Keywords>");
  return text;
}

void ExpectSoren(const IXMLPatient& Patient) {
  EXPECT_EQ(Patient->Maindata()->FirstNameNode()->Text(), kSoren);
  EXPECT_EQ(Patient->Maindata()->KeywordsNode()->Text(), kRead);
}

// Saved, the file is UTF-8 and reads back the same.
void ExpectSavedAndReadBack(const IXMLPatient& Patient, const fs::path& File) {
  WriteXmlFile(File, Patient);
  EXPECT_TRUE(IsValidUtf8(Bytes(File)));
  std::unique_ptr<TXMLDocument> again = LoadPatientFile(File, Shipped().Refs);
  ExpectSoren(GetPatient(*again));
  EXPECT_EQ(XmlNodeToString(GetPatient(*again)), XmlNodeToString(Patient));
}

struct NoPrompt : IReplacePrompt {
  EReplaceAnswer AskReplace(const std::string&) override { return EReplaceAnswer::No; }
};

TEST(CharacterReferenceRoads, SurrogatesChangeNoLetterOnAnyRoad) {
  const fs::path root = Scratch("references");
  struct Road {
    const char* Name;
    // Reads the patient file of the road and answers the patient as the program shows it.
    std::function<IXMLPatient(std::unique_ptr<TXMLDocument>& Doc)> Open;
  } roads[] = {
      {"patient file (UTF-8)",
       [&](std::unique_ptr<TXMLDocument>& doc) {
         WriteBytes(root / "p.q4xd", SampleText(false));
         doc = LoadPatientFile(root / "p.q4xd", Shipped().Refs);
         return GetPatient(*doc);
       }},
      {"previous edition's file (Windows-1252)",
       [&](std::unique_ptr<TXMLDocument>& doc) {
         WriteBytes(root / "old.qxd", SampleText(true));
         doc = LoadPatientFile(root / "old.qxd", Shipped().Refs);
         return GetPatient(*doc);
       }},
      {"archive (Windows-1252 member)",
       [&](std::unique_ptr<TXMLDocument>& doc) {
         WriteBytes(root / "p.q4xa", MakeTar({{"P1/p.q4xd", SampleText(true)}}));
         Settings to(root / "data", root / "xray", root / "photo", root / "model", "Expert");
         NoPrompt prompt;
         TArchiveImport imported = ImportPatientArchive(root / "p.q4xa", to.Env, &prompt, Shipped().Refs);
         EXPECT_EQ(imported.Result, EArchiveImport::Loaded);
         // Written back over the extracted file by the import itself.
         EXPECT_TRUE(IsValidUtf8(Bytes(imported.PatientFile)));
         doc = std::move(imported.Document);
         return GetPatient(*doc);
       }},
      {"statistics member",
       [&](std::unique_ptr<TXMLDocument>& doc) {
         // The member's name holds the reference as text: the statistics file is no XML.
         const fs::path member = root / (kSoren + " &#xD800;") / "p.q4xd";
         WriteBytes(member, SampleText(false));
         TStatistics group("");
         group.AddPatient(member.string());
         group.WriteFile(root / "group.csv");
         TStatistics read("");
         read.ReadFile(root / "group.csv");
         EXPECT_EQ(read.Patients.at(0)->Filename, member.string());
         read.LoadPatients(Shipped().Refs);
         EXPECT_TRUE(read.Patients.at(0)->Loaded());
         for (const TMemberDataSet& d : read.Patients.at(0)->DataSets) EXPECT_TRUE(IsValidUtf8(d.Type));
         EXPECT_FALSE(read.Patients.at(0)->DataSets.empty());
         // The member as the group keeps it, and as its file reads.
         if (read.Patients.at(0)->Loaded()) {
           EXPECT_TRUE(IsValidUtf8(read.Patients.at(0)->Kept->Identifier.Get()));
         }
         doc = LoadPatientFile(member, Shipped().Refs);
         return GetPatient(*doc);
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.Name);
    std::unique_ptr<TXMLDocument> doc;
    const IXMLPatient patient = road.Open(doc);
    ASSERT_TRUE(patient);
    ExpectSoren(patient);
    ExpectSavedAndReadBack(patient, root / "saved.q4xd");
  }
}

// The settings file is read and written by the same layer: its folder names keep their letters.
TEST(CharacterReferenceRoads, SettingsKeepTheirLetters) {
  const fs::path root = Scratch("settings-references");
  WriteBytes(root / "Environment.xml", "<Environment><Data><KorviPath>/data/" + kSoren + " " + kReferences +
                                           "/</KorviPath></Data></Environment>");
  const std::string expected = "/data/" + kSoren + " " + kRead + "/";
  TXMLDocument doc;
  doc.LoadFromFile(root / "Environment.xml");
  EXPECT_EQ(GetEnvironment(doc)->GetPropertyText("Data.KorviPath"), expected);
  WriteXmlFile(root / "Environment.xml", GetEnvironment(doc));
  EXPECT_TRUE(IsValidUtf8(Bytes(root / "Environment.xml")));
  TXMLDocument again;
  again.LoadFromFile(root / "Environment.xml");
  EXPECT_EQ(GetEnvironment(again)->GetPropertyText("Data.KorviPath"), expected);
}

}  // namespace
