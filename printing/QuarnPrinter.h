#pragma once
// The report printer: the one object through which the report sheets reach the chosen printer.
// It holds the page metrics of the job in progress, the logo and the conversions from
// millimetres, page percentages and text rows to device pixels, prints the parts every sheet
// shares (scale marks, logo, patient header, text rows, simulation parameters, measurement
// cells) and draws the tracings of all visible stages and simulations of one analysis.
//
// Units: landmarks are in hundredths of a millimetre; ScaleX and ScaleY turn them into device
// pixels. Text goes on 50 text rows (row N has its top at (N x 0.02 - 0.01) of the page height)
// at fractions of the page width.
//
// Every sheet is one print job titled "Quarn4 - " + the sheet's name. A sheet that fails (a
// missing definition, an unreadable value, a refused job) drops its own job and answers the
// message; the printer is then ready for the next sheet. A simulation whose "Reference1" names a
// stage the patient lacks is no failure: it has no tracing and its line no date.
// A text row that does not fit the page is left out and counted, and the sheet says so on the
// page; the change columns of the landscape lateral sheets, the legend and parameter lines the
// top of a lateral sheet cannot hold and the articulator sheet's legend and coordinate table
// continue on further pages instead, each headed by the patient. On the lateral sheets the
// tracings and the jaws inset are kept inside the page and clear of the texts, the inset's arches
// off the cranial base; a full head too large for its page is reduced, and the sheet says so. Printing never touches the process-wide date settings:
// dates are written with the printer's DateFormat.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/drawing/AffineTransformation.h"
#include "display/drawing/PageCanvas.h"
#include "model/Bitmap32.h"
#include "model/Date.h"
#include "model/XMLForward.h"
#include "printing/PlacedCanvas.h"
#include "printing/PrintDevice.h"

class TDrawingSettings;
class TXMLRegimens;

// How a sheet ended: Printed, or not with the message to show. RowsLeftOut counts the text
// rows that did not fit its page.
struct TSheetResult {
  bool Printed = false;
  std::string Message;
  int RowsLeftOut = 0;
};

class TQuarnPrinter {
public:
  // No patient, Designation "Name", no switches, no device, no logo.
  TQuarnPrinter() = default;

  // The chosen printer (or PDF file); the print dialog sets it. Not owned.
  TPrintDevice* Device = nullptr;
  IXMLEnvironment Environment;
  // The text printed beside the logo.
  std::string UserName;
  IXMLPatient Patient;
  // Shared with the views; not owned.
  TXMLRegimens* Regimens = nullptr;
  const TDrawingSettings* DS = nullptr;
  // "Name": measurement cells are labelled with the definition's name; anything else
  // (in practice "Definition"): with the variable's Id.
  std::string Designation = "Name";
  // The job's date format; the process-wide one is never changed by printing.
  TShortDateSettings DateFormat{"dd-mm-yyyy", '-', 70};

  // Device pixels per hundredth of a millimetre of the job in progress.
  double ScaleX = 0, ScaleY = 0;

  // Reads the logo from a BMP file; any failure leaves the printer without a logo, silently.
  void LoadLogo(const std::string& FileName);
  bool HasLogo() const { return !FLogo.Empty(); }

  // Millimetres to device pixels: Floor(W x X / W_MM), Floor(H x Y / H_MM).
  int MMToX(double X) const;
  int MMToY(double Y) const;
  // Percent of the page to device pixels: Floor((W - 1) x X / 100), Floor((H - 1) x Y / 100).
  int PercentToX(double X) const;
  int PercentToY(double Y) const;

  // Opens the job "Quarn4 - " + Name, takes the page metrics and prints the logo when asked.
  // Raises EPrintError without a device or when it refuses the job.
  void BeginPrintingPortrait(const std::string& Name, bool ShowLogo);
  void BeginPrintingLandscape(const std::string& Name, bool ShowLogo);
  // Says on the page how many rows were left out, if any, then closes and sends the job.
  void EndPrinting();
  // The logo 8 mm high inside the frame's bottom-left corner, UserName beside it.
  void PrintLogo();
  // The closed frame 2 mm inside the paper's edges and on it the two 100 mm scale marks from its
  // bottom-right corner, black, in the current pen width.
  void PrintFrame();
  // The frame's rectangle in device pixels; everything a sheet prints lies inside it.
  TPageRect FrameRect() const;
  // Fills, then outlines, of every visible stage and every visible simulation that refers to a
  // stage the patient has, in their colours.
  void PrintAllDrawings(TPageCanvas& ACanvas, const TAffineTransformation& AT, const std::string& AnalysisType);
  void PrintAllDrawingsFill(TPageCanvas& ACanvas, const TAffineTransformation& AT, const std::string& AnalysisType);
  void PrintAllDrawingsDraw(TPageCanvas& ACanvas, const TAffineTransformation& AT, const std::string& AnalysisType);

