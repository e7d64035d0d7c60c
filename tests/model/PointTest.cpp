// Checks landmark points and point sets: coordinate reading, storing and rounding, the refusal of
// non-finite and out-of-range values, scaling, nested sets and their prefixes, the Id index and its
// invariant across additions, deletions and direct edits, iteration, and a fuzz run over bad input.

#include "model/Point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "model/RecomputeShortcuts.h"
#include "model/XMLWriter.h"

namespace {

// Parses into a document the caller owns, so the nodes can outlive the returned handle. A parse
// error thrown by LoadFromString passes through to the caller, which the fuzz test relies on to
// skip unreadable texts.
IXMLPoints LoadPoints(TXMLDocument& doc, std::string_view xml) {
  doc.LoadFromString(xml);
  return doc.GetDocBinding<TXMLPoints>("Points");
}

// Joins the Ids of the direct children, points and nested sets alike, in document order. The comma
// depends on the text gathered so far, so a leading empty Id leaves no trace in the result.
std::string Ids(const IXMLNode& set) {
  std::string result;
  for (const IXMLNode& child : set->Children()) result += (result.empty() ? "" : ",") + child->Attribute("Id");
  return result;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
// Also marks "no Z" in the block copy cases. It has to be tested with std::isnan there, because
// NaN compares unequal even to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------- points

TEST(Point, ReadsOnlyThirtyTwoBitIntegerTexts) {
  // The pairs on each side of the 32-bit limits fix the range: 2147483647 reads, 2147483648 does
  // not. An unreadable text answers 0, the same as a real "0", so only the validity query tells
  // them apart.
  struct Case {
    const char* text;
    bool valid;
    double value;
  } cases[] = {
      {"12", true, 12},          {"-7", true, -7},       {"0", true, 0},
      {"2147483647", true, 2147483647.0},                {"-2147483648", true, -2147483648.0},
      {"", false, 0},            {"12.5", false, 0},     {"abc", false, 0},
      {"1e3", false, 0},         {"12x", false, 0},      {"2147483648", false, 0},
      {"-2147483649", false, 0},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    // Y is a readable 1 throughout, so the result of IsValid2D depends on the X text alone.
    auto set = LoadPoints(doc, std::string("<Points><Point Id=\"a\"><X>") + c.text + "</X><Y>1</Y></Point></Points>");
    auto point = set->GetPoint("a");
    ASSERT_TRUE(point);
    EXPECT_EQ(c.value, point->GetX()) << c.text;
    EXPECT_EQ(c.valid, point->IsValid2D()) << c.text;
    EXPECT_EQ(c.valid, set->IsValid2D("a")) << c.text;
  }
}

// The point has no Z element at all. That makes it invalid in 3D while it stays valid in 2D, and
// GetZ answers 0 instead of throwing.
TEST(Point, MissingCoordinateChildIsInvalidZero) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, "<Points><Point Id=\"a\"><X>5</X><Y>6</Y></Point></Points>");
  auto point = set->GetPoint("a");
  EXPECT_TRUE(point->IsValid2D());
  EXPECT_FALSE(point->IsValid3D());
  EXPECT_EQ(0, point->GetZ());
  EXPECT_EQ("a", point->GetId());
}

TEST(Point, StoresRoundedTextButAnswersExactValueUntilUpdate) {
  // Halves round to the even neighbour: 12.5 gives "12" but 13.5 gives "14", and -2.5 gives "-2"
  // but -3.5 gives "-4". A small negative such as -0.4 is written "0", without a minus sign.
  // 2147483647.4 still rounds down into the 32-bit range.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {12.5, "12"}, {13.5, "14"}, {-2.5, "-2"}, {-3.5, "-4"}, {0.4, "0"}, {-0.4, "0"},
      {12.6, "13"}, {2147483647.4, "2147483647"}, {-2147483648.0, "-2147483648"},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    // The set's handle is a temporary that ends with this statement; the point is used on while
    // the document lives.
    auto point = LoadPoints(doc, "<Points/>")->AddPoint("a");
    point->SetX(c.value);
    EXPECT_EQ(c.text, point->ChildText("X")) << c.value;
    EXPECT_EQ(c.value, point->GetX()) << c.value;
    // Update drops the exact value and reads the text again, so a stored 12.5 answers 12 from here
    // on.
    point->Update();
    EXPECT_EQ(std::stod(c.text), point->GetX()) << c.value;
  }
}

TEST(Point, NonFiniteOrOutOfRangeValueLeavesCoordinateInvalid) {
  // 2147483647.5 is the narrow case: it lies halfway, rounds to the even 2147483648 and so is one
  // beyond the largest 32-bit value, whereas 2147483647.4 is accepted in the test above.
  for (double value : {kInf, -kInf, kNaN, 2147483647.5, 2147483648.0, -2147483649.0, 1e300}) {
    TXMLDocument doc;
    auto set = LoadPoints(doc, "<Points><Point Id=\"a\"><X>5</X><Y>6</Y><Z>7</Z></Point></Points>");
    auto point = set->GetPoint("a");
    point->SetX(value);
    point->SetZ(value);
    // A refused value does not leave the former "5" in place; the text is emptied, so an old
    // coordinate cannot pass for the new one.
    EXPECT_EQ("", point->ChildText("X")) << value;
    EXPECT_EQ("", point->ChildText("Z")) << value;
    EXPECT_EQ(0, point->GetX()) << value;
    EXPECT_FALSE(point->IsValid2D()) << value;
    point->Update();
    // The empty text is itself unreadable, so reading it again cannot bring the coordinate back.
    EXPECT_FALSE(point->IsValid2D()) << value;
    EXPECT_EQ(6, point->GetY());
  }
}

