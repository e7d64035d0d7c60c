// Checks the settings document: dotted paths (names before Ids), typed getters and their errors,
// the mode, and the upgrade from old versions step by step to "2.7".

#include "model/DataSetColor.h"
#include "model/Environment.h"
#include "model/XMLWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <ostream>

namespace {

// Settings of version 2.1 as the installations of that time wrote them.
constexpr std::string_view kSettings21 = R"(<Environment Version="2.1">
  <Main><Language>EnglishUS</Language><IdSettings>ID+Date</IdSettings><IdMask>000000</IdMask></Main>
  <Data><KorviPath>/srv/quarn/patients</KorviPath><XrayPath>/srv/quarn/xray</XrayPath></Data>
  <Stage>
    <DefaultRegimen>Complete</DefaultRegimen><LateralEnlargement>1.1</LateralEnlargement>
    <Colors><AS>255</AS><TP>16711680</TP></Colors>
  </Stage>
  <Simulation>
    <Colors><Growth>65280</Growth></Colors>
    <TreatmentScenarios>
      <Scenario Id="Class II">
        <Frame1><Period>24</Period></Frame1>
        <Frame2><Headgear>True</Headgear></Frame2>
        <Frame2c><Advancement>0</Advancement></Frame2c>
        <Frame3><LoIncSagAdjust>1.5</LoIncSagAdjust><Symmetric>True</Symmetric><LoArchExpan>2</LoArchExpan></Frame3>
        <Frame4><Incisor>0</Incisor></Frame4>
      </Scenario>
      <Scenario Id="Growth only"><Frame1><Period>12</Period></Frame1><Frame4/></Scenario>
    </TreatmentScenarios>
  </Simulation>
  <Variable><CephalometricAnalysis>Quarn</CephalometricAnalysis><Designation>Description</Designation></Variable>
  <View><DefaultZoom>1.0</DefaultZoom></View>
  <Digitizer><Port>COM1</Port></Digitizer>
</Environment>)";

// The element tree in one line: Name[Id]{children} or Name=text, children separated by blanks.
std::string Dump(const IXMLNode& node) {
  std::string out = node->NodeName();
  if (node->HasAttribute("Id")) out += "[" + node->Attribute("Id") + "]";
  if (!node->HasChildElements()) return node->Text().empty() ? out : out + "=" + node->Text();
  out += "{";
  for (const IXMLNode& child : node->Children()) out += Dump(child) + (child->NextSibling() ? " " : "");
  return out + "}";
}

IXMLEnvironment Load(TXMLDocument& doc, std::string_view xml) {
  doc.LoadFromString(xml, "settings");
  return GetEnvironment(doc);
}

TEST(EnvironmentUpgrade, From21EveryGroupMatchesTheCurrentForm) {
  TXMLDocument doc;
  auto env = Load(doc, kSettings21);
  EXPECT_FALSE(env->UpdateEnvironment());
  EXPECT_EQ(env->Attribute("Version"), "2.7");

  std::vector<std::string> groups;
  for (const IXMLNode& group : env->Children()) groups.push_back(Dump(group));
  const std::vector<std::string> expected = {
      "Main{Language=EnglishUS IdSettings=ID+Date IdMask=000000 Mode=Standard}",
      "Data{KorviPath=/srv/quarn/patients XrayPath=/srv/quarn/xray}",
      "Stage{DefaultRegimen=Complete LateralEnlargement=1.1 Colors{AS=255 TP=16711680} ResolutionX=0 "
      "ResolutionY=0}",
      // Versions from 2.1 on had the frame names already: only the later rename applies.
      "Simulation{Colors{Growth=65280} TreatmentScenarios{"
      "Scenario[Class II]{Frame1{Period=24} Frame2{Headgear=True} Frame2c{Advancement=0} "
      "Frame3{LoIncSagAdjust=1.5 Symmetric=True LoArchExpan=2} Frame4{Incisor=0}} "
      "Scenario[Growth only]{Frame1{Period=12} Frame4}}}",
      "Variable{CephalometricAnalysis=Quarn Designation=Definition}",
      "View{DefaultZoom=1.0 FaceOrientation=Left ShowXRayTeethMirrors=False ShowToothFill=True "
      "ShowArchPerimeter=True ShowCurves=True ShowLandmarkHatches=True ShowLandmarkDefinitionPicture=True "
      "NSLHorizontalCorrection=True OffsetCranialReference=False}",
      "Digitize{StandardToothLength=True AutoFocusLandmark=True}",
  };
  EXPECT_EQ(groups, expected);
  // Every key the program reads now answers.
  EXPECT_EQ(env->GetMode(), EMode::MStandard);
  EXPECT_TRUE(env->GetBoolean("Digitize.AutoFocusLandmark"));
  EXPECT_EQ(env->GetInteger("Stage.ResolutionY"), 0);
  EXPECT_EQ(env->GetColor("Stage.Colors.TP"), 16711680);
  // A data set's colour is its kind's group and its type; the same type in the other kind's group
  // is not it.
  EXPECT_EQ(DataSetColor(env, EDataSetKind::Stage, "TP"), 16711680);
  EXPECT_EQ(DataSetColor(env, EDataSetKind::Simulation, "Growth"), 65280);
  EXPECT_THROW(DataSetColor(env, EDataSetKind::Simulation, "TP"), EXMLError);
}

