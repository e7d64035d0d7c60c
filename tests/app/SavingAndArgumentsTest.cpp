// The window's side of three file rules: Ctrl+S on a read-only patient file shows that it is
// read-only and writes nothing (the patient stays modified), Ctrl+S on a patient file that is a
// symbolic link writes the file it leads to, and a command-line value that is not
// text in the locale's character set is not put into the patient (a warning names it), so the
// file saved is UTF-8 throughout.
#include <gtest/gtest.h>

#include <QTest>
#include <langinfo.h>
#include <sys/stat.h>

#include <string_view>

#include "tests/app/CommandWindow.h"
#include "model/Encoding.h"
#include "model/Patient.h"

namespace {

using namespace command_window;

std::size_t Entries(const fs::path& Folder) {
  return std::size_t(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()));
}

TEST(SavingAndArguments, AReadOnlyPatientFileIsNotReplaced) {
  Window w;
  const fs::path file = w.CopySample();
  w.Open(file);
  const std::string before = ReadText(file);
  chmod(file.c_str(), 0444);
  w.Form.Context().Patient()->Maindata()->KeywordsNode()->SetText("changed");
  w.Form.Context().SetModified();
  const std::size_t entries = Entries(w.Inst.Patients);
  QTest::keyClick(&w.Form, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(w.Prompt.Errors.size(), 1u);
  EXPECT_NE(w.Prompt.Errors[0].find("\"" + file.string() + "\": the file is read-only"), std::string::npos)
      << w.Prompt.Errors[0];
  EXPECT_EQ(ReadText(file), before);
  EXPECT_EQ(Entries(w.Inst.Patients), entries);
  EXPECT_TRUE(w.Form.Context().Modified);
  // Writable again, the same keys save it.
  chmod(file.c_str(), 0644);
  QTest::keyClick(&w.Form, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(w.Prompt.Errors.size(), 1u);
  EXPECT_FALSE(w.Form.Context().Modified);
  EXPECT_NE(ReadText(file).find("<Keywords>changed</Keywords>"), std::string::npos);
}

// A patient file reached through a symbolic link (a practice's shared folder, say): Ctrl+S writes
// the file the link leads to, and the link stays a link.
TEST(SavingAndArguments, APatientFileThatIsALinkIsSavedWhereItLeads) {
  Window w;
  const fs::path target = w.CopySample();
  fs::create_directories(w.Inst.Root / "shared");
  const fs::path link = w.Inst.Root / "shared" / "link.q4xd";
  fs::create_symlink(target, link);
  w.Open(link);
  w.Form.Context().Patient()->Maindata()->KeywordsNode()->SetText("through the link");
  w.Form.Context().SetModified();
  QTest::keyClick(&w.Form, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(w.Prompt.Errors.empty());
  EXPECT_FALSE(w.Form.Context().Modified);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), target);
  EXPECT_NE(ReadText(target).find("<Keywords>through the link</Keywords>"), std::string::npos);
  EXPECT_EQ(Entries(w.Inst.Root / "shared"), 1u);
}

TEST(SavingAndArguments, ACommandLineValueThatIsNoTextIsRefused) {
  const std::string_view codeSet = nl_langinfo(CODESET);
  if (codeSet != "UTF-8" && codeSet != "ANSI_X3.4-1968") GTEST_SKIP() << "an 8-bit locale reads those bytes as text";
  Installation inst;
  ScriptedPrompt prompt;
  TStartupSettings settings = inst.Settings();
  const fs::path file = inst.Patients / "new.q4xd";
  settings.Arguments = {"quarn4", "-DFIRSTNAME=S\xF8ren", "-DLASTNAME=Berg", file.string()};
  TQuarnForm form{prompt, settings};
  form.FormCreate();
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  IXMLMaindata main = form.Context().Patient()->Maindata();
  EXPECT_EQ(main->LastNameNode()->Text(), "Berg");
  EXPECT_EQ(main->FirstNameNode()->Text(), "");
  EXPECT_NE(form.Context().Status.Message().find("FIRSTNAME is not text in the character set of the locale"), std::string::npos)
      << form.Context().Status.Message();
  QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(prompt.Errors.empty());
  ASSERT_TRUE(fs::exists(file));
  const std::string saved = ReadText(file);
  EXPECT_TRUE(IsValidUtf8(saved));
  EXPECT_NE(saved.find("<LastName>Berg</LastName>"), std::string::npos);
  EXPECT_FALSE(form.Context().Modified);
}

}  // namespace