TEST(Point, SetterAppendsMissingChild) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, "<Points><Point Id=\"a\"/></Points>");
  auto point = set->GetPoint("a");
  // The point starts with no children, so each setter has to create the element it writes to.
  point->SetXY(1, 2);
  point->SetZ(3);
  EXPECT_TRUE(point->IsValid3D());
  EXPECT_EQ("1,2,3", point->ChildText("X") + "," + point->ChildText("Y") + "," + point->ChildText("Z"));
}

TEST(Point, AssignCopiesInvalidAsZeroAndZOnlyWhenPresent) {
  TXMLDocument doc;
  auto set = LoadPoints(doc,
                        "<Points><Point Id=\"src\"><X>4</X><Y></Y></Point>"
                        "<Point Id=\"src3\"><X>1</X><Y>2</Y><Z>3</Z></Point>"
                        "<Point Id=\"dst\"><X>9</X><Y>9</Y></Point></Points>");
  auto dst = set->GetPoint("dst");
  // The source's empty Y is invalid and reads as 0, and that 0 is written as text. The target
  // therefore becomes valid in 2D although its source is not. The source has no Z, so none is
  // created in the target.
  dst->Assign(set->GetPoint("src"));
  EXPECT_TRUE(dst->IsValid2D());
  EXPECT_EQ("4", dst->ChildText("X"));
  EXPECT_EQ("0", dst->ChildText("Y"));
  EXPECT_FALSE(dst->HasChild("Z"));
  dst->Assign(set->GetPoint("src3"));
  EXPECT_TRUE(dst->IsValid3D());
  EXPECT_EQ(3, dst->GetZ());
  // A null source is ignored; X keeps the 1 copied from "src3".
  dst->Assign(nullptr);
  EXPECT_EQ(1, dst->GetX());
}

TEST(Point, ClearEmptiesTextsAndKeepsElements) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, "<Points><Point Id=\"a\"><X>1</X><Y>2</Y><Z>3</Z></Point><Point Id=\"b\"><X>1</X></Point></Points>");
  // An Id that names no point is passed over without an error.
  set->ClearPoint("missing");
  set->ClearPoint("a");
  auto a = set->GetPoint("a");
  EXPECT_FALSE(a->IsValid2D());
  // Only the texts are emptied. The three elements stay, so later setters find them in place.
  EXPECT_EQ(3, a->ChildCount());
  EXPECT_EQ("", a->ChildText("X") + a->ChildText("Y") + a->ChildText("Z"));
  set->GetPoint("b")->Clear();
  EXPECT_EQ(1, set->GetPoint("b")->ChildCount());  // no children made up
  EXPECT_TRUE(set->GetPoint("b")->HasChild("X"));
}

TEST(Point, ScalePointRoundsTheTextAndRefusesUnwritableResults) {
  // Scaling reads the text as a real number, unlike the getters: "12.5" times 2 gives "25", though
  // GetX would refuse "12.5". Results round half to even, so 3 * 1.5 = 4.5 gives "4" and 5 * 1.5 =
  // 7.5 gives "8". An empty text stays empty, and 2000000000 * 2 leaves the 32-bit range and
  // empties the text.
  struct Case {
    const char* x;
    double scale;
    const char* expected;
  } cases[] = {
      {"3", 1.5, "4"},        {"5", 1.5, "8"},      {"12.5", 2, "25"}, {"-3", 0, "0"},
      {"", 2, ""},            {"7", kInf, ""},      {"7", kNaN, ""},   {"2000000000", 2, ""},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    auto set = LoadPoints(doc, std::string("<Points><Point Id=\"a\"><X>") + c.x + "</X><Y>10</Y></Point></Points>");
    auto point = set->GetPoint("a");
    point->ScalePoint(c.scale);
    EXPECT_EQ(c.expected, point->ChildText("X")) << c.x << " * " << c.scale;
    // The first character is the terminator exactly when the expected text is empty, which is the
    // invalid outcome.
    const bool valid = *c.expected != 0;
    EXPECT_EQ(valid, point->IsValid2D()) << c.x << " * " << c.scale;
    // std::stod throws on an empty text, so the value is compared only where a number is expected.
    if (valid) {
      EXPECT_EQ(std::stod(c.expected), point->GetX());
    }
  }
}

TEST(Point, ScaleReplacesTheExactValueAndXYLeavesZ) {
  TXMLDocument doc;
  auto point = LoadPoints(doc, "<Points/>")->Add3DPoint("a");
  point->SetXY(10.3, 4);
  point->SetZ(5);
  // X and Y take separate factors: 10 * 2 = 20 and 4 * 3 = 12. Z has no factor here and keeps its
  // 5.
  point->ScalePointXY(2, 3);
  EXPECT_EQ(20, point->GetX());  // from the text "10", not from 10.3
  EXPECT_EQ(12, point->GetY());
  EXPECT_EQ(5, point->GetZ());
  point->ScalePoint(2);
  EXPECT_EQ("40,24,10", point->ChildText("X") + "," + point->ChildText("Y") + "," + point->ChildText("Z"));
}

