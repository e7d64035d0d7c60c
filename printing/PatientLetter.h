#pragma once
// The patient explanation letter: its texts per language, the facts taken from the patient, the
// choice of sections and sentences, and the word wrap, all without the printer. Composing gives
// the letter as lines on letter rows; the letter sheet pages and prints them.
//
// Letter texts: 57 texts, index 0 to 56, in one UTF-8 file per language: "Danish.txt",
// "English.txt" (also for "EnglishUS"), "German.txt", "Greenlandic.txt" (for "Groenlandica").
// Each line is an index, "=" and the text; blank lines and lines beginning with "#" are
// comments. Two more may follow: 57 and 58, the forms of 15 and 16 after the number 1 ("year
// and", "month"); a language whose words do not change after 1 leaves them out.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display/drawing/PageCanvas.h"
#include "model/XMLForward.h"
#include "printing/Sheet.h"

constexpr int kLetterTextCount = 57;
// The optional forms after the number 1 of the texts 15 (years) and 16 (months).
constexpr int kLetterOneYearText = 57, kLetterOneMonthText = 58;
// The texts a reading gives: the 57 and the two forms after 1.
constexpr int kLetterTextSlots = 59;

// The file of the language's texts; empty for a language the letter is not written in (the
// comparison is exact).
std::string LetterTextFile(const std::string& Language);
// The 59 texts of the file in index order, 57 and 58 the texts 15 and 16 when the file leaves
// them out. Raises EFileError naming the file when it cannot be read, is not UTF-8, has a line
// that is not "index = text", an index outside 0..58 or twice, an empty text, or lacks one of
// 0..56.
std::vector<std::string> ReadLetterTexts(const std::filesystem::path& File);

// The words of Texts, run on as one paragraph, in lines of at most Room by Width. A word wider
// than Room stands alone on its line. Runs of blanks count as one; no text gives no line.
std::vector<std::string> WrapWords(const std::vector<std::string>& Texts, int Room,
                                   const std::function<int(const std::string&)>& Width);

// What the letter says about the patient, from the last visible stage.
struct TLetterFacts {
  std::string Sex, FirstName, LastName;
  // The chronological age in years; none without a valid birth date and stage date in order.
  std::optional<double> ChronologicalAge;
  // Years; negative when missing ("Adult" included).
  double SkeletalAge = -1, DentalAge = -1;
  // The stage's height text as stored, and the predicted adult height (cm, -1 when missing).
  std::string PresentHeight;
  double PredictedHeight = -1;
  // The stage's lateral "re1" is valid: the tracings can be explained.
  bool Tracings = false;
  // The colour paragraphs the visible data sets call for: the colour word's text index (38, 40,
  // ... 54) and its colour, in the order of the letter.
  std::vector<std::pair<int, TColor>> Colours;
  // Why the age-dependent sentences are left out; empty when the age is known.
  std::string AgeProblem;
};

// The facts of the patient's last visible stage S. Settings give the colours.
TLetterFacts LetterFacts(const IXMLPatient& Patient, const IXMLStage& S, const IXMLEnvironment& Environment);

// An age in years as the letter writes it: "12 years and 3 months" ("1 year and 1 month" with the
// forms after 1), for Greenlandic "ukiut: 12 qaammatillu: 3".
std::string LetterAgeText(double Years, const std::vector<std::string>& Texts, bool Greenlandic);

// The uncertainty of the height prediction in centimetres: 16 (girls) or 18 (others) less the
// whole years of age, never below 0.
int HeightUncertainty(const std::string& Sex, double ChronologicalAge);

// The class word's text index for the difference of real and assessed age in years: 9 very
// early (-1.5 or less), 10, 11 average (-0.5 to 0.5), 12, 13 very late (above 1.5).
int ClassTextIndex(double Difference);

// One line of the letter: its row (from 1, counted on as if the paper had no end), where it
// starts, its text and look. Heading marks a section heading, which should not end a page.
struct TLetterLine {
  int Row = 0;
  int X = 0;
  std::string Text;
  bool Bold = false;
  TColor Color = 0;
  bool Heading = false;
};

// Device-pixel columns of the letter: margin M, value column V, indent I, right limit L.
struct TLetterLayout {
  int M = 0, V = 0, I = 0, L = 0;
  bool Greenlandic = false;
};

// Width of a text in the letter's font, plain or bold.
using TLetterWidth = std::function<int(const std::string& Text, bool Bold)>;

// The letter's lines for the facts, in the order they are printed.
std::vector<TLetterLine> ComposeLetter(const std::vector<std::string>& Texts, const TLetterFacts& Facts,
                                       const TLetterLayout& Layout, const TLetterWidth& Width);

// The letter as a sheet: its texts read from the printer's LetterFolder, its lines paged above the
// logo.
class TPatientLetter : public TSheet {
public:
  using TSheet::TSheet;

  // The explanation letter in Language ("Danish", "English", "EnglishUS", "German",
  // "Groenlandica"). Refused before any job for another language (the message
  // 'Language "X" not supported for letters'), without a visible stage, or when the texts cannot
  // be read. Printed with a Message when sentences had to be left out (no valid birth date).
  TSheetResult PrintLetter(const std::string& Language);
  // Append the language's 57 letter texts and the two forms after 1 (ReadLetterTexts) in index
  // order; raise EFileError naming the file when it is missing, malformed or incomplete.
  void InitDKLetter(std::vector<std::string>& Items) const;
  void InitDELetter(std::vector<std::string>& Items) const;
  void InitUSLetter(std::vector<std::string>& Items) const;
  void InitGLLetter(std::vector<std::string>& Items) const;
};
