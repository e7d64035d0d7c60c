// Schema-driven insertion: the declaration of a document node, the position of an inserted
// child, the mandatory child tree with its defaults, and the refusals.

#include "model/XMLTSchema.h"

#include <gtest/gtest.h>

#include <string>

#include "model/XMLNode.h"

namespace {

const char* const PatientXsd = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Patient">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="Properties">
          <xs:complexType><xs:sequence>
            <xs:element name="Version" type="xs:string" default="3.6"/>
          </xs:sequence></xs:complexType>
        </xs:element>
        <xs:element name="MainData" type="MainDataType"/>
        <xs:element name="Stages">
          <xs:complexType><xs:sequence>
            <xs:element name="Stage" type="StageType" minOccurs="0" maxOccurs="unbounded"/>
          </xs:sequence></xs:complexType>
        </xs:element>
        <xs:element name="Simulations" type="xs:string"/>
      </xs:sequence>
    </xs:complexType>
  </xs:element>
  <xs:complexType name="MainDataType">
    <xs:sequence>
      <xs:element name="Identifier" type="xs:string" minOccurs="0"/>
      <xs:element name="FirstName" type="xs:string" minOccurs="0"/>
      <xs:element name="Sex" type="xs:string" minOccurs="0"/>
      <xs:element name="LateralRotation" type="xs:decimal" default="0"/>
    </xs:sequence>
  </xs:complexType>
  <xs:complexType name="StageType">
    <xs:sequence>
      <xs:element name="No" type="xs:integer" default="1"/>
      <xs:element name="Type" type="xs:string" default="MA"/>
      <xs:element name="Regimen" type="xs:string"/>
      <xs:element name="CDS" type="CDSType"/>
      <xs:element name="Lateral" type="AnalysisType" minOccurs="0"/>
      <xs:element name="Frontal" type="AnalysisType" minOccurs="0"/>
      <xs:element name="Articulator" type="AnalysisType" minOccurs="0"/>
    </xs:sequence>
    <xs:attribute name="Expanded" type="xs:string"/>
  </xs:complexType>
  <xs:complexType name="CDSType">
    <xs:sequence>
      <xs:element name="Skeletal" type="AgeType"/>
      <xs:element name="Dental" type="AgeType"/>
      <xs:element name="Remark" type="xs:string" minOccurs="0" default="never made"/>
    </xs:sequence>
  </xs:complexType>
  <xs:complexType name="AgeType">
    <xs:sequence>
      <xs:element name="Years" type="xs:integer" default="0"/>
    </xs:sequence>
  </xs:complexType>
  <xs:complexType name="AnalysisType">
    <xs:sequence>
      <xs:element name="Date" type="xs:date"/>
      <xs:element name="Points">
        <xs:complexType><xs:sequence>
          <xs:element name="Point" minOccurs="0" maxOccurs="unbounded">
            <xs:complexType><xs:sequence>
              <xs:element name="X" type="xs:integer"/>
              <xs:element name="Y" type="xs:integer"/>
            </xs:sequence><xs:attribute name="Id" type="xs:string"/></xs:complexType>
          </xs:element>
        </xs:sequence></xs:complexType>
      </xs:element>
    </xs:sequence>
  </xs:complexType>
</xs:schema>)";

// The element tree in one line: Name=text(children).
std::string Render(const IXMLNode& node) {
  std::string result = node->NodeName();
  if (!node->Text().empty()) result += "=" + node->Text();
  if (node->HasChildElements()) {
    result += "(";
    for (const IXMLNode& child : node->Children()) result += Render(child) + " ";
    result.back() = ')';
  }
  return result;
}

// The element names of a node's children, separated by blanks.
std::string Names(const IXMLNode& node) {
  std::string result;
  for (const IXMLNode& child : node->Children()) result += (result.empty() ? "" : " ") + child->NodeName();
  return result;
}

class SchemaInsertion : public ::testing::Test {
protected:
  void SetUp() override { Schema.LoadFromString(PatientXsd, "Patient.xsd"); }
  // A document whose root holds the given XML.
  IXMLNode Load(const std::string& xml) {
    Doc.LoadFromString(xml);
    return Doc.DocumentElement();
  }
  // The node reached by element names separated by "/" below the root.
  static IXMLNode At(IXMLNode node, const std::string& path) {
    std::size_t start = 0;
    while (node && start < path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      node = node->FindChild(path.substr(start, end - start));
      start = end + 1;
    }
    return node;
  }
  TXMLTSchemaDoc Schema;
  TXMLDocument Doc;
};