TEST(Point, ScaleStopsAtUnreadableText) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, "<Points><Point Id=\"a\"><X>2</X><Y>bad</Y><Z>3</Z></Point></Points>");
  auto point = set->GetPoint("a");
  // The coordinates are scaled in the order X, Y, Z, and nothing is rolled back. X is already
  // doubled to "4" when "bad" throws, and Z is never reached. A caller that catches the error is
  // left with a partly scaled point.
  EXPECT_THROW(point->ScalePoint(2), EConvertError);
  EXPECT_EQ("4", point->ChildText("X"));
  EXPECT_EQ("bad", point->ChildText("Y"));
  EXPECT_EQ("3", point->ChildText("Z"));
}

// ---------------------------------------------------------------- sets: look-ups

constexpr const char* kNested =
    "<Points>"
    "<Points Id=\"photo\"><Point Id=\"li\"><X>1</X><Y>2</Y></Point><Point Id=\"ls\"><X>3</X><Y/></Point></Points>"
    "<Point Id=\"re1\"><X>10</X><Y>20</Y></Point>"
    "<Point Id=\"n\"><X>11</X><Y>21</Y><Z>31</Z></Point>"
    "<Points Id=\"LowerMain\"><Point Id=\"c\"><X>5</X><Y>5</Y></Point>"
    "<Points Id=\"x\"><Point Id=\"y\"><X>7</X><Y>7</Y></Point></Points></Points>"
    "<Point Id=\"a.b\"><X>8</X><Y>8</Y></Point>"
    "</Points>";

TEST(Points, LookUpsFollowPrefixesIntoNestedSets) {
  // Existence and validity are separate answers: "photo.ls" has an empty Y, so it is found and its
  // X reads 3, but it is not valid. A prefix must name a nested set on the way down: "li" alone
  // and "photo.re1" find nothing, and "photo" names a set, not a point.
  struct Case {
    const char* id;
    bool exists;
    bool valid2D;
    bool valid3D;
    double x;
  } cases[] = {
      {"re1", true, true, false, 10},        {"n", true, true, true, 11},
      {"photo.li", true, true, false, 1},    {"photo.ls", true, false, false, 3},
      {"LowerMain.c", true, true, false, 5}, {"LowerMain.x.y", true, true, false, 7},
      {"a.b", true, true, false, 8},  // a direct point whose Id holds a dot
      {"li", false, false, false, 0},        {"photo.re1", false, false, false, 0},
      {"nosuch.re1", false, false, false, 0}, {"photo", false, false, false, 0},
      {"", false, false, false, 0},          {"photo.", false, false, false, 0},
  };
  TXMLDocument doc;
  auto set = LoadPoints(doc, kNested);
  for (const Case& c : cases) {
    IXMLPoint point = set->GetPoint(c.id);
    EXPECT_EQ(c.exists, point != nullptr) << c.id;
    EXPECT_EQ(c.exists, set->Exists(c.id)) << c.id;
    EXPECT_EQ(c.valid2D, set->IsValid2D(c.id)) << c.id;
    EXPECT_EQ(c.valid3D, set->IsValid3D(c.id)) << c.id;
    if (point) {
      EXPECT_EQ(c.x, point->GetX()) << c.id;
    }
  }
  EXPECT_EQ(3, set->Count());  // direct points only
}

TEST(Points, LaterElementOfOneIdWins) {
  TXMLDocument doc;
  auto set = LoadPoints(doc,
                        "<Points><Point Id=\"a\"><X>1</X><Y>1</Y></Point><Point Id=\"a\"><X>2</X><Y>2</Y></Point>"
                        "<Points Id=\"s\"><Point Id=\"p\"><X>3</X><Y>3</Y></Point></Points>"
                        "<Points Id=\"s\"><Point Id=\"p\"><X>4</X><Y>4</Y></Point></Points></Points>");
  EXPECT_EQ(2, set->GetPoint("a")->GetX());
  // The rule holds for nested sets too: the prefix "s" leads into the later set, so its 4 is read
  // and not the 3 of the earlier one.
  EXPECT_EQ(4, set->GetPoint("s.p")->GetX());
  // Count goes by distinct Ids, not by elements, so two elements "a" count once.
  EXPECT_EQ(1, set->Count());
  set->DeletePoint("a");  // the older one is found again
  EXPECT_EQ(1, set->GetPoint("a")->GetX());
}

TEST(Points, HashKeysAreTheDirectIdsInTableOrder) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, kNested);
  // The order of the keys is part of the comparison. A plain table filled with the same Ids in
  // document order serves as the reference; the objects stored do not matter, hence nullptr.
  THash expected;
  for (const char* id : {"re1", "n", "a.b"}) expected.SetObject(id, nullptr);
  EXPECT_EQ(expected.Keys(), set->GetHashKeys());
}

TEST(Points, IterationPresentsPointsAndRefusesNestedSets) {
  TXMLDocument doc;
  auto flat = LoadPoints(doc, "<Points><Point Id=\"a\"/><Point Id=\"b\"/><Point Id=\"c\"/></Points>");
  std::string seen;
  for (IXMLPoint p = flat->GetFirst(); p; p = flat->GetNext(p)) seen += p->GetId();
  EXPECT_EQ("abc", seen);
  // A null argument ends the walk quietly, with no error and no restart from the first point.
  EXPECT_EQ(nullptr, flat->GetNext(nullptr));

  TXMLDocument nested;
  auto set = LoadPoints(nested, kNested);
  // The walk goes over sibling elements, not over the index, so a nested set in its path raises a
  // cast error. The first child here is the "photo" set, and the element after "n" is "LowerMain".
  EXPECT_THROW(set->GetFirst(), EIntfCastError);
  EXPECT_THROW(set->GetNext(set->GetPoint("n")), EIntfCastError);

  TXMLDocument empty;
  EXPECT_EQ(nullptr, LoadPoints(empty, "<Points/>")->GetFirst());
}

