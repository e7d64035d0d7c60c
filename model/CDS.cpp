#include "model/CDS.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "model/Date.h"
#include "model/MathLib.h"
#include "model/SimulationConstants.h"
#include "model/StringLib.h"

namespace {

constexpr double kDaysPerYear = 365.25;
constexpr double kDaysPerMonth = 30.4375;
// 18 years: a forced age carried on to this is recorded as adult.
constexpr double kAdultDays = 6574.5;
constexpr const char* kAdult = "Adult";

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// An integer with blanks around it and an optional sign; false for anything else.
bool TryInt(std::string_view text, int& value) {
  const std::string trimmed = TrimBlanks(text);
  std::string_view t = trimmed;
  if (t.size() > 1 && t.front() == '+' && t[1] != '-') t.remove_prefix(1);
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  return !t.empty() && error == std::errc() && end == t.data() + t.size();
}

// The starting byte of each character of a UTF-8 text, so that positions count characters.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  return starts;
}

// A forced age carried on by Elapsed days.
std::string ForcedAgeText(std::string_view forced, double elapsed) {
  if (forced == kAdult) return kAdult;
  const double days = TXMLAge::PeriodToDays(forced) + elapsed;
  return days >= kAdultDays ? kAdult : TXMLAge::FindPeriod(days);
}

std::string NodeText(const IXMLNode& node) { return node ? node->Text() : std::string(); }
double DateOf(const IXMLDate& date) { return date ? date->Date() : -1; }

}  // namespace

// --- Age element ------------------------------------------------------------------------------

bool TXMLAge::Valid() const { return !Text().empty(); }

double TXMLAge::Age() const { return PeriodToDays(Text()); }

void TXMLAge::SetAge(double Days) { SetText(FindPeriod(Days)); }

bool TXMLAge::Adult() const { return Text() == kAdult; }

void TXMLAge::SetAdult(bool Value) {
  if (Value)
    SetText(kAdult);
  else if (Adult())
    SetText("");
}

double TXMLAge::PeriodToDays(std::string_view Period) {
  if (Period.empty() || Period == kAdult) return -1;
  std::string_view yearsText = Period;
  std::string_view monthsText;
  const std::size_t colon = Period.find(':');
  if (colon != std::string_view::npos) {
    yearsText = Period.substr(0, colon);
    monthsText = Period.substr(colon + 1);
  }
  int years = 0;
  int months = 0;
  const bool yearsOk = colon == 0 || TryInt(yearsText, years);
  const bool monthsOk = colon == std::string_view::npos || TryInt(monthsText, months);
  if (!yearsOk || !monthsOk)
    throw EConvertError(Quoted(Period) + " is not an age in years and months");
  // Extended precision, as the stored day counts were computed.
  const long double days = (static_cast<long double>(months) / 12 + years) * 365.25L;
  return static_cast<double>(days);
}

std::string TXMLAge::FindPeriod(double Days) {
  const double n = RoundHalfEven(Days / kDaysPerMonth);
  if (!(n > 0) || !std::isfinite(n)) return {};
  const double years = std::trunc(n / 12);
  const double months = n - 12 * years;
  std::string text;
  if (years > 0) text = FloatToStrDot(years);
  if (months > 0) text += ":" + FloatToStrDot(months);
  return text;
}

// --- The computation --------------------------------------------------------------------------

bool HasNormTables(std::string_view Sex) { return Sex == "Male" || Sex == "Female"; }

std::string ChronologicalAgeText(double BirthDate, double Date) {
  if (BirthDate == -1 || Date == -1) return {};
  return TXMLAge::FindPeriod(Date - BirthDate);
}

std::string SkeletalAgeText(const TCDSInput& Input, TXMLSimulationConstants& SC) {
  if (Input.Date == -1 || Input.DateOfRusStages == -1) return {};
  const double elapsed = Input.Date - Input.DateOfRusStages;
  if (!Input.ForcedSkeletalAge.empty()) return ForcedAgeText(Input.ForcedSkeletalAge, elapsed);
  // Without the sex's tables a score would be read from tables that do not exist.
  if (!HasNormTables(Input.Sex)) return {};

  // Bones 1 to 13 at these characters of "xx-xxx-xxx-xx-xxx"; the separators are not examined.
  static constexpr int kBonePositions[13] = {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 14, 15, 16};
  const std::string_view text = Input.RusStages;
  const std::vector<std::size_t> starts = CharacterStarts(text);
  if (starts.size() != 17) return {};
  double sum = 0;
  bool valid = true;
  for (int bone = 1; bone <= 13; ++bone) {
    const char letter = text[starts[kBonePositions[bone - 1]]];
    if (letter < 'A' || letter > 'I') {
      valid = false;
      continue;
    }
    const std::string key = std::to_string(bone) + ":" + std::to_string(letter - 'A');
    sum += SC.TableValue("BoneMaturity", Input.Sex, Input.EthnicGroup, key);
  }
  if (!valid) return {};
  // Only the full score is adult; a scored age of 18 years or more is still written.
  if (sum == 1000) return kAdult;
  const double years = SC.LinearTableInverseValueAsReal("BoneAgeForMaturity", Input.Sex, Input.EthnicGroup, sum);
  return TXMLAge::FindPeriod(years * kDaysPerYear + elapsed);
}

