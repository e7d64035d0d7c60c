// Checks the property editor's rows without widgets: dotted keys, distinct keys for unnamed
// twins, expansion kept in the document, collapse ranges, point summaries, masks (the schema
// patterns and their Qt form), ranges as typed, type-ahead, and committing values and dates.
#include <gtest/gtest.h>

#include "app/logic/PropertyRows.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"
#include "tests/common/ShippedReferences.h"

namespace {

constexpr const char* kSchema = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Root" type="RootType"/>
  <xs:simpleType name="SexCode"><xs:restriction base="xs:string">
    <xs:enumeration value="Male"/><xs:enumeration value="Female"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Small"><xs:restriction base="xs:decimal">
    <xs:minInclusive value="0"/><xs:maxInclusive value="2.5"/><xs:fractionDigits value="1"/>
  </xs:restriction></xs:simpleType>
  <xs:simpleType name="date"><xs:restriction base="xs:date">
    <xs:pattern value="[0-9]{8}"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Rus"><xs:restriction base="xs:string">
    <xs:pattern value="[A-I]{2}-[A-I]{3}-[A-I]{3}-[A-I]{2}-[A-I]{3}"/></xs:restriction></xs:simpleType>
  <xs:complexType name="RootType"><xs:sequence>
    <xs:element name="Identifier" type="xs:string"/>
    <xs:element name="Sex" type="SexCode"/>
    <xs:element name="Date" type="xs:date"/>
    <xs:element name="Odd" type="date"/>
    <xs:element name="Rus" type="Rus"/>
    <xs:element name="Small" type="Small"/>
    <xs:element name="Teeth" type="xs:integer" minInclusive="1" maxInclusive="5"/>
    <xs:element name="Over" type="Small" maxInclusive="9" fractionDigits=""/>
    <xs:element name="Name" type="xs:string"/>
    <xs:element name="Version" type="xs:string">
      <xs:annotation><xs:appinfo><ui_style label="true"/></xs:appinfo></xs:annotation></xs:element>
    <xs:element name="File" type="xs:string">
      <xs:annotation><xs:appinfo><ui_style ellipsis="true"/></xs:appinfo></xs:annotation></xs:element>
    <xs:element name="Bright" type="xs:integer" minInclusive="-255" maxInclusive="255">
      <xs:annotation><xs:appinfo><ui_style trackbar="true"/></xs:appinfo></xs:annotation></xs:element>
    <xs:element name="Points" type="PointsType"/>
    <xs:element name="Tail" type="xs:string"/>
  </xs:sequence></xs:complexType>
  <xs:complexType name="PointsType"><xs:sequence>
    <xs:element name="Point" type="PointType" maxOccurs="unbounded"/></xs:sequence></xs:complexType>
  <xs:complexType name="PointType"><xs:sequence>
    <xs:element name="X" type="xs:integer"/><xs:element name="Y" type="xs:integer"/>
    <xs:element name="Z" type="xs:integer" minOccurs="0"/></xs:sequence></xs:complexType>
</xs:schema>)";

constexpr const char* kDocument = R"(<Root>
  <Identifier>AB-12</Identifier><Sex>Male</Sex><Date>2021-03-10</Date><Odd>2021-03-10</Odd>
  <Rus>GF-GFF-GGG-GG-GGG</Rus><Small>1.5</Small><Teeth>3</Teeth><Over>1</Over><Name>Ida, Sample</Name>
  <Version>3.6</Version><File>a.jpg</File><Bright>0</Bright>
  <Points Expanded="True">
    <Point Id="re1"><X>1520</X><Y>-340</Y></Point>
    <Point Id="re2" Expanded="True"><X>1</X><Y>2</Y><Z>3</Z></Point>
    <Point Id="half"><X>1520</X></Point>
    <Point><X>7</X><Y>8</Y></Point>
    <Point><X>9</X><Y>10</Y></Point>
  </Points>
  <Tail>end</Tail>
</Root>)";

struct RowsFixture : testing::Test {
  TXMLTSchemaDoc Schema;
  TXMLDocument Doc;
  TPropertyRows Rows;
  RowsFixture() {
    Schema.LoadFromString(kSchema);
    Doc.LoadFromString(kDocument);
    Rows.OnGetElementDef = [this](const IXMLNode& node) { return Schema.DetermineNodeElementDef(node); };
    Rows.SetRootNode(Doc.DocumentElement());
  }
  int Row(const std::string& key) {
    const int row = Rows.FindKey(key);
    EXPECT_GE(row, 0) << key;
    return row;
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (int i = 0; i < Rows.Count(); ++i) keys.push_back(Rows.Row(i).Key);
    return keys;
  }
};