// ---------------------------------------------------------------- sets: changes

TEST(Points, AddPointReusesOnlyAValidPoint) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, "<Points><Point Id=\"re1\"><X>1</X><Y>2</Y></Point><Point Id=\"re2\"><X>1</X><Y/></Point></Points>");
  // "re1" is valid in 2D, so the same element comes back and the number of children stays at two.
  EXPECT_EQ(set->GetPoint("re1"), set->AddPoint("re1"));
  EXPECT_EQ(2, set->ChildCount());

  // "re2" exists but has an empty Y, so AddPoint appends a new element instead of filling the old
  // one. The old element stays in the document, while look-ups now lead to the new one.
  auto old = set->GetPoint("re2");
  auto fresh = set->AddPoint("re2");
  EXPECT_NE(old, fresh);
  EXPECT_EQ(fresh, set->GetPoint("re2"));
  EXPECT_EQ(3, set->ChildCount());
  EXPECT_TRUE(old->IsInDocument());
  EXPECT_EQ("X,Y", fresh->Child(0)->NodeName() + "," + fresh->Child(1)->NodeName());
  EXPECT_EQ("", fresh->ChildText("X") + fresh->ChildText("Y"));

  auto added = set->AddPoint("ar");
  EXPECT_EQ(added, set->LastChild());
  // There are four elements by now but three distinct Ids: re1, re2 and ar.
  EXPECT_EQ(3, set->Count());
}

TEST(Points, PhotoSetGoesFirstAndOtherPrefixesLast) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, "<Points><Point Id=\"a\"><X>1</X><Y>1</Y></Point><Point Id=\"b\"><X>2</X><Y>2</Y></Point></Points>");
  // Asking for a point in an absent "photo" set creates that set at position 0, ahead of existing
  // points. Sets for other prefixes go to the end, as "UpperMain" shows below.
  auto photo = set->AddPoint("photo.re1");
  ASSERT_TRUE(photo);
  auto first = set->FirstChild();
  EXPECT_EQ("Points", first->NodeName());
  EXPECT_EQ("photo", first->Attribute("Id"));
  EXPECT_EQ(photo, set->GetPoint("photo.re1"));
  EXPECT_EQ(photo->ParentNode(), first);
  // The own points moved back by one position and are still found.
  EXPECT_EQ(1, set->GetPoint("a")->GetX());
  EXPECT_EQ(2, set->GetPoint("b")->GetX());
  EXPECT_EQ(2, set->Count());

  auto upper = set->AddPoint("UpperMain.ms");
  EXPECT_EQ("UpperMain", set->LastChild()->Attribute("Id"));
  EXPECT_EQ(upper, set->GetPoint("UpperMain.ms"));
  // A second point in an existing nested set does not make another set.
  set->AddPoint("photo.re2");
  // The four children are photo, a, b and UpperMain; "re2" went into the existing photo set.
  EXPECT_EQ(4, set->ChildCount());
  EXPECT_EQ("re1,re2", Ids(set->FirstChild()));
  EXPECT_EQ(2, set->Count());
}

TEST(Points, AddPointOnEmptySetMakesNestedPhotoSet) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, "<Points/>");
  auto point = set->AddPoint("photo.re1");
  EXPECT_EQ(1, set->ChildCount());
  EXPECT_EQ(0, set->Count());
  EXPECT_EQ(point, set->GetPoint("photo.re1"));
  // Each part of the prefix that has no set yet gets one, so this call makes "LowerMain" and,
  // inside it, "x" before the point itself.
  auto deep = set->Add3DPoint("LowerMain.x.y");
  EXPECT_EQ(deep, set->GetPoint("LowerMain.x.y"));
  EXPECT_TRUE(deep->HasChild("Z"));
  EXPECT_EQ("x", deep->ParentNode()->Attribute("Id"));
}