std::string DentalAgeText(const TCDSInput& Input, TXMLSimulationConstants& SC) {
  if (Input.Date == -1 || Input.DateOfTeeth == -1) return {};
  const double elapsed = Input.Date - Input.DateOfTeeth;
  if (!Input.ForcedDentalAge.empty()) return ForcedAgeText(Input.ForcedDentalAge, elapsed);
  if (Input.NoOfTeeth.empty() || !HasNormTables(Input.Sex)) return {};
  int teeth = 0;
  if (!TryInt(Input.NoOfTeeth, teeth))
    throw EConvertError("the number of erupted teeth " + Quoted(Input.NoOfTeeth) + " is not an integer");
  const double years = SC.LinearTableValueAsReal("AgeForEruptedTeeth", Input.Sex, Input.EthnicGroup, teeth);
  if (teeth == 28) return kAdult;
  return TXMLAge::FindPeriod(elapsed + years * kDaysPerYear);
}

void HeightTexts(const TCDSInput& Input, std::string_view SkeletalAge, TXMLSimulationConstants& SC,
                 std::string& MeanHeight, std::string& PredictedHeight) {
  MeanHeight.clear();
  PredictedHeight.clear();
  // The adult means are sex norms too.
  if (!HasNormTables(Input.Sex)) return;
  const bool male = Input.Sex == "Male";
  const double skeletalDays = TXMLAge::PeriodToDays(SkeletalAge);
  if (skeletalDays != -1 && !Input.Height.empty()) {
    double h = 0;
    try {
      h = StrToFloatDot(Input.Height);
    } catch (const EConvertError&) {
      throw EConvertError("the height " + Quoted(Input.Height) + " is not a number");
    }
    const double vt = SC.LinearTableValueAsReal("VT", Input.Sex, Input.EthnicGroup, skeletalDays / kDaysPerYear);
    // The growth still to come, in tenths of a centimetre, scaled by how far the patient is
    // above or below the mean; evaluated left to right with the rounding where it stands.
    const double adultVT = male ? 6380 : 5081;
    const double growth = male ? 600 : 510;
    const double mean = RoundHalfEven(growth * vt / adultVT) / 10 + (male ? 118 : 116);
    const double predicted = h + RoundHalfEven((adultVT - vt) * growth / adultVT * h / mean) / 10;
    MeanHeight = FloatToStrDot(mean);
    PredictedHeight = FloatToStrDot(predicted);
  } else if (SkeletalAge == kAdult) {
    MeanHeight = male ? "178" : "167";
    PredictedHeight = Input.Height;
  }
}

TCDSTexts ComputeCDS(const TCDSInput& Input, TXMLSimulationConstants& SC) {
  TCDSTexts texts;
  texts.ChronologicalAge = ChronologicalAgeText(Input.BirthDate, Input.Date);
  texts.SkeletalAge = SkeletalAgeText(Input, SC);
  texts.DentalAge = DentalAgeText(Input, SC);
  HeightTexts(Input, texts.SkeletalAge, SC, texts.MeanHeight, texts.PredictedHeight);
  return texts;
}

// --- CDS element ------------------------------------------------------------------------------

void TXMLCDS::AfterConstruction() {
  RegisterChildNode<TXMLAge>("SkeletalAge");
  RegisterChildNode<TXMLAge>("DentalAge");
  RegisterChildNode<TXMLAge>("ChronologicalAge");
}

namespace {

double HeightOf(const IXMLNode& node) {
  if (!node) return -1;
  try {
    return StrToFloatDot(node->Text());
  } catch (const EConvertError&) {
    return -1;
  }
}

IXMLAge AgeChild(const TXMLNode& cds, std::string_view name) {
  IXMLNode child = cds.FindChild(name);
  return child ? child->As<TXMLAge>() : nullptr;
}

TXMLSimulationConstants& Required(const IXMLSimulationConstants& sc) {
  if (!sc) throw EXMLError("the ages and heights need the simulation constants");
  return *sc;
}

// The heights from the skeletal age as CDS stores it.
void CalculateHeights(TXMLCDS& CDS, const IXMLNode& Height, std::string_view Sex, std::string_view Ethnic,
                      const IXMLSimulationConstants& SC) {
  TCDSInput input;
  input.Height = NodeText(Height);
  input.Sex = Sex;
  input.EthnicGroup = Ethnic;
  std::string mean;
  std::string predicted;
  HeightTexts(input, CDS.ChildText("SkeletalAge"), Required(SC), mean, predicted);
  CDS.SetChildText("MeanHeight", mean);
  CDS.SetChildText("PredictedHeight", predicted);
}

}  // namespace

