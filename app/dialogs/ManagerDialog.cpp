#include "app/dialogs/ManagerDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/editors/FlatPropertyEditor.h"
#include "app/editors/ToolBarImages.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"

namespace {

constexpr const char* kAnalysisNames[] = {"Lateral", "Frontal", "LowerArch", "UpperArch", "Articulator"};
constexpr int kBarWidth = 601, kBarStep = 45;

std::string DataRow(const IXMLPointData& Analysis, const std::string& Id) {
  IXMLPoint point = Analysis ? Analysis->GetValidPoint(Id) : nullptr;
  if (!point) return "[none]";
  return point->Attribute("HwRef").empty() ? "[ScreenDigitized]" : "[HwDigitized]";
}

}  // namespace

TManagerDlg::TManagerDlg(IPrompt& Prompt, QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("File Manager");
  setObjectName("ManagerDlg");
  for (int bar = 0; bar < 9; ++bar) {
    auto* widget = new QWidget(this);
    widget->setObjectName(QString("StageBar%1").arg(bar + 1));
    widget->setGeometry(8, 8, kBarWidth, 40);
    FStageBar[bar] = widget;
    int x = 0;
    for (int index = 0; index < kButtonCount; ++index) {
      if (index == 1 || index == 7) {
        x += 8;  // separator
        continue;
      }
      auto* button = new QToolButton(widget);
      button->setCheckable(true);
      button->setAutoRaise(true);
      button->setGeometry(x, 1, 39, 38);
      button->setIconSize(QSize(32, 32));
      if (index == kStageButton) {
        button->setToolTip("Stage");
        button->setIcon(StageImage(bar + 1));
      } else if (index < 7) {
        button->setToolTip(kAnalysisNames[index - kFirstAnalysisButton]);
        button->setIcon(AnalysisImage(kAnalysisNames[index - kFirstAnalysisButton]));
      } else {
        button->setToolTip("Simulation");
        button->setIcon(SimulationImage(index - 7));
      }
      button->setObjectName(button->toolTip());
      connect(button, &QToolButton::clicked, this, [this, button] { ToolButtonClick(button); });
      FButtons[bar][index] = button;
      x += 39;
    }
  }
  FValueList = new TValueListEditorExtSimple(Prompt, this);
  FValueList->setObjectName("ValueList");
  FValueList->setGeometry(8, 8, kBarWidth, 84);
  FValueList->setColumnWidth(0, 150);
  FValueList->setColumnWidth(1, 449);
  FValueList->SetEditing(false);
  FNoInfoLabel = new QLabel("[No Info]", this);
  QFont bold = FNoInfoLabel->font();
  bold.setBold(true);
  FNoInfoLabel->setFont(bold);
  FNoInfoLabel->setGeometry(16, 16, 200, 20);
  FPhotoLabel = new QLabel("To Delete a Photo go to the Stage Menu", this);
  FPhotoLabel->setFont(bold);
  FPhotoLabel->setStyleSheet("color: green; background: transparent;");
  FButtonDelete = new QPushButton("Delete", this);
  FButtonClose = new QPushButton("Close", this);
  FButtonDelete->setAutoDefault(false);
  connect(FButtonDelete, &QPushButton::clicked, this, [this] { ButtonDeleteClick(); });
  connect(FButtonClose, &QPushButton::clicked, this, &QDialog::accept);
  setFixedSize(617, 133);
}

TManagerDlg::~TManagerDlg() = default;

QWidget* TManagerDlg::StageBar(int No) const { return No >= 1 && No <= 9 ? FStageBar[No - 1] : nullptr; }

QToolButton* TManagerDlg::Button(int No, int Index) const {
  if (No < 1 || No > 9 || Index < 0 || Index >= kButtonCount) return nullptr;
  return FButtons[No - 1][Index];
}

void TManagerDlg::showEvent(QShowEvent* Event) {
  FormShow();
  QDialog::showEvent(Event);
}

void TManagerDlg::ReleaseAllButtons() {
  for (auto& bar : FButtons)
    for (QToolButton* button : bar)
      if (button) button->setChecked(false);
}

int TManagerDlg::BarOf(const QToolButton* Button) const {
  for (int bar = 0; bar < 9; ++bar)
    for (QToolButton* button : FButtons[bar])
      if (button == Button) return bar + 1;
  return 0;
}

IXMLStage TManagerDlg::StageOf(const QToolButton* Button) const {
  const int no = BarOf(Button);
  return Patient && no ? Patient->GetStageByNo(no) : nullptr;
}

IXMLPointData TManagerDlg::AnalysisOf(const QToolButton* Button) const {
  IXMLStage stage = StageOf(Button);
  const int no = BarOf(Button);
  if (!stage) return nullptr;
  for (int i = 0; i < 5; ++i)
    if (FButtons[no - 1][kFirstAnalysisButton + i] == Button) return stage->GetAnalysis(kAnalysisNames[i]);
  return nullptr;
}

