#pragma once
// The sample patient with every stage and simulation visible, the shipped regimens and settings,
// and a report printer on a recording device (A4 at 300 dpi) or on a QPrinter writing a PDF.

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QPageSize>
#include <QPrinter>

#include "display/DrawingSettings.h"
#include "display/Regimen.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Stage.h"
#include "model/XMLWriter.h"
#include "printing/PrintDevice.h"
#include "printing/QuarnPrinter.h"
#include "simulation/Simulation.h"
#include "tests/common/ShippedReferences.h"
#include "tests/display/GLTestContext.h"

// Opens the protected helpers of the printer to the tests.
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
