#pragma once
// The printer core: the one object through which the report sheets reach the chosen printer.
// It holds the page set-up of the job in progress, the logo and the conversions from
// millimetres, page percentages and text rows to device pixels, the current pen and font, and
// prints the parts every sheet is made of (scale marks, logo, patient header, text rows,
// simulation parameters, measurement cells, page breaks) and the tracings of all visible stages
// and simulations of one analysis. Each sheet is a class of its own that prints through the core
// (printing/Sheet.h); the sheet table (printing/SheetTable.h) lists them.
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
// page. Printing never touches the process-wide date settings: dates are written with the
// printer's DateFormat.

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

  // The folder of the letter texts, one UTF-8 file per language ("English.txt", ...); the main
  // window sets it to the installation's "System/Letter/".
  std::string LetterFolder;

  // --- what the sheets print with ----------------------------------------------------------------
  // The page of the job in progress: physical size in millimetres and in device pixels, taken
  // anew when a job begins.
  double W_MM = 0, H_MM = 0;
  int W = 0, H = 0;

  // The page of the open job; raises EPrintError without one.
  TPageCanvas& Canvas();
  // Starts the next page of the open job in the current font (the page break).
  void NewPage();
  // Starts the next page with the logo; the font stays.
  void NewPageWithLogo();
  // Opens the job, runs Body, ends the job; on any error drops the job and answers the message.
  TSheetResult RunSheet(const std::string& Name, EPageOrientation Orientation, bool ShowLogo,
                        const std::function<void()>& Body);

  // The current font of the page; the sheets change it through these.
  void SetFont(const std::string& Family, int Size, bool Bold);
  void SetFontStyle(bool Bold);
  const std::string& FontFamily() const { return FFontFamily; }
  int FontSize() const { return FFontSize; }
  // The size the next sheet starts from, the page left as it is (its job may be over).
  void KeepFontSize(int Size) { FFontSize = Size; }

  // GetRegimen of Regimens: that Id, else "Complete", else null.
  IXMLRegimen FindRegimen(const std::string& Name) const;
  // A stage's or simulation's colour from the settings (DataSetColor of its type).
  TColor StageColor(const IXMLStage& Stage) const;
  TColor SimulationColor(const IXMLSimulation& Simulation) const;
  // The date in DateFormat; empty for no date.
  std::string FormatDate(double Date) const;
  // The stage whose No equals the simulation's "Reference1"; null for "None" or no such stage.
  IXMLStage StageOfSimulation(const IXMLSimulation& Simulation) const;

  // The text's top-left corner at x = Floor(W x Fraction) on the row's top; a row that does not
  // fit the page is left out and counted.
  void PrintTextAt(const std::string& Text, int Row, double Fraction);
  // Text shortened with an ellipsis to at most Room device pixels in the current font.
  std::string FitText(const std::string& Text, int Room);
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
  // "Page N of M" at the bottom right, in black; nothing for a one-page sheet.
  void PrintPageNumber(int Page, int Pages);

  // The lowest y (device pixels) text may reach: above the logo and the name beside it.
  int PageContentBottom() const;
  // The device y of the logo's bottom edge.
  int LogoBottom() const;
  // The page less its margin: where tracings may go.
  TPageRect PrintableRect() const;
  // AT moved just enough that the tracings of the analysis it places lie inside the box (device
  // pixels), found by drawing them on a recording canvas first; AT itself when they already do.
  // Tracings larger than the box keep their left or top edge at the box's.
  TAffineTransformation FitTracings(const TAffineTransformation& AT, const std::string& AnalysisType, int Left,
                                    int Top, int Right, int Bottom);

  // The texts at the top of a page kept clear of what goes below them: while a band is open the
  // texts printed go on the rows up to LastRow; a text on a later row is kept for a continuation
  // page. The band's texts are remembered as boxes.
  void OpenBand(int LastRow);
  void CloseBand();
  // The texts kept from the band, on a further page under the patient header.
  void PrintKeptTexts();
  // The lowest device y the band's texts reached; 0 without any.
  int BandBottom() const { return FBandBottom; }
  // Where the band's texts lie on the page.
  const std::vector<TPageRect>& BandBoxes() const { return FBandBoxes; }

private:
  void BeginPrinting(const std::string& Name, EPageOrientation Orientation, bool ShowLogo);
  void PrintAllDrawingsPass(TPageCanvas& ACanvas, const TAffineTransformation& AT, const std::string& AnalysisType,
                            bool Fill);
  struct TKeptText {
    std::string Text;
    int Row;
    double Fraction;
    TColor Color;
    int Size;
    bool Bold;
  };
  int FBandLastRow = 0;
  int FBandBottom = 0;
  std::vector<TPageRect> FBandBoxes;
  std::vector<TKeptText> FKept;
  std::unique_ptr<TPlacedCanvas> FPage;

  TBitmap32 FLogo;
  std::string FFontFamily = "Arial";
  int FFontSize = 8;
  bool FFontBold = false;
  std::set<int> FRowsLeftOut;
};
