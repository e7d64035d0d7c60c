#pragma once
// The sample patient with every stage and simulation visible, the shipped regimens and settings,
// and a report printer on a recording device (A4 at 300 dpi) or on a QPrinter writing a PDF.

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPageSize>
#include <QPrinter>

#include "display/drawing/DrawingSettings.h"
#include "display/drawing/Regimen.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLWriter.h"
#include "printing/ArchSheets.h"
#include "printing/ArticulatorSheet.h"
#include "printing/CoordinatesSheet.h"
#include "printing/FrontalSheet.h"
#include "printing/LateralPortraitSheet.h"
#include "printing/LateralSheet.h"
#include "printing/PatientLetter.h"
#include "printing/PrintDevice.h"
#include "printing/QuarnPrinter.h"
#include "printing/VariablesSheets.h"
#include "tests/common/ShippedReferences.h"
#include "tests/display/GLTestContext.h"

// The printer core as the tests use it.
class TTestPrinter : public TQuarnPrinter {
public:
  using TQuarnPrinter::Canvas;
  using TQuarnPrinter::FindRegimen;
  using TQuarnPrinter::H;
  using TQuarnPrinter::H_MM;
  using TQuarnPrinter::PrintPatientHeader;
  using TQuarnPrinter::PrintSimulationParameter;
  using TQuarnPrinter::PrintTextAt;
  using TQuarnPrinter::PrintVariableField;
  using TQuarnPrinter::SetFont;
  using TQuarnPrinter::W;
  using TQuarnPrinter::W_MM;
};

struct TShippedPrinting {
  TXMLRegimens Regimens{kQuarnFolder};
  TXMLDocument EnvironmentDoc;
  IXMLEnvironment Environment;
  TShippedPrinting() {
    Regimens.SetBaseRegimen("Complete");
    for (int i = 0; i < Regimens.GetSize(); ++i) {
      const IXMLRegimen r = Regimens.GetRegimenWithIndex(i);
      for (IXMLDrawing d = r->GetFirstDrawing(); d; d = r->GetNextDrawing(d))
        d->SetPredefinedStructures(Shipped().Refs.PredefinedStructures);
    }
    EnvironmentDoc.LoadFromFile(kResources / "Quarn.cfg");
    Environment = GetEnvironment(EnvironmentDoc);
  }
};

inline TShippedPrinting& ShippedPrinting() {
  static TShippedPrinting shipped;
  return shipped;
}


struct TPrinterFixture {
  std::unique_ptr<TXMLDocument> Doc;
  IXMLPatient Patient;
  TDrawingSettings DS;
  TRecordingPrintDevice Device{300};
  TTestPrinter Printer;

  explicit TPrinterFixture(const std::string& Text = FileBytes(kSample)) {
    TestGuiApplication();
    Doc = LoadPatientText(Text, "sample", Shipped().Refs);
    Patient = GetPatient(*Doc);
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
    for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s))
      s->SetVisible(true);
    Remeasure();
    Printer.Device = &Device;
    Printer.Patient = Patient;
    Printer.Environment = ShippedPrinting().Environment;
    Printer.Regimens = &ShippedPrinting().Regimens;
    Printer.DS = &DS;
    Printer.UserName = "Dr. Hansen, Orthodontics";
    Printer.LoadLogo((kResources / "System" / "QuarnLogo.bmp").string());
  }

  // Only the stages and simulations whose numbers are listed are visible.
  void ShowOnly(const std::string& StageNos, const std::string& SimulationNos) {
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s))
      s->SetVisible(StageNos.find(s->No()) != std::string::npos);
    for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s))
      s->SetVisible(SimulationNos.find(s->No()) != std::string::npos);
    Remeasure();
  }

  // The variables measured again, as the program does after the visible data sets changed: the
  // changes are taken against the previous visible stage or the simulation's reference stage.
  void Remeasure() { Patient->UpdateAllVariables(Shipped().Refs.VariableDefinitions, Shipped().Refs.PredefinedStructures); }

  IXMLVariableDefs LateralDefs() const { return Shipped().Refs.VariableDefinitions->GetVariableDefs("Lateral"); }

  // The texts of the last job in call order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& c : Device.Jobs.back()->Canvas.Calls)
      if (c.Op == TRecordingCanvas::EOp::TextOut) texts.push_back(c.Text);
    return texts;
  }
  // The texts of every page of the last job, in order.
  std::vector<std::string> AllTexts() const {
    std::vector<std::string> texts;
    const auto& job = *Device.Jobs.back();
    for (int p = 0; p < job.PageCount(); ++p)
      for (const auto& c : job.Page(p).Calls)
        if (c.Op == TRecordingCanvas::EOp::TextOut) texts.push_back(c.Text);
    return texts;
  }
  // The text calls of the last job's first page, in order.
  std::vector<const TRecordingCanvas::TCall*> TextCalls() const {
    std::vector<const TRecordingCanvas::TCall*> calls;
    for (const auto& c : Device.Jobs.back()->Canvas.Calls)
      if (c.Op == TRecordingCanvas::EOp::TextOut) calls.push_back(&c);
    return calls;
  }
  // The top of text row N of the last job's page, in device pixels.
  int RowY(int Row) const { return int(std::floor((Row * 0.02 - 0.01) * Device.Metrics().Height)); }
  int X(double Fraction) const { return int(std::floor(Device.Metrics().Width * Fraction)); }
  // The first text call of the last job equal to Text; null when none.
  const TRecordingCanvas::TCall* FindText(const std::string& Text) const {
    for (const auto& c : Device.Jobs.back()->Canvas.Calls)
      if (c.Op == TRecordingCanvas::EOp::TextOut && c.Text == Text) return &c;
    return nullptr;
  }
};

