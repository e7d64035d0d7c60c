#pragma once
// The landscape lateral sheets and their jaws inset. The lateral sheet: every visible stage and
// simulation superimposed, the jaws inset, the legend, one simulation's parameters and the change
// column. The change columns, the legend and parameter lines the top of the page cannot hold
// continue on further pages, each headed by the patient. The tracings and the jaws inset are
// kept inside the page and clear of the texts, the inset's arches off the cranial base; a skull
// too tall for the page is reduced to fit whole, and the sheet says so.

#include <memory>
#include <string>
#include <vector>

#include "printing/PlacedCanvas.h"
#include "printing/Sheet.h"

// The jaws inset of the landscape lateral sheets: every visible data set's maxilla and mandible,
// each superimposed on the reference data set's, levelled on its occlusal landmarks and put at
// fixed anchors, with the occlusal views of the arches lined up with each data set's incisor.
class TJawsInset {
public:
  explicit TJawsInset(TQuarnPrinter& Core) : Printer(Core) {}
  // The inset on ACanvas (the open job's page or a recording canvas of a dry run).
  void PrintJaws(TPageCanvas& ACanvas, double Enlargement, bool ShowArches);

  // Dry runs of the inset: 0 draws it all, 1 the upper arches only, 2 the lower ones only.
  int ArchesOnly = 0;
  // Device pixels the upper and the lower arches are moved by from their place above their jaws.
  TCanvasPoint ArchShift[2];

private:
  TQuarnPrinter& Printer;
};

class TLateralSheet : public TSheet {
public:
  explicit TLateralSheet(TQuarnPrinter& Core) : TSheet(Core), FJaws(Core) {}

  // The landscape lateral sheet: every visible stage and simulation superimposed, the jaws
  // inset, legend, one simulation's parameters and the change column. Enlargement in percent.
  TSheetResult PrintLateral(double Enlargement);
  // "Lateral - MoreStages - NoArches": the landscape lateral sheet in a 1.5 x larger font without
  // logo, scale marks, header or arches; the stages' ages, the first simulation's legend and
  // parameters and one change column from row 2 (continued on further pages).
  TSheetResult PrintLateral2(double Enlargement);
  // "Lateral2 - MoreStages": the landscape lateral sheet with the change column at x 0.87 and only
  // the extraction type below the parameters.
  TSheetResult PrintLateral3(double Enlargement);

  // Where the last sheet put its parts, device pixels of its first page: the tracings, the box of
  // the cranial base landmarks ("n", "s", "ar", "ba", "op") of every data set drawn, the upper and
  // the lower arches of the inset.
  struct TLateralLayout {
    TPageRect Tracings, CranialBase, UpperArches, LowerArches;
  };
  TLateralLayout LateralLayout() const { return FLayout; }

  // The text row and page fraction across of a sheet's note.
  struct TNotePlace {
    int Row;
    double X;
  };

private:
  // The landscape lateral sheet with its change column at ChangeX (values 0.08 further right).
  TSheetResult PrintLateralSheet(const std::string& Name, double Enlargement, double ChangeX, EParameterTail Tail);
  // A sheet printed before leaves nothing behind: each lays its page out afresh.
  void ForgetLayout();
  // One line of the change column: a block's heading, a variable's label and value, or an empty
  // row.
  struct TChangeLine {
    std::string Label, Value;
    TColor Color = 0;
    bool Bold = false;
    bool Heading = false;
  };
  void CollectChanges(std::vector<TChangeLine>& Lines, const IXMLPointData& Lateral, TColor Color) const;
  // Where a change column goes: from FirstRow to row 49 at LabelX, values ValueOffset further
  // right, both moved left and apart as far as the widest texts need to stay on the page and
  // clear of each other; rows where the jaws inset, the tracings or the band's texts lie are
  // passed over. A block (a heading and its variables) is never split: the blocks the first page
  // cannot hold whole continue on further pages, under the patient header, in as many columns as
  // fit across.
  struct TChangeColumn {
    int FirstRow = 33;
    double LabelX = 0.89, ValueOffset = 0.08;
  };
  void PrintChangeColumn(const std::vector<TChangeLine>& Lines, const TChangeColumn& Column);

  // The tracings and the jaws inset, placed below the band's texts and inside the page, the
  // tracings reduced when they do not fit whole, with a note at Note; the inset's lines and the
  // tracings' box are kept for the change column.
  void PrintLateralTracingsFitted(double Enlargement, bool ShowArches, TNotePlace Note);
  // The cranial base landmarks of every data set the tracing shows, placed by AT.
  std::vector<TCanvasPoint> CranialBaseOnPage(const TAffineTransformation& AT) const;
  // The leftmost device x the jaws inset reaches above device y Y, at its place on the page; the
  // page's right margin when it reaches none.
  int InsetLeftAbove(double Enlargement, bool ShowArches, int Y);

  TJawsInset FJaws;
  std::unique_ptr<TRecordingCanvas> FInsetDrawn;
  TPageFit FInsetFit;
  TPageRect FTracingBox;
  TLateralLayout FLayout;
};
