#include "app/CommandLine.h"

#include <filesystem>

#include "model/Collections.h"
#include "model/Date.h"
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

void SetText(const IXMLNode& node, const std::string& text) {
  if (node) node->SetText(text);
}

}  // namespace

bool TCommandLine::AnyMainDataOption() const {
  return CLIdentifierValid || CLFirstnameValid || CLLastnameValid || CLBirthdateValid ||
         CLCPRValid || CLSexValid || CLKeywordsValid;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& Args) {
  return ParseCommandLine(Args, CurrentYear());
}

TCommandLine ParseCommandLine(const std::vector<std::string>& Args, int CurrentYearValue) {
  TCommandLine result;
  if (Args.size() < 2) return result;
  result.Hint = "Command Line Parameters:";
  for (std::size_t i = 1; i < Args.size(); ++i) result.Hint += " " + Args[i];
  if (!IsOption(Args.back())) result.CLFilename = Args.back();
  for (std::size_t i = 1; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    if (!IsOption(arg)) continue;
    const std::size_t eq = arg.find('=');
    const std::string name = Upper(std::string_view(arg).substr(2, eq - 2));
    const std::string value = arg.substr(eq + 1);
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
    } else if (name == "USER") {
      result.CLUser = value;
      result.Hint = value;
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
