#pragma once
// The rows of the property editor, without widgets: one row per descendant element of a root
// element, keyed by its dotted path, the open or closed state kept in the document as the
// attribute "Expanded", and what the schema says about each row (mask, pick list, range, date,
// track bar, read-only). Committing a row checks the value and writes it into its element.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/logic/MaskedInput.h"
#include "model/XMLForward.h"
#include "model/XMLSchema.h"

// An edit mask of the editors' mask language ("9" a digit that may stay blank, "0" a digit,
// "L"/"l" a letter, "A"/"a" a letter or digit, "C"/"c" any character, "#" a digit or sign,
// ">" upper case, "<" lower case, "<>" neither, "\" a literal, "_" a blank, ";" the end of the
// mask) as a QLineEdit input mask, UTF-8 in and out. Characters that are literal here but mask
// characters for Qt are escaped; the empty mask stays empty.
std::string EditMaskToInputMask(std::string_view Mask);

// The mask of one of the schema patterns the editors know; empty for any other pattern.
std::string PatternToEditMask(std::string_view Pattern);

// A row's value range. Min = Max = 0 means none; Accuracy 0 means integers only.
struct TRowRange {
  double Min = 0;
  double Max = 0;
  double Accuracy = 0;
  bool Active() const { return Min != 0 || Max != 0; }
};

// The message for a value that the range refuses; empty when Text passes. Text is compared as
// typed (a real is not truncated first); the empty text counts as 0.
std::string CheckRange(const TRowRange& Range, std::string_view Text);

enum class EEditStyle { Simple, PickList, EditButton };

struct TPropertyRow {
  IXMLNode Node;
  IXMLElementDef ElementDef;  // null when the owner gives none
  std::string Key;            // dotted path, unique among the rows
  int Depth = 0;
  bool Structured = false;
  std::string Value;          // the text shown; always what the document holds
};

// The outcome of committing a row.
struct TCommitResult {
  bool Accepted = true;  // false: the row keeps its old value
  bool Changed = false;  // the value differs from the old one and was reported
  std::string Message;   // for the error box; empty when none is due
};

// Type-ahead over a pick list: the letters typed within 700 ms of each other form the search.
class TTypeAhead {
public:
  static constexpr long kTimeoutMs = 700;
  // Adds the letter typed at NowMs (any clock in milliseconds) and answers the entry the value
  // becomes (Value itself when nothing else matches). Entries are scanned from the last to the
  // first: an entry matches when its first n characters, upper-cased, equal the search; a match
  // replaces the value only when its first n characters differ from the value's.
  std::string Type(char32_t Letter, long NowMs, const std::vector<std::string>& Entries, std::string Value);
  void Reset() { FSearch.clear(); }
  const std::u32string& Search() const { return FSearch; }

private:
  std::u32string FSearch;
  long FLast = 0;
};

class TPropertyRows {
public:
  // The schema declaration of a node; null when there is none.
  std::function<IXMLElementDef(const IXMLNode& Node)> OnGetElementDef;
  // Asked before a value is written; false keeps the old value without a message.
  std::function<bool(const std::string& Key, const std::string& Value)> OnCheckValue;
  // Raised after a changed value was written into the document.
  std::function<void(const std::string& Key, const std::string& Value)> OnValueChanged;
  // May change or replace the pick list of a row (filled from the schema's enumeration).
  std::function<void(const std::string& Key, std::vector<std::string>& Values)> OnGetPickList;
  // Asked when a typed two-digit year would lie in the future; true takes the century before.
  // Without it such a date is refused.
  std::function<bool(const std::string& Question)> OnAskCentury;
  // Why the row of Node takes no value as things stand (a parameter its data set does not use);
  // empty, as without it, when it takes one. Such a row is read-only and shown greyed, and its
  // hint is the reason.
  std::function<std::string(const IXMLNode& Node)> OnGetLockReason;

  // How date rows are shown and read.
  std::string DateFormat = "yyyy-mm-dd";
  char DateSeparator = '-';
  int TwoDigitYearCenturyWindow = 70;
  // The mask of the row keyed "Identifier", in the editors' mask language.
  std::string IdMask = "L";
  // No row takes a value (a list for reading).
  bool ReadOnly = false;

