#include "app/logic/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <iconv.h>
#include <langinfo.h>

#include "model/Collections.h"
#include "model/Date.h"
#include "model/Encoding.h"
#include "model/XMLNode.h"

namespace {

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

bool IsOption(std::string_view arg) {
  return arg.size() > 2 && arg.substr(0, 2) == "-D" && arg.find('=') != std::string_view::npos;
}

// "dd.mm.yyyy" and "dd.mm.yy" to "yyyy-mm-dd" by position; the separators are not checked and
// only "." becomes "-". A two-digit year goes through the century window of the editors.
std::string BirthdateToXml(std::string value, int currentYear) {
  if (value.size() == 10) value = value.substr(6, 4) + value.substr(2, 4) + value.substr(0, 2);
  if (value.size() == 8) {
    std::string century = "20";
    const char y1 = value[6], y2 = value[7];
    if (y1 >= '0' && y1 <= '9' && y2 >= '0' && y2 <= '9')
      century = std::to_string(WindowedYear((y1 - '0') * 10 + (y2 - '0'), 70, currentYear) / 100);
    value = century + value.substr(6, 2) + value.substr(2, 4) + value.substr(0, 2);
  }
  for (char& c : value)
    if (c == '.') c = '-';
  return value;
}

// A control character other than tab, LF and CR, which XML 1.0 cannot hold.
bool HoldsUnwritableControl(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
  }
  return false;
}

void SetText(const IXMLNode& node, const std::string& text) {
  if (node) node->SetText(text);
}

}  // namespace

bool TCommandLine::AnyMainDataOption() const {
  return CLIdentifierValid || CLFirstnameValid || CLLastnameValid || CLBirthdateValid ||
         CLCPRValid || CLSexValid || CLKeywordsValid;
}

std::optional<std::string> LocaleTextToUtf8(std::string_view Text, const std::string& CodeSet) {
  const std::string set = Upper(CodeSet);
  if (set == "UTF-8" || set == "UTF8" || set == "ANSI_X3.4-1968" || set == "ASCII" || set == "US-ASCII" || set.empty()) {
    if (IsValidUtf8(Text)) return std::string(Text);
    return std::nullopt;
  }
  const iconv_t converter = iconv_open("UTF-8", CodeSet.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(Text), out(Text.size() * 4 + 4, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size(), room = out.size();
  const std::size_t done = iconv(converter, &from, &left, &to, &room);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1) || left != 0) return std::nullopt;
  out.resize(out.size() - room);
  return out;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& Args) {
  const char* codeSet = nl_langinfo(CODESET);
  return ParseCommandLine(Args, CurrentYear(), codeSet ? codeSet : "");
}