void TManagerDlg::FormShow() {
  ReleaseAllButtons();
  FSelected = nullptr;
  for (QWidget* bar : FStageBar) bar->hide();
  int k = 0;
  if (Patient) {
    IXMLSimulations simulations = Patient->Simulations();
    for (int no = 1; no <= 9; ++no) {
      IXMLStage stage = Patient->GetStageByNo(no);
      if (!stage) continue;
      QWidget* bar = FStageBar[no - 1];
      bar->move(8, 8 + kBarStep * k);
      bar->show();
      for (int i = 0; i < 5; ++i) FButtons[no - 1][kFirstAnalysisButton + i]->setEnabled(stage->GetAnalysis(kAnalysisNames[i]) != nullptr);
      for (int s = 1; s <= 9; ++s) FButtons[no - 1][s + 7]->hide();
      const std::string text = std::to_string(no);
      if (simulations)
        for (IXMLSimulation simulation = simulations->GetFirst(); simulation; simulation = simulations->GetNext(simulation)) {
          if (simulation->Reference1() != text && simulation->Reference2() != text) continue;
          const int sim = std::atoi(simulation->No().c_str());
          if (sim >= 1 && sim <= 9) FButtons[no - 1][sim + 7]->show();
        }
      ++k;
    }
  }
  FValueList->move(8, 8 + kBarStep * k);
  FNoInfoLabel->move(16, 16 + kBarStep * k);
  FButtonDelete->setGeometry(8, 100 + kBarStep * k, 75, 25);
  FButtonClose->setGeometry(534, 100 + kBarStep * k, 75, 25);
  FPhotoLabel->setGeometry(96, 104 + kBarStep * k, 420, 20);
  setFixedSize(617, 133 + kBarStep * k);
  FButtonDelete->setEnabled(false);
  SelectFirstStage();
}

void TManagerDlg::SelectFirstStage() {
  for (int no = 1; no <= 9; ++no)
    if (Patient && Patient->GetStageByNo(no)) {
      ToolButtonClick(FButtons[no - 1][kStageButton]);
      FValueList->show();
      FNoInfoLabel->hide();
      return;
    }
  FSelected = nullptr;
  FValueList->hide();
  FNoInfoLabel->show();
}

void TManagerDlg::ToolButtonClick(QToolButton* Button) {
  const int no = BarOf(Button);
  if (!no) return;
  ReleaseAllButtons();
  FSelected = Button;
  Button->setChecked(true);
  int index = 0;
  while (FButtons[no - 1][index] != Button) ++index;
  const bool simulation = index >= kFirstSimulationButton;
  // A simulation is one item whichever bar shows it.
  if (simulation)
    for (auto& bar : FButtons) bar[index]->setChecked(true);
  IXMLStage stage = StageOf(Button);
  bool canDelete = false;
  if (index == kStageButton)
    canDelete = Patient->CanDeleteStage(stage);
  else if (!simulation)
    canDelete = Patient->CanDeleteAnalysis(AnalysisOf(Button));
  else
    canDelete = true;
  FButtonDelete->setEnabled(canDelete);
  ShowSelectionInfo();
}

void TManagerDlg::ShowSelectionInfo() {
  FValueList->Initialized = false;
  FValueList->Clear();
  const int no = BarOf(FSelected);
  if (no) {
    int index = 0;
    while (FButtons[no - 1][index] != FSelected) ++index;
    IXMLStage stage = StageOf(FSelected);
    const auto pictureRows = [this](const IXMLPointData& analysis, const std::string& kind, const std::string& landmark,
                                    const IXMLPicture& picture) {
      FValueList->AddRow(kind + " data", DataRow(analysis, landmark));
      if (picture && !picture->GetFilename().empty())
        FValueList->AddRow(kind + " image", picture->GetFilename() + (picture->HasPicture() ? " [Valid]" : " [Invalid]"));
    };
    if (index == kStageButton && stage) {
      FValueList->AddRow("Stage No", stage->No());
      FValueList->AddRow("Stage Type", stage->StageType());
    } else if (index >= kFirstSimulationButton) {
      if (IXMLSimulation simulation = Patient->GetSimulationByNo(index - 7)) {
        FValueList->AddRow("Simulation No", simulation->No());
        FValueList->AddRow("Simulation Type", simulation->SimulationType());
        FValueList->AddRow("Reference1", simulation->Reference1());
        FValueList->AddRow("Reference2", simulation->Reference2());
      }
    } else if (stage) {
      const std::string name = kAnalysisNames[index - kFirstAnalysisButton];
      FValueList->AddRow("Analysis", name);
      IXMLPointData analysis = stage->GetAnalysis(name);
      if (analysis && (name == "Lateral" || name == "Frontal")) {
        pictureRows(analysis, "Xray", "re1", analysis->Xray());
        pictureRows(analysis, "Photo", "photo.re1", analysis->Photo());
      } else if (analysis && (name == "LowerArch" || name == "UpperArch")) {
        pictureRows(analysis, "Model", "re1", analysis->Model());
      }
    }
    if (index >= kFirstSimulationButton) FButtonDelete->setEnabled(true);
  }
  FValueList->Initialized = true;
}

void TManagerDlg::ButtonDeleteClick() {
  QToolButton* selected = FSelected;
  const int no = BarOf(selected);
  if (!no || !Patient) return;
  int index = 0;
  while (FButtons[no - 1][index] != selected) ++index;
  if (index == kStageButton) {
    if (IXMLStage stage = Patient->GetStageByNo(no)) OnDeleteStage(stage);
    FStageBar[no - 1]->setVisible(Patient->GetStageByNo(no) != nullptr);
  } else if (index < kFirstSimulationButton) {
    IXMLStage stage = Patient->GetStageByNo(no);
    const char* name = kAnalysisNames[index - kFirstAnalysisButton];
    if (stage)
      if (IXMLPointData analysis = stage->GetAnalysis(name)) OnDeleteAnalysis(stage, analysis);
    stage = Patient->GetStageByNo(no);
    selected->setEnabled(stage && stage->GetAnalysis(name));
  } else {
    const int sim = index - 7;
    if (IXMLSimulation simulation = Patient->GetSimulationByNo(sim)) OnDeleteSimulation(simulation);
    if (!Patient->GetSimulationByNo(sim))
      for (auto& bar : FButtons) bar[index]->hide();
  }
  ReleaseAllButtons();
  FSelected = nullptr;
  FButtonDelete->setEnabled(false);
  SelectFirstStage();
}