  // The placement of a tracing on the page: turned by Rotation degrees counter-clockwise (y up),
  // enlarged by K with the y axis turned over, the landmark origin Dx, Dy hundredths of a
  // millimetre from the page's top-left corner. A landmark (x, y) lands on
  // X = K ScaleX (x cos L - y sin L) + Dx ScaleX, Y = -K ScaleY (x sin L + y cos L) + Dy ScaleY.
  static TAffineTransformation TracingPlacement(double Rotation, double K, double ScaleX, double ScaleY, double Dx,
                                                double Dy);

  // --- sheets --------------------------------------------------------------------------------
  // The landscape lateral sheet: every visible stage and simulation superimposed, the jaws
  // inset, legend, one simulation's parameters and the change column. Enlargement in percent.
  TSheetResult PrintLateral(double Enlargement);
  // The portrait lateral sheet; Raw: the full-head sheet (every data set, no ages, no summary).
  // Defs: the lateral definitions of the active definition set.
  TSheetResult PrintLateralPortrait(double Enlargement, const IXMLVariableDefs& Defs, bool Raw);
  // The jaws inset of the landscape lateral sheets, on the open job's canvas.
  void PrintJaws(TPageCanvas& ACanvas, double Enlargement, bool ShowArches);
  // Where the last landscape lateral sheet put its parts, device pixels of its first page: the
  // tracings, the box of the cranial base landmarks ("n", "s", "ar", "ba", "op") of every data set
  // drawn, the upper and the lower arches of the inset.
  struct TLateralLayout {
    TPageRect Tracings, CranialBase, UpperArches, LowerArches;
  };
  TLateralLayout LateralLayout() const { return FLayout; }
  // The fixed grid of 34 lateral measurement cells in three columns (device pixels).
  void PrintLateralMorphologicalSummary(const IXMLVariables& DV, const IXMLVariableDefs& Defs, int PX1, int PX2,
                                        int PX3, int PY, int Spacing, int PFieldWidth, int PFieldHeight,
                                        bool ShowCaption);

  // --- variables and coordinates sheets, patient letter ---------------------------------------
  // The ruled table of the analysis View: one row per group and visible definition of Defs, one
  // column per visible stage, then simulation, that has the analysis. Rows and columns the page
  // cannot hold continue on further pages, which repeat the headings.
  TSheetResult PrintVariables(const std::string& View, const IXMLVariableDefs& Defs);
  // The table on the open job, from its current page on; each page is headed by the patient and
  // View, and numbered when there are several.
  void PrintTable(const std::string& View, const IXMLVariableDefs& Defs);
  // The caption row of the data sets First to First + Count - 1 (in table order) at the table's
  // left edge XOffset and row top POffset, fields PFieldWidth by PFieldHeight device pixels.
  void PrintCaption(const std::string& View, int XOffset, int POffset, int PFieldWidth, int PFieldHeight,
                    int First = 0, int Count = 4);
  // Header line and lateral summary grid of every visible stage with a Lateral analysis and of
  // the simulations that start from it; the grids interleave, as many per page as fit.
  TSheetResult PrintStructuredVariables(const std::string& View, const IXMLVariableDefs& Defs);
  // The landmark coordinates in millimetres (signs turned, as on the tracing) of every visible
  // stage with the analysis and of the first simulation that qualifies; landmarks and columns
  // beyond the page continue on further pages. "Articulator": no job, not printed, with a
  // message saying why.
  TSheetResult PrintCephalometricCoordinates(const std::string& Analysis);