TEST(EnvironmentUpgrade, BelowVersion21FramesAreRenamedInPlace) {
  TXMLDocument doc;
  std::string xml(kSettings21);
  xml.replace(xml.find("2.1"), 3, "2.0");
  auto env = Load(doc, xml);
  EXPECT_FALSE(env->UpdateEnvironment());
  // Same positions, children moved over, attributes of the old frames not needed; Frame4 became
  // TeethAdjustment first and ToothAdjustment in the later step.
  EXPECT_EQ(Dump(env->FindChild("Simulation")->FindChild("TreatmentScenarios")),
            "TreatmentScenarios{"
            "Scenario[Class II]{GeneralData{Period=24} Orthopaedics{Headgear=True} Surgery{Advancement=0} "
            "ArchChange{ArchesSagAdjust=1.5 Symmetric=True ArchesExpansion=2} ToothAdjustment{Incisor=0}} "
            "Scenario[Growth only]{GeneralData{Period=12} ToothAdjustment}}");
}

// A document holding one trace for each step, so the steps that ran can be read off afterwards.
std::string Traced(std::optional<std::string> version) {
  return "<Environment" + (version ? " Version=\"" + *version + "\"" : std::string()) + R"(>
    <Main/><Stage/><View/><Digitizer/>
    <Simulation><TreatmentScenarios><S><Frame1/><TeethAdjustment/></S></TreatmentScenarios></Simulation>
    <Variable><Designation>Description</Designation></Variable>
  </Environment>)";
}

std::string StepsRun(const IXMLEnvironment& env) {
  const IXMLNode scenario = env->FindChild("Simulation")->FindChild("TreatmentScenarios")->FirstChild();
  std::string steps;
  const auto mark = [&](bool ran, const char* name) {
    if (ran) steps += steps.empty() ? name : std::string(" ") + name;
  };
  mark(scenario->HasChild("GeneralData"), "S2.2");
  mark(env->GetPropertyText("Variable.Designation") == "Definition", "V2.2");
  mark(env->FindChild("Main")->HasChild("Mode") && !env->HasChild("Digitizer"), "2.3");
  mark(scenario->HasChild("ToothAdjustment"), "S2.4/5");
  mark(env->FindChild("View")->HasChild("NSLHorizontalCorrection"), "W2.6");
  mark(env->FindChild("Stage")->HasChild("ResolutionX"), "T2.7");
  return steps;
}

struct TVersionCase {
  std::optional<std::string> Version;  // none: no attribute
  const char* Steps;
};
void PrintTo(const TVersionCase& c, std::ostream* os) { *os << (c.Version ? "\"" + *c.Version + "\"" : "none"); }

class EnvironmentVersions : public testing::TestWithParam<TVersionCase> {};

TEST_P(EnvironmentVersions, RunTheStepsFromTheirVersionOn) {
  const TVersionCase& c = GetParam();
  TXMLDocument doc;
  auto env = Load(doc, Traced(c.Version));
  const bool current = *c.Steps == '\0';
  EXPECT_EQ(env->UpdateEnvironment(), current);
  EXPECT_EQ(StepsRun(env), c.Steps);
  EXPECT_EQ(env->Attribute("Version"), current ? *c.Version : "2.7");
}

