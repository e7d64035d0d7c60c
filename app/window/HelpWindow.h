#pragma once
// The program's own window for the user documentation: the shipped pages shown in Qt's text
// browser, so that Help shows them also on a machine without a web browser. Links between the
// pages and to their sections are followed in the window; web addresses go to the desktop.

#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

class THelpWindow : public QWidget {
  Q_OBJECT  // found among the main window's children by its class

public:
  // A window of its own over Parent (the main window), hidden until a page is shown.
  explicit THelpWindow(QWidget* Parent = nullptr);

  // Shows the local page Page (a "#section" kept) and brings the window to the front; the
  // caption is the page's title.
  void ShowPage(const QUrl& Page);

  QTextBrowser* Browser() const { return FBrowser; }

private:
  void PageChanged();

  QTextBrowser* FBrowser;
  QToolButton* FBack;
  QToolButton* FForward;
};
