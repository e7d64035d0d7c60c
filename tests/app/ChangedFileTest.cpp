// Two windows on one patient file (two instances, or the second workstation on a shared folder):
// what one saved is never replaced by the other's save without a question, on every road that
// writes the window's patient, and the question's three answers do what they say.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/commands/OpenPatient.h"
#include "model/Patient.h"
#include "tests/app/CommandWindow.h"

namespace {

using namespace command_window;

void Edit(Window& W, const std::string& Keywords) {
  W.Form.Context().Patient()->Maindata()->KeywordsNode()->SetText(Keywords);
  W.Form.Context().SetModified();
}

bool Holds(const fs::path& File, const std::string& Keywords) {
  return ReadText(File).find("<Keywords>" + Keywords + "</Keywords>") != std::string::npos;
}

// The other window opens the file after this one did, changes it and saves it.
void SaveInOtherWindow(const fs::path& File, const std::string& Keywords) {
  Window other;
  other.Open(File);
  Edit(other, Keywords);
  QTest::keyClick(&other.Form, Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(Holds(File, Keywords));
}

// The window's keys reach it again once the other window is gone.
void Activate(Window& W) {
  W.Form.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&W.Form));
}

struct Road {
  const char* Name;
  // The answers to the questions the road asks before the changed file's question.
  std::vector<EPromptAnswer> Before;
  // Runs the road; Save As to the same name finds it in SaveNames.
  std::function<void(Window&, const fs::path&)> Run;
};

const std::vector<Road>& Roads() {
  static const std::vector<Road> roads = {
      {"Ctrl+S", {}, [](Window& w, const fs::path&) { QTest::keyClick(&w.Form, Qt::Key_S, Qt::ControlModifier); }},
      {"Save As to its own name", {},
       [](Window& w, const fs::path& File) {
         w.Prompt.SaveNames.push_back(File.string());
         w.Trigger("FileSaveAsAction");
       }},
      {"Yes to the question before New", {EPromptAnswer::Yes}, [](Window& w, const fs::path&) { w.Trigger("FileNewAction"); }},
      {"Yes to the question before Open", {EPromptAnswer::Yes},
       [](Window& w, const fs::path&) { w.Trigger("FileOpenAction"); }},
      {"Yes to the question before Statistics New", {EPromptAnswer::Yes},
       [](Window& w, const fs::path&) { w.Trigger("StatisticsNewAction"); }},
      {"Yes to the question on closing", {EPromptAnswer::Yes}, [](Window& w, const fs::path&) { w.Form.close(); }},
  };
  return roads;
}

// Cancel writes nothing and keeps the window's patient as it was, modified; the command that
// asked ends. Overwrite then writes this window's patient.
TEST(ChangedFile, EveryRoadOfASaveAsksBeforeReplacingWhatAnotherWindowSaved) {
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.Name);
    Window w;
    const fs::path file = w.CopySample();
    w.Open(file);
    SaveInOtherWindow(file, "saved by the other window");
    Activate(w);
    Edit(w, "saved by this window");

    for (EPromptAnswer answer : road.Before) w.Prompt.Answers.push_back(answer);
    w.Prompt.Answers.push_back(EPromptAnswer::Cancel);
    const std::size_t asked = w.Prompt.Questions.size();
    road.Run(w, file);
    ASSERT_EQ(w.Prompt.Questions.size(), asked + road.Before.size() + 1);
    EXPECT_EQ(w.Prompt.Questions.back(), ChangedFileQuestion(file.string()));
    ASSERT_EQ(w.Prompt.Captions.size(), 1u);
    EXPECT_EQ(w.Prompt.Captions[0].first, "&Overwrite");
    EXPECT_EQ(w.Prompt.Captions[0].second, "Save &As...");
    // Return saves under another name: neither file is lost by a key pressed in haste.
    EXPECT_EQ(w.Prompt.Defaults.back(), EPromptAnswer::No);
    EXPECT_TRUE(Holds(file, "saved by the other window"));
    EXPECT_TRUE(w.Form.isVisible());
    EXPECT_TRUE(w.Form.Context().Modified);
    EXPECT_EQ(w.Form.Context().PS->Filename, file.string());
    EXPECT_EQ(w.Form.Context().Patient()->Maindata()->KeywordsNode()->Text(), "saved by this window");
    EXPECT_TRUE(w.Prompt.Errors.empty());

    for (EPromptAnswer answer : road.Before) w.Prompt.Answers.push_back(answer);
    w.Prompt.Answers.push_back(EPromptAnswer::Yes);
    road.Run(w, file);
    EXPECT_TRUE(Holds(file, "saved by this window"));
    EXPECT_TRUE(w.Prompt.Errors.empty());
  }
}

