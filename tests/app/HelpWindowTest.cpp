// Help without a web browser: both pages the Help menu names are shipped and shown in the
// program's own window (caption, a link followed by a click and Back), the shipped pages link only
// to pages and sections that exist, a web site of the settings goes to the desktop and, when no
// browser takes it, the shipped copy shows; a page that is nowhere is an error box naming it.
// Pictures: screenshots/help-*.png.
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <regex>

#include "tests/app/CommandWindow.h"
#include "app/window/HelpPages.h"
#include "app/window/HelpWindow.h"
#include "model/Environment.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

// The guide as the build copies it beside the program.
const fs::path kBuiltHelp = fs::current_path() / "Help";

struct HelpWindowFixture : Window {
  std::vector<QUrl> Opened;
  bool BrowserTakes = false;
  HelpWindowFixture() {
    fs::copy(kBuiltHelp, Inst.Program / "Help", fs::copy_options::recursive);
    Form.OpenUrl = [this](const QUrl& Url) {
      Opened.push_back(Url);
      return BrowserTakes;
    };
  }
  THelpWindow* Help() const { return Form.findChild<THelpWindow*>(); }
  fs::path Shown() const { return Help()->Browser()->source().toLocalFile().toStdString(); }
};

}  // namespace

TEST(HelpWindow, EveryPageOfTheHelpMenuIsShippedAndShownWithoutABrowser) {
  HelpWindowFixture w;
  struct Case {
    const char *Action, *Page, *Title, *Text, *Picture;
  };
  const Case cases[] = {
      {"HelpUsersGuideAction", UsersGuidePage.c_str(), "Quarn4 - User Guide", "Stop and delete points?", "help-user-guide"},
      {"HelpCephalometricGuideAction", CephalometricGuidePage.c_str(), "Quarn4 - Cephalometric Guide",
       "Mandibular inclination", "help-cephalometric-guide"},
  };
  fs::create_directories("screenshots");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Action);
    w.Trigger(c.Action);
    ASSERT_NE(w.Help(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Help()));
    EXPECT_TRUE(fs::equivalent(w.Shown(), w.Inst.Program / "Help" / c.Page));
    EXPECT_EQ(w.Help()->windowTitle().toStdString(), c.Title);
    EXPECT_TRUE(w.Help()->Browser()->toPlainText().contains(QString::fromUtf8(c.Text)));
    EXPECT_TRUE(w.Help()->grab().save(QStringLiteral("screenshots/%1.png").arg(QString::fromUtf8(c.Picture))));
  }
  EXPECT_TRUE(w.Opened.empty()) << "the shipped pages need no browser";
  EXPECT_EQ(w.Form.findChildren<THelpWindow*>().size(), 1u) << "one window for every page";

  // The user guide's link to the cephalometric guide, clicked; Back returns.
  w.Trigger("HelpUsersGuideAction");
  QTextBrowser* browser = w.Help()->Browser();
  QTextCursor link = browser->document()->find(QStringLiteral("Cephalometric Guide"));
  ASSERT_FALSE(link.isNull());
  link.setPosition(link.selectionStart() + 3);
  browser->ensureCursorVisible();
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(link).center());
  EXPECT_TRUE(fs::equivalent(w.Shown(), w.Inst.Program / "Help" / CephalometricGuidePage));
  EXPECT_EQ(w.Help()->windowTitle(), "Quarn4 - Cephalometric Guide");
  QToolButton* back = w.Help()->findChild<QToolButton*>("HelpBack");
  ASSERT_TRUE(back->isEnabled());
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_TRUE(fs::equivalent(w.Shown(), w.Inst.Program / "Help" / UsersGuidePage));

  // Closing the main window closes the help window with it.
  w.Form.close();
  EXPECT_FALSE(w.Help()->isVisible());
}

TEST(HelpWindow, TheShippedPagesLinkOnlyToPagesAndSectionsThatExist) {
  ASSERT_TRUE(fs::is_regular_file(kBuiltHelp / UsersGuidePage));
  ASSERT_TRUE(fs::is_regular_file(kBuiltHelp / CephalometricGuidePage));
  const std::regex href("href=\"([^\"]*)\""), title("<title>Quarn4 - [^<]+</title>");
  int links = 0;
  for (const auto& entry : fs::directory_iterator(kBuiltHelp)) {
    if (entry.path().extension() != ".html") continue;
    const std::string page = ReadText(entry.path());
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_TRUE(std::regex_search(page, title));
    for (auto it = std::sregex_iterator(page.begin(), page.end(), href); it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[1];
      if (target.rfind("http", 0) == 0) continue;
      ++links;
      const std::size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path linked = file.empty() ? entry.path() : kBuiltHelp / file;
      ASSERT_TRUE(fs::is_regular_file(linked)) << target;
      if (hash != std::string::npos) {
        EXPECT_NE(ReadText(linked).find("id=\"" + target.substr(hash + 1) + "\""), std::string::npos) << target;
      }
    }
  }
  EXPECT_GT(links, 20);
}

TEST(HelpWindow, AWebSiteGoesToTheBrowserAndTheShippedCopyShowsWhenNoneTakesIt) {
  HelpWindowFixture w;
  w.Form.Context().Environment->SetPropertyText("Main.HelpSite", "https://example.org/docs/");
  w.BrowserTakes = true;
  w.Trigger("HelpCephalometricGuideAction");
  ASSERT_EQ(w.Opened.size(), 1u);
  EXPECT_EQ(w.Opened[0].toString(), "https://example.org/docs/Index_docu_cg.html");
  EXPECT_EQ(w.Help(), nullptr) << "the browser shows it";

  w.BrowserTakes = false;
  w.Trigger("HelpCephalometricGuideAction");
  EXPECT_EQ(w.Opened.size(), 2u);
  ASSERT_NE(w.Help(), nullptr);
  EXPECT_TRUE(w.Help()->isVisible());
  EXPECT_TRUE(fs::equivalent(w.Shown(), w.Inst.Program / "Help" / CephalometricGuidePage));
  EXPECT_TRUE(w.Prompt.Errors.empty());

  // Neither the site's folder nor the installation holds the page: an error box names it.
  w.Help()->close();
  fs::remove_all(w.Inst.Program / "Help");
  w.Form.Context().Environment->SetPropertyText("Main.HelpSite", (w.Inst.Root / "docs").string() + "/");
  w.Trigger("HelpUsersGuideAction");
  ASSERT_EQ(w.Prompt.Errors.size(), 1u);
  EXPECT_EQ(w.Prompt.Errors[0], "The help page \"" + (w.Inst.Root / "docs" / UsersGuidePage).string() + "\" is not installed.");
  EXPECT_FALSE(w.Help()->isVisible());
}