TCommandLine ParseCommandLine(const std::vector<std::string>& Args, int CurrentYearValue, const std::string& CodeSet) {
  TCommandLine result;
  if (Args.size() < 2) return result;
  result.Hint = "Command Line Parameters:";
  for (std::size_t i = 1; i < Args.size(); ++i) result.Hint += " " + LocaleTextToUtf8(Args[i], CodeSet).value_or(RepairUtf8(Args[i]));
  if (!IsOption(Args.back())) result.CLFilename = Args.back();
  for (std::size_t i = 1; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    if (!IsOption(arg)) continue;
    const std::size_t eq = arg.find('=');
    const std::string name = Upper(std::string_view(arg).substr(2, eq - 2));
    if (name == "USER") {
      result.CLUser = arg.substr(eq + 1);  // a file name
      result.Hint = LocaleTextToUtf8(result.CLUser, CodeSet).value_or(RepairUtf8(result.CLUser));
      continue;
    }
    const std::optional<std::string> converted = LocaleTextToUtf8(std::string_view(arg).substr(eq + 1), CodeSet);
    const auto refuse = [&](const std::string& why) {
      for (const char* known : {"IDENTIFIER", "FIRSTNAME", "LASTNAME", "BIRTHDATE", "CPR", "SEX", "KEYWORDS"})
        if (name == known) result.Refused.push_back("The command-line value of " + name + " " + why + " and is not used");
    };
    if (!converted) {
      refuse("is not text in the character set of the locale (" + CodeSet + ")");
      continue;
    }
    // The patient file cannot hold such a character: kept here, it would be lost on Save.
    if (HoldsUnwritableControl(*converted)) {
      refuse("holds a control character");
      continue;
    }
    const std::string& value = *converted;
    if (name == "IDENTIFIER") {
      result.CLIdentifier = value;
      result.CLIdentifierValid = true;
    } else if (name == "FIRSTNAME") {
      result.CLFirstname = value;
      result.CLFirstnameValid = true;
    } else if (name == "LASTNAME") {
      result.CLLastname = value;
      result.CLLastnameValid = true;
    } else if (name == "BIRTHDATE") {
      // The date is taken apart by byte position: a letter beyond ASCII would be cut in two.
      if (std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        refuse("holds a letter that no date holds");
        continue;
      }
      result.CLBirthdate = BirthdateToXml(value, CurrentYearValue);
      result.CLBirthdateValid = true;
    } else if (name == "CPR") {
      result.CLCPR = value;
      result.CLCPRValid = true;
    } else if (name == "SEX") {
      if (value == "Male" || value == "Female") {
        result.CLSex = value;
        result.CLSexValid = true;
      }
    } else if (name == "KEYWORDS") {
      result.CLKeywords = value;
      result.CLKeywordsValid = true;
    }
  }
  return result;
}

std::string ForcePatientExtension(std::string_view Name) {
  const std::size_t slash = Name.find_last_of("/\\");
  const std::size_t componentStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = Name.rfind('.');
  if (dot == std::string_view::npos || dot < componentStart) return std::string(Name) + ".q4xd";
  return std::string(Name.substr(0, dot + 1)) + "q4xd";
}

std::string CompletePatientFileName(std::string_view Name, const std::string& KorviPath) {
  std::string name = ForcePatientExtension(Name);
  std::error_code error;
  if (std::filesystem::exists(name, error)) return name;
  if (!name.empty() && name.front() == '\\') {
    std::string folder = KorviPath;
    if (!folder.empty()) folder.pop_back();
    for (char& c : name)
      if (c == '\\') c = '/';
    return folder + name;
  }
  if (name.find_first_of("/\\") != std::string::npos) return name;
  if (!KorviPath.empty() && KorviPath.back() != '/' && KorviPath.back() != '\\')
    return KorviPath + "/" + name;
  return KorviPath + name;
}

bool ApplyMainDataOptions(const TCommandLine& CommandLine, const IXMLMaindata& Maindata,
                          std::string_view IdSettings,
                          const std::function<bool(const std::string&)>& CheckCPR) {
  if (Maindata) {
    const bool idDate = IdSettings == "ID+Date", idCpr = IdSettings == "ID+CPR";
    const TCommandLine& cl = CommandLine;
    if (cl.CLIdentifierValid && (idDate || idCpr)) SetText(Maindata->IdentifierNode(), cl.CLIdentifier);
    if (cl.CLFirstnameValid) SetText(Maindata->FirstNameNode(), cl.CLFirstname);
    if (cl.CLLastnameValid) SetText(Maindata->LastNameNode(), cl.CLLastname);
    if (cl.CLBirthdateValid && idDate) SetText(Maindata->FindChild("BirthDate"), cl.CLBirthdate);
    if (cl.CLCPRValid && (idCpr || IdSettings == "CPR") && Maindata->CPRNode()) {
      const std::string previous = Maindata->CPRNode()->Text();
      Maindata->CPRNode()->SetText(cl.CLCPR);
      // A refused number is not kept, as the editor would not keep it.
      if (CheckCPR && !CheckCPR(cl.CLCPR)) Maindata->CPRNode()->SetText(previous);
    }
    if (cl.CLSexValid) SetText(Maindata->SexNode(), cl.CLSex);
    if (cl.CLKeywordsValid) SetText(Maindata->KeywordsNode(), cl.CLKeywords);
  }
  return CommandLine.AnyMainDataOption();
}