  // The folder of the letter texts, one UTF-8 file per language ("English.txt", ...); the main
  // window sets it to the installation's "System/Letter/".
  std::string LetterFolder;
  // The explanation letter in Language ("Danish", "English", "EnglishUS", "German",
  // "Groenlandica"). Refused before any job for another language (the message
  // 'Language "X" not supported for letters'), without a visible stage, or when the texts cannot
  // be read. Printed with a Message when sentences had to be left out (no valid birth date).
  TSheetResult PrintLetter(const std::string& Language);
  // Append the language's 57 letter texts and the two forms after 1 (ReadLetterTexts) in index
  // order; raise EFileError naming the file when it is missing, malformed or incomplete.
  void InitDKLetter(std::vector<std::string>& Items) const;
  void InitDELetter(std::vector<std::string>& Items) const;
  void InitUSLetter(std::vector<std::string>& Items) const;
  void InitGLLetter(std::vector<std::string>& Items) const;

  // --- lateral variants, frontal, arch, articulator and one-stage portrait sheets ----------------
  // "Lateral - MoreStages - NoArches": the landscape lateral sheet in a 1.5 x larger font without
  // logo, scale marks, header or arches; the stages' ages, the first simulation's legend and
  // parameters and one change column from row 2 (continued on further pages).
  TSheetResult PrintLateral2(double Enlargement);
  // "Lateral2 - MoreStages": the landscape lateral sheet with the change column at x 0.87 and only
  // the extraction type below the parameters.
  TSheetResult PrintLateral3(double Enlargement);
  // The landscape frontal sheet: every visible data set's frontal tracing, the legend of the
  // stages with their skeletal ages and one simulation.
  TSheetResult PrintFrontal(double Enlargement);
  // The portrait frontal sheet: the tracings, the stages with their ages and the frontal summary
  // of seven cells. Defs: the frontal definitions of the active definition set.
  TSheetResult PrintFrontalPortrait(double Enlargement, const IXMLVariableDefs& Defs);
  // The portrait arch sheets: one arch's tracings, every stage that has the arch and the
  // simulations of those stages. Defs is accepted and not read.
  TSheetResult PrintUpperArch(double Enlargement, const IXMLVariableDefs& Defs);
  TSheetResult PrintLowerArch(double Enlargement, const IXMLVariableDefs& Defs);
  // The portrait articulator sheet: the mirrored articulator tracings, the legend with pin
  // heights and the table of the articulator landmarks in millimetres, one column per listed
  // stage or simulation; columns past the fourth continue on further pages. Defs is not read.
  TSheetResult PrintArticulator(double Enlargement, const IXMLVariableDefs& Defs);
  // "Lateral - OneStage" and "Lateral2 - OneStage": the portrait lateral sheet titled "Lateral 2"
  // with the parameter column at x 0.75 and only the extraction type below it. The two print
  // the same page.
  TSheetResult PrintLateralPortrait2(double Enlargement, const IXMLVariableDefs& Defs, bool Raw);
  TSheetResult PrintLateralPortrait3(double Enlargement, const IXMLVariableDefs& Defs, bool Raw);
  // "Upper/Lower Arch": both arches of the current stage (lower left, upper right, both in the
  // middle with the upper one mirrored), its legend line and the arches summary. Without a
  // current stage nothing is printed and the result says so. Defs: the active definition set.
  TSheetResult PrintUpperLowerArchPortrait(double Enlargement, const IXMLVariableDefsSet& Defs);
  // The arches summary: the lower arch's teeth and dimensions in the first column, its
  // discrepancies and Bolton ratios in the second, the upper arch's in the third; row i at
  // PY + i x PFieldHeight x Spacing (device pixels), row 12 empty.
  void PrintArchesMorphologicalSummary(const IXMLVariables& UpperDV, const IXMLVariables& LowerDV,
                                       const IXMLVariableDefsSet& DefsSet, int PX1, int PX2, int PX3, int PY,
                                       int Spacing, int PFieldWidth, int PFieldHeight, bool ShowCaption);

protected:
  // The page of the open job; raises EPrintError without one.
  TPageCanvas& Canvas();
  // Starts the next page of the open job in the current font.
  void NewPage();
  // Opens the job, runs Body, ends the job; on any error drops the job and answers the message.
  TSheetResult RunSheet(const std::string& Name, EPageOrientation Orientation, bool ShowLogo,
                        const std::function<void()>& Body);