// Save As in the question: the patient goes to the file chosen, the other window's file stays,
// and the window's patient is the new file's from then on; the same name chosen there again is
// asked about again.
TEST(ChangedFile, SaveAsInTheQuestionKeepsBothFiles) {
  Window w;
  const fs::path file = w.CopySample();
  w.Open(file);
  SaveInOtherWindow(file, "saved by the other window");
  Activate(w);
  Edit(w, "saved by this window");
  const fs::path elsewhere = w.Inst.Patients / "SP-0001 mine.q4xd";
  w.Prompt.Answers = {EPromptAnswer::No, EPromptAnswer::No};
  w.Prompt.SaveNames = {file.string(), elsewhere.string()};
  QTest::keyClick(&w.Form, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(w.Prompt.Questions.size(), 2u);
  EXPECT_EQ(w.Prompt.Questions[0], ChangedFileQuestion(file.string()));
  EXPECT_EQ(w.Prompt.Questions[1], ChangedFileQuestion(file.string()));
  EXPECT_TRUE(Holds(file, "saved by the other window"));
  EXPECT_TRUE(Holds(elsewhere, "saved by this window"));
  EXPECT_EQ(w.Form.Context().PS->Filename, elsewhere.string());
  EXPECT_FALSE(w.Form.Context().Modified);
  EXPECT_EQ(w.Form.windowTitle().toStdString(), "Quarn4 - " + elsewhere.string());
  EXPECT_EQ(w.Form.Context().Status.Hint(), "File: \"" + elsewhere.string() + "\" saved");
  // Saving the new file again asks nothing: this window wrote it last.
  Edit(w, "saved again");
  QTest::keyClick(&w.Form, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(w.Prompt.Questions.size(), 2u);
  EXPECT_TRUE(Holds(elsewhere, "saved again"));
}

// Nothing to ask: the window's own saves in a row, a file deleted meanwhile (nothing of anyone's
// is lost by writing it), and a file only read by another window. A name the command line gave
// that is not there yet is asked about once another program has made it.
TEST(ChangedFile, OnlyAnotherProgramsWriteIsAskedAbout) {
  Window w;
  const fs::path file = w.CopySample();
  w.Open(file);
  for (const char* keywords : {"first", "second"}) {
    Edit(w, keywords);
    QTest::keyClick(&w.Form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(Holds(file, keywords));
  }
  {
    Window reader;
    reader.Open(file);
  }
  Activate(w);
  // What writes no byte (its rights changed and back, a second name linked to it) asks nothing.
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::remove);
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  fs::create_hard_link(file, file.string() + ".link");
  Edit(w, "after the rights and the link");
  QTest::keyClick(&w.Form, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(Holds(file, "after the rights and the link"));
  EXPECT_TRUE(w.Prompt.Questions.empty()) << w.Prompt.Questions[0];
  fs::remove(file.string() + ".link");
  fs::remove(file);
  Edit(w, "after the deletion");
  QTest::keyClick(&w.Form, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(Holds(file, "after the deletion"));
  EXPECT_TRUE(w.Prompt.Questions.empty()) << w.Prompt.Questions[0];

  Installation inst;
  ScriptedPrompt prompt;
  TStartupSettings settings = inst.Settings();
  const fs::path named = inst.Patients / "new.q4xd";
  settings.Arguments = {"quarn4", "-DLASTNAME=Berg", named.string()};
  TQuarnForm form{prompt, settings};
  form.FormCreate();
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ASSERT_EQ(form.Context().PS->Filename, named.string());
  fs::copy_file(kSample, named);
  prompt.Answers = {EPromptAnswer::Cancel};
  QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(prompt.Questions.size(), 1u);
  EXPECT_EQ(prompt.Questions[0], ChangedFileQuestion(named.string()));
  EXPECT_EQ(ReadText(named), ReadText(kSample));
  EXPECT_TRUE(form.Context().Modified);
}

// The program's own box: its buttons answer as their captions say, Escape cancels, and Return
// takes Save As.
TEST(ChangedFile, TheBoxsButtonsAnswerAsTheirCaptionsSay) {
  struct Case {
    const char* Press;
    EPromptAnswer Expected;
  };
  for (const Case& c : {Case{"&Overwrite", EPromptAnswer::Yes}, Case{"Save &As...", EPromptAnswer::No},
                        Case{"Escape", EPromptAnswer::Cancel}, Case{"Return", EPromptAnswer::No}}) {
    SCOPED_TRACE(c.Press);
    TWidgetPrompt prompt;
    bool shown = false;
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_TRUE(box);
      shown = true;
      if (std::string(c.Press) == "&Overwrite") {
        fs::create_directories("screenshots");
        box->grab().save("screenshots/changed-file-question.png");
      }
      const std::string press = c.Press;
      if (press == "Escape" || press == "Return") {
        QTest::keyClick(box, press == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
        return;
      }
      for (QAbstractButton* button : box->buttons())
        if (button->text().toStdString() == press) button->click();
    });
    const EPromptAnswer answer =
        prompt.AskChoice(QString::fromStdString(ChangedFileQuestion("/home/clinic/Patients/SP-0001.q4xd")),
                         QString::fromLatin1(OverwriteCaption), QString::fromLatin1(SaveElsewhereCaption), EPromptAnswer::No);
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer, c.Expected);
  }
}

}  // namespace