double TXMLCDS::MeanHeight() const { return HeightOf(MeanHeightNode()); }
double TXMLCDS::PredictedHeight() const { return HeightOf(PredictedHeightNode()); }

IXMLAge TXMLCDS::ChronologicalAge() const { return AgeChild(*this, "ChronologicalAge"); }
IXMLAge TXMLCDS::SkeletalAge() const { return AgeChild(*this, "SkeletalAge"); }
IXMLAge TXMLCDS::DentalAge() const { return AgeChild(*this, "DentalAge"); }
IXMLNode TXMLCDS::MeanHeightNode() const { return FindChild("MeanHeight"); }
IXMLNode TXMLCDS::PredictedHeightNode() const { return FindChild("PredictedHeight"); }

void TXMLCDS::CalculateChronologicalAge(const IXMLDate& BirthDate, const IXMLDate& Date) {
  SetChildText("ChronologicalAge", ChronologicalAgeText(DateOf(BirthDate), DateOf(Date)));
}

void TXMLCDS::CalculateSkeletalAge(const IXMLDate& Date, const IXMLDate& DateOfRusStages, const IXMLNode& RusStages,
                                   const IXMLAge& ForcedSkeletalAge, std::string_view Sex, std::string_view Ethnic,
                                   const IXMLSimulationConstants& SC) {
  TCDSInput input;
  input.Date = DateOf(Date);
  input.DateOfRusStages = DateOf(DateOfRusStages);
  input.RusStages = NodeText(RusStages);
  input.ForcedSkeletalAge = NodeText(ForcedSkeletalAge);
  input.Sex = Sex;
  input.EthnicGroup = Ethnic;
  SetChildText("SkeletalAge", SkeletalAgeText(input, Required(SC)));
}

void TXMLCDS::CalculateDentalAge(const IXMLDate& Date, const IXMLDate& DateOfTeeth, const IXMLNode& NoOfTeeth,
                                 const IXMLAge& ForcedDentalAge, std::string_view Sex, std::string_view Ethnic,
                                 const IXMLSimulationConstants& SC) {
  TCDSInput input;
  input.Date = DateOf(Date);
  input.DateOfTeeth = DateOf(DateOfTeeth);
  input.NoOfTeeth = NodeText(NoOfTeeth);
  input.ForcedDentalAge = NodeText(ForcedDentalAge);
  input.Sex = Sex;
  input.EthnicGroup = Ethnic;
  SetChildText("DentalAge", DentalAgeText(input, Required(SC)));
}

void TXMLCDS::CalculateMeanAndPredictedHeight(const IXMLDate& Date, const IXMLDate& DateOfRusStages,
                                              const IXMLNode& RusStages, const IXMLAge& ForcedSkeletalAge,
                                              const IXMLNode& Height, std::string_view Sex, std::string_view Ethnic,
                                              const IXMLSimulationConstants& SC) {
  CalculateSkeletalAge(Date, DateOfRusStages, RusStages, ForcedSkeletalAge, Sex, Ethnic, SC);
  CalculateHeights(*this, Height, Sex, Ethnic, SC);
}

void TXMLCDS::Update(const IXMLDate& BirthDate, std::string_view Sex, std::string_view EthnicGroup,
                     const IXMLSimulationConstants& SimulationConstants) {
  const IXMLNode stage = ParentNode();
  if (!stage) throw EXMLError("the element \"CDS\" belongs to no stage");
  const auto child = [&stage](std::string_view name) { return stage->FindChild(name); };
  const auto date = [&child](std::string_view name) {
    const IXMLNode node = child(name);
    return node ? node->As<TXMLDate>() : nullptr;
  };
  const auto age = [&child](std::string_view name) {
    const IXMLNode node = child(name);
    return node ? node->As<TXMLAge>() : nullptr;
  };
  const IXMLDate stageDate = date("Date");
  const IXMLDate dateOfRusStages = date("DateOfRusStages");
  const IXMLAge forcedSkeletalAge = age("ForcedSkeletalAge");
  const IXMLNode rusStages = child("RusStages");
  CalculateChronologicalAge(BirthDate, stageDate);
  CalculateSkeletalAge(stageDate, dateOfRusStages, rusStages, forcedSkeletalAge, Sex, EthnicGroup,
                       SimulationConstants);
  CalculateDentalAge(stageDate, date("DateOfTeeth"), child("NoOfTeeth"), age("ForcedDentalAge"), Sex, EthnicGroup,
                     SimulationConstants);
  // The skeletal age stored just above is what the heights read; computing it again for them
  // would write the same text.
  CalculateHeights(*this, child("Height"), Sex, EthnicGroup, SimulationConstants);
}