TEST_F(SchemaInsertion, DeterminesTheDeclarationAlongTheNodesPath) {
  IXMLNode root = Load(
      "<Patient><MainData><Sex/></MainData><Stages><Stage><No>1<Sub/></No><Bogus><CDS/></Bogus>"
      "<Lateral><Points><Point Id='sa'><X>1</X></Point></Points></Lateral></Stage></Stages>"
      "<Simulations><Simulation><No/></Simulation></Simulations></Patient>");
  struct Case {
    const char* Path;
    const char* Def;   // expected declaration name; empty for none
    const char* Type;  // expected type name
  } cases[] = {
      {"", "Patient", ""},
      {"MainData", "MainData", "MainDataType"},
      {"MainData/Sex", "Sex", "string"},
      {"Stages/Stage", "Stage", "StageType"},
      {"Stages/Stage/Lateral/Points/Point/X", "X", "integer"},
      {"Stages/Stage/Bogus", "", ""},       // the path leaves the schema ...
      {"Stages/Stage/Bogus/CDS", "", ""},   // ... and does not come back
      {"Stages/Stage/No/Sub", "No", "integer"},  // below a simple type: passed over
      {"Simulations/Simulation/No", "Simulations", "string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    IXMLNode node = At(root, c.Path);
    ASSERT_TRUE(node);
    IXMLElementDef def = Schema.DetermineNodeElementDef(node);
    IXMLTypeDef type = Schema.DetermineNodeType(node);
    EXPECT_EQ(def ? def->Name() : "", c.Def);
    EXPECT_EQ(type ? type->Name() : "", c.Type);
  }
  // Paths that do not start at a declared document element, and no node at all.
  EXPECT_FALSE(Schema.DetermineNodeElementDef(Load("<Stage><No/></Stage>")->FirstChild()));
  EXPECT_FALSE(Schema.DetermineNodeElementDef(nullptr));
  EXPECT_FALSE(Schema.DetermineNodeType(nullptr));
  root = Load("<Patient><Stages><Stage/></Stages></Patient>");
  IXMLNode stage = At(root, "Stages/Stage");
  At(root, "Stages")->RemoveChild(stage);
  EXPECT_FALSE(Schema.DetermineNodeElementDef(stage));
}

TEST_F(SchemaInsertion, InsertedChildGoesBehindTheLastSiblingDeclaredBeforeIt) {
  struct Case {
    const char* Parent;  // the parent's XML
    const char* Name;
    const char* Order;   // the children afterwards
  } cases[] = {
      {"<Stage><Type/><CDS/></Stage>", "No", "No Type CDS"},               // first declared
      {"<Stage><No/><CDS/><Frontal/></Stage>", "Lateral", "No CDS Lateral Frontal"},
      {"<Stage><No/><Type/><Regimen/><CDS/></Stage>", "Articulator", "No Type Regimen CDS Articulator"},
      {"<Stage><No/><Lateral/><Frontal/></Stage>", "Type", "No Type Lateral Frontal"},
      {"<Stage><No/><Other/><CDS/></Stage>", "Type", "No Type Other CDS"},  // undeclared sibling
      {"<Stage/>", "Lateral", "Lateral"},
      {"<Stage><Lateral/><No/></Stage>", "Type", "Lateral No Type"},  // out of order already
      {"<Stage><CDS/></Stage>", "Unknown", "CDS Unknown"},             // undeclared: appended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Parent) + " + " + c.Name);
    IXMLNode stage = At(Load(std::string("<Patient><Stages>") + c.Parent + "</Stages></Patient>"),
                        "Stages/Stage");
    IXMLNode added = Schema.InsertNode(stage, c.Name);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->NodeName(), c.Name);
    EXPECT_FALSE(added->HasChildElements());
    EXPECT_EQ(added->ParentNode(), stage);
    EXPECT_EQ(Names(stage), c.Order);
  }
}

TEST_F(SchemaInsertion, RepeatedKindsAndNodesWithoutComplexType) {
  // A new stage among stages goes first: its own kind never counts as declared before it.
  IXMLNode stages = At(Load("<Patient><Stages><Stage Id='1'/><Stage Id='2'/></Stages></Patient>"),
                       "Stages");
  IXMLNode added = Schema.InsertNode(stages, "Stage");
  EXPECT_EQ(stages->FirstChild(), added);
  EXPECT_EQ(stages->ChildCount(), 3);

  // Below a simple type or an undeclared node the child is appended.
  IXMLNode root = Load("<Patient><Simulations><A/></Simulations><Bogus><B/></Bogus></Patient>");
  for (const char* parent : {"Simulations", "Bogus"}) {
    IXMLNode appended = Schema.InsertNode(At(root, parent), "Stage");
    EXPECT_EQ(appended, At(root, parent)->LastChild()) << parent;
  }

  EXPECT_THROW(Schema.InsertNode(nullptr, "Stage"), EXMLError);
}

