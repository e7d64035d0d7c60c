#pragma once
// The printing group: the report printer and the print dialog, made at start-up, and File Print.

#include <memory>
#include <string>
#include <vector>

class TCommandDispatcher;
class TQuarnPrintDialog;
class TQuarnPrinter;
struct TCommandContext;
struct TPrintReport;

class TPrintingCommands {
public:
  explicit TPrintingCommands(TCommandContext& Ctx);
  ~TPrintingCommands();
  // File Print.
  void Register(TCommandDispatcher& Dispatcher);

  // The printer with the logo, the designation and the letters of the installation, and the
  // print dialog over the window.
  void CreatePrinter();
  // File Print: the print dialog, then the chosen sheets; answers what was printed. The PDF
  // files written are named in the status line.
  TPrintReport FilePrintActionExecute();
  TQuarnPrintDialog* PrintDialog() const { return FPrintDialog; }
  TQuarnPrinter* Printer() const { return FQuarnPrinter.get(); }

private:
  TCommandContext& FCtx;
  std::unique_ptr<TQuarnPrinter> FQuarnPrinter;
  TQuarnPrintDialog* FPrintDialog = nullptr;
};

// The status line's text after printing into the PDF files Files: the file, or the count and
// the names of several, then their folder.
std::string PrintedFilesText(const std::vector<std::string>& Files);
