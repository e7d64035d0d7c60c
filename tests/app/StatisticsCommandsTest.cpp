// Checks the Statistics menu on the real main window: a designed group of three made with New and Add Patients, the group tree and what its selection makes the main view draw (screenshots), saving and reopening the statistics file, the mean saved as a patient file that reopens with its ages, no file added twice, and the group released when it is closed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <functional>
#include <map>
#include <QImage>
#include <QTest>
#include <QProgressBar>
#include <QTreeWidget>

#include "tests/exchange/StatisticsFixture.h"
#include "tests/app/CommandWindow.h"
#include "tests/common/WholeDocumentMember.h"
#include "app/commands/CommandGroups.h"
#include "app/commands/NavigationCommands.h"
#include "app/editors/PropertyEditor.h"
#include "app/editors/VariableGrid.h"
#include "display/interaction/PatientSelector.h"
#include "display/views/MainView.h"
#include "exchange/Statistics.h"
#include "model/CDS.h"
#include "model/PatientFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

// Every stage's "CDS" (its dates, ages and heights) as text.
std::vector<std::string> StageAges(const IXMLPatient& patient) {
  std::vector<std::string> ages;
  for (IXMLStage stage = patient->Stages()->GetFirst(); stage; stage = patient->Stages()->GetNext(stage))
    ages.push_back(stage->No() + ": " + (stage->CDS() ? XmlNodeToString(stage->CDS()) : std::string("none")));
  return ages;
}

std::vector<std::string> RootTexts(const QTreeWidget& tree) {
  std::vector<std::string> texts;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) texts.push_back(tree.topLevelItem(i)->text(0).toStdString());
  return texts;
}

// Whether the item's whole text shows in its row: a text wider than the row has wrapped onto
// further lines, and the row lies within the tree's width.
bool ReadsWhole(QTreeWidget& tree, QTreeWidgetItem* item) {
  tree.scrollToItem(item);
  const QRect row = tree.visualItemRect(item);
  const QFontMetrics metrics(tree.font());
  const int lines = metrics.horizontalAdvance(item->text(0)) > row.width() ? 2 : 1;
  return row.right() < tree.viewport()->width() && row.height() >= lines * metrics.lineSpacing();
}

void Click(QTreeWidget& tree, QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  tree.scrollToItem(item);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, modifiers, tree.visualItemRect(item).center());
}

// The main view's frame once its paints pause (a command's own shows the tracings unsmoothed).
QImage MainViewImage(TQuarnForm& form) {
  QApplication::processEvents();
  TQOGLMainView& view = *form.MainView();
  view.grabFramebuffer();
  view.Settle();
  const QImage frame = view.grabFramebuffer();
  EXPECT_TRUE(view.LastPaintSmoothed());
  return frame;
}

void Save(const QImage& image, const std::string& name) {
  fs::create_directories("screenshots");
  EXPECT_TRUE(image.save(QString::fromStdString("screenshots/" + name)));
}

// The group as the main view drew it before its members kept their drawing: each visible member
// loaded whole from its file, as the group loads it, and drawn from that document as a patient's
// data sets are, for every recording.
class TWholeDocumentGroup : public IStatisticsGroup {
public:
  TWholeDocumentGroup(const TStatistics& Group, TPatientReferences References) : FGroup(Group), FReferences(References) {
    FReferences.Regimens = nullptr;
  }
  const std::string& GroupFilename() const override { return FGroup.GroupFilename(); }
  bool GroupModified() const override { return FGroup.GroupModified(); }
  bool MeanTracingsVisible() const override { return FGroup.MeanTracingsVisible(); }
  const std::vector<TMemberDataSet>* MemberDataSets(std::size_t Member) const override {
    if (Member >= FGroup.Patients.size() || !FGroup.Patients[Member]->Loaded()) return nullptr;
    auto& made = FMembers[Member];
    made = WholeDocumentMember(LoadPatientFile(FGroup.Patients[Member]->Filename, FReferences),
                               FReferences.PredefinedStructures);
    return &made->DataSets;
  }
  std::vector<std::size_t> VisibleMembers() const override { return FGroup.VisibleMembers(); }
  std::uint64_t MembersGeneration() const override { return FGroup.MembersGeneration(); }

private:
  const TStatistics& FGroup;
  TPatientReferences FReferences;
  mutable std::map<std::size_t, std::unique_ptr<TWholeDocumentMember>> FMembers;
};