// The points of a block copy are what AddPoint and the setters make of the same copies in turn:
// the same elements in the same order, the same exact values answered, the same index (its key
// order too), and the same texts left alone by a later store that rounds to them. Each line:
// the copies, as (Id, X, Y, Z or NaN for none).
TEST(Points, BlockCopyMakesWhatAddPointAndTheSettersMake) {
  struct Copy {
    const char* Id;
    double X, Y, Z;
  };
  const struct {
    const char* What;
    std::vector<Copy> Copies;
  } cases[] = {
      {"none", {}},
      {"plain points, exact reals kept", {{"a", 1.25, -2.5, kNaN}, {"b", 1e6 + 0.4, -7, kNaN}, {"c", -0.2, 0.5, kNaN}}},
      {"a later copy of an Id moves it in place",
       {{"a", 1, 2, kNaN}, {"b", 3, 4, kNaN}, {"a", 1.4, 9.6, kNaN}, {"a", 1.45, 9.6, kNaN}}},
      {"the photo set first, after points already made",
       {{"a", 1, 2, kNaN}, {"photo.re1", 5, 6, 7}, {"b", 3, 4, kNaN}, {"photo.re2", 8, 9, 10.5}}},
      {"nested sets where first named, nested further, photo inside",
       {{"lj.x", 1, 2, 3}, {"a", 1, 1, kNaN}, {"uj.y", 4, 5, 6}, {"lj.z.w", 7, 8, 9}, {"lj.photo.q", 1, 2, 3},
        {"lj.x", 1.6, 2, 3.2}}},
      {"a Z only from a later copy, and kept from an earlier one",
       {{"p.a", 1, 2, kNaN}, {"p.a", 1, 2, 4}, {"p.b", 1, 2, 5}, {"p.b", 3, 3, kNaN}}},
      {"an empty Id and an empty prefix", {{"", 1, 2, kNaN}, {".e", 3, 4, 5}, {"x.", 6, 7, kNaN}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Each way of building gets its own document. The slow set, made through look-up, AddPoint and
    // setters, is the reference the fast one is held against.
    TXMLDocument slowDoc, fastDoc;
    auto slow = LoadPoints(slowDoc, "<Points/>");
    auto fast = LoadPoints(fastDoc, "<Points/>");
    std::vector<TXMLPoints::TCopiedPoint> copies;
    for (const Copy& copy : c.Copies) {
      const bool withZ = !std::isnan(copy.Z);
      // The flag tells whether a Z belongs to the copy; the 0.0 is only a filler when it is false.
      copies.push_back({copy.Id, copy.X, copy.Y, withZ ? copy.Z : 0.0, withZ});
      // A repeated Id changes the point already made. AddPoint is asked only where the look-up
      // finds nothing.
      IXMLPoint target = slow->GetPoint(copy.Id);
      if (!target) target = slow->AddPoint(copy.Id);
      target->SetX(copy.X);
      target->SetY(copy.Y);
      if (withZ) target->SetZ(copy.Z);
    }
    int changes = 0;
    // The listener is set after loading, so the counter sees only what the block copy reports.
    // With no copies the call still succeeds but must report no change.
    fastDoc.OnChange = [&] { ++changes; };
    ASSERT_TRUE(fast->AppendCopiedPoints(copies));
    EXPECT_EQ(changes > 0, !copies.empty()) << "the change is reported";
    EXPECT_EQ(XmlNodeToString(fast), XmlNodeToString(slow));
    EXPECT_EQ(fast->GetHashKeys(), slow->GetHashKeys());
    EXPECT_EQ(fast->Count(), slow->Count());
    for (const Copy& copy : c.Copies) {
      SCOPED_TRACE(copy.Id);
      IXMLPoint a = fast->GetPoint(copy.Id), b = slow->GetPoint(copy.Id);
      ASSERT_TRUE(a);
      ASSERT_TRUE(b);
      // The raw pointer look-up must lead to the same object as the handle look-up.
      EXPECT_EQ(a.get(), fast->FindPointPtr(copy.Id));
      EXPECT_EQ(a->GetX(), b->GetX());
      EXPECT_EQ(a->GetY(), b->GetY());
      EXPECT_EQ(a->GetZ(), b->GetZ());
      EXPECT_EQ(a->IsValid3D(), b->IsValid3D());
      // Only whether a stamp has been set is compared, not its number.
      EXPECT_EQ(a->ChangeStamp() > 0, b->ChangeStamp() > 0);
      // A store rounding to the text written changes nothing in either.
      changes = 0;
      // The step is small enough that the rounded text stays the same: 1.45 becomes 1.46, and both
      // are written "1".
      a->SetX(a->GetX() + 0.01);
      EXPECT_EQ(changes, 0);
      // The slow point gets the same store, so the two documents can still be compared as text
      // afterwards.
      b->SetX(b->GetX() + 0.01);
    }
    EXPECT_EQ(XmlNodeToString(fast), XmlNodeToString(slow));
    // The index holds every child: a stale check rebuilds nothing.
    const auto version = fast->IndexVersion();
    fast->RehashWhenStale();
    EXPECT_EQ(fast->IndexVersion(), version);
    // One more point goes where AddPoint puts it in both.
    slow->AddPoint("photo.late");
    // Adds after the block copy show that the new index is fit for further changes: "photo.late"
    // either joins a photo set already made or has to create one at the front.
    fast->AddPoint("photo.late");
    slow->AddPoint("late");
    fast->AddPoint("late");
    EXPECT_EQ(XmlNodeToString(fast), XmlNodeToString(slow));
  }
}

// A set with children, or a value without a text, is left to the copy point by point.
TEST(Points, BlockCopyRefusesWhatItCannotMakeInOnePass) {
  const struct {
    const char* What;
    const char* Xml;
    TXMLPoints::TCopiedPoint Copy;
  } cases[] = {
      {"a set with a point", "<Points><Point Id=\"a\"><X>1</X><Y>1</Y></Point></Points>", {"b", 1, 2, 0, false}},
      {"a set with an empty nested set", "<Points><Points Id=\"photo\"/></Points>", {"b", 1, 2, 0, false}},
      {"an X of no text", "<Points/>", {"b", kInf, 2, 0, false}},
      {"a Y beyond 32 bits", "<Points/>", {"b", 1, 3e9, 0, false}},
      {"a Z of no text", "<Points/>", {"p.b", 1, 2, kNaN, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TXMLDocument doc;
    auto set = LoadPoints(doc, c.Xml);
    const std::string before = XmlNodeToString(set);
    // An acceptable copy stands before the refused one. The call must therefore reject the whole
    // block before it writes anything, or "ok" would be left behind. The empty nested set is
    // refused as well, though Count is 0 there: children matter, not direct points.
    EXPECT_FALSE(set->AppendCopiedPoints({{"ok", 1, 1, 0, false}, c.Copy}));
    EXPECT_EQ(XmlNodeToString(set), before);
    EXPECT_FALSE(set->GetPoint("ok"));
  }
}

TEST(Points, Add3DPointAppendsZEvenWhenPresent) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, "<Points><Point Id=\"a\"><X>1</X><Y>1</Y><Z>1</Z></Point></Points>");
  auto point = set->Add3DPoint("a");
  EXPECT_EQ(set->GetPoint("a"), point);
  // The valid point is reused, but a second Z is appended to it: X, Y, Z, Z.
  EXPECT_EQ(4, point->ChildCount());
}

TEST(Points, DeletePointOfNestedIdLeavesOuterChildrenAlone) {
  // "photo.c" is the third child of its set; the outer set's third child is "p2".
  TXMLDocument doc;
  auto set = LoadPoints(doc,
                        "<Points><Points Id=\"photo\"><Point Id=\"a\"/><Point Id=\"b\"/><Point Id=\"c\"/></Points>"
                        "<Point Id=\"p1\"/><Point Id=\"p2\"/><Point Id=\"p3\"/></Points>");
  // The position found in the nested set must be applied to that set. Applied to the outer one, it
  // would remove "p2".
  set->DeletePoint("photo.c");
  EXPECT_EQ("photo,p1,p2,p3", Ids(set));
  EXPECT_EQ("a,b", Ids(set->FirstChild()));
  EXPECT_FALSE(set->Exists("photo.c"));
  EXPECT_TRUE(set->Exists("photo.a"));
  EXPECT_TRUE(set->Exists("p2"));
  set->DeletePoint("photo.a");
  EXPECT_TRUE(set->Exists("photo.b"));  // the nested index followed the shift

  // None of these names a point, "photo" being a set, so each call must leave both levels as they
  // are.
  for (const char* id : {"missing", "photo.missing", "nosuch.a", "", "photo"}) set->DeletePoint(id);
  EXPECT_EQ("photo,p1,p2,p3", Ids(set));
  EXPECT_EQ("b", Ids(set->FirstChild()));

  // Removing "p1" moves "p2" and "p3" forward by one, and the index has to follow for "p3" to be
  // found.
  set->DeletePoint("p1");
  EXPECT_EQ("photo,p2,p3", Ids(set));
  EXPECT_TRUE(set->Exists("p3"));
  EXPECT_EQ(2, set->Count());
}

TEST(Points, DeleteAndClearAllKeepTheNestedSets) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, kNested);
  // Clearing reaches the nested sets at every depth of this tree but removes no element: all five
  // direct children remain, and their points exist without being valid.
  set->ClearAllPoints();
  EXPECT_EQ(5, set->ChildCount());
  for (const char* id : {"re1", "n", "photo.li", "LowerMain.x.y", "a.b"}) {
    EXPECT_TRUE(set->Exists(id)) << id;
    EXPECT_FALSE(set->IsValid2D(id)) << id;
  }
  // Deleting also goes into the nested sets and takes out their points, but leaves the sets
  // themselves, so "LowerMain" keeps an empty "x".
  set->DeleteAllPoints();
  EXPECT_EQ("photo,LowerMain", Ids(set));
  EXPECT_EQ("x", Ids(set->LastChild()));
  EXPECT_EQ(0, set->LastChild()->LastChild()->ChildCount());
  EXPECT_EQ(0, set->Count());
  EXPECT_TRUE(set->GetHashKeys().empty());
  EXPECT_FALSE(set->Exists("photo.li"));
}

