#include "app/editors/MenuHints.h"

#include <QAction>
#include <QEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

namespace {

class TGreyedItemReasons : public QObject {
public:
  explicit TGreyedItemReasons(QMenu& Menu) : QObject(&Menu), FMenu(Menu) {}

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched != &FMenu || Event->type() != QEvent::ToolTip) return false;
    const auto* help = static_cast<QHelpEvent*>(Event);
    const QAction* action = FMenu.actionAt(help->pos());
    if (!action || action->isEnabled() || action->isSeparator() || action->toolTip().isEmpty()) return false;
    QToolTip::showText(help->globalPos(), action->toolTip(), &FMenu, FMenu.actionGeometry(const_cast<QAction*>(action)));
    return true;
  }

private:
  QMenu& FMenu;
};

}  // namespace

void ShowGreyedItemReasons(QMenu& Menu) { Menu.installEventFilter(new TGreyedItemReasons(Menu)); }
