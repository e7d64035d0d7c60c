// The patient explanation letter: texts per language read at run time, the facts of the last
// visible stage, the sections they call for, word wrap, and the letter printed on as many pages
// as it needs.

#include "printing/PatientLetter.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

#include "model/CDS.h"
#include "model/Collections.h"
#include "model/DataSetColor.h"
#include "model/Date.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/StringLib.h"
#include "printing/PrintColors.h"
#include "printing/QuarnPrinter.h"

namespace {

using namespace print_colors;

constexpr int kLetterFontSize = 10;
// Older than this no patient is: such an age comes from a mistyped birth date.
constexpr double kOldestAge = 130;

int FloorInt(double V) { return static_cast<int>(std::floor(V)); }

// True when Text is well-formed UTF-8 (overlong two-byte forms refused).
bool IsUtf8(std::string_view Text) {
  for (std::size_t i = 0; i < Text.size();) {
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    int n = 0;
    if (c >= 0x80) {
      if (c >= 0xC2 && c <= 0xDF)
        n = 1;
      else if ((c >> 4) == 0xE)
        n = 2;
      else if (c >= 0xF0 && c <= 0xF4)
        n = 3;
      else
        return false;
    }
    for (int k = 1; k <= n; ++k)
      if (i + k >= Text.size() || (static_cast<unsigned char>(Text[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

std::string Trim(std::string_view S) {
  const std::size_t a = S.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  const std::size_t b = S.find_last_not_of(" \t\r");
  return std::string(S.substr(a, b - a + 1));
}

void AppendLetterTexts(std::vector<std::string>& Items, const std::string& Folder, const std::string& Language) {
  const std::vector<std::string> texts = ReadLetterTexts(std::filesystem::path(Folder) / LetterTextFile(Language));
  Items.insert(Items.end(), texts.begin(), texts.end());
}

double AgeYears(const IXMLAge& Age) {
  if (!Age) return -1;
  try {
    return Age->Age() / 365.25;
  } catch (const EConvertError&) {
    return -1;
  }
}

}  // namespace

// ---------------------------------------------------------------- texts

std::string LetterTextFile(const std::string& Language) {
  if (Language == "Danish") return "Danish.txt";
  if (Language == "English" || Language == "EnglishUS") return "English.txt";
  if (Language == "German") return "German.txt";
  if (Language == "Groenlandica") return "Greenlandic.txt";
  return {};
}

std::vector<std::string> ReadLetterTexts(const std::filesystem::path& File) {
  const std::string name = File.string();
  std::ifstream in(File, std::ios::binary);
  if (!in) throw EFileError("The letter texts \"" + name + "\" cannot be read");
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw EFileError("The letter texts \"" + name + "\" cannot be read");
  if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);
  if (!IsUtf8(content)) throw EFileError("The letter texts \"" + name + "\" are not UTF-8 text");
  std::vector<std::string> texts(kLetterTextSlots);
  std::vector<bool> seen(kLetterTextSlots, false);
  std::size_t start = 0;
  for (int lineNo = 1; start <= content.size(); ++lineNo) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string line = Trim(std::string_view(content).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const auto fail = [&](const std::string& why) {
      throw EFileError("The letter texts \"" + name + "\", line " + std::to_string(lineNo) + ": " + why);
    };
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) fail("not \"index = text\"");
    const std::string index = Trim(std::string_view(line).substr(0, eq));
    int i = -1;
    const auto [ptr, ec] = std::from_chars(index.data(), index.data() + index.size(), i);
    if (ec != std::errc() || ptr != index.data() + index.size() || index.empty())
      fail("\"" + index + "\" is not an index");
    if (i < 0 || i >= kLetterTextSlots)
      fail("the index " + index + " is not between 0 and " + std::to_string(kLetterTextSlots - 1));
    if (seen[i]) fail("the index " + index + " comes twice");
    const std::string text = Trim(std::string_view(line).substr(eq + 1));
    if (text.empty()) fail("the text " + index + " is empty");
    seen[i] = true;
    texts[i] = text;
  }
  for (int i = 0; i < kLetterTextCount; ++i)
    if (!seen[i]) throw EFileError("The letter texts \"" + name + "\" lack the text " + std::to_string(i));
  if (!seen[kLetterOneYearText]) texts[kLetterOneYearText] = texts[15];
  if (!seen[kLetterOneMonthText]) texts[kLetterOneMonthText] = texts[16];
  return texts;
}

void TPatientLetter::InitDKLetter(std::vector<std::string>& Items) const {
  AppendLetterTexts(Items, Printer.LetterFolder, "Danish");
}

void TPatientLetter::InitDELetter(std::vector<std::string>& Items) const {
  AppendLetterTexts(Items, Printer.LetterFolder, "German");
}

void TPatientLetter::InitUSLetter(std::vector<std::string>& Items) const {
  AppendLetterTexts(Items, Printer.LetterFolder, "English");
}

void TPatientLetter::InitGLLetter(std::vector<std::string>& Items) const {
  AppendLetterTexts(Items, Printer.LetterFolder, "Groenlandica");
}

// ---------------------------------------------------------------- word wrap

std::vector<std::string> WrapWords(const std::vector<std::string>& Texts, int Room,
                                   const std::function<int(const std::string&)>& Width) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& text : Texts) {
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t begin = text.find_first_not_of(' ', at);
      if (begin == std::string::npos) break;
      std::size_t end = text.find(' ', begin);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(begin, end - begin);
      at = end;
      if (line.empty()) {
        line = word;
        continue;
      }
      const std::string candidate = line + " " + word;
      if (Width(candidate) > Room) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------- facts and choices

TLetterFacts LetterFacts(const IXMLPatient& Patient, const IXMLStage& S, const IXMLEnvironment& Environment) {
  TLetterFacts facts;
  const IXMLMaindata md = Patient->Maindata();
  const auto text = [](const IXMLNode& n) { return n ? n->Text() : std::string(); };
  if (md) {
    facts.Sex = text(md->SexNode());
    facts.FirstName = text(md->FirstNameNode());
    facts.LastName = text(md->LastNameNode());
  }
  const IXMLDate birthNode = md ? md->BirthDateNode() : nullptr;
  const double birth = birthNode ? birthNode->Date() : -1;
  const double date = S->Date() ? S->Date()->Date() : -1;
  if (birth == -1)
    facts.AgeProblem = "the patient has no valid birth date";
  else if (date == -1)
    facts.AgeProblem = "stage " + S->No() + " has no valid date";
  else if (date < birth)
    facts.AgeProblem = "the birth date lies after the date of stage " + S->No();
  else if ((date - birth) / 365.25 > kOldestAge)
    facts.AgeProblem = "the birth date gives an age of more than " + FloatToStrDot(kOldestAge) + " years";
  else
    facts.ChronologicalAge = (date - birth) / 365.25;

  if (const IXMLCDS cds = S->CDS()) {
    facts.SkeletalAge = AgeYears(cds->SkeletalAge());
    facts.DentalAge = AgeYears(cds->DentalAge());
    facts.PredictedHeight = cds->PredictedHeight();
  }
  facts.PresentHeight = TrimBlanks(text(S->HeightNode()));
  const IXMLPointData lateral = S->Lateral();
  facts.Tracings = lateral && lateral->IsValid2D("re1");

  const IXMLStages stages = Patient->Stages();
  const IXMLSimulations simulations = Patient->Simulations();
  const auto stage = [&](const char* type) { return stages && stages->FindVisibleWithType(type) != nullptr; };
  const auto simulation = [&](const char* type) {
    return simulations && simulations->FindVisibleWithType(type) != nullptr;
  };
  const auto colour = [&](EDataSetKind kind, const char* type) {
    return TColor(DataSetColor(Environment, kind, type)) & 0xFFFFFFu;
  };
  // The colour of the last listed type that is present names the paragraph's colour word.
  const auto stageParagraph = [&](int index, std::initializer_list<const char*> types,
                                  std::initializer_list<const char*> colourTypes) {
    bool any = false;
    for (const char* t : types) any = any || stage(t);
    if (!any) return;
    const char* type = *colourTypes.begin();
    for (const char* t : colourTypes)
      if (stage(t)) type = t;
    facts.Colours.push_back({index, colour(EDataSetKind::Stage, type)});
  };
  stageParagraph(38, {"MA", "MS"}, {"MA"});
  stageParagraph(40, {"GA"}, {"GA"});
  stageParagraph(42, {"TP", "BS"}, {"TP", "BS"});
  stageParagraph(44, {"TA", "PS", "AS"}, {"TA", "PS", "AS"});
  stageParagraph(46, {"RP"}, {"RP"});
  stageParagraph(48, {"SA", "SS"}, {"SA", "SS"});
  const std::pair<int, const char*> simulationParagraphs[] = {{50, "Ortho"}, {52, "Surgical"}, {54, "Growth"}};
  for (const auto& [index, type] : simulationParagraphs)
    if (simulation(type)) facts.Colours.push_back({index, colour(EDataSetKind::Simulation, type)});
  return facts;
}

std::string LetterAgeText(double Years, const std::vector<std::string>& Texts, bool Greenlandic) {
  std::string years, months;
  SplitAtChar(':', YearsToYearMonthText(Years), years, months);
  months = months.substr(0, 2);
  if (Greenlandic) return Texts[15] + " " + years + " " + Texts[16] + " " + months;
  // "1 year and 1 month", not "1 years and 1 months".
  const auto unit = [&](const std::string& number, int plural, int one) {
    return number == "1" && int(Texts.size()) > one ? Texts[one] : Texts[plural];
  };
  return years + " " + unit(years, 15, kLetterOneYearText) + " " + months + " " + unit(months, 16, kLetterOneMonthText);
}

int HeightUncertainty(const std::string& Sex, double ChronologicalAge) {
  const int u = (Sex == "Female" ? 16 : 18) - FloorInt(ChronologicalAge);
  return u < 1 ? 0 : u;
}

int ClassTextIndex(double Difference) {
  if (Difference <= -1.5) return 9;
  if (Difference <= -0.5) return 10;
  if (Difference <= 0.5) return 11;
  if (Difference <= 1.5) return 12;
  return 13;
}

std::vector<TLetterLine> ComposeLetter(const std::vector<std::string>& Texts, const TLetterFacts& Facts,
                                       const TLetterLayout& Layout, const TLetterWidth& Width) {
  std::vector<TLetterLine> lines;
  const auto& t = Texts;
  const std::optional<double>& age = Facts.ChronologicalAge;
  // A paragraph from Row at X, wrapped at Limit; answers the row after its last line.
  const auto paragraph = [&](const std::vector<std::string>& texts, int row, int x, int limit, bool bold = false,
                             TColor color = kBlack, bool heading = false) {
    const auto width = [&](const std::string& s) { return Width(s, bold); };
    for (const std::string& line : WrapWords(texts, limit - x, width))
      lines.push_back({row++, x, line, bold, color, heading});
    return row;
  };
  // A label and its value on the label's last row; the label wraps before the value column so
  // that the two never run into each other.
  const int gap = Width("  ", false);
  const auto valueLine = [&](const std::string& label, const std::string& value, int row) {
    const int next = paragraph({label}, row, Layout.M, Layout.V - gap);
    return std::max(next, paragraph({value}, next - 1, Layout.V, Layout.L));
  };

  int row = 1;
  const std::string nameTail = age && *age < 18 ? Facts.FirstName + " " + t[2] : Facts.FirstName + " " + Facts.LastName;
  row = paragraph({Facts.Sex == "Female" ? t[0] : t[1], nameTail}, row, Layout.M, Layout.L, true);

  if (Facts.SkeletalAge > 0 && Facts.SkeletalAge < 21) {
    ++row;
    row = paragraph({t[3]}, row, Layout.M, Layout.L, true, kBlack, true);
    row = paragraph({t[4]}, row, Layout.M, Layout.L);
    row = paragraph({t[5]}, row, Layout.M, Layout.L);
    row = paragraph({t[6], t[7]}, row, Layout.M, Layout.L);
    if (age) row = paragraph({t[8], t[ClassTextIndex(*age - Facts.SkeletalAge)], t[14]}, row, Layout.M, Layout.L);
    row = valueLine(t[17], LetterAgeText(Facts.SkeletalAge, t, Layout.Greenlandic), row);
    if (age) row = valueLine(t[18], LetterAgeText(*age, t, Layout.Greenlandic), row);

    if (Facts.DentalAge > 0 && Facts.DentalAge < 99) {
      row = paragraph({t[19]}, row, Layout.M, Layout.L, true, kBlack, true);
      row = paragraph({t[20]}, row, Layout.M, Layout.L);
      row = valueLine(t[21], LetterAgeText(Facts.DentalAge, t, Layout.Greenlandic), row);
      if (age) row = paragraph({t[22], t[ClassTextIndex(*age - Facts.DentalAge)], t[23]}, row, Layout.M, Layout.L);
    }

    // Without a predicted height there is nothing to tell about it.
    if (!Facts.PresentHeight.empty() && Facts.PredictedHeight > 0) {
      row = paragraph({t[25]}, row, Layout.M, Layout.L, true, kBlack, true);
      row = paragraph({t[26]}, row, Layout.M, Layout.L);
      row = valueLine(t[27], Facts.PresentHeight + " " + t[24], row);
      row = valueLine(t[28], FloatToStrDot(RoundHalfEven(Facts.PredictedHeight)) + " " + t[24], row);
      if (age) row = valueLine(t[29], std::to_string(HeightUncertainty(Facts.Sex, *age)) + " " + t[24], row);
      row = paragraph({t[30]}, row, Layout.M, Layout.L);
    }
  }

  if (Facts.Tracings) {
    row = paragraph({t[31]}, row, Layout.M, Layout.L, true, kBlack, true);
    row = paragraph({t[32]}, row, Layout.M, Layout.L);
    row = paragraph({t[33], t[34], t[35], t[36]}, row, Layout.M, Layout.L);
    row = paragraph({t[37]}, row, Layout.M, Layout.L);
    for (const auto& [index, colour] : Facts.Colours) {
      const int next = paragraph({t[index]}, row, Layout.M, Layout.I - gap, true, colour);
      // A colour word too wide for its place puts its description on the next row.
      const int from = Width(t[index], true) > Layout.I - Layout.M - gap ? next : row;
      row = std::max(next, paragraph({t[index + 1]}, from, Layout.I, Layout.L));
    }
  }

  ++row;
  paragraph({t[56]}, row, Layout.M, Layout.L);
  return lines;
}

// ---------------------------------------------------------------- printing

TSheetResult TPatientLetter::PrintLetter(const std::string& Language) {
  if (LetterTextFile(Language).empty()) return {false, "Language \"" + Language + "\" not supported for letters", 0};
  std::vector<std::string> texts;
  TLetterFacts facts;
  try {
    if (Language == "Danish")
      InitDKLetter(texts);
    else if (Language == "German")
      InitDELetter(texts);
    else if (Language == "Groenlandica")
      InitGLLetter(texts);
    else
      InitUSLetter(texts);
    const IXMLStage S = Printer.Patient && Printer.Patient->Stages() ? Printer.Patient->Stages()->GetLastVisibleStage() : nullptr;
    if (!S)
      return {false,
              "The letter was not printed: no stage is visible, so there are no ages, heights or tracings to "
              "explain.",
              0};
    facts = LetterFacts(Printer.Patient, S, Printer.Environment);
  } catch (const std::exception& e) {
    return {false, std::string("The letter was not printed: ") + e.what(), 0};
  }

  TSheetResult result = Printer.RunSheet("Explanation", EPageOrientation::Portrait, true, [&] {
    TPageCanvas* canvas = &Printer.Canvas();
    const int savedSize = Printer.FontSize();
    const bool greenlandic = Language == "Groenlandica";
    TLetterLayout layout;
    layout.M = FloorInt(Printer.W / 10.0);
    layout.V = FloorInt(Printer.W / (greenlandic ? 1.45 : 1.8));
    layout.I = FloorInt(Printer.W / (greenlandic ? 4.0 : 5.0));
    layout.L = FloorInt(9.0 * Printer.W / 10);
    layout.Greenlandic = greenlandic;
    Printer.SetFont("Arial", kLetterFontSize, false);
    const TLetterWidth width = [&](const std::string& text, bool bold) {
      Printer.SetFontStyle(bold);
      return canvas->TextWidth(text);
    };
    std::vector<TLetterLine> lines = ComposeLetter(texts, facts, layout, width);

    // Rows per page above the logo; the letter goes on over the next page rather than off the
    // paper, and a section heading never stands alone at the foot of a page.
    const auto rowY = [&](int row) { return FloorInt((row * 0.02 + 0.01) * Printer.H); };
    int perPage = 1;
    while (rowY(perPage + 1) + canvas->TextHeight("Ag") <= Printer.PageContentBottom()) ++perPage;
    int shift = 0;
    for (TLetterLine& line : lines) {
      if (line.Heading && (line.Row + shift) % perPage == 0) ++shift;
      line.Row += shift;
    }
    int page = 0;
    canvas->SetBrushStyle(EBrushStyle::Clear);
    for (const TLetterLine& line : lines) {
      const int linePage = (line.Row - 1) / perPage;
      while (page < linePage) {
        Printer.NewPageWithLogo();
        canvas = &Printer.Canvas();
        canvas->SetBrushStyle(EBrushStyle::Clear);
        ++page;
      }
      Printer.SetFontStyle(line.Bold);
      canvas->SetFontColor(line.Color);
      canvas->TextOut(line.X, rowY((line.Row - 1) % perPage + 1), line.Text);
    }
    Printer.SetFont("Arial", savedSize, false);
  });
  if (result.Printed && !facts.AgeProblem.empty())
    result.Message =
        "The letter was printed without the sentences that need the patient's age: " + facts.AgeProblem + ".";
  return result;
}
