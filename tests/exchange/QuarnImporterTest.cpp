// The ".qrn" reader: a whole patient against its golden ".q4xd", the special landmark and value
// rules, blocks in any order, and files that end early or hold values that are not numbers.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/exchange/ExchangeFixtures.h"
#include "model/ArticulatorData.h"
#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Encoding.h"
#include "model/Errors.h"
#include "model/Frames.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "tests/common/ShippedReferences.h"

namespace {

using namespace exchange_test;

const fs::path kWhole = kData / "WholePatient.qrn";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find("\r\n", i);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(i, end - i));
    i = end + 2;
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && i < lines.size(); ++i) text += lines[i] + "\r\n";
  return text;
}

// A small patient: the main data, one stage with the given stage lines and analysis blocks, and
// no simulation.
std::string OneStage(const std::string& analyses, const std::string& type = "MA",
                     const std::string& dateLine = "BIRTHDATE 36526") {
  return "PATIENT\r\n ID A1\r\n NAME a\r\n SURNAME b\r\n " + dateLine +
         "\r\n ETHNIC_GROUP x\r\n SEX Male\r\n KEYWORDS\r\n STAGES\r\n STAGE\r\n NO 1\r\n TYPE " + type +
         "\r\n DATE 36526\r\n REGIMEN Standard\r\n DATE\r\n RUSSTAGES\r\n DATE\r\n NO_OF_TEETH\r\n DATE\r\n HEIGHT\r\n" +
         analyses + " END\r\n END\r\n SIMULATIONS\r\n END\r\nEND\r\n";
}

std::string Block(const std::string& keyword, const std::string& landmarks, const std::string& second = "ENLARGEMENT 10") {
  return keyword + "\r\nDATE 36526\r\n" + second + "\r\nLANDMARKS\r\n" + landmarks + "END\r\nEND\r\n";
}

std::string Point(const IXMLPointData& analysis, const std::string& id) {
  IXMLPoint p = analysis->Points()->GetPoint(id);
  if (!p) return "absent";
  std::string s = p->ChildText("X") + "," + p->ChildText("Y");
  if (p->HasChild("Z")) s += "," + p->ChildText("Z");
  for (const char* attr : {"HwRef", "Original"})
    if (p->HasAttribute(attr)) s += std::string(" ") + attr + "=" + p->Attribute(attr);
  return s;
}

TEST(QuarnImporter, AWholePatientImportsAsItsGoldenFile) {
  auto imported = ImportFile(kWhole);
  const std::string actual = XmlNodeToString(imported->Patient);
  const fs::path golden = kData / "WholePatient.q4xd";
  if (actual != Bytes(golden)) WriteBytes(fs::current_path() / "WholePatient.actual.q4xd", actual);
  EXPECT_EQ(actual, Bytes(golden)) << "the import is in " << (fs::current_path() / "WholePatient.actual.q4xd");
  // A coordinate that is not a number is reported with its line and the landmark left out.
  ASSERT_EQ(imported->Messages.size(), 2u);
  EXPECT_NE(imported->Messages[1].find("WholePatient.qrn:29: the landmark \"acsc\""), std::string::npos)
      << imported->Messages[1];
  EXPECT_NE(imported->Messages[0].find("WholePatient.qrn:43: the landmark \"ar\""), std::string::npos)
      << imported->Messages[0];
  IXMLStage stage = imported->Patient->GetStageByNo(1);
  EXPECT_EQ(Point(stage->Lateral(), "ar"), "absent");
  EXPECT_FALSE(stage->Articulator()->IsValid3D("UpperSplit.csc"));
}