TEST_F(SchemaInsertion, ChildTreeHoldsTheRequiredElementsWithTheirDefaults) {
  IXMLNode stages = At(Load("<Patient><Stages/></Patient>"), "Stages");
  IXMLNode stage = stages->AddChild("Stage");
  Schema.CreateChildTree(stage);
  // Required children in schema order, nested ones filled too, optional ones left out, a
  // required element without default empty.
  EXPECT_EQ(Render(stage), "Stage(No=1 Type=MA Regimen CDS(Skeletal(Years=0) Dental(Years=0)))");

  // Adding an analysis as the main window does: insert, then fill with the node's own type.
  IXMLNode lateral = Schema.InsertNode(stage, "Lateral");
  Schema.CreateChildTree(lateral);
  EXPECT_EQ(Render(lateral), "Lateral(Date Points)");
  EXPECT_EQ(Names(stage), "No Type Regimen CDS Lateral");

  // Existing children are not looked at; an explicit type is used as given.
  IXMLNode cds = stage->FindChild("CDS");
  Schema.CreateChildTree(cds, Schema.FindTypeDef("AgeType"));
  EXPECT_EQ(Names(cds), "Skeletal Dental Years");

  // A simple type, an undeclared node or nothing add nothing.
  Schema.CreateChildTree(stage->FindChild("No"));
  Schema.CreateChildTree(stage->FindChild("Regimen"), Schema.FindTypeDef("CDSType")->BaseType());
  IXMLNode bogus = stage->AddChild("Bogus");
  Schema.CreateChildTree(bogus);
  Schema.CreateChildTree(nullptr);
  EXPECT_EQ(Render(stage->FindChild("No")), "No=1");
  EXPECT_FALSE(bogus->HasChildElements());
}

TEST_F(SchemaInsertion, NewDocumentFromTheRootAndFromAFile) {
  IXMLNode root = Doc.CreateDocumentElement("Patient");
  Schema.CreateChildTree(root);
  EXPECT_EQ(Render(root), "Patient(Properties(Version=3.6) MainData(LateralRotation=0) Stages Simulations)");
  // Main data elements then go where the schema puts them.
  IXMLNode mainData = root->FindChild("MainData");
  Schema.InsertNode(mainData, "Sex");
  Schema.InsertNode(mainData, "Identifier");
  Schema.InsertNode(mainData, "FirstName");
  EXPECT_EQ(Names(mainData), "Identifier FirstName Sex LateralRotation");

  TXMLTSchemaDoc settings;
  settings.LoadFromFile(QUARN_TEST_DATA "/schema/Settings.xsd");
  IXMLNode env = Doc.CreateDocumentElement("Environment");
  settings.CreateChildTree(env);
  EXPECT_EQ(Render(env), "Environment(Main(Mode=Standard Language=English))");
  EXPECT_EQ(settings.DetermineNodeElementDef(env->FirstChild()->FirstChild())->Attribute("hint"),
            "Standard or expert mode");
  EXPECT_EQ(settings.DetermineNodeType(env->FirstChild()->FirstChild())->Enumerations().size(), 2u);
}

TEST(SchemaInsertionLimits, EndlessRequiredTreeIsRefusedBeforeAnythingIsAdded) {
  TXMLTSchemaDoc schema;
  schema.LoadFromString(R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
    <xs:element name="Root" type="Outer"/>
    <xs:complexType name="Outer"><xs:sequence>
      <xs:element name="Fine" type="xs:string"/>
      <xs:element name="Loop" type="Inner"/>
    </xs:sequence></xs:complexType>
    <xs:complexType name="Inner"><xs:sequence>
      <xs:element name="Again" type="Outer"/>
    </xs:sequence></xs:complexType>
  </xs:schema>)");
  TXMLDocument doc;
  IXMLNode root = doc.CreateDocumentElement("Root");
  EXPECT_THROW(schema.CreateChildTree(root), EXMLError);
  EXPECT_FALSE(root->HasChildElements());
}

// Levels of types, each requiring two elements of the next; the last requires two texts.
std::string DoublingSchema(int levels) {
  std::string xsd = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:element name="Root" type="T0"/>)";
  for (int level = 0; level < levels; ++level) {
    const std::string next = level + 1 < levels ? "T" + std::to_string(level + 1) : "xs:string";
    xsd += "<xs:complexType name=\"T" + std::to_string(level) + "\"><xs:sequence><xs:element name=\"A\" type=\"" +
           next + "\"/><xs:element name=\"B\" type=\"" + next + "\"/></xs:sequence></xs:complexType>";
  }
  return xsd + "</xs:schema>";
}

int CountElements(const IXMLNode& node) {
  int count = 1;
  for (const auto& child : node->Children()) count += CountElements(child);
  return count;
}

TEST(SchemaInsertionLimits, HugeRequiredTreeIsRefusedBeforeAnythingIsAdded) {
  TXMLTSchemaDoc schema;
  schema.LoadFromString(DoublingSchema(26));  // 2^27 - 2 elements
  TXMLDocument doc;
  IXMLNode root = doc.CreateDocumentElement("Root");
  EXPECT_THROW(schema.CreateChildTree(root), EXMLError);
  EXPECT_FALSE(root->HasChildElements());
  // A large but bounded tree is still built in full.
  TXMLTSchemaDoc wide;
  wide.LoadFromString(DoublingSchema(12));
  wide.CreateChildTree(root);
  EXPECT_EQ(8191, CountElements(root));
}

}  // namespace