INSTANTIATE_TEST_SUITE_P(
    TextComparison, EnvironmentVersions,
    testing::Values(TVersionCase{std::nullopt, "S2.2 V2.2 2.3 S2.4/5 W2.6 T2.7"},
                    TVersionCase{"", "S2.2 V2.2 2.3 S2.4/5 W2.6 T2.7"},
                    TVersionCase{"2.0", "S2.2 V2.2 2.3 S2.4/5 W2.6 T2.7"},
                    TVersionCase{"10", "S2.2 V2.2 2.3 S2.4/5 W2.6 T2.7"},  // "1" sorts before "2"
                    TVersionCase{"2.1", "V2.2 2.3 S2.4/5 W2.6 T2.7"},
                    TVersionCase{"2.10", "V2.2 2.3 S2.4/5 W2.6 T2.7"},
                    TVersionCase{"2.2", "2.3 S2.4/5 W2.6 T2.7"},
                    TVersionCase{"2.3", "S2.4/5 W2.6 T2.7"},
                    TVersionCase{"2.4", "S2.4/5 W2.6 T2.7"},
                    TVersionCase{"2.45", "S2.4/5 W2.6 T2.7"},
                    TVersionCase{"2.5", "W2.6 T2.7"},
                    TVersionCase{"2.6", "T2.7"},
                    TVersionCase{"2.69", "T2.7"},
                    TVersionCase{"2.7", ""},
                    TVersionCase{"2.8", ""},
                    TVersionCase{"3", ""}));

TEST(EnvironmentUpgrade, SecondRunFindsTheDocumentCurrent) {
  TXMLDocument doc;
  auto env = Load(doc, Traced("2.4"));
  EXPECT_FALSE(env->UpdateEnvironment());
  const std::string once = Dump(env);
  EXPECT_TRUE(env->UpdateEnvironment());
  EXPECT_EQ(Dump(env), once);
  EXPECT_EQ(once.find("ResolutionX"), once.rfind("ResolutionX"));
}

struct TMissingGroupCase {
  const char* Version;
  const char* Remove;  // path of the element taken out before the upgrade
  const char* Named;   // what the error names; nullptr: the upgrade needs no such element
};
void PrintTo(const TMissingGroupCase& c, std::ostream* os) { *os << c.Version << " without " << c.Remove; }

class EnvironmentMissingGroups : public testing::TestWithParam<TMissingGroupCase> {};

TEST_P(EnvironmentMissingGroups, FailBeforeAnyChange) {
  const TMissingGroupCase& c = GetParam();
  TXMLDocument doc;
  auto env = Load(doc, Traced(std::string(c.Version)));
  std::string path = c.Remove;
  const auto dot = path.rfind('.');
  IXMLNode parent = dot == std::string::npos ? IXMLNode(env) : env->FindChild(path.substr(0, dot));
  parent->RemoveChild(parent->FindChild(path.substr(dot + 1)));
  const std::string before = Dump(env);
  if (!c.Named) {
    EXPECT_FALSE(env->UpdateEnvironment());
    return;
  }
  try {
    env->UpdateEnvironment();
    FAIL() << "no error without " << c.Remove;
  } catch (const EXMLError& e) {
    EXPECT_NE(std::string(e.what()).find(c.Named), std::string::npos) << e.what();
  }
  EXPECT_EQ(Dump(env), before);
  EXPECT_EQ(env->Attribute("Version"), c.Version);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EnvironmentMissingGroups,
    testing::Values(TMissingGroupCase{"2.0", "Simulation.TreatmentScenarios", "\"Simulation.TreatmentScenarios\""},
                    TMissingGroupCase{"2.4", "Simulation", "\"Simulation.TreatmentScenarios\""},
                    TMissingGroupCase{"2.2", "Main", "\"Main\""},
                    TMissingGroupCase{"2.2", "Digitizer", "\"Digitizer\""},
                    TMissingGroupCase{"2.1", "View", "\"View\""},
                    TMissingGroupCase{"2.6", "Stage", "\"Stage\""},
                    // Needed only by steps that no longer run, or by none.
                    TMissingGroupCase{"2.5", "Simulation", nullptr},
                    TMissingGroupCase{"2.6", "View", nullptr},
                    TMissingGroupCase{"2.0", "Variable", nullptr}));

constexpr std::string_view kCurrent = R"(<Environment Version="2.7">
  <Main><Mode>Expert</Mode></Main>
  <Stage><LateralEnlargement>1.1</LateralEnlargement>
    <Colors><Color Id="AS">1</Color><Color Id="TP">2</Color><TP>3</TP><Color Id="TP">4</Color></Colors>
  </Stage>
  <View><DefaultZoom>1.5</DefaultZoom><ShowCurves>True</ShowCurves><Zoom Id="DefaultZoom">9</Zoom></View>
