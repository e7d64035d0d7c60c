// Checks the patient letter: the four shipped text files (57 texts each and the forms after 1,
// none empty, with a stray blank or left in English, the established texts as given), the reader's refusals, word wrap, age texts, class
// words and height uncertainty as tables, the choice of sections and sentences from the facts
// with a fake width function, the facts and colour paragraphs of the sample, the refusals of
// PrintLetter (unknown language, no visible stage, missing texts) and a patient without a birth
// date, and the English letter of the sample as a PDF whose paragraphs read in order
// (letter-english.pdf; letter-danish, -german, -greenlandic beside it, pages as -N.png).

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fstream>

#include "model/CDS.h"
#include "model/Errors.h"
#include "model/PointData.h"
#include "printing/PatientLetter.h"
#include "tests/printing/PrinterFixture.h"

namespace {

const std::filesystem::path kLetterFolder = kResources / "System" / "Letter";

std::vector<std::string> Texts(const std::string& Language) {
  return ReadLetterTexts(kLetterFolder / LetterTextFile(Language));
}

// Ten pixels a character, bold or not.
int FakeWidth(const std::string& Text, bool) { return 10 * int(Text.size()); }

// The lines' texts joined with "|", row by row: "1:Dear Ida|3:ABOUT ...".
std::string Rows(const std::vector<TLetterLine>& Lines) {
  std::string out;
  for (const TLetterLine& l : Lines) out += (out.empty() ? "" : "|") + std::to_string(l.Row) + ":" + l.Text;
  return out;
}

bool Has(const std::vector<TLetterLine>& Lines, const std::string& Text) {
  for (const TLetterLine& l : Lines)
    if (l.Text.find(Text) != std::string::npos) return true;
  return false;
}

const TLetterLine* Line(const std::vector<TLetterLine>& Lines, const std::string& Start) {
  for (const TLetterLine& l : Lines)
    if (l.Text.rfind(Start, 0) == 0) return &l;
  return nullptr;
}

// A girl of 12 with every section: skeletal age 11, dental 12.5, heights, tracings, colours.
TLetterFacts GirlOfTwelve() {
  TLetterFacts f;
  f.Sex = "Female";
  f.FirstName = "Ida";
  f.LastName = "Sample";
  f.ChronologicalAge = 12;
  f.SkeletalAge = 11;
  f.DentalAge = 12.5;
  f.PresentHeight = "152.4";
  f.PredictedHeight = 168.4;
  f.Tracings = true;
  f.Colours = {{38, RGBColor(0, 0, 0)}, {54, RGBColor(255, 140, 0)}};
  return f;
}

// Wide enough that no English text wraps.
const TLetterLayout kWide{100, 5000, 1500, 20000, false};

// ---------------------------------------------------------------- texts

TEST(LetterTexts, EveryLanguageHasAllTextsInItsOwnWords) {
  const std::vector<std::string> english = Texts("English");
  ASSERT_EQ(english.size(), std::size_t(kLetterTextSlots));
  EXPECT_EQ(Texts("EnglishUS"), english);
  EXPECT_EQ(english[25], "ABOUT PREDICTION OF YOUR ADULT HEIGHT");
  EXPECT_EQ(english[56], "Sincerely yours");
  for (const std::string& t : english) {
    EXPECT_EQ(t.find("  "), std::string::npos) << t;
    EXPECT_NE(t.back(), ' ') << t;
  }
  struct TLanguage {
    std::string Name;
    std::map<int, std::string> Given;
    // Indices whose text is the English one on purpose (the unit, loanwords).
    std::set<int> SameAsEnglish;
  };
  const TLanguage languages[] = {
      {"Danish",
       {{0, "Kære"},
        {1, "Kære"},
        {2, "(Dine forældre må godt læse med)"},
        {15, "år og"},
        {16, "måneder"},
        {57, "år og"},
        {58, "måned"},
        {24, "cm"},
        {56, "Med venlig hilsen"}},
       {24, 50, 52, 54}},
      {"German",
       {{0, "Liebe"},
        {1, "Lieber"},
        {2, "(deine Eltern dürfen auch gerne mitlesen)"},
        {15, "Jahre und"},
        {16, "Monate"},
        {57, "Jahr und"},
        {58, "Monat"},
        {24, "cm"},
        {56, "Mit freundlichem Gruß"}},
       {24, 50, 52, 54}},
      {"Groenlandica",
       {{0, "Asasara"},
        {1, "Asasara"},
        {2, "(Angajoqqaatit atuaqataasinnaapput)"},
        {15, "ukiut:"},
        {16, "qaammatillu:"},
        {57, "ukiut:"},
        {58, "qaammatillu:"},
        {24, "cm"},
        {56, "Inussiarnersumik inuulluqqusilluta"}},
       {24, 50, 52, 54}},
  };
  for (const TLanguage& l : languages) {
    const std::vector<std::string> texts = Texts(l.Name);
    ASSERT_EQ(texts.size(), std::size_t(kLetterTextSlots)) << l.Name;
    for (int i = 0; i < kLetterTextSlots; ++i) {
      EXPECT_FALSE(texts[i].empty()) << l.Name << " " << i;
      // No blank doubled, at an end or before a mark ("ukiut : 11").
      for (const char* slip : {"  ", " :", " ,", " .", " ?", " !", " ;"})
        EXPECT_EQ(texts[i].find(slip), std::string::npos) << l.Name << " " << i << ": " << texts[i];
      EXPECT_NE(texts[i].back(), ' ') << l.Name << " " << i;
      if (!l.SameAsEnglish.count(i)) {
        EXPECT_NE(texts[i], english[i]) << l.Name << " " << i << " is English";
      }
    }
    for (const auto& [i, text] : l.Given) EXPECT_EQ(texts[i], text) << l.Name << " " << i;
  }
  // The member fill operations read the same files from the printer's letter folder.
  TQuarnPrinter printer;
  printer.LetterFolder = kLetterFolder.string();
  std::vector<std::string> items{"kept"};
  TPatientLetter(printer).InitDKLetter(items);
  EXPECT_EQ(items.size(), std::size_t(kLetterTextSlots) + 1);
  EXPECT_EQ(items[1], "Kære");
}

TEST(LetterTexts, ReaderRefusesIncompleteOrMalformedFiles) {
  const std::filesystem::path file = std::filesystem::absolute("letter-texts-test.txt");
  std::string complete = "# comment\n\n";
  for (int i = 0; i < 57; ++i) complete += std::to_string(i) + " = text " + std::to_string(i) + "\r\n";
  const struct {
    std::string Content, Error;
  } cases[] = {
      {"\xEF\xBB\xBF" + complete, ""},
      {complete + "3 = again\n", "comes twice"},
      {complete.substr(0, complete.find("56 =")), "lack the text 56"},
      {complete + "59 = too far\n", "not between 0 and 58"},
      {complete + "58 = once\n58 = again\n", "comes twice"},
      {complete + "x = what\n", "is not an index"},
      {complete + "just text\n", "not \"index = text\""},
      {"0 =   \n" + complete.substr(complete.find("1 =")), "the text 0 is empty"},
      {complete + "# caf\xE9\n", "not UTF-8"},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary) << c.Content;
    if (c.Error.empty()) {
      const auto texts = ReadLetterTexts(file);
      EXPECT_EQ(texts[56], "text 56");
      // Without the forms after 1, the plural texts stand there.
      EXPECT_EQ(texts[kLetterOneYearText], "text 15");
      EXPECT_EQ(texts[kLetterOneMonthText], "text 16");
      continue;
    }
    try {
      ReadLetterTexts(file);
      ADD_FAILURE() << "accepted: " << c.Error;
    } catch (const EFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove(file);
  EXPECT_THROW(ReadLetterTexts(file), EFileError);
}

// ---------------------------------------------------------------- wrap, ages, classes

TEST(LetterWrap, WordsFillLinesUpToTheRoom) {
  const auto width = [](const std::string& s) { return 10 * int(s.size()); };
  const struct {
    std::vector<std::string> Texts;
    int Room;
    std::vector<std::string> Lines;
  } cases[] = {
      {{"one two three"}, 130, {"one two three"}},
      {{"one two three"}, 129, {"one two", "three"}},
      {{"one two three"}, 70, {"one two", "three"}},
      {{"one two three"}, 69, {"one", "two", "three"}},
      // A word wider than the room stands alone, also first, and no empty line comes before it.
      {{"extraordinary a b"}, 50, {"extraordinary", "a b"}},
      {{"a extraordinary"}, 50, {"a", "extraordinary"}},
      // Texts run on with one blank between them; runs of blanks count as one.
      {{"one  two", "three", "four "}, 180, {"one two three four"}},
      {{"one", "", "two"}, 100, {"one two"}},
      {{"", " "}, 100, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapWords(c.Texts, c.Room, width), c.Lines) << c.Room;
}

TEST(LetterValues, AgesClassesAndUncertainty) {
  const std::vector<std::string> english = Texts("English"), greenlandic = Texts("Groenlandica");
  EXPECT_EQ(LetterAgeText(12.25, english, false), "12 years and 3 months");
  EXPECT_EQ(LetterAgeText(12.99, english, false), "13 years and 0 months");
  EXPECT_EQ(LetterAgeText(12.25, greenlandic, true), "ukiut: 12 qaammatillu: 3");
  // The units agree with their numbers.
  const std::vector<std::string> german = Texts("German"), danish = Texts("Danish");
  const struct {
    const std::vector<std::string>* Texts;
    double Years;
    const char* Text;
  } ages[] = {
      {&german, 11 + 4 / 12.0, "11 Jahre und 4 Monate"},  {&german, 11 + 1 / 12.0, "11 Jahre und 1 Monat"},
      {&german, 1 + 2 / 12.0, "1 Jahr und 2 Monate"},     {&danish, 11 + 1 / 12.0, "11 år og 1 måned"},
      {&danish, 11 + 4 / 12.0, "11 år og 4 måneder"},     {&english, 1 + 1 / 12.0, "1 year and 1 month"},
      {&english, 11 + 11 / 12.0, "11 years and 11 months"}, {&greenlandic, 11 + 1 / 12.0, "ukiut: 11 qaammatillu: 1"},
  };
  for (const auto& a : ages) EXPECT_EQ(LetterAgeText(a.Years, *a.Texts, a.Texts == &greenlandic), a.Text);
  const std::pair<double, int> classes[] = {{-2, 9},   {-1.5, 9},  {-1.49, 10}, {-0.5, 10}, {-0.49, 11},
                                            {0.5, 11}, {0.51, 12}, {1.5, 12},   {1.51, 13}};
  for (const auto& [d, index] : classes) EXPECT_EQ(ClassTextIndex(d), index) << d;
  const struct {
    const char* Sex;
    double Age;
    int U;
  } heights[] = {{"Female", 15.5, 1}, {"Female", 16.2, 0}, {"Male", 17.2, 1}, {"Male", 10.9, 8}, {"", 19, 0}};
  for (const auto& h : heights) EXPECT_EQ(HeightUncertainty(h.Sex, h.Age), h.U) << h.Sex << h.Age;
}

// ---------------------------------------------------------------- composing

TEST(LetterComposition, SectionsFollowTheFacts) {
  const std::vector<std::string> t = Texts("English");
  const auto compose = [&](const TLetterFacts& f) { return ComposeLetter(t, f, kWide, FakeWidth); };

  // The whole letter: salutation on row 1, an empty row, the sections one after another, an
  // empty row before the closing; values at the value column on their label's row.
  const auto all = compose(GirlOfTwelve());
  EXPECT_EQ(Rows(all).rfind("1:Dear Ida (Your parents are welcome to read along with you)|3:ABOUT SKELETAL AGE|4:", 0),
            0u)
      << Rows(all);
  EXPECT_TRUE(Line(all, "Dear")->Bold);
  EXPECT_TRUE(Line(all, "ABOUT SKELETAL AGE")->Heading);
  EXPECT_EQ(Line(all, "Do you know that at")->Row, 4);
  EXPECT_NE(Line(all,
                 "Do you know that some people are finished growing early while others continue growing "
                 "until late in adolescence? In your case"),
            nullptr);
  EXPECT_NE(Line(all, "The results of our analysis show that you skeletally are a little late developed."), nullptr);
  const TLetterLine* bone = Line(all, "Your bone age is now:");
  const TLetterLine* boneValue = Line(all, "11 years and 0 months");
  ASSERT_TRUE(bone && boneValue);
  EXPECT_EQ(boneValue->Row, bone->Row);
  EXPECT_EQ(boneValue->X, kWide.V);
  EXPECT_EQ(Line(all, "12 years and 0 months")->Row, Line(all, "In comparison")->Row);
  EXPECT_NE(Line(all, "One might say you have somewhat early dental eruption."), nullptr);
  EXPECT_NE(Line(all, "152.4 cm"), nullptr);
  EXPECT_NE(Line(all, "168 cm"), nullptr);
  EXPECT_NE(Line(all, "4 cm"), nullptr);
  const TLetterLine* black = Line(all, "BLACK");
  ASSERT_NE(black, nullptr);
  EXPECT_TRUE(black->Bold);
  EXPECT_EQ(Line(all, "Represents start of treatment.")->Row, black->Row);
  EXPECT_EQ(Line(all, "Represents start of treatment.")->X, kWide.I);
  EXPECT_EQ(Line(all, "ORANGE")->Color, RGBColor(255, 140, 0));
  EXPECT_EQ(Line(all, "This is a computer prediction of the anticipated")->Color, RGBColor(0, 0, 0));
  EXPECT_FALSE(Has(all, "MAGENTA"));
  EXPECT_EQ(all.back().Text, "Sincerely yours");
  EXPECT_EQ(all.back().Row, all[all.size() - 2].Row + 2);

  const struct {
    const char* Name;
    std::function<void(TLetterFacts&)> Change;
    std::vector<std::string> Present, Absent;
  } cases[] = {
      {"boy", [](TLetterFacts& f) { f.Sex = "Male"; }, {"Dear Ida (Your parents", "6 cm"}, {}},
      {"no sex", [](TLetterFacts& f) { f.Sex = ""; }, {"Dear Ida"}, {}},
      {"17.9 years", [](TLetterFacts& f) { f.ChronologicalAge = 17.9; }, {"Dear Ida (Your parents"}, {}},
      {"18 years", [](TLetterFacts& f) { f.ChronologicalAge = 18; }, {"Dear Ida Sample"}, {"(Your parents"}},
      {"skeleton early", [](TLetterFacts& f) { f.SkeletalAge = 13.5; }, {"skeletally are very early"}, {}},
      {"skeleton 21",
       [](TLetterFacts& f) { f.SkeletalAge = 21; },
       {"WHAT WE CAN LEARN"},
       {"ABOUT SKELETAL AGE", "ABOUT YOUR DENTAL AGE", "ABOUT PREDICTION"}},
      {"no skeletal age",
       [](TLetterFacts& f) { f.SkeletalAge = -1 / 365.25; },
       {},
       {"ABOUT SKELETAL AGE", "ABOUT YOUR DENTAL AGE", "ABOUT PREDICTION"}},
      {"no dental age", [](TLetterFacts& f) { f.DentalAge = -1; }, {"ABOUT PREDICTION"}, {"DENTAL"}},
      {"no height", [](TLetterFacts& f) { f.PresentHeight = ""; }, {"ABOUT YOUR DENTAL AGE"}, {"PREDICTION"}},
      {"no prediction", [](TLetterFacts& f) { f.PredictedHeight = -1; }, {}, {"PREDICTION", "-1 cm"}},
      {"172.5", [](TLetterFacts& f) { f.PredictedHeight = 172.5; }, {"172 cm"}, {}},
      {"173.5", [](TLetterFacts& f) { f.PredictedHeight = 173.5; }, {"174 cm"}, {}},
      {"no tracings", [](TLetterFacts& f) { f.Tracings = false; }, {"This information"}, {"TRACINGS", "BLACK"}},
      // Without an age no sentence that needs it: neither the comparisons nor the uncertainty.
      {"no age",
       [](TLetterFacts& f) { f.ChronologicalAge.reset(); },
       {"Dear Ida Sample", "Your bone age is now:", "Your dental age is now:", "168 cm"},
       {"(Your parents", "skeletally are", "In comparison", "One might say", "uncertainty in both"}},
  };
  for (const auto& c : cases) {
    TLetterFacts f = GirlOfTwelve();
    c.Change(f);
    const auto lines = compose(f);
    for (const std::string& p : c.Present) EXPECT_TRUE(Has(lines, p)) << c.Name << ": " << p << "\n" << Rows(lines);
    for (const std::string& a : c.Absent) EXPECT_FALSE(Has(lines, a)) << c.Name << ": " << a << "\n" << Rows(lines);
    EXPECT_EQ(lines.back().Text, "Sincerely yours") << c.Name;
  }
}

TEST(LetterComposition, WrapsWithinTheColumns) {
  const std::vector<std::string> t = Texts("English");
  // Columns as on A4 at 300 dpi with ten pixels a character, the value column moved left so
  // that the longer labels wrap.
  const TLetterLayout a4{248, 700, 496, 2232, false};
  const auto lines = ComposeLetter(t, GirlOfTwelve(), a4, FakeWidth);
  for (const TLetterLine& l : lines) EXPECT_LE(l.X + FakeWidth(l.Text, l.Bold), a4.L) << l.Text;
  // A label too long for the space before the value column wraps, and its value stands on the
  // label's last row.
  const TLetterLine* value = Line(lines, "4 cm");
  ASSERT_NE(value, nullptr);
  const TLetterLine* labelEnd = nullptr;
  for (const TLetterLine& l : lines)
    if (l.X == a4.M && l.Row == value->Row) labelEnd = &l;
  ASSERT_NE(labelEnd, nullptr);
  EXPECT_LT(labelEnd->X + FakeWidth(labelEnd->Text, false), a4.V);
  EXPECT_NE(labelEnd->Row, Line(lines, "with a degree")->Row);
  // Greenlandic: value further right, descriptions at a quarter of the page.
  const TLetterLayout gl{248, 1710, 620, 2232, true};
  const auto greenlandic = ComposeLetter(Texts("Groenlandica"), GirlOfTwelve(), gl, FakeWidth);
  const TLetterLine* age = Line(greenlandic, "ukiut: 11 qaammatillu: 0");
  ASSERT_NE(age, nullptr);
  EXPECT_EQ(age->X, 1710);
  EXPECT_EQ(Line(greenlandic, "Katsorsaanerup aallartinnera")->X, 620);
}

// ---------------------------------------------------------------- the sample

struct TLetterFixture : TPrinterFixture {
  TLetterFixture() { Printer.LetterFolder = kLetterFolder.string(); }
};

TEST(LetterFacts, TakenFromTheLastVisibleStage) {
  TLetterFixture f;
  const IXMLStage s3 = f.Patient->GetStageByNo(3);
  TLetterFacts facts = LetterFacts(f.Patient, s3, f.Printer.Environment);
  EXPECT_EQ(facts.FirstName, "Ida");
  EXPECT_EQ(facts.Sex, "Female");
  ASSERT_TRUE(facts.ChronologicalAge.has_value());
  EXPECT_NEAR(*facts.ChronologicalAge, (EncodeDate(2023, 4, 19) - EncodeDate(2009, 2, 5)) / 365.25, 1e-9);
  EXPECT_EQ(facts.PresentHeight, "161.3");
  EXPECT_TRUE(facts.Tracings);
  // MA, TP and TA stages, and one simulation of each kind.
  std::vector<int> indices;
  for (const auto& [index, colour] : facts.Colours) indices.push_back(index);
  EXPECT_EQ(indices, (std::vector<int>{38, 42, 44, 50, 52, 54}));
  // A TP and a BS stage give one blue paragraph in the BS colour; an MS stage alone the MA colour.
  f.Patient->GetStageByNo(1)->SetStageType("MS");
  f.Patient->GetStageByNo(3)->SetStageType("BS");
  facts = LetterFacts(f.Patient, s3, f.Printer.Environment);
  ASSERT_GE(facts.Colours.size(), 2u);
  EXPECT_EQ(facts.Colours[0], (std::pair<int, TColor>{38, TColor(f.Printer.Environment->GetColor("Stage.Colors.MA"))}));
  EXPECT_EQ(facts.Colours[1], (std::pair<int, TColor>{42, TColor(f.Printer.Environment->GetColor("Stage.Colors.BS"))}));
  EXPECT_EQ(facts.Colours[2].first, 50);

  // The age comes from checked dates: no birth date, a birth date after the stage or one of
  // centuries ago gives no age and says why.
  const struct {
    const char* BirthDate;
    const char* Problem;
  } dates[] = {{"", "no valid birth date"},
               {"2024-01-01", "after the date of stage 3"},
               {"1850-01-01", "more than 130 years"},
               {"2009-02-30", "no valid birth date"}};
  for (const auto& d : dates) {
    f.Patient->Maindata()->SetChildText("BirthDate", d.BirthDate);
    facts = LetterFacts(f.Patient, s3, f.Printer.Environment);
    EXPECT_FALSE(facts.ChronologicalAge.has_value()) << d.BirthDate;
    EXPECT_NE(facts.AgeProblem.find(d.Problem), std::string::npos) << facts.AgeProblem;
  }
  // Without re1 on the lateral X-ray the tracings are not explained.
  s3->Lateral()->Points()->ClearPoint("re1");
  s3->Lateral()->Update(Shipped().Refs.PredefinedStructures, "TA");
  EXPECT_FALSE(LetterFacts(f.Patient, s3, f.Printer.Environment).Tracings);
}

TEST(PrintLetter, RefusalsPrintNothing) {
  TLetterFixture f;
  for (const std::string language : {"Klingon", "english", "Greenlandic", ""}) {
    const TSheetResult r = TPatientLetter(f.Printer).PrintLetter(language);
    EXPECT_FALSE(r.Printed);
    EXPECT_EQ(r.Message, "Language \"" + language + "\" not supported for letters");
  }
  EXPECT_TRUE(f.Device.Jobs.empty());
  f.ShowOnly("", "123");
  TSheetResult r = TPatientLetter(f.Printer).PrintLetter("English");
  EXPECT_FALSE(r.Printed);
  EXPECT_NE(r.Message.find("no stage is visible"), std::string::npos) << r.Message;
  EXPECT_TRUE(f.Device.Jobs.empty());
  f.ShowOnly("123", "");
  f.Printer.LetterFolder = "/nonexistent/Letter";
  r = TPatientLetter(f.Printer).PrintLetter("German");
  EXPECT_FALSE(r.Printed);
  EXPECT_NE(r.Message.find("/nonexistent/Letter/German.txt"), std::string::npos) << r.Message;
  EXPECT_TRUE(f.Device.Jobs.empty());
}

TEST(PrintLetter, WithoutBirthDateLeavesOutTheAgeSentences) {
  TLetterFixture f;
  f.Patient->Maindata()->SetChildText("BirthDate", "");
  const TSheetResult r = TPatientLetter(f.Printer).PrintLetter("English");
  ASSERT_TRUE(r.Printed) << r.Message;
  EXPECT_NE(r.Message.find("no valid birth date"), std::string::npos) << r.Message;
  std::string all;
  for (const std::string& t : f.AllTexts()) all += t + "\n";
  EXPECT_NE(all.find("Dear Ida Sample"), std::string::npos) << all;
  EXPECT_EQ(all.find("In comparison"), std::string::npos) << all;
  EXPECT_EQ(f.Device.Jobs.back()->Title, "Quarn4 - Explanation");
}

TEST(PrintLetter, ALongLetterGoesOnOverTheNextPage) {
  // English texts whose tracings paragraph is sixty times as long: the letter needs two pages (the
  // recording canvas has narrow glyphs).
  const std::filesystem::path folder = std::filesystem::absolute("letter-long-texts");
  std::filesystem::create_directories(folder);
  std::vector<std::string> t = Texts("English");
  std::string long35;
  for (int i = 0; i < 60; ++i) long35 += (i ? " " : "") + t[35];
  {
    std::ofstream out(folder / "English.txt", std::ios::binary);
    for (int i = 0; i < 57; ++i) out << i << " = " << (i == 35 ? long35 : t[i]) << "\n";
  }
  TLetterFixture f;
  f.Printer.LetterFolder = folder.string();
  const TSheetResult r = TPatientLetter(f.Printer).PrintLetter("English");
  ASSERT_TRUE(r.Printed) << r.Message;
  const auto& job = *f.Device.Jobs.back();
  ASSERT_EQ(job.PageCount(), 2);
  const int bottom = f.Printer.PercentToY(100) - f.Printer.MMToY(10);
  int lastY = 0;
  for (int p = 0; p < 2; ++p)
    for (const auto& c : job.Page(p).Calls) {
      if (c.Op != TRecordingCanvas::EOp::TextOut || c.Text == f.Printer.UserName) continue;
      EXPECT_LE(c.Points[0].Y + 12, bottom) << c.Text;
      if (p == 0) lastY = std::max(lastY, c.Points[0].Y);
    }
  // The first page is used to its last row; nothing is lost, the closing ends the second page.
  const int H = f.Device.Metrics().Height;
  EXPECT_GT(lastY + int(0.02 * H) + 12, bottom);
  EXPECT_EQ(f.AllTexts().back(), "Sincerely yours");
  EXPECT_NE(std::find(f.AllTexts().begin(), f.AllTexts().end(), "BLACK"), f.AllTexts().end());
  std::filesystem::remove_all(folder);
}

TEST(PrintLetter, EnglishLetterOfTheSampleReadsInOrder) {
  TLetterFixture f;
  // The recording device: every row above the logo, pages as needed; numbers with a point
  // whatever the locale.
  TGermanLocale german;
  TSheetResult r = TPatientLetter(f.Printer).PrintLetter("English");
  const auto texts = f.AllTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "161.3 cm"), texts.end());
  ASSERT_TRUE(r.Printed) << r.Message;
  EXPECT_TRUE(r.Message.empty()) << r.Message;
  const auto& job = *f.Device.Jobs.back();
  const int bottom = f.Printer.PercentToY(100) - f.Printer.MMToY(10);
  for (int p = 0; p < job.PageCount(); ++p)
    for (const auto& c : job.Page(p).Calls)
      if (c.Op == TRecordingCanvas::EOp::TextOut && c.Text != f.Printer.UserName) {
        EXPECT_LE(c.Points[0].Y + 12, bottom) << c.Text;
      }
  EXPECT_EQ(f.AllTexts().back(), "Sincerely yours");

  const std::map<std::string, std::string> stems = {{"English", "letter-english"},
                                                    {"Danish", "letter-danish"},
                                                    {"German", "letter-german"},
                                                    {"Groenlandica", "letter-greenlandic"}};
  std::map<std::string, std::string> pdfText;
  for (const auto& [language, stem] : stems) {
    const std::filesystem::path pdf = std::filesystem::absolute(stem + ".pdf");
    std::filesystem::remove(pdf);
    auto printer = PdfPrinter(pdf, 300);
    TQPrinterDevice device(*printer);
    f.Printer.Device = &device;
    r = TPatientLetter(f.Printer).PrintLetter(language);
    f.Printer.Device = &f.Device;
    ASSERT_TRUE(r.Printed) << r.Message;
    pdfText[language] = Output("pdftotext " + stem + ".pdf -");
    if (pdfText[language].empty()) GTEST_SKIP() << "poppler-utils are not available";
    EXPECT_EQ(std::system(("pdftoppm -png -r 100 " + stem + ".pdf " + stem).c_str()), 0);
  }
  // The paragraphs in the order of the letter, each read as one run of words.
  std::string text = pdfText["English"];
  for (char& c : text)
    if (c == '\n') c = ' ';
  std::string flat;
  for (char c : text)
    if (!(c == ' ' && !flat.empty() && flat.back() == ' ')) flat += c;
  const std::vector<std::string> t = Texts("English");
  std::size_t at = 0;
  // Stage 3 (the last visible one) has all 28 teeth: its dental age is "Adult", so the letter
  // has no dental part.
  EXPECT_TRUE(f.Patient->GetStageByNo(3)->CDS()->DentalAge()->Adult());
  EXPECT_EQ(flat.find(t[19]), std::string::npos);
  for (const int i : {0,  3,  4,  5,  6,  7,  17, 18, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                      34, 35, 36, 37, 38, 39, 42, 43, 44, 45, 50, 51, 52, 53, 54, 55, 56}) {
    const std::size_t found = flat.find(t[i], at);
    ASSERT_NE(found, std::string::npos) << i << ": " << t[i] << "\n" << flat.substr(at, 400);
    at = found + t[i].size();
  }
  EXPECT_NE(pdfText["Danish"].find("Med venlig hilsen"), std::string::npos);
  EXPECT_NE(pdfText["German"].find("Liebe Ida (deine Eltern"), std::string::npos) << pdfText["German"];
  EXPECT_EQ(pdfText["German"].find("Lieber"), std::string::npos);
  EXPECT_NE(pdfText["German"].find(" Jahre und "), std::string::npos) << pdfText["German"];
  EXPECT_EQ(pdfText["German"].find("Monaten"), std::string::npos) << pdfText["German"];
  EXPECT_NE(pdfText["Groenlandica"].find("ukiut: "), std::string::npos) << pdfText["Groenlandica"];
}

}  // namespace
