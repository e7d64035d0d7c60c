#include "app/editors/GroupTree.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <vector>

#include "exchange/Statistics.h"
#include "model/XMLNode.h"

namespace {

enum ENodeKind { NKMean, NKMember, NKMessages, NKChild };

constexpr int KindRole = Qt::UserRole;
constexpr int IndexRole = Qt::UserRole + 1;

QTreeWidgetItem* Node(const QString& Text, ENodeKind Kind, int Index, const QString& Hint) {
  auto* item = new QTreeWidgetItem(QStringList{Text});
  item->setData(0, KindRole, int(Kind));
  item->setData(0, IndexRole, Index);
  item->setToolTip(0, Hint);
  return item;
}

ENodeKind Kind(const QTreeWidgetItem& Item) { return ENodeKind(Item.data(0, KindRole).toInt()); }

// The tree's texts wrapped within its width, so that a long message or file name reads whole in
// the narrow panel: at blanks, and in a path also after each "/". Row heights follow the width
// whenever the tree is resized.
class TWrappingDelegate : public QStyledItemDelegate {
public:
  explicit TWrappingDelegate(QTreeWidget& Tree) : QStyledItemDelegate(&Tree), FTree(Tree), FViewport(Tree.viewport()) {
    FViewport->installEventFilter(this);
  }

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QStyleOptionViewItem option(Option);
    initStyleOption(&option, Index);
    int depth = FTree.rootIsDecorated() ? 1 : 0;
    for (QModelIndex p = Index.parent(); p.isValid(); p = p.parent()) ++depth;
    // The column stretches over the viewport; the row starts after its indentation. The style
    // wraps only within a valid rectangle, so it is given a height as well.
    option.rect = QRect(0, 0, std::max(1, FTree.viewport()->width() - depth * FTree.indentation()), 1 << 16);
    return FTree.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &FTree);
  }

protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
    QStyledItemDelegate::initStyleOption(Option, Index);
    Option->features |= QStyleOptionViewItem::WrapText;
    // A break may fall after a folder separator (a zero-width space marks the place).
    Option->text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
  }

  // Only the resize is looked at: the filter also sees the viewport's events while the tree is
  // being destroyed.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Resize && Watched == FViewport && FWidth != FViewport->width()) {
      FWidth = FViewport->width();
      FTree.doItemsLayout();
    }
    return false;
  }

private:
  QTreeWidget& FTree;
  QWidget* FViewport;
  int FWidth = -1;
};

}  // namespace

void UpdateGroupTree(QTreeWidget& Tree, const TStatistics& Group) {
  const bool blocked = Tree.blockSignals(true);
  // The left panel is narrow and a message or a file name long: lines wrap within the panel's
  // width rather than run out of sight behind it.
  if (!dynamic_cast<TWrappingDelegate*>(Tree.itemDelegate())) {
    Tree.setItemDelegate(new TWrappingDelegate(Tree));
    Tree.setWordWrap(true);
    Tree.setTextElideMode(Qt::ElideNone);
    Tree.setUniformRowHeights(false);
    Tree.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Tree.header()->setStretchLastSection(true);
  }
  Tree.clear();
  QTreeWidgetItem* mean = Node(QStringLiteral("Mean"), NKMean, -1, QStringLiteral("The mean patient of the group"));
  Tree.addTopLevelItem(mean);
  mean->setSelected(Group.MeanVisible);
  for (std::size_t i = 0; i < Group.Patients.size(); ++i) {
    const TStatisticsPatient& member = *Group.Patients[i];
    const QString file = QString::fromStdString(member.Filename);
    const QString hint = member.Loaded() ? file : file + QStringLiteral(" (not loaded)");
    QTreeWidgetItem* node = Node(QStringLiteral("Patient%1").arg(i), NKMember, int(i), hint);
    node->addChild(Node(QStringLiteral("Filename: ") + file, NKChild, int(i), hint));
    Tree.addTopLevelItem(node);
    node->setExpanded(false);
    node->setSelected(member.Visible);
  }
  QTreeWidgetItem* messages =
      Node(QStringLiteral("Messages"), NKMessages, -1, QStringLiteral("Messages of the mean computation"));
  for (const std::string& line : Group.Errors) {
    const QString text = QString::fromStdString(line);
    messages->addChild(Node(text, NKChild, -1, text));
  }
  Tree.addTopLevelItem(messages);
  Tree.blockSignals(blocked);
}

void ApplyGroupTreeSelection(QTreeWidget& Tree, TStatistics& Group) {
  const bool blocked = Tree.blockSignals(true);
  for (QTreeWidgetItem* item : Tree.selectedItems()) {
    if (Kind(*item) != NKChild) continue;
    item->setSelected(false);
    QTreeWidgetItem* root = item->parent();
    if (root && Kind(*root) != NKMessages) root->setSelected(true);
  }
  bool showMean = false;
  std::vector<std::size_t> members;
  for (QTreeWidgetItem* item : Tree.selectedItems()) {
    switch (Kind(*item)) {
      case NKMean: showMean = true; break;
      case NKMember: members.push_back(std::size_t(item->data(0, IndexRole).toInt())); break;
      case NKMessages: item->setSelected(false); break;
      case NKChild: break;
    }
  }
  Tree.blockSignals(blocked);
  Group.SetVisibility(showMean, members);
}

QString GroupTreeHint(const QTreeWidgetItem& Item) { return Item.toolTip(0); }