TEST(PropertyMasks, SchemaPatternsAndTheirQtForm) {
  struct Case {
    const char* Pattern;
    const char* Mask;
    const char* Qt;
  };
  const Case cases[] = {
      {"[A-I]{2}-[A-I]{3}-[A-I]{3}-[A-I]{2}-[A-I]{3}", ">LL-LLL-LLL-LL-LLL", ">AA-AAA-AAA-AA-AAA"},
      {"[0-9]{2}-[0-9]{4}", "99-9999", "00-0000"},
      {"[A-Z][0-9]{4}", ">L9999", ">A0000"},
      {"[A-Z]-[0-9]{4}", ">L-9999", ">A-0000"},
      {"[0-9]{6}-[0-9]{4}", "999999-9999", "000000-0000"},
      {"[0-9]{6}-[0-9]{5}", "999999-99999", "000000-00000"},
      {"[0-9]{4}", "9999", "0000"},
      {"[0-9]{5}", "99999", "00000"},
      {"[0-9]{6}", "999999", "000000"},
      {"[0-9]{7}", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PatternToEditMask(c.Pattern), c.Mask) << c.Pattern;
    EXPECT_EQ(EditMaskToInputMask(c.Mask), c.Qt) << c.Mask;
  }
}

TEST(PropertyMasks, IdentifierMasksKeepTheirLiterals) {
  const std::pair<std::string, std::string> cases[] = {
      {"9999-99-99", "0000-00-00"},
      {"99-99-99", "00-00-00"},
      // Letters of the identifier that Qt would read as mask characters stay literals.
      {TXMLMaindata::DetermineIdentifierMask("xb-12"), ">\\x\\b-00"},
      {TXMLMaindata::DetermineIdentifierMask("Øy 1"), ">Ay00"},
      {">LLnNhHdD[]{}", ">AA\\n\\N\\h\\H\\d\\D\\[\\]\\{\\}"},
      {"<>Ll\\L\\9_:/", "!AaL\\9 :/"},
      {"Aa Cc#0", "Nn Xx#9"},
      {"!99;0;_", "00"},
      {"L", "A"},
      {"", ""},
  };
  for (const auto& [mask, qt] : cases) EXPECT_EQ(EditMaskToInputMask(mask), qt) << mask;
}