// The main view's frame at rest after a full repaint.
QImage FullFrame(TQuarnForm& form) {
  form.MainView()->Members().Forget();
  form.MainView()->Repaint();
  return MainViewImage(form);
}

}  // namespace

// The members drawn from what the group keeps of them are drawn as from their whole documents,
// in every analysis and with every data set of the mean shown; drawing them changes neither the
// statistics file nor the mean.
TEST(StatisticsCommands, TheMembersShownAreDrawnAsFromTheirWholeDocuments) {
  Window w;
  statistics_fixture::TMemberFiles files;
  const std::vector<std::string> members = statistics_fixture::WriteDesignedGroup(files);
  w.Trigger("StatisticsNewAction");
  w.Prompt.OpenLists = {members};
  w.Trigger("StatisticsAddPatientsAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  TStatistics& group = *w.Form.Groups().Statistics().Statistics();
  const std::string fileText = group.FileText();
  const std::string meanText = XmlNodeToString(group.MeanPatient);
  QTreeWidget& tree = w.Form.StatisticsTreeView();
  TPatientSelector& ps = *w.Form.Context().PS;

  // The mean and all three members chosen by a click and a Shift-click, as a clinician chooses them.
  Click(tree, tree.topLevelItem(0));
  Click(tree, tree.topLevelItem(3), Qt::ShiftModifier);
  ASSERT_EQ(group.VisibleMembers(), (std::vector<std::size_t>{0, 1, 2}));
  ASSERT_TRUE(group.MeanVisible);
  TWholeDocumentGroup whole(group, w.Form.Context().PatientReferences());
  const auto compare = [&](const char* name) {
    SCOPED_TRACE(name);
    ps.Statistics = &group;
    const QImage kept = FullFrame(w.Form);
    ps.Statistics = &whole;
    const QImage reference = FullFrame(w.Form);
    ps.Statistics = &group;
    EXPECT_TRUE(kept == reference);
    group.SetVisibility(true, {});
    EXPECT_TRUE(kept != FullFrame(w.Form)) << "the members are drawn";
    group.SetVisibility(true, {0, 1, 2});
    Save(kept, std::string("statistics-members-") + name + ".png");
  };
  compare("lateral");
  IXMLPatient mean = group.MeanPatient;
  std::vector<std::function<void()>> restore;
  for (IXMLStage s = mean->Stages()->GetFirst(); s; s = mean->Stages()->GetNext(s)) {
    restore.push_back([s, visible = s->Visible()] { s->SetVisible(visible); });
    s->SetVisible(true);
  }
  for (IXMLSimulation s = mean->Simulations()->GetFirst(); s; s = mean->Simulations()->GetNext(s)) {
    restore.push_back([s, visible = s->Visible()] { s->SetVisible(visible); });
    s->SetVisible(true);
  }
  compare("lateral-all-data-sets");
  w.Trigger("ViewFrontalAction");
  compare("frontal");
  w.Trigger("ViewUpperArchAction");
  compare("upper-arch");
  w.Trigger("ViewLowerArchAction");
  compare("lower-arch");
  w.Trigger("ViewLateralAction");

  // A member shown, hidden and shown again is drawn the same, and what it was drawn from stays
  // out of the group's own documents.
  Click(tree, tree.topLevelItem(2));
  const QImage one = MainViewImage(w.Form);
  Click(tree, tree.topLevelItem(1));
  Click(tree, tree.topLevelItem(2));
  EXPECT_TRUE(MainViewImage(w.Form) == one);
  for (const auto& back : restore) back();
  EXPECT_EQ(group.FileText(), fileText);
  EXPECT_EQ(XmlNodeToString(group.MeanPatient), meanText);
}

// The view keeps what it recorded of each member; every command that changes the members (Add
// Patients, one that fails, Open, New, the mean computed again) leaves the members shown drawn as
// from their whole documents, and a member shown again is not recorded again.
TEST(StatisticsCommands, EveryCommandThatChangesTheMembersKeepsTheirDrawingInLine) {
  Window w;
  statistics_fixture::TMemberFiles files;
  const std::vector<std::string> members = statistics_fixture::WriteDesignedGroup(files);
  const std::string fourth = files.Write("SP-0004.q4xd", [](const IXMLPatient& p) {
    statistics_fixture::ShiftLandmarks(p->GetStageByNo(1)->Lateral()->Points(), 300.0, -200.0);
  });
  QTreeWidget& tree = w.Form.StatisticsTreeView();
  TPatientSelector& ps = *w.Form.Context().PS;
  TQOGLMainView& view = *w.Form.MainView();
  const auto group = [&]() -> TStatistics& { return *w.Form.Groups().Statistics().Statistics(); };
  // The mean and every member chosen, as a clinician chooses them: the frame as the window draws
  // it, which must equal the frame drawn from the members' whole documents.
  const auto showAll = [&] {
    Click(tree, tree.topLevelItem(0));
    Click(tree, tree.topLevelItem(int(group().Patients.size())), Qt::ShiftModifier);
    EXPECT_EQ(group().VisibleMembers().size(), group().Patients.size());
    return MainViewImage(w.Form);
  };
  const auto expectAsWhole = [&](const QImage& kept, const char* name) {
    SCOPED_TRACE(name);
    TWholeDocumentGroup whole(group(), w.Form.Context().PatientReferences());
    ps.Statistics = &whole;
    const QImage reference = FullFrame(w.Form);
    ps.Statistics = &group();
    EXPECT_TRUE(kept == reference);
    FullFrame(w.Form);
  };

  w.Trigger("StatisticsNewAction");
  w.Prompt.OpenLists = {{members[0], members[1]}};
  w.Trigger("StatisticsAddPatientsAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  const QImage two = showAll();
  expectAsWhole(two, "two added");

  // Hidden and shown again: drawn from what was recorded.
  Click(tree, tree.topLevelItem(0));
  int recorded = view.Caches().MemberDocumentsRecorded;
  EXPECT_TRUE(showAll() == two);
  EXPECT_EQ(view.Caches().MemberDocumentsRecorded, recorded);

  // Two more added (the mean computed again): all four drawn, the new ones among them.
  w.Prompt.OpenLists = {{members[2], fourth}};
  w.Trigger("StatisticsAddPatientsAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  ASSERT_EQ(group().Patients.size(), 4u);
  const QImage four = showAll();
  EXPECT_FALSE(four == two);
  expectAsWhole(four, "two more added");

  // A member that cannot be read joins nothing; the four are drawn as before.
  const fs::path broken = files.Folder / "Broken.q4xd";
  WriteText(broken, "<Patient><MainData>");
  w.Prompt.OpenLists = {{broken.string()}};
  w.Trigger("StatisticsAddPatientsAction");
  ASSERT_EQ(w.Prompt.Errors.size(), 1u);
  w.Prompt.Errors.clear();
  ASSERT_EQ(group().Patients.size(), 4u);
  expectAsWhole(showAll(), "a failed add");

  // Saved, a new group, then the file opened again: the members it lists, drawn anew.
  const fs::path csv = w.Inst.Patients / "Four.csv";
  w.Prompt.SaveNames = {csv.string()};
  w.Trigger("StatisticsSaveAsAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  w.Trigger("StatisticsNewAction");
  EXPECT_FALSE(view.Caches().MembersRecorded) << "a new group has no members to draw";
  w.Prompt.OpenNames = {csv.string()};
  w.Trigger("StatisticsOpenAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  recorded = view.Caches().MemberDocumentsRecorded;
  const QImage opened = showAll();
  EXPECT_EQ(view.Caches().MemberDocumentsRecorded, recorded + 4) << "nothing of the closed group's is drawn";
  EXPECT_TRUE(opened == four);
  expectAsWhole(opened, "opened");

  // Another group of other members at once after it: nothing of the last group's is drawn.
  w.Trigger("StatisticsNewAction");
  w.Prompt.OpenLists = {{fourth, members[0]}};
  w.Trigger("StatisticsAddPatientsAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  expectAsWhole(showAll(), "a new group");
}

// Add Patients and Open show the count of files loaded once the load has taken half a second,
// and only then; the group they load is the same either way, and the bar goes with the command.
TEST(StatisticsCommands, ALoadPastHalfASecondShowsItsCountAndLoadsTheSame) {
  Window w;
  statistics_fixture::TMemberFiles files;
  std::vector<std::string> members = statistics_fixture::WriteDesignedGroup(files);
  for (const char* name : {"SP-0004.q4xd", "SP-0005.q4xd"})
    members.push_back(files.Write(name, [](const IXMLPatient& p) {
      statistics_fixture::ShiftLandmarks(p->GetStageByNo(1)->Lateral()->Points(), 150.0, 90.0);
    }));
  auto* bar = w.Form.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
  ASSERT_TRUE(bar);
  std::vector<std::string> shown;
  QObject::connect(bar, &QProgressBar::valueChanged, [&] {
    if (bar->isVisible()) shown.push_back(bar->text().toStdString());
  });
  const auto group = [&]() -> TStatistics& { return *w.Form.Groups().Statistics().Statistics(); };
  const fs::path csv = w.Inst.Patients / "Five.csv";
  struct TCase {
    const char* Name;
    std::int64_t Step;  // milliseconds the clock moves each time the bar asks it
    bool Shown;
  };
  std::string added, opened;
  for (const TCase& c : {TCase{"quick", 0, false}, TCase{"slow", 600, true}}) {
    SCOPED_TRACE(c.Name);
    std::int64_t now = 0;
    w.Form.ProgressClock = [&now, &c] { return now += c.Step; };
    for (const char* command : {"StatisticsAddPatientsAction", "StatisticsOpenAction"}) {
      SCOPED_TRACE(command);
      shown.clear();
      if (command == std::string("StatisticsAddPatientsAction")) {
        w.Trigger("StatisticsNewAction");
        w.Prompt.OpenLists = {members};
      } else {
        w.Prompt.SaveNames = {csv.string()};
        w.Trigger("StatisticsSaveAsAction");
        w.Trigger("StatisticsNewAction");
        w.Prompt.OpenNames = {csv.string()};
      }
      w.Trigger(command);
      ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
      ASSERT_EQ(group().Patients.size(), members.size());
      EXPECT_FALSE(bar->isVisible());
      std::string& text = command == std::string("StatisticsAddPatientsAction") ? added : opened;
      if (text.empty()) text = group().FileText();
      else EXPECT_EQ(group().FileText(), text);
      if (!c.Shown) {
        EXPECT_TRUE(shown.empty()) << shown.front();
        continue;
      }
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown.back(), "5 of 5");
      for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_LT(shown[i - 1], shown[i]) << "counted up";
    }
  }
}

TEST(StatisticsCommands, AGroupOfThreeIsBuiltBrowsedSavedAndReopened) {
  Window w;
  statistics_fixture::TMemberFiles files;
  const std::vector<std::string> members = statistics_fixture::WriteDesignedGroup(files);
  QTreeWidget& tree = w.Form.StatisticsTreeView();
  EXPECT_FALSE(tree.isVisible());

  w.Trigger("StatisticsNewAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  ASSERT_TRUE(w.Form.Context().PS->IsStatistics);
  ASSERT_TRUE(w.Form.Groups().Statistics().Statistics());
  EXPECT_TRUE(tree.isVisible());
  EXPECT_EQ(RootTexts(tree), (std::vector<std::string>{"Mean", "Messages"}));
  EXPECT_TRUE(w.Form.Action("StatisticsAddPatientsAction")->isEnabled());
  for (const char* name : {"StatisticsSaveAction", "StatisticsSaveAsAction", "StatisticsMeanPatientSaveAction"})
    EXPECT_FALSE(w.Form.Action(name)->isEnabled()) << name;
  EXPECT_EQ(w.Form.windowTitle().toStdString(), "Quarn4 [statistics]");

  w.Prompt.OpenLists = {members};
  w.Trigger("StatisticsAddPatientsAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  TStatistics& group = *w.Form.Groups().Statistics().Statistics();
  ASSERT_EQ(group.Patients.size(), 3u);
  EXPECT_TRUE(group.Modified);
  EXPECT_EQ(w.Form.Context().Patient(), group.MeanPatient);
  EXPECT_EQ(w.Form.Context().Patient()->Maindata()->ChildText("Keywords"), "Statistics Mean");
  EXPECT_EQ(RootTexts(tree), (std::vector<std::string>{"Mean", "Patient0", "Patient1", "Patient2", "Messages"}));
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(tree.topLevelItem(i)->childCount(), 1);
    EXPECT_EQ(tree.topLevelItem(i)->child(0)->text(0).toStdString(), "Filename: " + members[i - 1]);
    EXPECT_FALSE(tree.topLevelItem(i)->isExpanded());
  }
  EXPECT_EQ(tree.topLevelItem(4)->childCount(), int(group.Errors.size()));
  for (const char* name : {"StatisticsSaveAction", "StatisticsSaveAsAction", "StatisticsMeanPatientSaveAction"})
    EXPECT_TRUE(w.Form.Action(name)->isEnabled()) << name;
  EXPECT_FALSE(w.Form.Action("StageAddAction")->isEnabled());

  // The same file, also spelt with a "." part, is not added again.
  const fs::path again = fs::path(members[1]).parent_path() / "." / fs::path(members[1]).filename();
  w.Prompt.OpenLists = {{members[1], again.string()}};
  w.Trigger("StatisticsAddPatientsAction");
  EXPECT_EQ(group.Patients.size(), 3u);
  ASSERT_FALSE(w.Prompt.Informations.empty());
  EXPECT_NE(w.Prompt.Informations.back().find("Already in the group"), std::string::npos);

  // At first only the mean is drawn.
  EXPECT_TRUE(group.MeanVisible);
  EXPECT_TRUE(tree.topLevelItem(0)->isSelected());
  const QImage meanOnly = MainViewImage(w.Form);
  Save(meanOnly, "statistics-mean.png");

  // Member 2 alone: the mean's own tracings go, member 2's come.
  Click(tree, tree.topLevelItem(3));
  EXPECT_FALSE(group.MeanVisible);
  EXPECT_EQ(std::vector<bool>({group.Patients[0]->Visible, group.Patients[1]->Visible, group.Patients[2]->Visible}),
            std::vector<bool>({false, false, true}));
  const QImage memberOnly = MainViewImage(w.Form);
  Save(memberOnly, "statistics-member2.png");
  EXPECT_TRUE(memberOnly != meanOnly);

  // A file-name node gives way to its member, added to the selection.
  tree.topLevelItem(1)->setExpanded(true);
  Click(tree, tree.topLevelItem(1)->child(0), Qt::ControlModifier);
  EXPECT_FALSE(tree.topLevelItem(1)->child(0)->isSelected());
  EXPECT_TRUE(tree.topLevelItem(1)->isSelected());
  EXPECT_TRUE(group.Patients[0]->Visible);
  EXPECT_TRUE(group.Patients[2]->Visible);

  // Mean added: the whole group as a clinician compares it.
  Click(tree, tree.topLevelItem(0), Qt::ControlModifier);
  Click(tree, tree.topLevelItem(2), Qt::ControlModifier);
  EXPECT_TRUE(group.MeanVisible);
  EXPECT_TRUE(group.Patients[1]->Visible);
  const QImage all = MainViewImage(w.Form);
  EXPECT_TRUE(all != memberOnly);
  EXPECT_TRUE(w.Form.grab().save("screenshots/statistics-group.png"));
  Save(all, "statistics-group-view.png");

  // The messages and file names read whole in the narrow panel, without their tool tips.
  tree.topLevelItem(4)->setExpanded(true);
  QApplication::processEvents();
  ASSERT_GT(tree.topLevelItem(4)->childCount(), 0);
  for (QTreeWidgetItem* item : {tree.topLevelItem(1)->child(0), tree.topLevelItem(4)->child(0),
                                tree.topLevelItem(4)->child(tree.topLevelItem(4)->childCount() - 1)})
    EXPECT_TRUE(ReadsWhole(tree, item)) << item->text(0).toStdString();
  tree.scrollToItem(tree.topLevelItem(4), QAbstractItemView::PositionAtTop);
  EXPECT_TRUE(tree.grab().save("screenshots/statistics-group-tree.png"));

  // Nothing of the "Messages" branch stays selected.
  Click(tree, tree.topLevelItem(4), Qt::ControlModifier);
  EXPECT_FALSE(tree.topLevelItem(4)->isSelected());
  EXPECT_TRUE(group.MeanVisible);

  // Save without a file name runs Save As; cancelled, the group keeps no name.
  w.Trigger("StatisticsSaveAction");
  EXPECT_TRUE(group.Filename.empty());
  EXPECT_TRUE(group.Modified);
  const fs::path csv = w.Inst.Patients / "ClassII.csv";
  w.Prompt.SaveNames = {(w.Inst.Patients / "ClassII").string()};
  w.Trigger("StatisticsSaveAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(group.Filename, csv.string());
  EXPECT_FALSE(group.Modified);
  ASSERT_TRUE(fs::exists(csv));
  EXPECT_EQ(w.Form.windowTitle().toStdString(), "Quarn4 [statistics] - " + csv.string());

  // The mean as a patient file: proposed beside the statistics file.
  const std::vector<std::string> meanAges = StageAges(w.Form.Context().Patient());
  ASSERT_FALSE(meanAges.empty());
  const fs::path meanFile = w.Inst.Patients / "ClassII.q4xd";
  w.Prompt.SaveNames = {meanFile.string()};
  w.Trigger("StatisticsMeanPatientSaveAction");
  EXPECT_EQ(w.Prompt.Proposals.back(), meanFile.string());
  EXPECT_EQ(w.Form.Context().Status.Hint(), "Mean file \"" + meanFile.string() + "\" saved");
  ASSERT_TRUE(fs::exists(meanFile));

  // Closing the group frees what the members kept.
  ASSERT_TRUE(group.Patients[0]->Loaded());
  ASSERT_FALSE(group.Patients[0]->Kept->Stages.empty());
  ASSERT_FALSE(group.Patients[0]->Kept->Stages[0].Analyses.empty());
  std::weak_ptr<const TMemberAnalysis> member = group.Patients[0]->Kept->Stages[0].Analyses[0].Kept;
  w.Trigger("FileNewAction");
  EXPECT_FALSE(w.Form.Context().PS->IsStatistics);
  EXPECT_FALSE(w.Form.Groups().Statistics().Statistics());
  EXPECT_FALSE(tree.isVisible());
  EXPECT_TRUE(member.expired());
  EXPECT_FALSE(w.Form.Action("StatisticsSaveAction")->isEnabled());

  // The saved mean reopens with its ages.
  w.Open(meanFile);
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(StageAges(w.Form.Context().Patient()), meanAges);

  // The statistics file reopens as the same group.
  w.Prompt.OpenNames = {csv.string()};
  w.Trigger("StatisticsOpenAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  ASSERT_TRUE(w.Form.Groups().Statistics().Statistics());
  EXPECT_EQ(RootTexts(tree), (std::vector<std::string>{"Mean", "Patient0", "Patient1", "Patient2", "Messages"}));
  EXPECT_EQ(tree.topLevelItem(3)->child(0)->text(0).toStdString(), "Filename: " + members[2]);
  EXPECT_EQ(StageAges(w.Form.Context().Patient()), meanAges);
  EXPECT_EQ(w.Form.Context().Status.Hint(), "Statistics file \"" + csv.string() + "\" loaded");
  for (const char* name : {"StatisticsAddPatientsAction", "StatisticsSaveAction", "StatisticsSaveAsAction",
                           "StatisticsMeanPatientSaveAction"})
    EXPECT_TRUE(w.Form.Action(name)->isEnabled()) << name;
  EXPECT_FALSE(w.Form.Groups().Statistics().Statistics()->Modified);
  // The first Mean Patient Save of an opened group proposes the statistics file's name.
  w.Trigger("StatisticsMeanPatientSaveAction");
  EXPECT_EQ(w.Prompt.Proposals.back(), meanFile.string());
}

TEST(StatisticsCommands, TheSaveQuestionGuardsAnUnsavedGroupAndAnUnreadableFileChangesNothing) {
  Window w;
  statistics_fixture::TMemberFiles files;
  const std::vector<std::string> members = statistics_fixture::WriteDesignedGroup(files);
  w.Trigger("StatisticsNewAction");
  w.Prompt.OpenLists = {{members[0], members[1]}};
  w.Trigger("StatisticsAddPatientsAction");
  ASSERT_EQ(w.Form.Groups().Statistics().Statistics()->Patients.size(), 2u);

  // Yes, then Save As cancelled: New is cancelled and the group stays.
  w.Prompt.Answers = {EPromptAnswer::Yes};
  w.Trigger("FileNewAction");
  EXPECT_EQ(w.Prompt.Questions.back(), "Save changes to statistics file?");
  ASSERT_TRUE(w.Form.Groups().Statistics().Statistics());
  EXPECT_TRUE(w.Form.Context().PS->IsStatistics);

  // A member that cannot be read joins nothing.
  const fs::path broken = files.Folder / "Broken.q4xd";
  WriteText(broken, "<Patient><MainData>");
  w.Prompt.OpenLists = {{broken.string()}};
  w.Trigger("StatisticsAddPatientsAction");
  EXPECT_EQ(w.Prompt.Errors.size(), 1u);
  EXPECT_EQ(w.Form.Groups().Statistics().Statistics()->Patients.size(), 2u);
  EXPECT_EQ(w.Form.Context().Patient(), w.Form.Groups().Statistics().Statistics()->MeanPatient);

  // An unreadable statistics file leaves the group as it was (Cancel answered No to the question).
  w.Prompt.Answers = {EPromptAnswer::No};
  w.Prompt.OpenNames = {(files.Folder / "missing.csv").string()};
  w.Trigger("StatisticsOpenAction");
  EXPECT_EQ(w.Prompt.Errors.size(), 2u);
  ASSERT_TRUE(w.Form.Groups().Statistics().Statistics());
  EXPECT_EQ(w.Form.Groups().Statistics().Statistics()->Patients.size(), 2u);
  EXPECT_EQ(w.Form.Context().Patient(), w.Form.Groups().Statistics().Statistics()->MeanPatient);
}

TEST(StatisticsCommands, TheOptionItemsAreReadWhenTheCommandsSayTheyAre) {
  Window w;
  statistics_fixture::TMemberFiles files;
  const std::vector<std::string> members = statistics_fixture::WriteDesignedGroup(files);
  w.Trigger("StatisticsShortDataSetAction");
  w.Trigger("StatisticsStageOneOnlyAction");
  ASSERT_TRUE(w.Form.Action("StatisticsShortDataSetAction")->isChecked());
  w.Trigger("StatisticsNewAction");
  TStatistics& group = *w.Form.Groups().Statistics().Statistics();
  EXPECT_TRUE(group.ShortDataSet);
  EXPECT_TRUE(group.StageOneOnly);
  EXPECT_FALSE(group.StageMerge);

  // Add Patients reads the two stage options again; "Short Data Set" waits for the next New or Open.
  w.Trigger("StatisticsShortDataSetAction");
  w.Trigger("StatisticsStageOneOnlyAction");
  w.Trigger("StatisticsMergeMeanStagesAction");
  w.Prompt.OpenLists = {members};
  w.Trigger("StatisticsAddPatientsAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_TRUE(group.ShortDataSet);
  EXPECT_FALSE(group.StageOneOnly);
  EXPECT_TRUE(group.StageMerge);
  EXPECT_EQ(group.Patients.size(), 3u);
  // None of the options is reported as a command that is not there.
  EXPECT_EQ(w.Form.Context().Status.Hint().find("not available"), std::string::npos) << w.Form.Context().Status.Hint();
}

// The mean saved with Mean Patient Save and opened again reads as the statistics window showed it:
// a group whose members differ (stage 1's "n" moved in one) measures its growth simulation from
// averaged landmarks that the file keeps to the hundredth.
TEST(StatisticsCommands, TheSavedMeanReopensWithTheMeasurementsTheWindowShowed) {
  Window w;
  statistics_fixture::TMemberFiles files;
  const std::string sample = files.Write("SP-0001.q4xd");
  const std::string moved = files.Write("SP-0002.q4xd", [](const IXMLPatient& p) {
    p->Maindata()->IdentifierNode()->SetText("SP-0002");
    p->GetStageByNo(1)->Lateral()->Points()->GetPoint("n")->SetX(-5850);
  });
  w.Trigger("StatisticsNewAction");
  w.Prompt.OpenLists = {{sample, moved}};
  w.Trigger("StatisticsAddPatientsAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  const auto grid = [&] {
    const TVariableGridModel& model = w.Form.VariableView().Model();
    std::vector<std::string> values;
    for (int column = 1; column < model.ColumnCount(); ++column)
      for (int row = 1; row < model.RowCount(); ++row)
        if (const TVariableCell cell = model.Cell(row, column); cell.Present)
          values.push_back(model.Heading(column) + " " + model.DefinitionId(row) + ": " + cell.Value);
    return values;
  };
  const std::vector<std::string> shown = grid();
  ASSERT_GT(shown.size(), 100u);
  const fs::path meanFile = files.Folder / "Mean.q4xd";
  w.Prompt.SaveNames = {meanFile.string()};
  w.Trigger("StatisticsMeanPatientSaveAction");
  ASSERT_TRUE(fs::exists(meanFile));
  w.Open(meanFile);
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  const std::vector<std::string> reopened = grid();
  ASSERT_EQ(reopened.size(), shown.size());
  std::vector<std::string> differing;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (reopened[i] != shown[i]) differing.push_back(shown[i] + ", reopened " + reopened[i]);
  EXPECT_EQ(differing, std::vector<std::string>{});
}

// The mean is read-only on every road: the row of a landmark chosen (to read it) arms no fixer,
// so a click in the main view moves nothing, and each structure command is greyed with its
// reason, which its menu item shows as its tool button does.
TEST(StatisticsCommands, TheMeanTakesNoFixerAndNoStructureCommand) {
  Window w;
  statistics_fixture::TMemberFiles files;
  const std::vector<std::string> members = statistics_fixture::WriteDesignedGroup(files);
  w.Trigger("StatisticsNewAction");
  w.Prompt.OpenLists = {members};
  w.Trigger("StatisticsAddPatientsAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  TPatientSelector& ps = *w.Form.Context().PS;
  IXMLPatient mean = w.Form.Context().Patient();
  IXMLStage stage = mean->GetStageByNo(1);
  ASSERT_TRUE(stage && stage->Lateral());
  w.Form.Groups().Navigation().SelectDataSet(stage, true);
  IXMLPoint s = stage->Lateral()->GetValidPoint("s");
  ASSERT_TRUE(s);
  const double x = s->GetX(), y = s->GetY();

  // The editor's row of s, as the clinician chooses it, and a click where s is not.
  TValueListEditorExt& editor = w.Form.DataSetEditor();
  editor.ExpandNode(stage->Lateral());
  editor.ExpandNode(stage->Lateral()->Points());
  const int row = editor.Rows().FindNode(stage->Lateral()->Points()->GetPoint("s"));
  ASSERT_GE(row, 0);
  editor.scrollTo(editor.model()->index(row, 0));
  const QRect rect = editor.visualRect(editor.model()->index(row, 0));
  QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.right() - 20, rect.center().y()));
  w.Form.Groups().Digitize().ChooseFixerPoint("s");
  QTest::qWait(450);  // past the fixer timer
  EXPECT_EQ(ps.ModeView, EModeView::MVNormal);
  TQOGLMainView& view = *w.Form.MainView();
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(view.width() / 3, view.height() / 3));
  EXPECT_EQ(s->GetX(), x);
  EXPECT_EQ(s->GetY(), y);
  EXPECT_FALSE(w.Form.Context().Modified);

  const auto greyed = [&](const char* name) {
    QAction* action = w.Form.Action(name);
    ASSERT_TRUE(action) << name;
    EXPECT_FALSE(action->isEnabled()) << name;
    EXPECT_NE(action->toolTip().toStdString().find("not while a statistics group is shown"), std::string::npos)
        << name << ": " << action->toolTip().toStdString();
  };
  for (const char* name : {"StageAddAction", "StageDeleteAction", "AnalysisAddAction", "AnalysisDeleteAction",
                           "PhotoDeleteAction", "SimulationAddAction", "FileConsolidateAction",
                           "DigitizeStartAction", "DigitizerStructuresAction"})
    greyed(name);
  IXMLSimulation simulation = mean->Simulations() ? mean->Simulations()->GetFirst() : nullptr;
  ASSERT_TRUE(simulation);
  w.Form.Groups().Navigation().SelectDataSet(simulation, true);
  greyed("SimulationDeleteAction");
  EXPECT_TRUE(w.Prompt.Errors.empty());
}
