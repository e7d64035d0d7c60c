#include "app/HelpPages.h"

QUrl HelpPageUrl(const std::string& Site, const std::string& Page) {
  QString site = QString::fromStdString(Site);
  if (!site.endsWith(QLatin1Char('/'))) site += QLatin1Char('/');
  return QUrl(site).resolved(QUrl(QString::fromStdString(Page)));
}
