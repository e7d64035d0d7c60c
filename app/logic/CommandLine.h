#pragma once
// The program's command line: a patient file name and the patient's main data, read before the
// settings (its USER option chooses the configuration file) and applied once the empty patient
// exists.
//
// An option is an argument longer than two characters that begins with "-D" and holds "="; its
// name (between "-D" and the first "=") is compared without regard to case, its value is all
// after the first "=". Other option names are ignored; a later option overwrites an earlier one.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/XMLForward.h"

struct TCommandLine {
  std::string CLFilename;  // the last argument, when it is not an option
  std::string CLIdentifier;
  bool CLIdentifierValid = false;
  std::string CLFirstname;
  bool CLFirstnameValid = false;
  std::string CLLastname;
  bool CLLastnameValid = false;
  std::string CLBirthdate;  // "yyyy-mm-dd" for the forms dd.mm.yyyy and dd.mm.yy
  bool CLBirthdateValid = false;
  std::string CLCPR;
  bool CLCPRValid = false;
  std::string CLSex;  // only "Male" or "Female"
  bool CLSexValid = false;
  std::string CLKeywords;
  bool CLKeywordsValid = false;
  std::string CLUser;  // not empty means given

  // The hint the parse shows: "Command Line Parameters:" and the arguments, or the USER value
  // when one was given; empty without arguments.
  std::string Hint;
  // Why main-data values were not used: one line for each value that is not text in the
  // locale's character set or holds a control character a patient file cannot hold (other than
  // tab, LF and CR), and for a BIRTHDATE holding a character beyond ASCII; empty when all were.
  std::vector<std::string> Refused;

  // One of the seven main-data flags is set.
  bool AnyMainDataOption() const;
};

// Reads Args (Args[0] is the program's own path, never an option or a file name). A two-digit
// BIRTHDATE year is placed by the editors' century window 70 relative to CurrentYearValue.
// The arguments are bytes in the locale's character set CodeSet (as nl_langinfo names it): the
// main-data values, which go into the patient file as UTF-8, are converted from it, and a value
// that is not text in it is refused (see Refused). File names stay as given: they name files.
TCommandLine ParseCommandLine(const std::vector<std::string>& Args, int CurrentYearValue,
                              const std::string& CodeSet = "UTF-8");
// With the current year and the character set of the process's locale.
TCommandLine ParseCommandLine(const std::vector<std::string>& Args);

// Text in the character set CodeSet as UTF-8; nullopt when it is not text in it. Under a UTF-8 or
// ASCII locale (the C locale's "ANSI_X3.4-1968") valid UTF-8 is taken as it is.
std::optional<std::string> LocaleTextToUtf8(std::string_view Text, const std::string& CodeSet);

// Name with the patient-file extension: the text after the last "." of the last path component
// becomes "q4xd"; a name without one gets ".q4xd".
std::string ForcePatientExtension(std::string_view Name);

// The file a command-line name stands for: with its extension forced; when no file exists
// under it, a bare file name is taken from the patient folder KorviPath, a name beginning with
// a backslash is placed below it, and a name holding a separator is kept as it is.
std::string CompletePatientFileName(std::string_view Name, const std::string& KorviPath);

// Sets the texts of the main-data elements the flags and IdSettings allow ("Identifier" for
// "ID+Date" and "ID+CPR", "BirthDate" for "ID+Date", "CPR" for "ID+CPR" and "CPR", the others
// always) where the element exists, in the order identifier, first name, last name, birth date,
// personal number, sex, keywords; after the personal number CheckCPR runs with it (it derives
// the sex), so an explicit SEX wins; a number CheckCPR refuses gives the element back its
// previous text. Answers AnyMainDataOption().
bool ApplyMainDataOptions(const TCommandLine& CommandLine, const IXMLMaindata& Maindata,
                          std::string_view IdSettings,
                          const std::function<bool(const std::string&)>& CheckCPR);