// The rules the golden file shows, spelled out where a reader can check them against the format.
TEST(QuarnImporter, TheSpecialRulesOfTheFormat) {
  auto imported = ImportFile(kWhole);
  IXMLPatient patient = imported->Patient;
  IXMLNode main = patient->Maindata();
  EXPECT_EQ(main->ChildText("FirstName"), "S\xC3\xB8ren");  // Windows-1252 read as UTF-8
  EXPECT_EQ(main->ChildText("CPR"), "050209-0012");
  EXPECT_FALSE(main->HasChild("BirthDate"));

  IXMLStage s1 = patient->GetStageByNo(1), s2 = patient->GetStageByNo(2), s3 = patient->GetStageByNo(3);
  EXPECT_EQ(s1->RusStagesNode()->Text(), "GF-GFF-GGG-GG-GGG");
  EXPECT_EQ(s1->DateOfRusStages()->Text(), "2021-03-08");
  EXPECT_EQ(s2->StageType(), "GP");
  EXPECT_EQ(s2->RusStagesNode()->Text(), "");  // 12 characters: left as it was
  EXPECT_EQ(s2->DateOfTeeth()->Text(), "");

  IXMLPointData lateral = s1->Lateral();
  EXPECT_EQ(Point(lateral, "re1"), "-10000,6000 HwRef=5000 7000");
  EXPECT_EQ(Point(lateral, "re2"), "-10000,11000 HwRef=5000 2000");
  EXPECT_EQ(Point(lateral, "cbr1"), "-6250,0");
  EXPECT_EQ(Point(lateral, "n"), "-6250,0");
  EXPECT_EQ(Point(lateral, "nl1"), "absent");  // only surgical stages keep the nasal line
  EXPECT_EQ(Point(lateral, "ba"), "absent");
  EXPECT_EQ(Point(lateral, "sp"), "-5930,-4800");  // tabs count as blanks
  EXPECT_EQ(Point(s3->Lateral(), "cnl1"), "-5000,-3000");
  EXPECT_EQ(Point(s1->Frontal(), "re1"), "-8000,6000 Original=3000;4000");
  EXPECT_EQ(s1->Frontal()->Xray()->GetEnlargement(), 8.5);

  IXMLPointData upper = s1->UpperArch(), lower = s1->LowerArch();
  EXPECT_EQ(Point(upper, "ref2"), "0,3000");
  EXPECT_EQ(Point(upper, "re2"), "-10000,9000 HwRef=0 3000");
  EXPECT_EQ(Point(upper, "re1"), "-10000,6000 HwRef=0 0");
  EXPECT_EQ(Point(upper, "LIM"), "10,2500");
  EXPECT_EQ(Point(upper, "UCMX"), "700,1800");
  EXPECT_EQ(Point(lower, "LIM"), "-10,2400");
  EXPECT_EQ(Point(lower, "re2"), "-10000,8800 HwRef=0 2800");

  IXMLArticulatorData artic = s1->Articulator();
  EXPECT_EQ(artic->ChildText("PinHeight"), "2.5");
  EXPECT_EQ(Point(artic, "LowerMain.iii"), "-100,-200,300");
  EXPECT_EQ(Point(artic, "LowerMain.cim"), "-1100,-1200,1300");
  EXPECT_EQ(Point(artic, "LowerMain2.iii"), "400,-500,-600");
  EXPECT_EQ(Point(artic, "UpperMain.isi"), ",,");           // "[none]" leaves Init's empty point
  EXPECT_EQ(Point(artic, "LowerMain.iiil"), "absent");      // not made by Init: nothing added

  IXMLSimulation sim1 = patient->GetSimulationByNo(1), sim2 = patient->GetSimulationByNo(2);
  EXPECT_EQ(sim1->Reference2(), "None");
  EXPECT_EQ(sim1->Orthopaedics()->GetMaxRotCent(), "pm");
  EXPECT_EQ(sim1->ToothAdjustment()->GetOlfAdjustCent(), "opc");  // "Mop" as the old writer wrote it
  EXPECT_EQ(sim1->ArchChange()->GetArchesSagAdjust(), 1.5);
  for (const char* tooth : {"l4", "r4"}) {
    EXPECT_TRUE(IsToothMissing(sim1->ArchChange()->GetLowerExtractions(), tooth));
    EXPECT_TRUE(IsToothMissing(sim1->ArchChange()->GetUpperExtractions(), tooth));
    EXPECT_TRUE(IsToothMissing(sim2->ArchChange()->GetLowerExtractions(), tooth));
    EXPECT_FALSE(IsToothMissing(sim2->ArchChange()->GetUpperExtractions(), tooth));
  }
  EXPECT_EQ(sim2->TreatmentScenario(), "");
  // An unknown centre leaves the new simulation's default.
  TXMLDocument fresh;
  IXMLNode simulation = fresh.CreateDocumentElement("Patient");
  Schema().CreateChildTree(simulation);
  simulation = simulation->FindChild("Simulations")->AddChild("Simulation");
  Schema().CreateChildTree(simulation);
  EXPECT_EQ(sim2->ToothAdjustment()->GetOlfAdjustCent(), simulation->FindChild("ToothAdjustment")->ChildText("OlfAdjustCent"));
  EXPECT_EQ(sim2->Surgery()->GetMandSagSplit(), -3.25);
}

