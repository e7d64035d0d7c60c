#include "app/dialogs/EnvironmentDialog.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialogs/Prompt.h"
#include "app/editors/PaintPanel.h"
#include "app/editors/PropertyEditor.h"
#include "app/logic/Configuration.h"
#include "model/Environment.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"
#include "model/XMLWriter.h"

namespace {

constexpr int kEditorWidth = 551;

}  // namespace

TEnvironmentDlg::TEnvironmentDlg(IPrompt& Prompt, QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Environment");
  setObjectName("EnvironmentDlg");
  // Wide enough for the longest setting's name beside its value.
  constexpr int width = 201 + 8 + kEditorWidth, height = 480;
  setFixedSize(width, height);
  auto* panel = new TPaintPanel(this);
  panel->setGeometry(0, 0, width, height - 43);
  auto* splitter = new QSplitter(Qt::Horizontal, panel);
  splitter->setGeometry(0, 0, width, height - 43);
  splitter->setChildrenCollapsible(false);
  FTreeView = new QTreeWidget(splitter);
  FTreeView->setObjectName("TreeView");
  FTreeView->setHeaderHidden(true);
  FTreeView->setIndentation(19);
  FTreeView->setFrameShape(QFrame::NoFrame);
  FTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* panel1 = new TPaintPanel(splitter);
  // A flat border of 4 pixels in the window's colour around the heading and the rows.
  panel1->setFrameShape(QFrame::NoFrame);
  auto* layout = new QVBoxLayout(panel1);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(0);
  FHeading = new TPaintPanel(panel1);
  FHeading->setObjectName("Heading");
  FHeading->setFixedHeight(33);
  QPalette palette = FHeading->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Inactive, QPalette::Highlight));
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Inactive, QPalette::HighlightedText));
  FHeading->setPalette(palette);
  FHeading->OnPaint = [this](TPaintPanel& Sender, QPainter& Canvas) {
    QFont font = Canvas.font();
    font.setBold(true);
    Canvas.setFont(font);
    Canvas.setPen(Sender.palette().color(QPalette::WindowText));
    const QRect clip = Sender.rect().adjusted(0, 4, 0, -4);
    Canvas.setClipRect(clip);
    Canvas.drawText(QRect(10, 10, clip.width() - 10, clip.bottom() - 10), Qt::AlignLeft | Qt::AlignTop, FHeadingText);
  };
  layout->addWidget(FHeading);
  FValueListEditor = new TValueListEditorExt(Prompt, panel1);
  FValueListEditor->setObjectName("ValueListEditor");
  FValueListEditor->setColumnWidth(0, 150);
  TPropertyRows& rows = FValueListEditor->Rows();
  rows.DateFormat = "yyyy-mm-dd";
  rows.DateSeparator = '-';
  rows.TwoDigitYearCenturyWindow = 70;
  rows.OnGetElementDef = [this](const IXMLNode& Node) -> IXMLElementDef {
    return FSchema ? FSchema->DetermineNodeElementDef(Node) : nullptr;
  };
  rows.OnGetPickList = [this](const std::string& Key, std::vector<std::string>& Values) {
    if (OnGetPickList) OnGetPickList(Key, Values);
  };
  layout->addWidget(FValueListEditor);
  // A section shown or a group opened lists new names.
  connect(FValueListEditor->model(), &QAbstractItemModel::modelReset, this, [this] { FitKeyColumn(); });
  splitter->addWidget(FTreeView);
  splitter->addWidget(panel1);
  splitter->setSizes({201, width - 201});
  connect(FTreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) { TreeViewChange(current); });
  FOKBtn = new QPushButton("OK", this);
  FOKBtn->setGeometry(width - 168, height - 32, 75, 25);
  FOKBtn->setDefault(true);
  FCancelBtn = new QPushButton("Cancel", this);
  FCancelBtn->setGeometry(width - 84, height - 32, 75, 25);
  connect(FOKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TEnvironmentDlg::~TEnvironmentDlg() = default;

QTreeWidgetItem* TEnvironmentDlg::AddItem(QTreeWidgetItem* Parent, const QString& Text, const IXMLNode& Element) {
  auto* item = Parent ? new QTreeWidgetItem(Parent, QStringList(Text)) : new QTreeWidgetItem(FTreeView, QStringList(Text));
  item->setData(0, Qt::UserRole, static_cast<int>(FElements.size()));
  FElements.push_back(Element);
  return item;
}

IXMLNode TEnvironmentDlg::ItemElement(const QTreeWidgetItem* Item) const {
  if (!Item) return nullptr;
  bool ok = false;
  const int index = Item->data(0, Qt::UserRole).toInt(&ok);
  return ok && index >= 0 && index < static_cast<int>(FElements.size()) ? FElements[index] : nullptr;
}

void TEnvironmentDlg::SetEnvironment(const IXMLEnvironment& Environment) {
  FValueListEditor->SetRootNode(nullptr);
  FTreeView->clear();
  FElements.clear();
  FRoot = Environment;
  FSnapshot = Environment ? XmlNodeToString(Environment) : std::string();
  if (!Environment) return;
  for (IXMLNode child = Environment->FirstChild(); child; child = child->NextSibling()) {
    QTreeWidgetItem* item = AddItem(nullptr, QString::fromStdString(child->NodeName()), child);
    AddSectionNodes(item, child);
    item->setExpanded(true);
  }
}

void TEnvironmentDlg::AddSectionNodes(QTreeWidgetItem* TreeNode, const IXMLNode& Element) {
  for (IXMLNode child = Element->FirstChild(); child; child = child->NextSibling()) {
    if (child->ChildCount() < 2) continue;
    const std::string id = child->Attribute("Id");
    const std::string name = id.empty() ? child->NodeName() : id;
    QTreeWidgetItem* item = AddItem(TreeNode, QString::fromStdString(name), child);
    AddSectionNodes(item, child);
    // The scenarios are long; they open on demand.
    item->setExpanded(child->NodeName() != "TreatmentScenario");
  }
}

void TEnvironmentDlg::showEvent(QShowEvent* Event) {
  if (FTreeView->topLevelItemCount() > 0) {
    if (FTreeView->currentItem() == FTreeView->topLevelItem(0))
      TreeViewChange(FTreeView->currentItem());
    else
      FTreeView->setCurrentItem(FTreeView->topLevelItem(0));
  }
  QDialog::showEvent(Event);
}

void TEnvironmentDlg::TreeViewChange(QTreeWidgetItem* Node) {
  if (!Node) return;
  QString heading = Node->text(0);
  for (QTreeWidgetItem* parent = Node->parent(); parent; parent = parent->parent()) heading = parent->text(0) + " - " + heading;
  FHeadingText = heading;
  FHeading->update();
  FValueListEditor->CheckContent();
  FValueListEditor->SetRootNode(ItemElement(Node));
}

void TEnvironmentDlg::FitKeyColumn() {
  // A name is drawn after its indentation and the box of a group, groups in bold.
  QFont bold = FValueListEditor->font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const TPropertyRows& rows = FValueListEditor->Rows();
  const QAbstractItemModel* model = FValueListEditor->model();
  int widest = 150;
  for (int row = 0; row < rows.Count(); ++row)
    widest = std::max(widest, 8 * rows.Row(row).Depth + 16 +
                                  metrics.horizontalAdvance(model->index(row, 0).data().toString()) + 8);
  // The value keeps at least a third of the editor.
  FValueListEditor->setColumnWidth(0, std::min(widest, kEditorWidth * 2 / 3));
}

void TEnvironmentDlg::accept() {
  FValueListEditor->CheckContent();
  QDialog::accept();
}

void TEnvironmentDlg::reject() {
  if (FRoot) {
    FValueListEditor->SetRootNode(nullptr);
    FTreeView->clear();
    FElements.clear();
    TXMLDocument before;
    before.LoadFromString(FSnapshot, "the settings");
    const IXMLNode root = before.DocumentElement();
    for (const auto& [name, value] : FRoot->Attributes()) FRoot->RemoveAttribute(name);
    for (const auto& [name, value] : root->Attributes()) FRoot->SetAttribute(name, value);
    FRoot->RemoveAllChildren();
    for (IXMLNode child = root->FirstChild(); child; child = child->NextSibling()) FRoot->AppendCopy(child);
    SetEnvironment(std::dynamic_pointer_cast<TXMLEnvironment>(FRoot));
  }
  QDialog::reject();
}

EEnvironmentWrite WriteEnvironmentFile(const IXMLEnvironment& Environment, const std::filesystem::path& File, IPrompt& Prompt) {
  const auto notSaved = [&](const std::string& Why) {
    Prompt.ShowError(QString::fromStdString("The settings were not saved; \"" + File.string() + "\" is unchanged.\n" + Why));
  };
  // The session keeps the changes; the user learns that the next start will not have them.
  if (IsReadOnlyFile(File)) {
    notSaved("cannot write \"" + File.string() + "\": the file is read-only");
    return EEnvironmentWrite::ReadOnly;
  }
  try {
    WriteXmlFile(File, Environment);
  } catch (const std::exception& error) {
    notSaved(error.what());
    return EEnvironmentWrite::Failed;
  }
  return EEnvironmentWrite::Written;
}