</Environment>)";

TEST(EnvironmentPaths, NamesComeBeforeIdsAndIdsInDocumentOrder) {
  TXMLDocument doc;
  auto env = Load(doc, kCurrent);
  EXPECT_EQ(env->GetPropertyText("Stage.Colors.AS"), "1");
  EXPECT_EQ(env->GetPropertyText("Stage.Colors.TP"), "3");    // the name wins over earlier Ids
  EXPECT_EQ(env->GetPropertyText("View.DefaultZoom"), "1.5");  // and over later ones
  EXPECT_EQ(env->GetPropertyText("Stage.Colors.Color"), "1");
}

TEST(EnvironmentPaths, MissingKeyNamesThePath) {
  TXMLDocument doc;
  auto env = Load(doc, kCurrent);
  // Names and Ids compare exactly; an empty part names nothing.
  for (const char* path : {"View.ShowCurvs", "view.ShowCurves", "Stage.Colors.as", "Stage.Colors.MS", "Data",
                           "View.ShowCurves.X", "View.", ".View", ""}) {
    try {
      env->GetPropertyText(path);
      ADD_FAILURE() << "found " << path;
    } catch (const EXMLError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + std::string(path) + "\""), std::string::npos) << e.what();
    }
    EXPECT_THROW(env->SetPropertyText(path, "1"), EXMLError) << path;
    EXPECT_THROW(env->GetBoolean(path), EXMLError) << path;
  }
}