  // GetRegimen of Regimens: that Id, else "Complete", else null.
  IXMLRegimen FindRegimen(const std::string& Name) const;
  // The text's top-left corner at x = Floor(W x Fraction) on the row's top; a row that does not
  // fit the page is left out and counted.
  void PrintTextAt(const std::string& Text, int Row, double Fraction);
  // The identifier, " - ", first and last name, bold at 1.5 x the size, on row 1.
  void PrintPatientHeader(double Fraction);
  // One parameter line: the element name as label and its text as value, on Row, which then
  // advances; nothing for the text "0" or a parameter the simulation lacks.
  void PrintSimulationParameter(int& Row, const std::string& Frame, const std::string& Parameter,
                                const IXMLSimulation& Simulation, double LabelX, double ValueX);
  // One measurement cell at (X, Y) device pixels, Width wide: label and unit when Caption,
  // value, mean and deviation right-aligned, the deviation and interpretation red at most -0.5,
  // green from 0.5. Nothing when DV has no variable Id; raises EXMLError when a caption is
  // wanted and Defs has no definition of Id.
  void PrintVariableField(int X, int Y, const std::string& Id, const IXMLVariables& DV, const IXMLVariableDefs& Defs,
                          int Width, bool Caption);

  // The current font of the page; the sheets change it through these.
  void SetFont(const std::string& Family, int Size, bool Bold);
  void SetFontStyle(bool Bold);
  // A stage's or simulation's colour from the settings ("Stage.Colors." + type).
  TColor StageColor(const IXMLStage& Stage) const;
  TColor SimulationColor(const IXMLSimulation& Simulation) const;
  // The date in DateFormat; empty for no date.
  std::string FormatDate(double Date) const;

  // --- parts of the frontal, arch, articulator and one-stage portrait sheets ---------------------
  // Brush clear, "Arial" black; the patient header on row 1 and "Enlargement: " + the
  // enlargement + "%" on row 3, both at X.
  void PrintSheetHeading(double Enlargement, double X);
  // A stage's legend line in its colour: "Stage N (type)" at StageX, "- " + its date at DateX
  // when valid, "SkelAge" at SkelX and the skeletal age at AgeX when it is more than zero days.
  void PrintStageLegend(const IXMLStage& Stage, int Row, double StageX, double DateX, double SkelX, double AgeX);
  // The stage's ages that are not empty, in the current colour, each label at LabelX and its
  // text at TextX: "ChronologicalAge" on Row, "DentalAge" on Row + 1, "SkeletalAge" on Row + 2.
  void PrintStageAges(const IXMLStage& Stage, int Row, double LabelX, double TextX);
  // A simulation's legend line in its colour: "Sim N (type)" at SimX, "- " + its expected date
  // at DateX when its reference stage has a valid date.
  void PrintSimulationLegend(const IXMLSimulation& Simulation, int Row, double SimX, double DateX);
  // The skeletal age's text when it is a period of more than zero days; empty otherwise
  // (empty, "Adult", not an age).
  static std::string PositiveSkeletalAge(const IXMLStage& Stage);
  // The reference stage's date plus the period in months x 365.25 / 12 days; -1 for a
  // simulation of no stage or of a stage without a valid date.
  double SimulationDate(const IXMLSimulation& Simulation) const;

  // AT moved just enough that the tracings of the analysis it places lie inside the box (device
  // pixels), found by drawing them on a recording canvas first; AT itself when they already do.
  // Tracings larger than the box keep their left or top edge at the box's.
  TAffineTransformation FitTracings(const TAffineTransformation& AT, const std::string& AnalysisType, int Left,
                                    int Top, int Right, int Bottom);

  double W_MM = 0, H_MM = 0;
  int W = 0, H = 0;