TEST(Points, ScalePointsGoesIntoNestedSetsOnlyWhenIterative) {
  struct Case {
    bool iterative;
    double nested;
  } cases[] = {{false, 7}, {true, 14}};
  for (const Case& c : cases) {
    TXMLDocument doc;
    auto set = LoadPoints(doc, kNested);
    set->ScalePoints(2, c.iterative);
    EXPECT_EQ(20, set->GetPoint("re1")->GetX());
    EXPECT_EQ(62, set->GetPoint("n")->GetZ());
    EXPECT_EQ(c.nested, set->GetPoint("LowerMain.x.y")->GetX());
    // The Y of "re1" goes from 20 to 40 in the first scaling and back to 20 here; the X factor of
    // 1 leaves X alone.
    set->ScalePointsXY(1, 0.5, c.iterative);
    EXPECT_EQ(20, set->GetPoint("re1")->GetY());
    EXPECT_EQ(7, set->GetPoint("LowerMain.x.y")->GetY());  // 7 unscaled, or 14 halved
  }
}

TEST(Points, UpdateRereadsTextsEverywhere) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, kNested);
  // The rounded texts are "12" and "14". The second point lies two sets deep, so the 14 below
  // shows that Update descends.
  set->GetPoint("re1")->SetX(12.5);
  set->GetPoint("LowerMain.x.y")->SetX(13.5);
  set->Update();
  EXPECT_EQ(12, set->GetPoint("re1")->GetX());
  EXPECT_EQ(14, set->GetPoint("LowerMain.x.y")->GetX());
}

