// Checks the command line: options in any case, the birth date reordered (two-digit years by
// the century window), the file name's extension forced and its folder completed, and which
// main-data options the identifier settings let through (a personal number the check refuses is
// not kept).
#include <gtest/gtest.h>

#include "tests/app/TempFolder.h"
#include "app/logic/CommandLine.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Patient.h"
#include "model/XMLNode.h"

namespace {

// The fields a parse set, as one line: name=value for each flag set, file and user.
std::string Fields(const TCommandLine& c) {
  std::string out;
  const auto add = [&](const char* name, bool valid, const std::string& value) {
    if (valid) out += (out.empty() ? "" : " ") + std::string(name) + "=" + value;
  };
  add("file", !c.CLFilename.empty(), c.CLFilename);
  add("id", c.CLIdentifierValid, c.CLIdentifier);
  add("first", c.CLFirstnameValid, c.CLFirstname);
  add("last", c.CLLastnameValid, c.CLLastname);
  add("birth", c.CLBirthdateValid, c.CLBirthdate);
  add("cpr", c.CLCPRValid, c.CLCPR);
  add("sex", c.CLSexValid, c.CLSex);
  add("keywords", c.CLKeywordsValid, c.CLKeywords);
  add("user", !c.CLUser.empty(), c.CLUser);
  return out;
}

struct ParseCase {
  std::vector<std::string> Args;  // without the program's path
  const char* Fields;
};

}  // namespace

