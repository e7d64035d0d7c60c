#include "app/logic/PropertyRows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "model/Date.h"
#include "model/Encoding.h"
#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/StringLib.h"
#include "model/XMLNode.h"

// ---------------------------------------------------------------- masks

std::string EditMaskToInputMask(std::string_view Mask) {
  // Only the part before the first unescaped ";" is the mask; its other fields (keeping literals,
  // the blank character) have no counterpart we need: Qt keeps literals and blanks are spaces.
  constexpr std::string_view kQtSpecial = "AaNnXx90DdHhBb#><!\\[]{};";
  std::string out;
  for (std::size_t i = 0; i < Mask.size(); ++i) {
    const char c = Mask[i];
    switch (c) {
      case ';': return out;
      case '\\':
        if (i + 1 < Mask.size()) {
          const char next = Mask[++i];
          if (kQtSpecial.find(next) != std::string_view::npos) out += '\\';
          out += next;
        }
        break;
      case '<':
        if (i + 1 < Mask.size() && Mask[i + 1] == '>') {
          out += '!';
          ++i;
        } else {
          out += '<';
        }
        break;
      case '>': out += '>'; break;
      case '!': break;  // trimming of leading blanks: Qt has no such mode
      case 'L': out += 'A'; break;
      case 'l': out += 'a'; break;
      case 'A': out += 'N'; break;
      case 'a': out += 'n'; break;
      case 'C': out += 'X'; break;
      case 'c': out += 'x'; break;
      case '0': out += '9'; break;
      case '9': out += '0'; break;
      case '#': out += '#'; break;
      case '_': out += ' '; break;
      default:
        if (kQtSpecial.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
  }
  return out;
}

std::string PatternToEditMask(std::string_view Pattern) {
  static const std::pair<std::string_view, std::string_view> kMasks[] = {
      {"[A-I]{2}-[A-I]{3}-[A-I]{3}-[A-I]{2}-[A-I]{3}", ">LL-LLL-LLL-LL-LLL"},
      {"[0-9]{2}-[0-9]{4}", "99-9999"},
      {"[A-Z][0-9]{4}", ">L9999"},
      {"[A-Z]-[0-9]{4}", ">L-9999"},
      {"[0-9]{6}-[0-9]{4}", "999999-9999"},
      {"[0-9]{6}-[0-9]{5}", "999999-99999"},
      {"[0-9]{4}", "9999"},
      {"[0-9]{5}", "99999"},
      {"[0-9]{6}", "999999"},
  };
  for (const auto& [pattern, mask] : kMasks)
    if (pattern == Pattern) return std::string(mask);
  return {};
}

// ---------------------------------------------------------------- ranges

namespace {

// A real read with "."; Fallback when the text is empty or no number.
double ReadReal(std::string_view Text, double Fallback) {
  if (TrimBlanks(Text).empty()) return Fallback;
  try {
    return StrToFloatDot(Text);
  } catch (const EConvertError&) {
    return Fallback;
  }
}

bool ReadInteger(std::string_view Text, double& Value) {
  const std::string trimmed = TrimBlanks(Text);
  long long v = 0;
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last) return false;
  Value = static_cast<double>(v);
  return true;
}

}  // namespace

namespace {

enum class ENumberKind { None, Integer, Real };

// What the first built-in type of the definition's type chain holds.
ENumberKind NumberKind(const IXMLElementDef& Def) {
  if (!Def) return ENumberKind::None;
  static constexpr std::string_view kIntegers[] = {
      "integer", "int", "long", "short", "byte", "nonNegativeInteger", "positiveInteger", "negativeInteger",
      "nonPositiveInteger", "unsignedLong", "unsignedInt", "unsignedShort", "unsignedByte"};
  static constexpr std::string_view kReals[] = {"decimal", "float", "double"};
  for (IXMLTypeDef type = Def->DataType(); type; type = type->BaseType()) {
    if (!type->IsBuiltIn()) continue;
    const std::string name = type->Name();
    if (std::find(std::begin(kIntegers), std::end(kIntegers), name) != std::end(kIntegers)) return ENumberKind::Integer;
    if (std::find(std::begin(kReals), std::end(kReals), name) != std::end(kReals)) return ENumberKind::Real;
    return ENumberKind::None;
  }
  return ENumberKind::None;
}

// The fraction digits a number row is shown with: none for integers, the declaration's or the
// type's for reals; -1 when the schema sets none.
int FractionDigitsOf(const IXMLElementDef& Def) {
  switch (NumberKind(Def)) {
    case ENumberKind::Integer: return 0;
    case ENumberKind::Real:
      if (Def->HasAttribute("fractionDigits")) return static_cast<int>(ReadReal(Def->Attribute("fractionDigits"), -1));
      return Def->DataType()->FractionDigits();
    default: return -1;
  }
}

// A stored number as it would be typed: a longer fraction than Digits (a computed or imported
// "-352.999961110348") or an exponent rounded to Digits; every other text as it stands.
std::string NumberShown(const std::string& Text, int Digits) {
  if (Digits < 0) return Text;
  const std::size_t point = Text.find('.');
  const std::size_t fraction = point == std::string::npos ? 0 : Text.size() - point - 1;
  if (Text.find_first_of("eE") == std::string::npos && fraction <= static_cast<std::size_t>(Digits)) return Text;
  double value;
  try {
    value = StrToFloatDot(Text);
  } catch (const EConvertError&) {
    return Text;
  }
  if (!std::isfinite(value)) return Text;
  return FloatToStrDot(RoundToDecimals(Digits, value) + 0.0);
}

// The message refusing a text that is no value of the row's type; empty when it is one (or
// empty: an unplaced coordinate, an unset real).
std::string CheckNumberType(const IXMLElementDef& Def, std::string_view Text) {
  if (TrimBlanks(Text).empty()) return {};
  switch (NumberKind(Def)) {
    case ENumberKind::Integer: {
      double value;
      if (!ReadInteger(Text, value)) return "'" + std::string(Text) + "' is not a whole number";
      return {};
    }
    case ENumberKind::Real:
      try {
        if (!std::isfinite(StrToFloatDot(Text))) return "'" + std::string(Text) + "' is not a number";
      } catch (const EConvertError&) {
        return "'" + std::string(Text) + "' is not a number";
      }
      return {};
    default: return {};
  }
}

}  // namespace

std::string CheckRange(const TRowRange& Range, std::string_view Text) {
  if (!Range.Active()) return {};
  double value = 0;
  if (!TrimBlanks(Text).empty()) {
    bool valid = true;
    if (Range.Accuracy != 0) {
      try {
        value = StrToFloatDot(Text);
      } catch (const EConvertError&) {
        valid = false;
      }
    } else {
      valid = ReadInteger(Text, value);
    }
    if (!valid) return std::string(Text) + " is not valid input";
  }
  if (value < Range.Min || value > Range.Max)
    return "Value " + std::string(Text) + " not in interval [" + FloatToStrDot(Range.Min) + ":" +
           FloatToStrDot(Range.Max) + "]";
  return {};
}

// ---------------------------------------------------------------- type-ahead

namespace {

// Upper case of the Latin letters the clinics' lists use (ASCII and Latin-1: æ ø å é ü ...).
char32_t Upper(char32_t C) {
  if (C >= U'a' && C <= U'z') return C - 32;
  if (C >= 0xE0 && C <= 0xFE && C != 0xF7) return C - 32;
  if (C == 0xFF) return 0x178;
  return C;
}

std::u32string Upper(std::u32string S) {
  for (char32_t& c : S) c = Upper(c);
  return S;
}

}  // namespace

std::string TTypeAhead::Type(char32_t Letter, long NowMs, const std::vector<std::string>& Entries,
                             std::string Value) {
  if (!FSearch.empty() && NowMs - FLast >= kTimeoutMs) FSearch.clear();
  FLast = NowMs;
  FSearch += Upper(Letter);
  const std::size_t n = FSearch.size();
  for (auto it = Entries.rbegin(); it != Entries.rend(); ++it) {
    const std::u32string entry = Utf8ToUtf32(*it);
    if (entry.size() < n || Upper(entry.substr(0, n)) != FSearch) continue;
    const std::u32string value = Utf8ToUtf32(Value);
    if (value.substr(0, n) != entry.substr(0, n)) Value = *it;
  }
  return Value;
}

// ---------------------------------------------------------------- rows

bool TPropertyRows::Expanded(const IXMLNode& Node) { return Node && Node->Attribute("Expanded") == "True"; }

bool TPropertyRows::IsStructured(const IXMLNode& Node) { return Node && Node->HasChildElements(); }

std::string TPropertyRows::ChildValueString(const IXMLNode& Node) {
  if (!Node || Node->NodeName() != "Point" || !Node->HasAttribute("Id")) return {};
  std::string result = "[";
  const std::vector<IXMLNode> children = Node->Children();
  for (const IXMLNode& child : children) result += child->Text() + ",";
  if (children.size() > 1) result.pop_back();
  result += "]";
  return result == "[,]" ? "[]" : result;
}

void TPropertyRows::SetRootNode(const IXMLNode& Node) {
  FRoot = Node;
  Build();
}

void TPropertyRows::SetPlainRows(const std::vector<std::pair<std::string, std::string>>& Rows) {
  FRoot = nullptr;
  Build();
  for (const auto& [key, value] : Rows) {
    if (FKeys.count(key)) continue;
    TPropertyRow row;
    row.Key = key;
    row.Value = value;
    FKeys.emplace(key, Count());
    FRows.push_back(std::move(row));
  }
}

bool TPropertyRows::SetPlainValue(std::string_view Key, const std::string& Value) {
  const int index = FindKey(Key);
  if (index < 0 || FRows[index].Node) return false;
  FRows[index].Value = Value;
  return true;
}

void TPropertyRows::Build() {
  ++FGeneration;
  FRows.clear();
  FKeys.clear();
  if (FRoot) AddRows(FRoot, "", 0);
}

void TPropertyRows::AddRows(const IXMLNode& Parent, const std::string& Prefix, int Depth) {
  for (IXMLNode child = Parent->FirstChild(); child; child = child->NextSibling()) {
    std::string name = child->NodeName();
    if (child->HasAttribute("Id")) name += "." + child->Attribute("Id");
    // Two siblings of one name without Ids would share a key and an edit of the second would
    // reach the first; the later ones are numbered.
    std::string key = Prefix + name;
    for (int k = 2; FKeys.count(key); ++k) key = Prefix + name + "[" + std::to_string(k) + "]";
    TPropertyRow row;
    row.Node = child;
    row.ElementDef = OnGetElementDef ? OnGetElementDef(child) : nullptr;
    row.Key = key;
    row.Depth = Depth;
    row.Structured = IsStructured(child);
    FKeys.emplace(key, Count());
    FRows.push_back(std::move(row));
    FRows.back().Value = ShownValue(FRows.back());
    if (FRows.back().Structured && Expanded(child)) AddRows(child, key + ".", Depth + 1);
  }
}

std::string TPropertyRows::DateText(const IXMLNode& Node) const {
  if (auto date = Node->TryAs<TXMLDate>())
    return date->GetDateString(DateFormat, DateSeparator, TwoDigitYearCenturyWindow);
  // A date element of a document without date nodes (the settings, say) reads the same way.
  TShortDateSettings stored;
  stored.TwoDigitYearCenturyWindow = TwoDigitYearCenturyWindow;
  double value;
  if (!TryStrToDate(Node->Text(), value, stored)) return {};
  try {
    return DateToStr(value, {DateFormat, DateSeparator, TwoDigitYearCenturyWindow});
  } catch (const EConvertError&) {
    return {};
  }
}

std::string TPropertyRows::ShownValue(const TPropertyRow& Row) const {
  if (!Row.Node) return {};
  if (Row.Structured) return ChildValueString(Row.Node);
  if (Row.ElementDef && Row.ElementDef->DataType()->Name() == "date") return DateText(Row.Node);
  return NumberShown(Row.Node->Text(), FractionDigitsOf(Row.ElementDef));
}

const TPropertyRow* TPropertyRows::At(int Index) const {
  return Index >= 0 && Index < Count() ? &FRows[Index] : nullptr;
}

IXMLNode TPropertyRows::RowNode(int Index) const {
  const TPropertyRow* row = At(Index);
  return row ? row->Node : nullptr;
}

IXMLElementDef TPropertyRows::RowElementDef(int Index) const {
  const TPropertyRow* row = At(Index);
  return row ? row->ElementDef : nullptr;
}

int TPropertyRows::FindNode(const IXMLNode& Node) const {
  if (!Node) return -1;
  for (int i = 0; i < Count(); ++i)
    if (FRows[i].Node == Node) return i;
  return -1;
}

int TPropertyRows::FindKey(std::string_view Key) const {
  auto it = FKeys.find(std::string(Key));
  return it == FKeys.end() ? -1 : it->second;
}

IXMLNode TPropertyRows::KeyNode(const IXMLNode& Root, std::string_view Key) {
  if (!Root) return nullptr;
  TPropertyRows rows;
  rows.SetRootNode(Root);
  return rows.RowNode(rows.FindKey(Key));
}

bool TPropertyRows::Lists(const IXMLNode& Root, const IXMLNode& Node) {
  if (!Root || !Node || Node == Root) return false;
  for (IXMLNode parent = Node->ParentNode(); parent; parent = parent->ParentNode()) {
    if (parent == Root) return true;
    if (!Expanded(parent)) return false;
  }
  return false;
}

void TPropertyRows::ExpandRow(int Index) {
  const TPropertyRow* row = At(Index);
  if (!row || !row->Structured) return;
  row->Node->SetAttribute("Expanded", "True");
  Build();
}

void TPropertyRows::CollapseRow(int Index) {
  const TPropertyRow* row = At(Index);
  if (!row || !row->Structured) return;
  row->Node->SetAttribute("Expanded", "False");
  int end = Index + 1;
  while (end < Count() && FRows[end].Depth > row->Depth) ++end;
  FRows.erase(FRows.begin() + Index + 1, FRows.begin() + end);
  ++FGeneration;
  FKeys.clear();
  for (int i = 0; i < Count(); ++i) FKeys.emplace(FRows[i].Key, i);
}

std::optional<std::vector<int>> TPropertyRows::Relist() {
  std::vector<TPropertyRow> before = std::move(FRows);
  const int generation = FGeneration;
  Build();
  const auto same = [](const TPropertyRow& a, const TPropertyRow& b) {
    return a.Node == b.Node && a.ElementDef == b.ElementDef && a.Key == b.Key && a.Depth == b.Depth &&
           a.Structured == b.Structured;
  };
  if (!std::equal(FRows.begin(), FRows.end(), before.begin(), before.end(), same)) return std::nullopt;
  FGeneration = generation;
  std::vector<int> changed;
  for (int i = 0; i < Count(); ++i)
    if (FRows[std::size_t(i)].Value != before[std::size_t(i)].Value) changed.push_back(i);
  return changed;
}

void TPropertyRows::ForcedUpdate() {
  for (TPropertyRow& row : FRows)
    if (row.Node) row.Value = ShownValue(row);
}

// ---------------------------------------------------------------- schema

bool TPropertyRows::IsDateRow(int Index) const {
  const IXMLElementDef def = RowElementDef(Index);
  return def && def->DataType()->Name() == "date";
}

bool TPropertyRows::IsNumericRow(int Index) const {
  const IXMLElementDef def = RowElementDef(Index);
  if (!def) return false;
  static constexpr std::string_view kNumeric[] = {
      "decimal", "integer", "int", "long", "short", "byte", "float", "double",
      "nonNegativeInteger", "positiveInteger", "negativeInteger", "nonPositiveInteger",
      "unsignedLong", "unsignedInt", "unsignedShort", "unsignedByte"};
  for (IXMLTypeDef type = def->DataType(); type; type = type->BaseType())
    if (type->IsBuiltIn())
      return std::find(std::begin(kNumeric), std::end(kNumeric), type->Name()) != std::end(kNumeric);
  return false;
}

namespace {

bool HasUIStyle(const IXMLElementDef& Def, std::string_view Feature) {
  return Def && (Def->Annotation().UIStyle(Feature) || Def->DataType()->Annotation().UIStyle(Feature));
}

}  // namespace

bool TPropertyRows::IsReadOnly(int Index) const {
  const TPropertyRow* row = At(Index);
  // An empty element that the schema gives element content ("Variables" before the first
  // evaluation) takes no text either.
  return !row || ReadOnly || row->Structured || HasUIStyle(row->ElementDef, "label") ||
         (row->ElementDef && row->ElementDef->DataType()->IsComplex()) || !LockReason(Index).empty();
}

std::string TPropertyRows::LockReason(int Index) const {
  const TPropertyRow* row = At(Index);
  return row && row->Node && OnGetLockReason ? OnGetLockReason(row->Node) : std::string();
}

bool TPropertyRows::IsTrackBarRow(int Index) const { return HasUIStyle(RowElementDef(Index), "trackbar"); }

EEditStyle TPropertyRows::EditStyle(int Index) const {
  const IXMLElementDef def = RowElementDef(Index);
  if (!def) return EEditStyle::Simple;
  if (HasUIStyle(def, "ellipsis")) return EEditStyle::EditButton;
  if (!def->DataType()->Enumerations().empty()) return EEditStyle::PickList;
  return EEditStyle::Simple;
}

std::vector<std::string> TPropertyRows::PickList(int Index) const {
  const TPropertyRow* row = At(Index);
  if (!row || !row->ElementDef) return {};
  std::vector<std::string> values = row->ElementDef->DataType()->Enumerations();
  if (OnGetPickList) OnGetPickList(row->Key, values);
  return values;
}

std::string TPropertyRows::EditMask(int Index) const {
  const TPropertyRow* row = At(Index);
  if (!row) return {};
  if (row->Key == "Identifier") return IdMask;
  if (!row->ElementDef) return {};
  std::string mask;
  if (IsDateRow(Index)) mask = DateFormat.size() == 8 ? "99-99-99" : "9999-99-99";
  const std::string pattern = row->ElementDef->DataType()->Pattern();
  if (!pattern.empty()) mask = PatternToEditMask(pattern);
  return mask;
}

TMaskedInput TPropertyRows::MaskedInput(int Index) const {
  const bool date = IsDateRow(Index);
  return TMaskedInput(EditMask(Index), date ? DateFormat : std::string(), date);
}

TRowRange TPropertyRows::Range(int Index) const {
  TRowRange range;
  const IXMLElementDef def = RowElementDef(Index);
  if (!def) return range;
  const IXMLTypeDef type = def->DataType();
  auto bound = [&](const char* name) {
    if (def->HasAttribute(name)) return ReadReal(def->Attribute(name), 0);
    return ReadReal(type->Facet(name), 0);
  };
  range.Min = bound("minInclusive");
  range.Max = bound("maxInclusive");
  if (def->HasAttribute("fractionDigits"))
    range.Accuracy = ReadReal(def->Attribute("fractionDigits"), 0);
  else
    range.Accuracy = std::max(type->FractionDigits(), 0);
  return range;
}

std::string TPropertyRows::Hint(int Index) const {
  if (std::string reason = LockReason(Index); !reason.empty()) return reason;
  const IXMLElementDef def = RowElementDef(Index);
  return def ? def->Attribute("hint") : std::string();
}

// ---------------------------------------------------------------- commit

std::string TPropertyRows::StoredText(int Index) const {
  const TPropertyRow* row = At(Index);
  if (!row) return {};
  return row->Node ? row->Node->Text() : row->Value;
}

TCommitResult TPropertyRows::Commit(int Index, const std::string& Text) {
  if (!At(Index) || IsReadOnly(Index)) return {};
  std::string text = Text;
  // The identifier's mask pads it with blanks that are no part of it.
  if (FRows[Index].Key == "Identifier") text.erase(text.find_last_not_of(' ') + 1);
  std::string message = CheckRange(Range(Index), text);
  if (message.empty()) message = CheckNumberType(FRows[Index].ElementDef, text);
  if (!message.empty()) return {false, false, message};
  std::string stored = text;
  const IXMLNode node = FRows[Index].Node;
  if (IsDateRow(Index) && node && text != FRows[Index].Value) {
    // The typed short form is read against the stored date, never against its shown form, so
    // a two-digit year keeps its century; nothing is written before the date is known.
    const TShortDateSettings settings{DateFormat, DateSeparator, TwoDigitYearCenturyWindow};
    const bool blank = text.find_first_not_of(std::string{' ', DateSeparator}) == std::string::npos;
    if (blank) {
      stored.clear();
    } else {
      double before = -1;
      if (auto date = node->TryAs<TXMLDate>()) before = date->Date();
      else if (!TryStrToDate(node->Text(), before, TShortDateSettings{})) before = -1;
      const TTypedDate typed = ReadTypedDate(text, before, settings);
      if (!typed.Valid) return {false, false, "'" + text + "' is an invalid date"};
      double value = typed.Value;
      if (typed.Future) {
        const double earlier = typed.CenturyBefore();
        const std::string year = std::to_string(typed.Year);
        if (earlier == -1 || !OnAskCentury)
          return {false, false, "The year of '" + text + "' would be " + year + ", in the future"};
        if (!OnAskCentury("The year of '" + text + "' would be " + year + ". Is it " +
                          std::to_string(typed.Year - 100) + "?"))
          return {false, false, {}};
        value = earlier;
      }
      stored = DateToStr(value, TShortDateSettings{});
    }
  } else if (IsDateRow(Index) && node) {
    stored = node->Text();
  }
  if (OnCheckValue && !OnCheckValue(FRows[Index].Key, text)) return {false, false, {}};
  return Store(Index, stored);
}

TCommitResult TPropertyRows::Restore(int Index, const std::string& Stored) {
  if (!At(Index)) return {};
  return Store(Index, Stored);
}

TCommitResult TPropertyRows::Store(int Index, const std::string& Stored) {
  TCommitResult result;
  TPropertyRow& row = FRows[Index];
  const std::string key = row.Key;
  std::string old;
  if (row.Node) {
    if (!row.Node->IsInDocument()) return result;
    old = row.Node->Text();
    if (Stored != old) {
      row.Node->SetText(Stored);
      result.Changed = true;
    }
    row.Value = ShownValue(row);
    IXMLNode parent = row.Node->ParentNode();
    if (result.Changed && parent && parent->NodeName() == "Point") {
      const int parentRow = FindNode(parent);
      if (parentRow >= 0) FRows[parentRow].Value = ChildValueString(parent);
    }
  } else {
    old = row.Value;
    result.Changed = Stored != old;
    row.Value = Stored;
  }
  const std::string value = row.Value;
  // The owner may rebuild the rows from here.
  if (result.Changed && OnValueChanged) {
    // Nested reports (the owner commits another row meanwhile) restore the outer one's.
    const bool reporting = std::exchange(FReporting, true);
    std::string outer = std::exchange(FOldText, old);
    const auto restore = [&] {
      FReporting = reporting;
      FOldText = std::move(outer);
    };
    try {
      OnValueChanged(key, value);
    } catch (...) {
      restore();
      throw;
    }
    restore();
  }
  return result;
}