// The shipped default settings name their folders below the user's home.
TEST(EnvironmentPaths, DataFoldersBeginningWithTildeAreReadBelowHome) {
  const char* saved = std::getenv("HOME");
  const std::optional<std::string> home = saved ? std::optional<std::string>(saved) : std::nullopt;
  struct Case {
    const char* Home;  // nullptr: unset
    const char* Path;
    const char* Stored;
    const char* Read;
  } cases[] = {
      {"/home/ida", "Data.KorviPath", "~/Quarn4/Patients/", "/home/ida/Quarn4/Patients/"},
      {"/home/ida/", "Data.XrayPath", "~/Quarn4/Xray/", "/home/ida/Quarn4/Xray/"},
      {"/", "Data.XrayPath", "~/x/", "/x/"},
      {"/home/ida", "Data.XrayPath", "~ida/x/", "~ida/x/"},  // another user's home is not looked up
      {"/home/ida", "Data.XrayPath", "/srv/~/x/", "/srv/~/x/"},
      {"/home/ida", "Main.IdMask", "~/x", "~/x"},  // only folders
      {"", "Data.XrayPath", "~/x/", "~/x/"},
      {nullptr, "Data.XrayPath", "~/x/", "~/x/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Path) + " " + c.Stored);
    if (c.Home) setenv("HOME", c.Home, 1);
    else unsetenv("HOME");
    TXMLDocument doc;
    auto env = Load(doc, "<Environment><Main><IdMask/></Main><Data><KorviPath/><XrayPath/></Data></Environment>");
    env->SetPropertyText(c.Path, c.Stored);
    EXPECT_EQ(env->GetPropertyText(c.Path), c.Read);
    EXPECT_NE(XmlNodeToString(env).find(std::string(">") + c.Stored + "<"), std::string::npos);  // kept as stored
  }
  if (home) setenv("HOME", home->c_str(), 1);
  else unsetenv("HOME");
}

TEST(EnvironmentPaths, SetWritesTheElementTheReadFinds) {
  TXMLDocument doc;
  auto env = Load(doc, kCurrent);
  int changes = 0;
  doc.OnChange = [&] { ++changes; };
  env->SetPropertyText("Stage.Colors.AS", "65280");
  env->SetPropertyText("View.ShowCurves", "");
  EXPECT_EQ(env->GetColor("Stage.Colors.AS"), 65280);
  EXPECT_EQ(env->GetPropertyText("View.ShowCurves"), "");
  EXPECT_GT(changes, 0);
}

TEST(EnvironmentPaths, SetRefusesToOverwriteAGroup) {
  TXMLDocument doc;
  auto env = Load(doc, kCurrent);
  const std::string before = Dump(env);
  EXPECT_THROW(env->SetPropertyText("Stage.Colors", "0"), EXMLError);
  EXPECT_EQ(Dump(env), before);
}

struct TValueCase {
  const char* Text;
  bool Boolean;
  std::optional<int> Integer;    // none: a conversion error
  std::optional<double> Real;    // none: a conversion error
};
void PrintTo(const TValueCase& c, std::ostream* os) { *os << "\"" << c.Text << "\""; }

class EnvironmentValues : public testing::TestWithParam<TValueCase> {};

TEST_P(EnvironmentValues, ReadAsTheirType) {
  const TValueCase& c = GetParam();
  TXMLDocument doc;
  auto env = Load(doc, kCurrent);
  env->SetPropertyText("View.DefaultZoom", c.Text);
  EXPECT_EQ(env->GetBoolean("View.DefaultZoom"), c.Boolean);
  const auto expectError = [&](auto read) {
    try {
      read();
      ADD_FAILURE() << "no conversion error for \"" << c.Text << "\"";
    } catch (const EConvertError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("\"View.DefaultZoom\""), std::string::npos) << message;
      EXPECT_NE(message.find("\"" + std::string(c.Text) + "\""), std::string::npos) << message;
    }
  };
  if (c.Integer) {
    EXPECT_EQ(env->GetInteger("View.DefaultZoom"), *c.Integer);
    EXPECT_EQ(env->GetColor("View.DefaultZoom"), *c.Integer);
  } else {
    expectError([&] { env->GetInteger("View.DefaultZoom"); });
    expectError([&] { env->GetColor("View.DefaultZoom"); });
  }
  if (c.Real)
    EXPECT_DOUBLE_EQ(env->GetReal("View.DefaultZoom"), *c.Real);
  else
    expectError([&] { env->GetReal("View.DefaultZoom"); });
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EnvironmentValues,
    testing::Values(TValueCase{"True", true, std::nullopt, std::nullopt},
                    TValueCase{"true", false, std::nullopt, std::nullopt},
                    TValueCase{"TRUE", false, std::nullopt, std::nullopt},
                    TValueCase{"False", false, std::nullopt, std::nullopt},
                    TValueCase{"", false, std::nullopt, std::nullopt},
                    TValueCase{"42", false, 42, 42.0},
                    TValueCase{"-16777211", false, -16777211, -16777211.0},  // a system colour
                    TValueCase{"1.25", false, std::nullopt, 1.25},
                    TValueCase{" 7 ", false, 7, 7.0},  // blanks of a hand-edited file
                    TValueCase{"1,25", false, std::nullopt, std::nullopt},
                    TValueCase{"12abc", false, std::nullopt, std::nullopt},
                    TValueCase{"0x10", false, std::nullopt, std::nullopt},
                    TValueCase{"2147483648", false, std::nullopt, 2147483648.0}));

struct TModeCase {
  const char* Text;
  EMode Mode;
};
void PrintTo(const TModeCase& c, std::ostream* os) { *os << "\"" << c.Text << "\""; }

class EnvironmentModes : public testing::TestWithParam<TModeCase> {};

TEST_P(EnvironmentModes, OnlyTheExactWordIsExpert) {
  TXMLDocument doc;
  auto env = Load(doc, kCurrent);
  env->SetPropertyText("Main.Mode", GetParam().Text);
  EXPECT_EQ(env->GetMode(), GetParam().Mode);
}

INSTANTIATE_TEST_SUITE_P(Texts, EnvironmentModes,
                         testing::Values(TModeCase{"Expert", EMode::MExpert}, TModeCase{"expert", EMode::MStandard},
                                         TModeCase{"Standard", EMode::MStandard}, TModeCase{"", EMode::MStandard}));

TEST(EnvironmentMode, MissingKeyIsAnError) {
  TXMLDocument doc;
  auto env = Load(doc, "<Environment Version=\"2.7\"><Main/></Environment>");
  EXPECT_THROW(env->GetMode(), EXMLError);
}

TEST(EnvironmentBinding, RootIsBoundByName) {
  TXMLDocument doc;
  auto env = Load(doc, kCurrent);
  EXPECT_EQ(GetEnvironment(doc), env);
  EXPECT_EQ(doc.DocumentElement()->TryAs<TXMLEnvironment>(), env);

  TXMLDocument other;
  other.LoadFromString("<Patient/>");
  EXPECT_THROW(GetEnvironment(other), EXMLError);
}

}  // namespace