TEST(Points, RehashFollowsDirectEdits) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, "<Points><Point Id=\"a\"><X>1</X><Y>1</Y></Point><Point Id=\"b\"><X>2</X><Y>2</Y></Point></Points>");
  // Moving a point into a nested set and inserting elements in front, as callers do.
  auto nested = set->AddChild("Points");
  nested->SetAttribute("Id", "photo");
  // Appending a node that already has a parent moves it, so "a" leaves the outer set. These
  // general node calls do not keep the index current, which is why Rehash must come before the
  // look-ups.
  nested->AppendNode(set->GetPoint("a"));
  auto c = set->InsertChild(0, "Point");
  c->SetAttribute("Id", "c");
  set->Rehash();
  EXPECT_FALSE(set->Exists("a"));
  EXPECT_EQ(1, set->GetPoint("photo.a")->GetX());
  EXPECT_EQ(c, set->GetPoint("c"));
  EXPECT_EQ(2, set->GetPoint("b")->GetX());
  EXPECT_EQ(2, set->Count());
}

TEST(Points, ForgottenRehashNeverAnswersWithAFreedPoint) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, "<Points><Point Id=\"a\"><X>1</X><Y>1</Y></Point><Points Id=\"s\"><Point Id=\"p\"/></Points></Points>");
  // No Rehash follows the two removals, so the index still has entries for "a" and "s". Look-ups
  // and DeletePoint must cope with such entries and treat the elements as gone.
  set->RemoveChild(set->FirstChild());
  set->RemoveChild(set->LastChild());
  doc.PurgeRemoved();
  EXPECT_EQ(nullptr, set->GetPoint("a"));
  EXPECT_EQ(nullptr, set->GetPoint("s.p"));
  set->DeletePoint("a");
  set->Rehash();
  EXPECT_EQ(0, set->Count());
  EXPECT_EQ(nullptr, set->GetPoint("a"));
}