// What the import command does next: the imported patient is upgraded and recomputed like any
// patient file, with its ages and its two simulations.
TEST(QuarnImporter, TheImportedPatientPreparesLikeAPatientFile) {
  auto imported = ImportFile(kWhole);
  auto prepared = LoadPatientText(XmlNodeToString(imported->Patient), "imported", Shipped().Refs);
  IXMLPatient patient = GetPatient(*prepared);
  EXPECT_NE(patient->GetStageByNo(1)->CDS()->ChildText("ChronologicalAge"), "");
  EXPECT_TRUE(patient->GetSimulationByNo(1)->Lateral());
  EXPECT_TRUE(patient->GetSimulationByNo(1)->Lateral()->IsValid2D("n"));
}

TEST(QuarnImporter, MainDataDateLines) {
  struct Case {
    const char* Line;
    const char* BirthDate;  // "absent" when removed
    const char* CPR;
  } cases[] = {
      {"BIRTHDATE 36526", "2000-01-01", "absent"},
      {"CPR 36526-12", "absent", "010100-0012"},
      {"CPR 36526-123456", "absent", "010100-1234"},
      {"CPR 36526.75-0", "absent", "010100-0000"},
      {"ANYTHING", "", ""},
      // What the writer gives a patient without a birth date comes back as none.
      {"BIRTHDATE", "", "absent"},
      {"CPR", "absent", ""},
  };
  for (const Case& c : cases) {
    auto imported = ImportText(OneStage("", "MA", c.Line));
    IXMLNode main = imported->Patient->Maindata();
    EXPECT_EQ(main->HasChild("BirthDate") ? main->ChildText("BirthDate") : "absent", std::string(c.BirthDate)) << c.Line;
    EXPECT_EQ(main->HasChild("CPR") ? main->ChildText("CPR") : "absent", std::string(c.CPR)) << c.Line;
  }
}

// A key's separator is one letter of the 8-bit line, however many bytes that letter takes in
// UTF-8: none of it stays in the value.
TEST(QuarnImporter, AKeyFollowedByALetterBeyondAsciiLosesAllOfIt) {
  struct Case {
    const char* Line;
    const char* FirstName;
  } cases[] = {
      {"NAME\xD8jvind", "jvind"},                     // Ø: two bytes in UTF-8
      {"NAME\x80uro", "uro"},                          // €: three
      {"NAME \xD8jvind", "\xC3\x98jvind"},            // after a blank the letter is the value's
      {"NAME\t\xE9mile \xF8", "\xC3\xA9mile \xC3\xB8"},
      {"NAME\xD8", ""},
  };
  for (const Case& c : cases) {
    std::string text = OneStage("");
    text.replace(text.find("NAME a"), 6, c.Line);
    const std::string firstName = ImportText(text)->Patient->Maindata()->FirstNameNode()->Text();
    EXPECT_EQ(firstName, c.FirstName) << c.Line;
    EXPECT_TRUE(IsValidUtf8(firstName)) << c.Line;
  }
}