// A QPrinter writing a PDF file in the build tree at Dpi.
inline std::unique_ptr<QPrinter> PdfPrinter(const std::filesystem::path& File, int Dpi = 300) {
  TestGuiApplication();
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(File.string()));
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setResolution(Dpi);
  return printer;
}

// The standard output of a shell command; empty when it failed.
inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    if (pclose(p) != 0) out.clear();
  }
  return out;
}

// True when the parts occur in the text in the order given.
inline bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& p : parts) {
    at = text.find(p, at);
    if (at == std::string::npos) return false;
    at += p.size();
  }
  return true;
}

// The sheet printed into a PDF of the build tree; false when it failed.
inline bool PrintPdf(TPrinterFixture& f, const std::string& stem, const std::function<TSheetResult()>& sheet,
                     int Dpi = 600) {
  const std::filesystem::path pdf = std::filesystem::absolute(stem + ".pdf");
  std::filesystem::remove(pdf);
  auto printer = PdfPrinter(pdf, Dpi);
  TQPrinterDevice device(*printer);
  f.Printer.Device = &device;
  const TSheetResult r = sheet();
  f.Printer.Device = &f.Device;
  EXPECT_TRUE(r.Printed) << r.Message;
  return r.Printed && std::filesystem::exists(pdf);
}

// A word of a PDF page as pdftotext -bbox places it, in points from the page's top-left corner.
struct TPdfWord {
  int Page = 0;
  double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
  double PageWidth = 0, PageHeight = 0;
  std::string Text;
};

// Every word of the PDF; empty when poppler-utils are not available.
inline std::vector<TPdfWord> PdfWords(const std::string& pdf) {
  const std::string html = Output("pdftotext -bbox " + pdf + " -");
  std::vector<TPdfWord> words;
  const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  int pageNo = 0;
  double width = 0, height = 0;
  std::size_t at = 0;
  while (at < html.size()) {
    const std::size_t next = html.find('<', at + 1);
    const std::string tag = html.substr(at, next == std::string::npos ? std::string::npos : next - at);
    std::smatch m;
    if (std::regex_search(tag, m, page) && m.position(0) == 0) {
      ++pageNo;
      width = std::stod(m[1]);
      height = std::stod(m[2]);
    } else if (tag.rfind("<word", 0) == 0) {
      const std::size_t end = html.find("</word>", at);
      const std::string full = html.substr(at, end + 7 - at);
      if (std::regex_search(full, m, word))
        words.push_back({pageNo, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), width, height,
                         m[5]});
    }
    at = next == std::string::npos ? html.size() : next;
  }
  return words;
}

// The PDF's text with every run of blanks and line ends made one blank.
inline std::string PlainPdfText(const std::string& pdf) {
  const std::string text = Output("pdftotext -layout " + pdf + " -");
  std::string plain;
  for (const char ch : text) {
    const bool blank = ch == ' ' || ch == '\n' || ch == '\f';
    if (blank && (plain.empty() || plain.back() == ' ')) continue;
    plain += blank ? ' ' : ch;
  }
  return plain;
}

// Turns every page of the PDF into stem.png, stem-2.png, ... at 100 dpi.
inline void PdfPages(const std::string& stem) {
  const std::string info = Output("pdfinfo " + stem + ".pdf");
  const std::size_t at = info.find("Pages:");
  const int pages = at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
  for (int p = 1; p <= pages; ++p) {
    const std::string out = p == 1 ? stem : stem + "-" + std::to_string(p);
    EXPECT_EQ(std::system(("pdftoppm -png -r 100 -f " + std::to_string(p) + " -l " + std::to_string(p) +
                           " -singlefile " + stem + ".pdf " + out).c_str()),
              0);
  }
}

// The de_DE locale for the guard's life time, the previous one afterwards.
struct TGermanLocale {
  std::string Saved;
  TGermanLocale() {
    const char* old = std::setlocale(LC_ALL, nullptr);
    Saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
  }
  ~TGermanLocale() { std::setlocale(LC_ALL, Saved.c_str()); }
};
