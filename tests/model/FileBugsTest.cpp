// Checks the patient file upgrade: one small file per version step upgraded and compared element
// by element with the expected document, the steps chosen by comparing versions as text, and
// the single steps' edge cases (duplicate and constructed "cbr1", "HwRef" pairs, picture
// placement from the file's size with a missing or zero resolution, photo landmarks copied only
// when digitised and ordered by the regimen, "Mirror" added only once, unreadable numbers).

#include "model/FileBugs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "model/Bitmap32.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PictureFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/XMLNode.h"

namespace {

std::string P(const std::string& id, const std::string& x, const std::string& y,
              const std::string& attrs = "") {
  return "<Point Id=\"" + id + "\"" + attrs + "><X>" + x + "</X><Y>" + y + "</Y></Point>";
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The first difference between two element trees (names, attributes in order, texts, children);
// empty when they are equal.
std::string Difference(const IXMLNode& got, const IXMLNode& want, const std::string& path) {
  const std::string here = path + "/" + want->NodeName();
  if (got->NodeName() != want->NodeName()) return here + ": element " + got->NodeName();
  if (got->Attributes() != want->Attributes()) return here + ": attributes differ";
  if (!want->HasChildElements() && got->Text() != want->Text())
    return here + ": text \"" + got->Text() + "\", want \"" + want->Text() + "\"";
  const auto a = got->Children(), b = want->Children();
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (std::string d = Difference(a[i], b[i], here); !d.empty()) return d;
  if (a.size() != b.size())
    return here + ": " + std::to_string(a.size()) + " children, want " + std::to_string(b.size());
  return "";
}

class FileBugsTest : public ::testing::Test {
protected:
  IXMLPatient Load(const std::string& xml) {
    Doc.LoadFromString(xml);
    return GetPatient(Doc);
  }
  void Upgrade(const TPointSequenceSource* regimens = nullptr) {
    FixFileBugs(GetPatient(Doc), nullptr, nullptr, regimens, [this](const IXMLSimulation& s, auto&, auto&) {
      Updated.push_back(s->No() + (s->Visible() ? " visible" : " hidden"));
    });
  }
  void ExpectDocument(const std::string& xml) {
    TXMLDocument want;
    want.LoadFromString(xml);
    EXPECT_EQ(Difference(Doc.DocumentElement(), want.DocumentElement(), ""), "");
  }

  TXMLDocument Doc;
  std::vector<std::string> Updated;
};

// A file without "Properties" runs every step. The X-ray and model files do not exist, so the
// third reference point is built square to the first two.
TEST_F(FileBugsTest, FileWithoutPropertiesRunsEveryStep) {
  const std::string file =
      "<Patient><MainData><Name>A</Name></MainData><Stages><Stage>"
      "<No>1</No><Type>MA</Type><Regimen>Complete</Regimen><DateOfTeeth/><DateOfHeight/>"
      "<Lateral><Points>" + P("n", "-7000", "1000") + P("re1", "1000", "2000", " Original=\"100 200\"") +
      P("re2", "50", "70") + P("go", "", "5") + "</Points>"
      "<CalculatedPoints>" + P("cbr1", "-6000", "900") + P("x", "", "") + "</CalculatedPoints>"
      "<Xray><Filename>C:\\x\\missing.bmp</Filename><Translation><X>1</X><Y>2</Y></Translation>"
      "<Rotation>0</Rotation><Resolution>150</Resolution><Enlargement>10</Enlargement></Xray></Lateral>"
      "<LowerArch><Points>" + P("ref1", "10", "20") + P("ref2", "30", "-40") +
      P("re1", "500", "600", " HwRef=\"1 1\"") + P("re2", "0", "0") + "</Points><CalculatedPoints/>"
      "<Model><Filename>m.bmp</Filename><Resolution>96</Resolution><Enlargement>0</Enlargement></Model>"
      "</LowerArch></Stage></Stages><Simulations><Simulation><No>1</No><Type>Growth</Type>"
      "<Frame1><A>1</A></Frame1><Frame3><LoIncSagAdjust>2</LoIncSagAdjust><LoArchExpan>3</LoArchExpan>"
      "</Frame3><Frame4><B>4</B></Frame4></Simulation></Simulations></Patient>";
  const std::string expected =
      "<Patient><Properties><Version>3.6</Version></Properties>"
      "<MainData><Name>A</Name><LateralRotation>0</LateralRotation></MainData><Stages><Stage>"
      "<No>1</No><Type>MA</Type><Regimen>Complete</Regimen><ForcedSkeletalAge/><DateOfTeeth/>"
      "<ForcedDentalAge/><DateOfHeight/>"
      "<Lateral><Points>" + P("n", "-7000", "1000") + P("re1", "1000", "2000", " HwRef=\"100 200\"") +
      P("re2", "1050", "2130", " HwRef=\"50 70\"") + P("cbr1", "-7000", "1000") + P("re3", "870", "2050") +
      "</Points><CalculatedPoints/>"
      "<Xray><Filename>C:/x/missing.bmp</Filename><ResolutionX>150</ResolutionX>"
      "<ResolutionY>150</ResolutionY><Enlargement>10</Enlargement></Xray><PhotoPoints/></Lateral>"
      "<LowerArch><Points>" + P("ref1", "10", "20") + P("ref2", "30", "-40") +
      P("re1", "500", "600", " HwRef=\"10 20\"") + P("re2", "530", "560", " HwRef=\"30 -40\"") +
      P("re3", "540", "630") + "</Points><CalculatedPoints/>"
      "<Model><Filename>m.bmp</Filename><Mirror>False</Mirror><ResolutionX>96</ResolutionX>"
      "<ResolutionY>96</ResolutionY><Enlargement>0</Enlargement></Model>"
      "</LowerArch></Stage></Stages><Simulations><Simulation><No>1</No><Type>Growth</Type>"
      "<Description/><GeneralData><A>1</A></GeneralData><ArchChange><ArchesSagAdjust>2</ArchesSagAdjust>"
      "<ArchesExpansion>3</ArchesExpansion></ArchChange><ToothAdjustment><B>4</B></ToothAdjustment>"
      "<LipAdjustment><LitHorAdjust>0</LitHorAdjust><LitVerAdjust>0</LitVerAdjust>"
      "<LiHorAdjust>0</LiHorAdjust><LiVerAdjust>0</LiVerAdjust><PliHorAdjust>0</PliHorAdjust>"
      "<PliVerAdjust>0</PliVerAdjust><LltHorAdjust>0</LltHorAdjust><LltVerAdjust>0</LltVerAdjust>"
      "<SlHorAdjust>0</SlHorAdjust><SlVerAdjust>0</SlVerAdjust></LipAdjustment>"
      "</Simulation></Simulations></Patient>";
  Load(file);
  Upgrade();
  ExpectDocument(expected);
  EXPECT_EQ(Updated, std::vector<std::string>{"1 visible"});
  // A second run only writes the version again.
  Upgrade();
  ExpectDocument(expected);
}

// Version "2.7": the later X-rays follow the first one's placement and cranial base, picture
// paths are normalised, and the X-ray that exists is placed by its size in pixels.
TEST_F(FileBugsTest, Version27AlignsXraysAndPlacesThemByTheirFiles) {
  const auto dir = std::filesystem::temp_directory_path() / ("filebugs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string picture = (dir / "lat.bmp").string();
  WriteBmpFile(TBitmap32(20, 10), picture);
  const std::string simulation =
      "<Simulations><Simulation><No>1</No><GeneralData/><TeethAdjustment/></Simulation></Simulations>";
  const std::string file = Replace(
      "<Patient><Properties><Version>2.7</Version></Properties><MainData/><Stages>"
      "<Stage><No>1</No><Lateral><Points>" + P("cbr1", "-5000", "0") + P("re1", "0", "0") + P("re2", "0", "-10000") +
      P("go", "", "") + "</Points><CalculatedPoints>" + P("s", "1", "1") + "</CalculatedPoints>"
      "<Xray><Filename>@PIC@</Filename><Translation><X>1</X><Y>2</Y></Translation><Rotation>0</Rotation>"
      "<Resolution>254</Resolution><Enlargement>0</Enlargement></Xray>"
      "<Photo><Filename/><Translation><X>5</X><Y>5</Y></Translation><Mirror>True</Mirror>"
      "<Resolution>72</Resolution><Enlargement>0</Enlargement></Photo></Lateral></Stage>"
      "<Stage><No>2</No><Lateral><Points>" + P("cbr1", "-4000", "100") + P("re1", "100", "200") + P("re2", "0", "0") +
      "</Points><CalculatedPoints/><Xray><Filename>dir\\sub\\gone.jpg</Filename>"
      "<Translation><X>3</X><Y>1</Y></Translation><Rotation>90</Rotation><Resolution>0</Resolution>"
      "<Enlargement>10</Enlargement></Xray></Lateral></Stage></Stages>" + simulation + "</Patient>",
      "@PIC@", picture);
  const std::string expected = Replace(
      "<Patient><Properties><Version>3.6</Version></Properties><MainData/><Stages>"
      "<Stage><No>1</No><Lateral><Points>" + P("cbr1", "-5000", "0") + P("re1", "0", "0") + P("re2", "0", "-100") +
      P("go", "", "") + P("re3", "200", "0") + "</Points><CalculatedPoints/>"
      "<Xray><Filename>@PIC@</Filename><ResolutionX>254</ResolutionX><ResolutionY>254</ResolutionY>"
      "<Enlargement>0</Enlargement></Xray>"
      "<Photo><Filename/><Mirror>True</Mirror><ResolutionX>72</ResolutionX><ResolutionY>72</ResolutionY>"
      "<Enlargement>0</Enlargement></Photo><PhotoPoints/></Lateral></Stage>"
      "<Stage><No>2</No><Lateral><Points>" + P("cbr1", "-5000", "0") + P("re1", "300", "300") +
      P("re2", "10300", "300") + P("re3", "300", "10300") + "</Points><CalculatedPoints/>"
      "<Xray><Filename>dir/sub/gone.jpg</Filename><ResolutionX>0</ResolutionX><ResolutionY>0</ResolutionY>"
      "<Enlargement>10</Enlargement></Xray><PhotoPoints/></Lateral></Stage></Stages>"
      "<Simulations><Simulation><No>1</No><Description/><GeneralData/><ToothAdjustment/>"
      "<LipAdjustment><LitHorAdjust>0</LitHorAdjust><LitVerAdjust>0</LitVerAdjust>"
      "<LiHorAdjust>0</LiHorAdjust><LiVerAdjust>0</LiVerAdjust><PliHorAdjust>0</PliHorAdjust>"
      "<PliVerAdjust>0</PliVerAdjust><LltHorAdjust>0</LltHorAdjust><LltVerAdjust>0</LltVerAdjust>"
      "<SlHorAdjust>0</SlHorAdjust><SlVerAdjust>0</SlVerAdjust></LipAdjustment>"
      "</Simulation></Simulations></Patient>",
      "@PIC@", picture);
  Load(file);
  Upgrade();
  ExpectDocument(expected);
  EXPECT_TRUE(Updated.empty());
  std::filesystem::remove_all(dir);
}

// Version "3.4": only the two resolutions, the lip frame and the description.
TEST_F(FileBugsTest, Version34SplitsResolutionsAndAddsTheLipFrameAndDescription) {
  Load("<Patient><Properties><Version>3.4</Version></Properties><MainData/><Stages><Stage><No>1</No>"
       "<Lateral><Points>" + P("go", "", "") + "</Points><CalculatedPoints/>"
       "<Xray><Filename>a\\b.jpg</Filename><Resolution>96.5</Resolution><Enlargement>8</Enlargement></Xray>"
       "<Photo><Filename/><Resolution>72</Resolution></Photo></Lateral></Stage></Stages>"
       "<Simulations><Simulation><No>1</No><TeethAdjustment/></Simulation>"
       "<Simulation><No>2</No><Description>kept</Description><GeneralData/><LipAdjustment><X>1</X></LipAdjustment>"
       "</Simulation></Simulations></Patient>");
  Upgrade();
  ExpectDocument(
      "<Patient><Properties><Version>3.6</Version></Properties><MainData/><Stages><Stage><No>1</No>"
      "<Lateral><Points>" + P("go", "", "") + "</Points><CalculatedPoints/>"
      "<Xray><Filename>a\\b.jpg</Filename><ResolutionX>96.5</ResolutionX><ResolutionY>96.5</ResolutionY>"
      "<Enlargement>8</Enlargement></Xray>"
      "<Photo><Filename/><ResolutionX>72</ResolutionX><ResolutionY>72</ResolutionY></Photo></Lateral></Stage></Stages>"
      "<Simulations><Simulation><No>1</No><ToothAdjustment/>"
      "<LipAdjustment><LitHorAdjust>0</LitHorAdjust><LitVerAdjust>0</LitVerAdjust>"
      "<LiHorAdjust>0</LiHorAdjust><LiVerAdjust>0</LiVerAdjust><PliHorAdjust>0</PliHorAdjust>"
      "<PliVerAdjust>0</PliVerAdjust><LltHorAdjust>0</LltHorAdjust><LltVerAdjust>0</LltVerAdjust>"
      "<SlHorAdjust>0</SlHorAdjust><SlVerAdjust>0</SlVerAdjust></LipAdjustment><Description/></Simulation>"
      "<Simulation><No>2</No><Description>kept</Description><GeneralData/><LipAdjustment><X>1</X></LipAdjustment>"
      "</Simulation></Simulations></Patient>");
}

// Version "3.5": the lip frame and the description only; "3.6" and newer: nothing but the version.
TEST_F(FileBugsTest, Versions35And36ChangeOnlyWhatIsDue) {
  const std::string stages =
      "<MainData/><Stages><Stage><No>1</No><Lateral><Points/><CalculatedPoints/>"
      "<Xray><Filename/><Resolution>96</Resolution></Xray></Lateral></Stage></Stages>";
  Load("<Patient><Properties><Version>3.5</Version></Properties>" + stages +
       "<Simulations><Simulation><No>1</No><GeneralData/><LipAdjustment/></Simulation></Simulations></Patient>");
  Upgrade();
  ExpectDocument("<Patient><Properties><Version>3.6</Version></Properties>" + stages +
                 "<Simulations><Simulation><No>1</No><Description/><GeneralData/><LipAdjustment/></Simulation>"
                 "</Simulations></Patient>");
  for (const std::string version : {"3.6", "4.0", "3.60"}) {
    const std::string rest = stages + "<Simulations><Simulation><No>1</No></Simulation></Simulations></Patient>";
    Load("<Patient><Properties><Version>" + version + "</Version></Properties>" + rest);
    Upgrade();
    ExpectDocument("<Patient><Properties><Version>3.6</Version></Properties>" + rest);
  }
}

// The previous edition's "TeethAdjustment" is the current frame whatever the version says (our
// ".qxd" export writes it under the current version); a current frame beside it stays the one.
TEST_F(FileBugsTest, TheOldToothFrameNameIsRenamedWhateverTheVersion) {
  for (const std::string version : {"3.6", "4.0"}) {
    SCOPED_TRACE(version);
    Load("<Patient><Properties><Version>" + version + "</Version></Properties><MainData/><Stages/><Simulations>"
         "<Simulation><No>1</No><ArchChange/><TeethAdjustment><OlfAdjust>2</OlfAdjust></TeethAdjustment>"
         "<LipAdjustment/></Simulation>"
         "<Simulation><No>2</No><ToothAdjustment><OlfAdjust>1</OlfAdjust></ToothAdjustment>"
         "<TeethAdjustment><OlfAdjust>2</OlfAdjust></TeethAdjustment></Simulation></Simulations></Patient>");
    Upgrade();
    ExpectDocument("<Patient><Properties><Version>3.6</Version></Properties><MainData/><Stages/><Simulations>"
                   "<Simulation><No>1</No><ArchChange/><ToothAdjustment><OlfAdjust>2</OlfAdjust></ToothAdjustment>"
                   "<LipAdjustment/></Simulation>"
                   "<Simulation><No>2</No><ToothAdjustment><OlfAdjust>1</OlfAdjust></ToothAdjustment>"
                   "<TeethAdjustment><OlfAdjust>2</OlfAdjust></TeethAdjustment></Simulation></Simulations></Patient>");
  }
}

// Which steps run is decided by the version text, compared character by character.
// The repair of old files normalises a picture name made on Windows, but one that names a file
// here stays itself: two X-rays in "P1 " and "P1" stay two.
TEST_F(FileBugsTest, PictureNamesOfFilesThatAreThereStayThemselves) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quarn-filebugs-" + std::to_string(::getpid()));
  for (const char* folder : {"P1 ", "P1"}) {
    std::filesystem::create_directories(dir / folder);
    WriteBmpFile(TBitmap32(2, 2, 0xFF000000), (dir / folder / "a.bmp").string());
  }
  const std::string blank = (dir / "P1 /a.bmp").string(), plain = (dir / "P1/a.bmp").string();
  const std::pair<std::string, std::string> cases[] = {
      {blank, blank},
      {plain, plain},
      {(dir / "P2 /a.bmp").string(), (dir / "P2/a.bmp").string()},
      {"C:\\Xray\\P1 \\a.bmp", "C:/Xray/P1/a.bmp"},
  };
  for (const auto& [stored, repaired] : cases) {
    SCOPED_TRACE(stored);
    const IXMLPatient patient = Load(
        "<Patient><Properties><Version>2.7</Version></Properties><MainData/><Stages><Stage><No>1</No><Lateral>"
        "<Points/><CalculatedPoints/><Xray><Filename>" + stored + "</Filename><ResolutionX>96</ResolutionX>"
        "<ResolutionY>96</ResolutionY></Xray></Lateral></Stage></Stages></Patient>");
    Upgrade();
    EXPECT_EQ(patient->Stages()->GetFirst()->Lateral()->Xray()->GetFilename(), repaired);
  }
  std::filesystem::remove_all(dir);
}

TEST_F(FileBugsTest, StepsAreChosenByComparingVersionsAsText) {
  struct Case {
    const char* Version;
    bool A_D, E, F_G, H, I, L, M, N;
  };
  const Case cases[] = {
      {"2.0", 1, 1, 1, 1, 1, 1, 1, 1},   {"2.10", 1, 1, 1, 1, 1, 1, 1, 1}, {"2.5", 1, 1, 1, 1, 1, 1, 1, 1},
      {"2.6", 0, 1, 1, 1, 1, 1, 1, 1},   {"2.7", 0, 0, 1, 1, 1, 1, 1, 1},  {"2.9", 0, 0, 0, 1, 1, 1, 1, 1},
      {"3.0", 0, 0, 0, 0, 1, 1, 1, 1},   {"3.001", 0, 0, 0, 0, 0, 1, 1, 1}, {"3.1", 0, 0, 0, 0, 0, 1, 1, 1},
      {"3.3", 0, 0, 0, 0, 0, 1, 1, 1},   {"3.4", 0, 0, 0, 0, 0, 0, 1, 1},  {"3.5", 0, 0, 0, 0, 0, 0, 0, 1},
      {"", 1, 1, 1, 1, 1, 1, 1, 1},      {"X", 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Version);
    const IXMLPatient patient = Load(
        std::string("<Patient><Properties><Version>") + c.Version + "</Version></Properties><MainData/><Stages>"
        "<Stage><No>1</No><Lateral><Points>" + P("go", "", "") + "</Points><CalculatedPoints>" + P("k", "1", "1") +
        "</CalculatedPoints><Xray><Filename>a\\b</Filename><Resolution>96</Resolution></Xray>"
        "<Photo><Filename/><Resolution>72</Resolution></Photo></Lateral></Stage></Stages>"
        "<Simulations><Simulation><No>1</No></Simulation></Simulations></Patient>");
    Upgrade();
    const IXMLPointData lateral = patient->Stages()->GetFirst()->Lateral();
    const IXMLSimulation simulation = patient->Simulations()->GetFirst();
    EXPECT_EQ(patient->Stages()->GetFirst()->HasChild("ForcedSkeletalAge"), c.A_D);
    EXPECT_EQ(patient->Maindata()->HasChild("LateralRotation"), c.A_D);
    EXPECT_EQ(lateral->Points()->Exists("go"), !c.E);
    EXPECT_EQ(lateral->Xray()->ChildText("Filename"), c.F_G ? "a/b" : "a\\b");
    EXPECT_EQ(lateral->CalculatedPoints()->Exists("k"), !c.H);
    EXPECT_EQ(lateral->HasChild("PhotoPoints"), c.I);
    EXPECT_EQ(lateral->Photo()->HasChild("Mirror"), c.L);
    EXPECT_EQ(lateral->Xray()->HasChild("ResolutionY"), c.M);
    EXPECT_EQ(simulation->HasChild("LipAdjustment"), c.N);
    EXPECT_EQ(simulation->HasChild("Description"), c.N);
    EXPECT_EQ(patient->FindChild("Properties")->ChildText("Version"), "3.6");
  }
  EXPECT_TRUE(FileVersionBelow("3.001", "3.1"));
  EXPECT_TRUE(FileVersionBelow("2.10", "2.5"));
  EXPECT_FALSE(FileVersionBelow("3.6", "3.6"));
}

// Of several digitised "cbr1" the first stays; without "n" no digitised one is made up.
TEST_F(FileBugsTest, CranialBasePoint) {
  const IXMLPatient patient = Load(
      "<Patient><Properties><Version>2.5</Version></Properties><MainData/><Stages><Stage><No>1</No>"
      "<Lateral><Points>" + P("cbr1", "1", "1") + P("n", "5", "5") + P("cbr1", "2", "2") + P("cbr1", "3", "3") +
      "</Points><CalculatedPoints>" + P("cbr1", "9", "9") + "</CalculatedPoints></Lateral></Stage>"
      "</Stages>"
      "<Simulations><Simulation><No>1</No></Simulation></Simulations></Patient>");
  Upgrade();
  const IXMLPointData first = patient->Stages()->GetFirst()->Lateral();
  int count = 0;
  for (const IXMLNode& child : first->Points()->Children()) count += child->Attribute("Id") == "cbr1";
  EXPECT_EQ(count, 1);
  EXPECT_EQ(first->GetPoint("cbr1")->GetX(), 1);
  EXPECT_FALSE(first->CalculatedPoints()->Exists("cbr1"));
  // The cranial base existed, so the simulations were not recomputed.
  EXPECT_TRUE(Updated.empty());

  const IXMLPatient withoutN = Load(
      "<Patient><Properties><Version>2.5</Version></Properties><MainData/><Stages><Stage><No>1</No>"
      "<Lateral><Points/><CalculatedPoints>" + P("cbr1", "9", "9") + "</CalculatedPoints></Lateral></Stage>"
      "</Stages><Simulations/></Patient>");
  FixFileBugs(withoutN, nullptr, nullptr, nullptr);
  const IXMLPointData lateral = withoutN->Stages()->GetFirst()->Lateral();
  EXPECT_FALSE(lateral->Exists("cbr1"));
}

// Both pairs recorded: re2 is placed from re1 by their difference; an unreadable pair raises.
TEST_F(FileBugsTest, HardwareReferencePairs) {
  const IXMLPatient patient = Load(
      "<Patient><Properties><Version>2.5</Version></Properties><MainData/><Stages><Stage><No>1</No>"
      "<Lateral><Points>" + P("re1", "10", "20", " HwRef=\" 300 400 \"") + P("re2", "0", "0", " HwRef=\"100 50\"") +
      "</Points><CalculatedPoints/></Lateral></Stage></Stages><Simulations/></Patient>");
  Upgrade();
  const IXMLPoint re2 = patient->Stages()->GetFirst()->Lateral()->GetPoint("re2");
  EXPECT_EQ(re2->GetX(), 210);
  EXPECT_EQ(re2->GetY(), 370);

  Load("<Patient><Properties><Version>2.5</Version></Properties><MainData/><Stages><Stage><No>1</No>"
       "<Lateral><Points>" + P("re1", "10", "20", " HwRef=\"3 x\"") + P("re2", "0", "0") +
       "</Points></Lateral></Stage></Stages><Simulations/></Patient>");
  try {
    Upgrade();
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("HwRef \"3 x\" of Patient/Stages/Stage1/Lateral/Points/Point \"re1\""),
              std::string::npos)
        << e.what();
  }
}

// The placement from the picture's size: s = 2540 / dpi * 100 / (enlargement + 100) per pixel;
// a zero or missing resolution counts as 72 dpi, so the points stay finite.
TEST_F(FileBugsTest, PicturePlacementFromTheFileSize) {
  const auto dir = std::filesystem::temp_directory_path() / ("filebugs-h-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string picture = (dir / "p.bmp").string();
  WriteBmpFile(TBitmap32(20, 10), picture);
  struct Case {
    const char* Resolution;  // the picture's children besides "Filename"
    const char* Re2;
    const char* Re3;
  };
  const Case cases[] = {
      {"<Resolution>254</Resolution><Enlargement>0</Enlargement>", "100,-100", "300,0"},
      {"<Resolution>127</Resolution><Enlargement>100</Enlargement><Rotation>90</Rotation>", "200,0", "100,200"},
      {"<Resolution>0</Resolution><Enlargement>0</Enlargement>", "100,-353", "806,0"},
      {"<Enlargement>0</Enlargement>", "100,-353", "806,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Resolution);
    const IXMLPatient patient = Load(
        "<Patient><Properties><Version>2.9</Version></Properties><MainData/><Stages><Stage><No>1</No>"
        "<Frontal><Points>" + P("re1", "100", "0") + P("re2", "0", "0") + P("re3", "", "") +
        "</Points><CalculatedPoints/><Xray><Filename>" + picture + "</Filename>" + c.Resolution +
        "</Xray></Frontal></Stage></Stages><Simulations/></Patient>");
    Upgrade();
    const IXMLPointData frontal = patient->Stages()->GetFirst()->GetAnalysis("Frontal");
    const auto xy = [&](const char* id) {
      const IXMLPoint p = frontal->GetValidPoint(id);
      return p ? p->ChildText("X") + "," + p->ChildText("Y") : std::string("-");
    };
    EXPECT_EQ(xy("re1"), "100,0");
    EXPECT_EQ(xy("re2"), c.Re2);
    EXPECT_EQ(xy("re3"), c.Re3);
    EXPECT_FALSE(frontal->Xray()->HasChild("Rotation"));
  }
  Load("<Patient><Properties><Version>2.9</Version></Properties><MainData/><Stages><Stage><No>1</No>"
       "<Frontal><Points>" + P("re1", "100", "0") + P("re2", "0", "0") + "</Points><CalculatedPoints/>"
       "<Xray><Filename>" + picture + "</Filename><Resolution>dense</Resolution></Xray></Frontal></Stage>"
       "</Stages><Simulations/></Patient>");
  EXPECT_THROW(Upgrade(), EConvertError);
  std::filesystem::remove_all(dir);
}

class FakeSequences : public TPointSequenceSource {
public:
  bool GetPointSequenceIds(std::string_view RegimenName, std::string_view SequenceId,
                           std::vector<std::string>& Ids) const override {
    Asked.push_back(std::string(RegimenName) + " " + std::string(SequenceId));
    Ids = {"photo.sa", "photo.cbr1", "photo.ft"};
    return true;
  }
  mutable std::vector<std::string> Asked;
};

// The photo gets only the digitised landmarks that are there, then the regimen's order.
TEST_F(FileBugsTest, PhotoLandmarksCopiedOnlyWhenDigitised) {
  const IXMLPatient patient = Load(
      "<Patient><Properties><Version>3.0</Version></Properties><MainData/><Stages>"
      "<Stage><No>1</No><Regimen>Standard</Regimen><Lateral><Points>" + P("cbr1", "-500", "60") +
      P("sa", "", "") + "</Points><PhotoPoints>" + P("ft", "7", "8") + "</PhotoPoints></Lateral></Stage>"
      "<Stage><No>2</No><Regimen>Standard</Regimen><Lateral><Points>" + P("cbr1", "1", "1") + P("sa", "2", "2") +
      "</Points><PhotoPoints>" + P("ft", "7", "8") + P("sa", "3", "3") + "</PhotoPoints></Lateral></Stage>"
      "</Stages><Simulations/></Patient>");
  FakeSequences sequences;
  Upgrade(&sequences);
  const IXMLPoints photo = patient->Stages()->GetFirst()->Lateral()->PhotoPoints();
  std::vector<std::string> ids;
  for (const IXMLNode& child : photo->Children()) ids.push_back(child->Attribute("Id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"cbr1", "ft"}));
  EXPECT_EQ(photo->GetPoint("cbr1")->GetX(), -500);
  EXPECT_EQ(photo->GetPoint("cbr1")->GetY(), 60);
  EXPECT_FALSE(photo->Exists("sa"));
  EXPECT_EQ(sequences.Asked, std::vector<std::string>{"Standard photo.Lateral"});
  EXPECT_EQ(patient->Stages()->GetLast()->Lateral()->PhotoPoints()->Count(), 2);
}

TEST_F(FileBugsTest, NullPatientDoesNothing) { EXPECT_NO_THROW(FixFileBugs(nullptr, nullptr, nullptr, nullptr)); }

}  // namespace
