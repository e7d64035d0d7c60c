#include "app/window/HelpWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

THelpWindow::THelpWindow(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Quarn4 - Help"));
  FBrowser = new QTextBrowser(this);
  FBrowser->setObjectName(QStringLiteral("HelpBrowser"));
  FBrowser->setOpenExternalLinks(true);
  FBack = new QToolButton(this);
  FBack->setObjectName(QStringLiteral("HelpBack"));
  FBack->setText(QStringLiteral("< Back"));
  FBack->setEnabled(false);
  FForward = new QToolButton(this);
  FForward->setObjectName(QStringLiteral("HelpForward"));
  FForward->setText(QStringLiteral("Forward >"));
  FForward->setEnabled(false);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("HelpClose"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FBack);
  buttons->addWidget(FForward);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(FBrowser, 1);

  connect(FBack, &QToolButton::clicked, FBrowser, &QTextBrowser::backward);
  connect(FForward, &QToolButton::clicked, FBrowser, &QTextBrowser::forward);
  connect(FBrowser, &QTextBrowser::backwardAvailable, FBack, &QWidget::setEnabled);
  connect(FBrowser, &QTextBrowser::forwardAvailable, FForward, &QWidget::setEnabled);
  connect(FBrowser, &QTextBrowser::sourceChanged, this, &THelpWindow::PageChanged);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  // Wide enough for the guides' tables, most of the screen's height.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
  resize(std::min(area.width(), 980), area.height() * 17 / 20);
}

void THelpWindow::ShowPage(const QUrl& Page) {
  FBrowser->setSource(Page);
  PageChanged();
  show();
  raise();
  activateWindow();
}

void THelpWindow::PageChanged() {
  const QString title = FBrowser->documentTitle();
  setWindowTitle(title.isEmpty() ? QStringLiteral("Quarn4 - Help") : title);
}