// The articulator needs the stage's Lateral analysis; where its block stands makes no difference.
TEST(QuarnImporter, BlocksInAnyOrderImportTheSame) {
  const std::string lateral = Block("LATERAL", "re1 100 200\r\nre2 100 -3000\r\nidr 10 20\r\n");
  const std::string frontal = Block("FRONTAL", "re1 1 2\r\n");
  const std::string artic = Block("ARTICULATOR", "aiii 1 2 3\r\nacsc 4 5 6\r\n", "PINHEIGHT");
  const std::string expected = XmlNodeToString(ImportText(OneStage(lateral + frontal + artic))->Patient);
  for (const std::string& order : {artic + lateral + frontal, frontal + artic + lateral, lateral + artic + frontal})
    EXPECT_EQ(XmlNodeToString(ImportText(OneStage(order))->Patient), expected);
  auto later = ImportText(OneStage(artic + lateral));
  IXMLStage stage = later->Patient->GetStageByNo(1);
  EXPECT_EQ(stage->Articulator()->ChildText("PinHeight"), "0");
  EXPECT_TRUE(stage->Articulator()->Points()->GetPoint("LowerMain.idr"));  // Init saw the Lateral's idr
  EXPECT_EQ(Point(stage->Articulator(), "UpperSplit.csc"), "-4,-5,6");

  // Without a Lateral there is nothing to build the articulator from: reported, left out.
  auto alone = ImportText(OneStage(frontal + artic));
  EXPECT_FALSE(alone->Patient->GetStageByNo(1)->Articulator());
  ASSERT_EQ(alone->Messages.size(), 1u);
  EXPECT_NE(alone->Messages[0].find("no Lateral analysis"), std::string::npos);
}

// Every cut of the file before its last "END" is an error naming the file and the line; none
// loops, and the whole series runs in well under a second per file.
TEST(QuarnImporter, AFileThatEndsEarlyIsAnErrorNamingTheLine) {
  const std::vector<std::string> lines = Lines(Bytes(kWhole));
  ASSERT_EQ(lines.back(), "END");
  EXPECT_NO_THROW(ImportText(Join(lines, lines.size() - 1)));  // the last "END" is never read
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t count = 0; count + 1 < lines.size(); ++count) {
    try {
      ImportText(Join(lines, count), "cut.qrn");
      ADD_FAILURE() << "a file cut after " << count << " lines was accepted";
    } catch (const EQuarnError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("cut.qrn:", 0), 0u) << e.what();
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  try {
    ImportText(Join(lines, 100), "cut.qrn");
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_STREQ(e.what(), "cut.qrn:101: the file ends before its \"END\"");
  }
}

TEST(QuarnImporter, ValuesThatMustBeNumbersEndTheImportWithTheirLine) {
  const std::string good = Bytes(kWhole);
  struct Case {
    const char* From;
    const char* To;
    const char* Message;
  } cases[] = {
      {"      DATE 44805", "      DATE 44805x", "WholePatient.qrn:80: the date \"44805x\" is not a number"},
      {"        ENLARGEMENT 8.5", "        ENLARGEMENT", "WholePatient.qrn:50: the enlargement \"\" is not a number"},
      {"  CPR 39849-12", "  CPR 39849-1x", "WholePatient.qrn:5: the personal number's sequence \"1x\" is not a number"},
      {"        PINHEIGHT 2.5", "        PINHEIGHT high", "WholePatient.qrn:23: the pin height \"high\" is not a number"},
      {"      Period 6\r\n", "", "WholePatient.qrn:173: the value of Period \"\" is not a number"},
      {"      LoArchExpan 2", "      LoArchExpan two", "WholePatient.qrn:157: the value of LoArchExpan \"two\" is not a number"},
  };
  for (const Case& c : cases) {
    std::string text = good;
    text.replace(text.find(c.From), std::string(c.From).size(), c.To);
    try {
      ImportText(text, "WholePatient.qrn");
      ADD_FAILURE() << c.To << " was accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
}

TEST(QuarnImporter, AFileThatCannotBeOpenedChangesNothing) {
  auto doc = NewImportPatientDocument(Schema());
  const std::string before = XmlNodeToString(GetPatient(*doc));
  TQuarnImporter importer;
  EXPECT_THROW(importer.ImportQuarn2000(kData / "missing.qrn", GetPatient(*doc), nullptr, Schema()), EFileError);
  EXPECT_EQ(XmlNodeToString(GetPatient(*doc)), before);
  // A new import document holds the three identifying elements, whatever the settings say.
  EXPECT_NE(before.find("<Identifier>"), std::string::npos);
  EXPECT_NE(before.find("<BirthDate>"), std::string::npos);
  EXPECT_NE(before.find("<CPR>"), std::string::npos);
}

}  // namespace