// RehashWhenStale builds the index again exactly where the children and the index's entries
// differ in number (also where they always will, with an element of another name among them), and
// where it does not, the index answers what a full Rehash answers.
TEST(Points, RehashWhenStaleRebuildsWhereTheChildrenOutnumberTheIndex) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, "<Points><Point Id=\"a\"><X>1</X><Y>1</Y></Point><Points Id=\"s\">"
                             "<Point Id=\"p\"><X>2</X><Y>2</Y></Point></Points></Points>");
  const char* ids[] = {"a", "b", "c", "s.p", "s.q", "photo.f", "d", "e", "late"};
  // Builds a complete point through general node calls only, so the set's index learns nothing of
  // it.
  const auto behind = [&](const char* id) {
    IXMLNode point = set->AddChild("Point");
    point->SetAttribute("Id", id);
    point->AddTextChild("X", "5");
    point->AddTextChild("Y", "5");
  };
  // The cases share one set and run in order, each starting from what the one before left; moving
  // or dropping one changes the meaning of those after it. The added "Note" is a child that never
  // gets an index entry, so the numbers differ and the rebuild repeats until it is removed.
  const struct {
    const char* What;
    std::function<void()> Change;
    bool Rebuilds;
  } cases[] = {
      {"as loaded", [] {}, false},
      {"a point added", [&] { set->AddPoint("b")->SetXY(3, 3); }, false},
      {"a nested set made by its first point", [&] { set->AddPoint("photo.f")->SetXY(4, 4); }, false},
      {"a nested point added", [&] { set->AddPoint("s.q"); }, false},
      {"a point appended behind the index", [&] { behind("c"); }, true},
      {"an element of another name among the points", [&] { set->AddChild("Note"); }, true},
      {"the same again, nothing changed", [] {}, true},
      {"the other element removed", [&] { set->RemoveChild(set->FindChild("Note")); }, false},
      {"a point removed behind the index", [&] { set->RemoveChild(set->GetPoint("c")); }, true},
      {"a point deleted", [&] { set->DeletePoint("b"); }, false},
      {"a point added while a listener appends another behind it", [&] {
         bool once = false;
         doc.OnChange = [&] {
           // Appending the point triggers the listener again. std::exchange sets the flag before
           // the append starts, so those inner calls do nothing and the listener cannot recurse
           // without end.
           if (!std::exchange(once, true)) behind("late");
         };
         set->AddPoint("d");
         // The listener refers to the local flag, so it must be removed before the flag goes out
         // of scope.
         doc.OnChange = nullptr;
       }, true},
      {"a point moved into the nested set", [&] { set->GetPoint("s.p")->ParentNode()->AppendNode(set->GetPoint("d")); }, true},
      {"a point added after the rebuild", [&] { set->AddPoint("e"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    c.Change();
    // The version is taken after the change, because the change itself may move it. Only a rebuild
    // by the next call can then make a difference.
    const std::uint64_t version = set->IndexVersion();
    set->RehashWhenStale();
    EXPECT_EQ(set->IndexVersion() != version, c.Rebuilds);
    std::vector<IXMLPoint> found;
    for (const char* id : ids) found.push_back(set->GetPoint(id));
    // The answers gathered above are compared with those after an unconditional Rehash, which
    // shows whether skipping the rebuild was right. It also hands the next case a current index.
    set->Rehash();
    for (std::size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(found[i], set->GetPoint(ids[i])) << ids[i];
  }
}

TEST(Points, CleanedOrUnboundSetAnswersEmpty) {
  TXMLDocument doc;
  auto set = LoadPoints(doc, kNested);
  // Clean empties the index but not the document, so Rehash finds the three direct points again.
  set->Clean();
  EXPECT_EQ(0, set->Count());
  EXPECT_EQ(nullptr, set->GetPoint("re1"));
  set->Rehash();
  EXPECT_EQ(3, set->Count());

  auto point = set->GetPoint("re1");
  // The set and the point are still held when the document is cleared. From here on reads answer
  // null, 0 or false, and changes have no effect and raise no error.
  doc.Clear();
  EXPECT_EQ(nullptr, set->GetPoint("re1"));
  EXPECT_EQ(nullptr, set->AddPoint("z"));
  EXPECT_EQ(nullptr, set->AddPoint("photo.z"));
  set->DeletePoint("re1");
  point->SetX(5);
  EXPECT_EQ(0, point->GetX());
  EXPECT_FALSE(point->IsValid2D());
}

// ---------------------------------------------------------------- bad input

TEST(Points, SurvivesMutatedInput) {
  // Holds the awkward texts from the start: a fraction, a letter, an empty X and the largest
  // 32-bit value. "a.b" is a direct Id next to the nested path "a.b.c".
  const std::string fixture =
      "<Points><Points Id=\"photo\"><Point Id=\"li\"><X>1</X><Y>2</Y></Point></Points>"
      "<Point Id=\"re1\"><X>10</X><Y>-20</Y></Point><Point Id=\"n\"><X>1.5</X><Y>x</Y><Z>3</Z></Point>"
      "<Points Id=\"a\"><Points Id=\"b\"><Point Id=\"c\"><X>2147483647</X><Y>0</Y></Point></Points></Points>"
      "<Point Id=\"a.b\"><X/><Y>7</Y></Point></Points>";
  // Made of markup characters and the letters of the element names, so that mutated texts often
  // stay close to something that parses.
  const std::string alphabet = "<>/=\". PointsIdXYZ0123456789-e";
  const char* ids[] = {"re1", "n", "li", "photo.li", "photo.re1", "a.b.c", "a.b", "a.", ".", "", "photo", "zz.q"};
  // A constant seed repeats the run on one toolchain. The generator's sequence is set by the
  // standard, but how the distribution maps it is left to the library, so other toolchains may see
  // other inputs.
  std::mt19937 rng(20240601);
  // Answers 0 to n - 1. n must not be 0, since n - 1 would wrap round to the largest value.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  int parsed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string xml = fixture;
    for (int m = 1 + static_cast<int>(pick(4)); m > 0; --m) {
      const std::size_t at = pick(xml.size());
      switch (pick(4)) {
        case 0: xml[at] = alphabet[pick(alphabet.size())]; break;
        case 1: xml.insert(at, 1, alphabet[pick(alphabet.size())]); break;
        case 2: xml.erase(at, 1 + pick(8)); break;
        default: xml.insert(at, xml.substr(pick(xml.size()), 1 + pick(40))); break;
      }
      // An erase can take the last characters, and the next pick needs a size above zero.
      if (xml.empty()) xml = "<";
    }
    TXMLDocument doc;
    IXMLPoints set;
    try {
      set = LoadPoints(doc, xml);
    } catch (const EXMLError&) {
      continue;
    }
    ++parsed;
    for (int op = 0; op < 12; ++op) {
      const char* id = ids[pick(std::size(ids))];
      // Two errors are ordinary results here: a conversion error from scaling unreadable text and
      // a cast error from iterating over a nested set. Anything else escapes and fails the test.
      try {
        switch (pick(9)) {
          case 0: if (auto p = set->GetPoint(id)) p->SetXY(p->GetX() * 1.5, p->GetY() + 0.5); break;
          case 1: set->IsValid2D(id); set->IsValid3D(id); break;
          case 2: set->AddPoint(id); break;
          case 3: set->Add3DPoint(id); break;
          case 4: set->DeletePoint(id); break;
          // The factor 1e10 pushes every non-zero whole coordinate out of range and so empties its
          // text, while 2.5 mostly yields storable values. Every third step also scales the nested
          // sets.
          case 5: set->ScalePoints(op % 2 ? 2.5 : 1e10, op % 3 == 0); break;
          case 6: set->Rehash(); break;
          case 7: set->ClearPoint(id); set->Update(); break;
          default:
            for (IXMLPoint p = set->GetFirst(); p; p = set->GetNext(p)) p->IsValid3D();
            break;
        }
      } catch (const EConvertError&) {
      } catch (const EIntfCastError&) {
      }
      if (IXMLPoint p = set->GetPoint(id)) {
        const double x = p->GetX();
        // Non-finite values are refused on storing, so no series of operations may lead a getter
        // to answer one.
        EXPECT_TRUE(std::isfinite(x));
        EXPECT_EQ(p->IsValid2D(), p->IsValid2D());
      }
    }
    // The invariant: every direct point's Id finds the last direct point of that Id.
    std::map<std::string, IXMLNode> last;
    for (const IXMLNode& child : set->Children())
      if (child->NodeName() == "Point") last[child->Attribute("Id")] = child;
    EXPECT_EQ(static_cast<int>(last.size()), set->Count());
    for (const auto& [id, child] : last) EXPECT_EQ(child, set->GetPoint(id)) << id;
  }
  // Most mutations could break the markup and leave nothing tested; this demands that more than
  // 100 of the 3000 rounds get past the parser.
  EXPECT_GT(parsed, 100);  // the run exercised the set, not only the parser
}

}  // namespace
