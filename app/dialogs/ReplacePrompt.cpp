#include "app/dialogs/ReplacePrompt.h"

#include <QMessageBox>
#include <QPushButton>

EReplaceAnswer AskReplaceQuestion(QWidget* Parent, const QString& Text) {
  QString text = Text;
  text.replace("\n\r", "\n");
  QMessageBox box(QMessageBox::Warning, "Quarn4", text, QMessageBox::NoButton, Parent);
  box.setObjectName("ReplaceQuestion");
  // One role for all four keeps them in this order.
  // Each with its keyboard letter (Alt+Y, Alt+N, Alt+O, Alt+A).
  QPushButton* yes = box.addButton("&Yes", QMessageBox::ActionRole);
  QPushButton* no = box.addButton("&No", QMessageBox::ActionRole);
  QPushButton* noToAll = box.addButton("N&o to All", QMessageBox::ActionRole);
  QPushButton* yesToAll = box.addButton("Yes to &All", QMessageBox::ActionRole);
  yes->setObjectName("Yes");
  no->setObjectName("No");
  noToAll->setObjectName("NoToAll");
  yesToAll->setObjectName("YesToAll");
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  if (box.clickedButton() == yes) return EReplaceAnswer::Yes;
  if (box.clickedButton() == yesToAll) return EReplaceAnswer::YesToAll;
  if (box.clickedButton() == noToAll) return EReplaceAnswer::NoToAll;
  return EReplaceAnswer::No;
}

EReplaceAnswer TReplacePrompt::AskReplace(const std::string& Text) { return AskReplaceQuestion(FParent, QString::fromStdString(Text)); }