  // --- helpers of the variables, coordinates and letter sheets --------------------------------
  // The lowest y (device pixels) text may reach: above the logo and the name beside it.
  int PageContentBottom() const;
  // The device y of the logo's bottom edge.
  int LogoBottom() const;
  // Starts the next page with the logo; the font stays.
  void NewPageWithLogo();
  // "Page N of M" at the bottom right, in black; nothing for a one-page sheet.
  void PrintPageNumber(int Page, int Pages);
  // The stage whose No equals the simulation's "Reference1"; null for "None" or no such stage.
  IXMLStage StageOfSimulation(const IXMLSimulation& Simulation) const;
  // Text shortened with an ellipsis to at most Room device pixels in the current font.
  std::string FitText(const std::string& Text, int Room);

private:
  void BeginPrinting(const std::string& Name, EPageOrientation Orientation, bool ShowLogo);
  void PrintAllDrawingsPass(TPageCanvas& ACanvas, const TAffineTransformation& AT, const std::string& AnalysisType,
                            bool Fill);
  // What follows the parameter lines of a simulation.
  enum class EParameterTail {
    ExtractionType,       // the extraction-type line, its row taken only when printed
    ExtractionTypeRow,    // the extraction-type line, its row taken whether printed or not
    ExtractedTeeth,       // the extraction type, then the extracted teeth (empty when none)
    TeethAndDescription,  // the extraction type, the teeth ("None" when none) and the description
  };
  // Right: where a wrapped description ends, in device pixels; 0 for near the page's edge.
  void PrintSimulationParameterColumn(int& Row, const IXMLSimulation& Simulation, double LabelX, double ValueX,
                                      EParameterTail Tail, int Right = 0);
  // The landscape lateral sheet with its change column at ChangeX (values 0.08 further right).
  TSheetResult PrintLateralSheet(const std::string& Name, double Enlargement, double ChangeX, EParameterTail Tail);
  // The portrait lateral sheet with its parameter column at LabelX and ValueX.
  TSheetResult PrintLateralPortraitSheet(const std::string& Name, double Enlargement, const IXMLVariableDefs& Defs,
                                         bool Raw, double LabelX, double ValueX, EParameterTail Tail);
  // The frontal sheets and the arch sheets, each pair one body.
  TSheetResult PrintFrontalSheet(double Enlargement, const IXMLVariableDefs& Defs, bool Portrait);
  TSheetResult PrintArchSheet(const std::string& Analysis, double Enlargement);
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

  // --- keeping texts, tracings and the jaws inset of the lateral sheets apart ------------------
  // While a band is open the texts printed go on the rows up to LastRow; a text on a later row is
  // kept for a continuation page. The band's texts are remembered as boxes.
  void OpenBand(int LastRow);
  void CloseBand();
  // The texts kept from the band, on a further page under the patient header.
  void PrintKeptTexts();
  // The lowest device y the band's texts reached; 0 without any.
  int BandBottom() const;
  // The page less its margin: where tracings may go.
  TPageRect PrintableRect() const;
  // How a dry run's drawing is moved into Room: just enough to lie inside it; a drawing taller
  // than the room keeps its bottom edge at the room's and is cut at its top, a wider one keeps its
  // left edge and is cut at its right.
  struct TFit {
    int Dx = 0, Dy = 0;
    TPageRect Box;  // where the drawing lies on the page once moved and cut
  };
  static TFit FitInto(const TPageRect& Drawn, const TPageRect& Room);
  // The landscape lateral sheets' tracings and jaws inset, placed below the band's texts and
  // inside the page; the inset's lines and the tracings' box are kept for the change column.
  void PrintLateralTracingsFitted(double Enlargement, bool ShowArches);
  // The cranial base landmarks of every data set the tracing shows, placed by AT.
  std::vector<TCanvasPoint> CranialBaseOnPage(const TAffineTransformation& AT) const;
  // The leftmost device x the jaws inset reaches above device y Y, at its place on the page; the
  // page's right margin when it reaches none.
  int InsetLeftAbove(double Enlargement, bool ShowArches, int Y);
  struct TKeptText {
    std::string Text;
    int Row;
    double Fraction;
    TColor Color;
    int Size;
    bool Bold;
  };
  // Dry runs of the inset: 0 draws it all, 1 the upper arches only, 2 the lower ones only.
  int FInsetArchesOnly = 0;
  // Device pixels the upper and the lower arches are moved by from their place above their jaws.
  TCanvasPoint FArchShift[2];
  int FBandLastRow = 0;
  int FBandBottom = 0;
  std::vector<TPageRect> FBandBoxes;
  std::vector<TKeptText> FKept;
  std::unique_ptr<TRecordingCanvas> FInsetDrawn;
  TFit FInsetFit;
  TPageRect FTracingBox;
  TLateralLayout FLayout;
  std::unique_ptr<TPlacedCanvas> FPage;

  TBitmap32 FLogo;
  std::string FFontFamily = "Arial";
  int FFontSize = 8;
  bool FFontBold = false;
  std::set<int> FRowsLeftOut;
};