  // Lists the element children of Node depth first, the children of expanded elements
  // included; null leaves no rows.
  void SetRootNode(const IXMLNode& Node);
  const IXMLNode& RootNode() const { return FRoot; }
  // Rows the owner writes itself, without a document: leaf rows of Key and Value in the order
  // given, replacing every row (a later duplicate key is dropped). A commit only changes the
  // row's value.
  void SetPlainRows(const std::vector<std::pair<std::string, std::string>>& Rows);
  // The value of the plain row keyed Key becomes Value; false when there is no such row.
  bool SetPlainValue(std::string_view Key, const std::string& Value);
  // Changes whenever rows are added or removed (not when values change).
  int Generation() const { return FGeneration; }
  int Count() const { return static_cast<int>(FRows.size()); }
  // The row at Index; Index must be valid.
  const TPropertyRow& Row(int Index) const { return FRows[Index]; }
  // The node of a row; null outside the rows.
  IXMLNode RowNode(int Index) const;
  IXMLElementDef RowElementDef(int Index) const;
  // The row showing Node (by identity) or keyed Key; -1 when none.
  int FindNode(const IXMLNode& Node) const;
  int FindKey(std::string_view Key) const;
  // The element of the row keyed Key when Root is listed (the rows of expanded elements
  // included, as an editor lists them); null when there is none.
  static IXMLNode KeyNode(const IXMLNode& Root, std::string_view Key);
  // Whether listing Root gives Node a row: a descendant whose ancestors below Root are expanded.
  static bool Lists(const IXMLNode& Root, const IXMLNode& Node);

  // Opens or closes a structured row and stores the state in its element; nothing for a leaf
  // row or an index outside the rows.
  void ExpandRow(int Index);
  void CollapseRow(int Index);
  // Rewrites every row's value from the document; no row is added or removed.
  void ForcedUpdate();
  // Lists the root's rows again. When they are the rows listed before (the same nodes under the
  // same keys), the Generation stays and the answer is the rows whose value is new; otherwise
  // nothing is answered (the rows were replaced).
  std::optional<std::vector<int>> Relist();

  // True when Node exists and its attribute "Expanded" is "True".
  static bool Expanded(const IXMLNode& Node);
  // True for an element with element children.
  static bool IsStructured(const IXMLNode& Node);
  // The value of a structured row: "[x,y]" for a "Point" with an "Id", else empty.
  static std::string ChildValueString(const IXMLNode& Node);

  // What the schema says about a row (all false or empty for a row without definition).
  bool IsDateRow(int Index) const;
  bool IsNumericRow(int Index) const;
  bool IsReadOnly(int Index) const;
  bool IsTrackBarRow(int Index) const;
  EEditStyle EditStyle(int Index) const;
  // The enumeration in schema order as the owner adjusted it.
  std::vector<std::string> PickList(int Index) const;
  // The row's mask in the editors' mask language; empty for none.
  std::string EditMask(int Index) const;
  // The row's mask for typing, its unfilled positions showing the date format on a date row.
  TMaskedInput MaskedInput(int Index) const;
  TRowRange Range(int Index) const;
  // The declaration's "hint"; the lock reason instead on a locked row; empty when neither.
  std::string Hint(int Index) const;
  // The owner's reason why the row takes no value now; empty when it takes one.
  std::string LockReason(int Index) const;

  // Checks Text, the row's shown form, for the row and writes it into the row's element. A
  // refused text leaves the document and the row as they were; the result says why.
  TCommitResult Commit(int Index, const std::string& Text);
  // Writes Stored, a text as the document holds it ("1950-06-15", not the shown "15-06-50"),
  // into the row's element unchecked, and reports it like a commit (what Undo puts back).
  TCommitResult Restore(int Index, const std::string& Stored);
  // The text the row's element holds; the shown value for a row without element.
  std::string StoredText(int Index) const;
  // While OnValueChanged runs (Reporting): the text the row's element held before the change it
  // reports, what a rescaling reads as the old value; otherwise empty.
  bool Reporting() const { return FReporting; }
  const std::string& OldText() const { return FOldText; }

private:
  void Build();
  void AddRows(const IXMLNode& Parent, const std::string& Prefix, int Depth);
  std::string ShownValue(const TPropertyRow& Row) const;
  TCommitResult Store(int Index, const std::string& Stored);
  std::string DateText(const IXMLNode& Node) const;
  const TPropertyRow* At(int Index) const;

  IXMLNode FRoot;
  std::vector<TPropertyRow> FRows;
  std::unordered_map<std::string, int> FKeys;
  int FGeneration = 0;
  bool FReporting = false;
  std::string FOldText;
};