TEST(PropertyRanges, ValuesAreComparedAsTyped) {
  struct Case {
    TRowRange Range;
    const char* Text;
    const char* Message;
  };
  const Case cases[] = {
      {{0, 2.5, 1}, "2.7", "Value 2.7 not in interval [0:2.5]"},
      {{0, 2.5, 1}, "2.5", ""},
      {{0, 2.5, 1}, "3.1", "Value 3.1 not in interval [0:2.5]"},
      {{0, 2.5, 0}, "2.5", "2.5 is not valid input"},
      {{0, 2.5, 1}, "abc", "abc is not valid input"},
      {{1, 5, 0}, "", "Value  not in interval [1:5]"},
      {{1, 5, 0}, " 4 ", ""},
      {{1, 5, 0}, "6", "Value 6 not in interval [1:5]"},
      {{-90, 90, 1}, "-90", ""},
      {{-90, 90, 1}, "90.05", "Value 90.05 not in interval [-90:90]"},
      {{0, 0, 0}, "anything", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckRange(c.Range, c.Text), c.Message) << c.Text;
}

TEST(PropertyTypeAhead, LettersWithin700msFormOneSearch) {
  const std::vector<std::string> sexes = {"Male", "Female"};
  TTypeAhead search;
  std::string value = search.Type(U'f', 0, sexes, "Male");
  EXPECT_EQ(value, "Female");
  EXPECT_EQ(search.Type(U'E', 300, sexes, value), "Female");
  // After the pause a letter starts anew.
  EXPECT_EQ(search.Type(U'm', 1100, sexes, value), "Male");
  EXPECT_EQ(search.Search(), U"M");
  // A letter that matches nothing leaves the value.
  EXPECT_EQ(search.Type(U'x', 1200, sexes, "Male"), "Male");

  // The match lowest in the list wins; a value that already begins with the search stays.
  const std::vector<std::string> stages = {"MA", "MS", "GA", "GP"};
  TTypeAhead stage;
  EXPECT_EQ(stage.Type(U'g', 0, stages, "MA"), "GP");
  TTypeAhead again;
  EXPECT_EQ(again.Type(U'g', 0, stages, "GP"), "GP");
  TTypeAhead nordic;
  EXPECT_EQ(nordic.Type(U'ø', 0, {"Aarhus", "Østerbro"}, "Aarhus"), "Østerbro");
}

TEST_F(RowsFixture, KeysAreDottedPathsWithIdsAndTwinsGetTheirOwn) {
  const std::vector<std::string> expected = {
      "Identifier", "Sex", "Date", "Odd", "Rus", "Small", "Teeth", "Over", "Name", "Version", "File", "Bright",
      "Points", "Points.Point.re1", "Points.Point.re2", "Points.Point.re2.X", "Points.Point.re2.Y",
      "Points.Point.re2.Z", "Points.Point.half", "Points.Point", "Points.Point[2]", "Tail"};
  EXPECT_EQ(Keys(), expected);
  EXPECT_EQ(Rows.Row(Row("Points.Point.re2.X")).Depth, 2);
  EXPECT_EQ(Rows.Row(Row("Points")).Depth, 0);
  // Each twin's edit reaches its own element.
  Rows.ExpandRow(Row("Points.Point[2]"));
  ASSERT_TRUE(Rows.Commit(Row("Points.Point[2].X"), "99").Accepted);
  IXMLNode points = Doc.DocumentElement()->FindChild("Points");
  EXPECT_EQ(points->Child(3)->ChildText("X"), "7");
  EXPECT_EQ(points->Child(4)->ChildText("X"), "99");
}

TEST_F(RowsFixture, PointRowsSummariseTheirCoordinates) {
  EXPECT_EQ(Rows.Row(Row("Points.Point.re1")).Value, "[1520,-340]");
  EXPECT_EQ(Rows.Row(Row("Points.Point.re2")).Value, "[1,2,3]");
  EXPECT_EQ(Rows.Row(Row("Points.Point.half")).Value, "[1520,]");
  EXPECT_EQ(Rows.Row(Row("Points.Point")).Value, "");  // no Id
  EXPECT_TRUE(Rows.IsReadOnly(Row("Points.Point.re1")));
  // A changed coordinate shows in its point's row at once.
  ASSERT_TRUE(Rows.Commit(Row("Points.Point.re2.Y"), "-20").Changed);
  EXPECT_EQ(Rows.Row(Row("Points.Point.re2")).Value, "[1,-20,3]");
}

TEST_F(RowsFixture, CollapseRemovesExactlyTheDescendantsAndExpansionIsStored) {
  const int before = Rows.Count();
  Rows.CollapseRow(Row("Points.Point.re2"));
  EXPECT_EQ(Rows.Count(), before - 3);
  EXPECT_EQ(Rows.Row(Row("Points.Point.re2") + 1).Key, "Points.Point.half");
  IXMLNode re2 = Doc.DocumentElement()->FindChild("Points")->FindChildById("re2");
  EXPECT_EQ(re2->Attribute("Expanded"), "False");

  Rows.CollapseRow(Row("Points"));
  EXPECT_EQ(Rows.Count(), before - 3 - 5);
  EXPECT_EQ(Rows.Row(Row("Points") + 1).Key, "Tail");

  Rows.ExpandRow(Row("Points"));
  EXPECT_EQ(Doc.DocumentElement()->FindChild("Points")->Attribute("Expanded"), "True");
  EXPECT_EQ(Rows.FindKey("Points.Point.re2.X"), -1);  // re2 stays closed as stored
  Rows.ExpandRow(Row("Points.Point.re1"));
  EXPECT_EQ(Rows.Row(Row("Points.Point.re1") + 1).Key, "Points.Point.re1.X");

  // A fresh binding shows what the document stores.
  TPropertyRows again;
  again.SetRootNode(Doc.DocumentElement());
  EXPECT_GE(again.FindKey("Points.Point.re1.Y"), 0);
  EXPECT_EQ(again.FindKey("Points.Point.re2.Y"), -1);

  // Leaf rows and rows outside the list are left alone.
  const int count = Rows.Count();
  Rows.ExpandRow(Row("Tail"));
  Rows.CollapseRow(-1);
  Rows.ExpandRow(count);
  EXPECT_EQ(Rows.Count(), count);
  EXPECT_FALSE(Doc.DocumentElement()->FindChild("Tail")->HasAttribute("Expanded"));
  EXPECT_FALSE(TPropertyRows::Expanded(nullptr));
  EXPECT_EQ(Rows.RowNode(count), nullptr);
}

TEST_F(RowsFixture, SchemaGivesMasksStylesAndRanges) {
  Rows.IdMask = ">LL-99";
  EXPECT_EQ(Rows.EditMask(Row("Identifier")), ">LL-99");
  EXPECT_EQ(Rows.EditMask(Row("Date")), "9999-99-99");
  EXPECT_EQ(Rows.EditMask(Row("Odd")), "");  // a date whose pattern is not known has no mask
  EXPECT_EQ(Rows.EditMask(Row("Rus")), ">LL-LLL-LLL-LL-LLL");
  EXPECT_EQ(Rows.EditMask(Row("Name")), "");
  Rows.DateFormat = "dd-mm-yy";
  EXPECT_EQ(Rows.EditMask(Row("Date")), "99-99-99");
  // Unfilled, a date cell shows the format it is typed in; other masks their own letters.
  EXPECT_EQ(Rows.MaskedInput(Row("Date")).Order(), "dd-mm-yy");
  EXPECT_EQ(Rows.MaskedInput(Row("Identifier")).Order(), "LL-99");
  EXPECT_TRUE(Rows.MaskedInput(Row("Name")).Empty());

  EXPECT_EQ(Rows.EditStyle(Row("Sex")), EEditStyle::PickList);
  EXPECT_EQ(Rows.PickList(Row("Sex")), (std::vector<std::string>{"Male", "Female"}));
  Rows.OnGetPickList = [](const std::string& key, std::vector<std::string>& values) {
    if (key == "Sex") values.push_back("Unknown");
  };
  EXPECT_EQ(Rows.PickList(Row("Sex")).back(), "Unknown");
  EXPECT_EQ(Rows.EditStyle(Row("File")), EEditStyle::EditButton);
  EXPECT_EQ(Rows.EditStyle(Row("Name")), EEditStyle::Simple);
  EXPECT_TRUE(Rows.IsReadOnly(Row("Version")));
  EXPECT_FALSE(Rows.IsReadOnly(Row("Name")));
  EXPECT_TRUE(Rows.IsTrackBarRow(Row("Bright")));
  EXPECT_TRUE(Rows.IsDateRow(Row("Odd")));

  struct Case {
    const char* Key;
    double Min, Max, Accuracy;
    bool Numeric;
  };
  const Case cases[] = {
      {"Small", 0, 2.5, 1, true},   // facets, xs:fractionDigits among them
      {"Over", 0, 9, 0, true},      // the declaration's own attributes win; an empty one is 0
      {"Teeth", 1, 5, 0, true},
      {"Bright", -255, 255, 0, true},
      {"Name", 0, 0, 0, false},
      {"Sex", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const TRowRange range = Rows.Range(Row(c.Key));
    EXPECT_EQ(range.Min, c.Min) << c.Key;
    EXPECT_EQ(range.Max, c.Max) << c.Key;
    EXPECT_EQ(range.Accuracy, c.Accuracy) << c.Key;
    EXPECT_EQ(Rows.IsNumericRow(Row(c.Key)), c.Numeric) << c.Key;
  }
}

TEST_F(RowsFixture, CommitChecksWritesAndReports) {
  std::vector<std::pair<std::string, std::string>> changes;
  Rows.OnValueChanged = [&](const std::string& key, const std::string& value) { changes.emplace_back(key, value); };
  IXMLNode root = Doc.DocumentElement();

  TCommitResult result = Rows.Commit(Row("Small"), "2.7");
  EXPECT_FALSE(result.Accepted);
  EXPECT_EQ(result.Message, "Value 2.7 not in interval [0:2.5]");
  EXPECT_EQ(root->ChildText("Small"), "1.5");
  EXPECT_EQ(Rows.Row(Row("Small")).Value, "1.5");

  result = Rows.Commit(Row("Small"), "2.5");
  EXPECT_TRUE(result.Accepted && result.Changed);
  EXPECT_EQ(root->ChildText("Small"), "2.5");

  // The same text again is no change.
  EXPECT_FALSE(Rows.Commit(Row("Small"), "2.5").Changed);
  EXPECT_EQ(changes, (std::vector<std::pair<std::string, std::string>>{{"Small", "2.5"}}));

  Rows.OnCheckValue = [](const std::string& key, const std::string&) { return key != "Name"; };
  result = Rows.Commit(Row("Name"), "Other");
  EXPECT_FALSE(result.Accepted);
  EXPECT_TRUE(result.Message.empty());
  EXPECT_EQ(root->ChildText("Name"), "Ida, Sample");

  // Read-only rows take nothing.
  EXPECT_FALSE(Rows.Commit(Row("Version"), "9").Changed);
  EXPECT_EQ(root->ChildText("Version"), "3.6");
}

TEST_F(RowsFixture, DatesAreShownInTheEditorsFormAndRefusedWhenInvalid) {
  Rows.DateFormat = "dd-mm-yy";
  Rows.ForcedUpdate();
  IXMLNode date = Doc.DocumentElement()->FindChild("Date");
  EXPECT_EQ(Rows.Row(Row("Date")).Value, "10-03-21");

  TCommitResult result = Rows.Commit(Row("Date"), "31-02-21");
  EXPECT_FALSE(result.Accepted);
  EXPECT_EQ(result.Message, "'31-02-21' is an invalid date");
  EXPECT_EQ(date->Text(), "2021-03-10");  // the element keeps its date
  EXPECT_EQ(Rows.Row(Row("Date")).Value, "10-03-21");

  EXPECT_TRUE(Rows.Commit(Row("Date"), "1-4-22").Changed);
  EXPECT_EQ(date->Text(), "2022-04-01");
  EXPECT_EQ(Rows.Row(Row("Date")).Value, "01-04-22");

  // An unfilled mask empties the date.
  EXPECT_TRUE(Rows.Commit(Row("Date"), "  -  -  ").Accepted);
  EXPECT_EQ(date->Text(), "");
  EXPECT_EQ(Rows.Row(Row("Date")).Value, "");

  // A date element the document layer does not know as a date is stored the same way.
  EXPECT_TRUE(Rows.Commit(Row("Odd"), "02-05-20").Changed);
  EXPECT_EQ(Doc.DocumentElement()->ChildText("Odd"), "2020-05-02");
}

TEST(PropertyRowsSample, StageOneOfTheShippedSample) {
  TXMLTSchemaDoc schema;
  schema.LoadFromFile(kQuarnFolder / "Patient.xsd");
  TXMLDocument doc;
  doc.LoadFromFile(kSample);
  IXMLPatient patient = GetPatient(doc);
  IXMLNode stage = patient->Stages()->GetFirst();
  stage->FindChild("Lateral")->SetAttribute("Expanded", "True");
  stage->FindChild("Lateral")->FindChild("Points")->SetAttribute("Expanded", "True");
  TPropertyRows rows;
  rows.OnGetElementDef = [&](const IXMLNode& node) { return schema.DetermineNodeElementDef(node); };
  rows.SetRootNode(stage);
  const int x = rows.FindKey("Lateral.Points.Point.re1.X");
  EXPECT_EQ(x, -1);  // the point itself is closed
  const int re1 = rows.FindKey("Lateral.Points.Point.re1");
  ASSERT_GE(re1, 0);
  EXPECT_EQ(rows.Row(re1).Value, "[-13042,6327]");
  rows.ExpandRow(re1);
  ASSERT_GE(rows.FindKey("Lateral.Points.Point.re1.X"), 0);
  EXPECT_EQ(rows.Row(rows.FindKey("Lateral.Points.Point.re1.X")).Value, "-13042");
  EXPECT_EQ(rows.Range(rows.FindKey("Height")).Max, 250);
  EXPECT_EQ(rows.EditMask(rows.FindKey("RusStages")), ">LL-LLL-LLL-LL-LLL");
  EXPECT_EQ(rows.EditStyle(rows.FindKey("Type")), EEditStyle::PickList);
  EXPECT_TRUE(rows.IsReadOnly(rows.FindKey("CDS")));
  // An empty element of element content is no text field.
  const int variables = rows.FindKey("Lateral.Variables");
  ASSERT_GE(variables, 0);
  EXPECT_FALSE(rows.Row(variables).Structured);
  EXPECT_TRUE(rows.IsReadOnly(variables));
  EXPECT_FALSE(rows.Commit(variables, "text").Changed);
  EXPECT_FALSE(rows.Row(variables).Node->HasAttribute("Expanded"));
  EXPECT_EQ(rows.Row(variables).Node->Text(), "");
}

}  // namespace
