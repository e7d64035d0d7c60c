// Page helpers of the sheets that may run over several pages: the room above the logo, page
// numbers, and the stage a simulation starts from.

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "printing/QuarnPrinter.h"

int TQuarnPrinter::PageContentBottom() const {
  // The logo is 8 mm high and the user name stands beside it; 2 mm more keep the last text line
  // clear of both.
  return LogoBottom() - MMToY(10);
}

void TQuarnPrinter::NewPageWithLogo() {
  NewPage();
  PrintLogo();
}

void TQuarnPrinter::PrintPageNumber(int Page, int Pages) {
  if (Pages <= 1) return;
  TPageCanvas& c = Canvas();
  const std::string text = "Page " + std::to_string(Page) + " of " + std::to_string(Pages);
  c.SetBrushStyle(EBrushStyle::Clear);
  c.SetFontColor(RGBColor(0, 0, 0));
  c.TextOut(PercentToX(95) - c.TextWidth(text), PercentToY(100) - MMToY(5), text);
}

IXMLStage TQuarnPrinter::StageOfSimulation(const IXMLSimulation& Simulation) const {
  if (!Patient || !Simulation) return nullptr;
  const std::string reference = Simulation->Reference1();
  if (reference == "None") return nullptr;
  if (IXMLStages stages = Patient->Stages())
    for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s))
      if (s->No() == reference) return s;
  return nullptr;
}

std::string TQuarnPrinter::FitText(const std::string& Text, int Room) {
  TPageCanvas& c = Canvas();
  if (c.TextWidth(Text) <= Room) return Text;
  const std::string ellipsis = "\u2026";
  std::string text = Text;
  while (!text.empty() && c.TextWidth(text + ellipsis) > Room) {
    // Drop one whole UTF-8 character.
    std::size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.erase(cut);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + ellipsis;
}
