#pragma once
// The pages of the user documentation, opened in the desktop's browser.

#include <QUrl>
#include <string>

inline const std::string UsersGuidePage = "Index_docu_ug.html";
inline const std::string CephalometricGuidePage = "Index_docu_cg.html";

// The page below the documentation site Site ("Main.HelpSite"; a final "/" is added when
// missing, so the site's last folder is kept).
QUrl HelpPageUrl(const std::string& Site, const std::string& Page);