TEST(CommandLineParse, TableOfCases) {
  const ParseCase cases[] = {
      {{}, ""},
      {{"patient"}, "file=patient"},
      {{"-DSex=Male", "p.q4xd"}, "file=p.q4xd sex=Male"},
      {{"-DSEX=male"}, ""},  // the value is case-sensitive
      {{"-dSex=Male"}, "file=-dSex=Male"},  // lower-case d: no option, so the file name
      {{"-DidEntifier=AB-1234", "-DFirstName=Ann", "-DLASTNAME=Berg"}, "id=AB-1234 first=Ann last=Berg"},
      {{"-DBIRTHDATE=24.12.1999"}, "birth=1999-12-24"},
      {{"-DBIRTHDATE=05.03.07"}, "birth=2007-03-05"},
      {{"-DBIRTHDATE=05.03.99"}, "birth=1999-03-05"},  // the editors' window 70, not 2099
      {{"-DBIRTHDATE=05/03/1999"}, "birth=1999/03/05"},  // separators are not checked; only "." is replaced
      {{"-DBIRTHDATE=1999"}, "birth=1999"},
      {{"-DKEYWORDS=a=b"}, "keywords=a=b"},  // only the first "=" separates
      {{"-DCPR=010203-1235", "-DUnknown=1", "-D="}, "cpr=010203-1235"},
      {{"-DFIRSTNAME=A", "-DFIRSTNAME=B"}, "first=B"},  // the later one wins
      {{"-DUSER=anna", "x"}, "file=x user=anna"},
      {{"x", "-DLASTNAME=Berg"}, "last=Berg"},  // a last argument that is an option names no file
      {{"-D"}, "file=-D"},
      {{"-DX"}, "file=-DX"},
  };
  for (const ParseCase& c : cases) {
    std::vector<std::string> args{"/usr/bin/quarn4"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    EXPECT_EQ(Fields(ParseCommandLine(args, 2026)), c.Fields) << testing::PrintToString(c.Args);
  }
}

TEST(CommandLineParse, EchoesTheArgumentsOrTheUser) {
  EXPECT_EQ(ParseCommandLine({"q"}, 2026).Hint, "");
  EXPECT_EQ(ParseCommandLine({"q", "-DSEX=Female", "a b.q4xd"}, 2026).Hint,
            "Command Line Parameters: -DSEX=Female a b.q4xd");
  EXPECT_EQ(ParseCommandLine({"q", "-DUSER=anna", "x"}, 2026).Hint, "anna");
  EXPECT_FALSE(ParseCommandLine({"q", "x", "-DUSER=a"}, 2026).AnyMainDataOption());
  EXPECT_TRUE(ParseCommandLine({"q", "-DKEYWORDS="}, 2026).AnyMainDataOption());
}

TEST(CommandLineFile, ExtensionIsForced) {
  const std::pair<const char*, const char*> cases[] = {
      {"patient", "patient.q4xd"},       {"patient.qxd", "patient.q4xd"},  {"patient.q4xd", "patient.q4xd"},
      {"patient.Q4XD", "patient.q4xd"},  {"a.b/patient", "a.b/patient.q4xd"}, {"a.b\\patient", "a.b\\patient.q4xd"},
      {"x.tar.gz", "x.tar.q4xd"},        {"dir/.hidden", "dir/.q4xd"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ForcePatientExtension(in), out) << in;
}

TEST(CommandLineFile, NamesAreCompletedWithThePatientFolderUnlessTheyExist) {
  TempFolder folder;
  const std::string korvi = (folder / "patients").string() + "/";
  WriteText(folder / "here.q4xd", "x");
  const std::string existing = (folder / "here").string();
  EXPECT_EQ(CompletePatientFileName(existing, korvi), existing + ".q4xd");  // an existing file is taken
  EXPECT_EQ(CompletePatientFileName("new", korvi), korvi + "new.q4xd");
  EXPECT_EQ(CompletePatientFileName("new", korvi.substr(0, korvi.size() - 1)), korvi + "new.q4xd");
  EXPECT_EQ(CompletePatientFileName("\\sub\\new.qxd", korvi), korvi + "sub/new.q4xd");
  EXPECT_EQ(CompletePatientFileName("other/new", korvi), "other/new.q4xd");
  EXPECT_EQ(CompletePatientFileName("/abs/new", korvi), "/abs/new.q4xd");
}

TEST(CommandLineApply, MainDataByIdentifierSettings) {
  struct Case {
    const char* IdSettings;
    const char* Expected;  // the main data's texts afterwards
  } cases[] = {
      {"ID+Date", "Identifier=AB-1 FirstName=Ann BirthDate=2007-03-05 CPR= Sex=Female Keywords=k"},
      {"ID+CPR", "Identifier=AB-1 FirstName=Ann BirthDate= CPR=050307-1234 Sex=Female Keywords=k"},
      {"CPR", "Identifier= FirstName=Ann BirthDate= CPR=050307-1234 Sex=Female Keywords=k"},
      {"Other", "Identifier= FirstName=Ann BirthDate= CPR= Sex=Female Keywords=k"},
  };
  const TCommandLine cl =
      ParseCommandLine({"q", "-DIDENTIFIER=AB-1", "-DFIRSTNAME=Ann", "-DLASTNAME=Berg", "-DBIRTHDATE=05.03.07",
                        "-DCPR=050307-1234", "-DSEX=Female", "-DKEYWORDS=k", "f"},
                       2026);
  for (const Case& c : cases) {
    TXMLDocument doc;
    doc.LoadFromString(
        "<Patient><MainData><Identifier/><FirstName/><BirthDate/><CPR/><Sex/><Keywords/></MainData>"
        "<Stages/><Simulations/></Patient>");
    IXMLMaindata maindata = GetPatient(doc)->Maindata();
    std::vector<std::string> checked;
    // The personal-number check runs after the number and before SEX, so SEX wins.
    EXPECT_TRUE(ApplyMainDataOptions(cl, maindata, c.IdSettings, [&](const std::string& cpr) {
      checked.push_back(cpr);
      maindata->SexNode()->SetText("Male");
      return true;
    }));
    std::string texts;
    for (const IXMLNode& child : maindata->Children())
      texts += (texts.empty() ? "" : " ") + child->NodeName() + "=" + child->Text();
    EXPECT_EQ(texts, c.Expected) << c.IdSettings;
    EXPECT_EQ(checked.size(), std::string_view(c.IdSettings).find("CPR") != std::string_view::npos ? 1u : 0u);
  }
}

TEST(CommandLineApply, ANumberTheCheckRefusesIsNotKept) {
  TXMLDocument doc;
  doc.LoadFromString("<Patient><MainData><CPR>      -    </CPR><Sex>Male</Sex></MainData><Stages/><Simulations/></Patient>");
  IXMLMaindata maindata = GetPatient(doc)->Maindata();
  std::string seen;
  EXPECT_TRUE(ApplyMainDataOptions(ParseCommandLine({"q", "-DCPR=120385-1003", "f"}, 2026), maindata, "CPR",
                                   [&](const std::string& cpr) {
                                     seen = maindata->CPRNode()->Text();  // stored before the check
                                     return cpr != "120385-1003";
                                   }));
  EXPECT_EQ(seen, "120385-1003");
  EXPECT_EQ(maindata->CPRNode()->Text(), "      -    ");
}

TEST(CommandLineApply, OptionsWithoutTheirElementChangeNothingButStillCount) {
  TXMLDocument doc;
  doc.LoadFromString("<Patient><MainData><CPR/></MainData><Stages/><Simulations/></Patient>");
  IXMLMaindata maindata = GetPatient(doc)->Maindata();
  EXPECT_TRUE(ApplyMainDataOptions(ParseCommandLine({"q", "-DIDENTIFIER=X", "-DLASTNAME=Y", "f"}, 2026), maindata,
                                   "CPR", nullptr));
  EXPECT_EQ(maindata->ChildCount(), 1);
  EXPECT_EQ(maindata->CPRNode()->Text(), "");
  EXPECT_FALSE(ApplyMainDataOptions(ParseCommandLine({"q", "f"}, 2026), maindata, "CPR", nullptr));
}
