#pragma once
// The question asked before an existing file is replaced (archive extraction, consolidation of
// pictures): a warning box with "Yes", "No", "No to All" and "Yes to All", each with its keyboard
// letter. No and the Escape key keep the existing file.

#include <QString>

#include "exchange/QuarnArchive.h"

class QWidget;

// Shows the box over Parent and answers the button pressed. The text's line breaks may be
// written LF CR, as the archive writes them.
EReplaceAnswer AskReplaceQuestion(QWidget* Parent, const QString& Text);

// The archive's prompt in the running program.
class TReplacePrompt : public IReplacePrompt {
public:
  explicit TReplacePrompt(QWidget* Parent = nullptr) : FParent(Parent) {}
  EReplaceAnswer AskReplace(const std::string& Text) override;

private:
  QWidget* FParent;
};
