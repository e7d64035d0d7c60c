#pragma once
// The device behind the print dialog's "Print to PDF file" entry; the print command names each
// sheet's file through it.

#include <QPrinter>
#include <filesystem>
#include <string>
#include <vector>

#include "printing/PrintDevice.h"

// Each print job into a PDF file of its own: a job of no named sheet into File, a job of the
// sheet Name (SetSheet) beside it as "<stem> - <Name>.pdf" ("/" in a name becomes "-"); a name
// already written by this device gets "-2", "-3", ... behind it. A job that is dropped leaves no
// file.
class TPdfFilesDevice : public TPrintDevice {
public:
  explicit TPdfFilesDevice(std::filesystem::path File, int DotsPerInch = 600);

  // The sheet of the next job; empty: the file itself.
  void SetSheet(const std::string& Name) { FSheet = Name; }
  // The file a job of the sheet Name goes to (File for an empty Name).
  std::filesystem::path SheetFile(const std::string& Name) const;
  // The files that jobs of the sheets Sheets, in this order, will write (after the jobs ended
  // so far), so that a print can ask before it replaces any of them.
  std::vector<std::filesystem::path> JobFiles(const std::vector<std::string>& Sheets) const;

  void BeginDocument(const std::string& Title, EPageOrientation Orientation) override;
  TPageCanvas& Canvas() override { return FDevice.Canvas(); }
  TPageMetrics Metrics() const override { return FDevice.Metrics(); }
  void NewPage() override { FDevice.NewPage(); }
  void EndDocument() override;
  void AbortDocument() override;
  bool Printing() const override { return FDevice.Printing(); }

  // The files of the jobs ended so far.
  const std::vector<std::string>& Files() const { return FFiles; }

private:
  // The file of a job of the sheet Name when the files Taken are written already.
  std::filesystem::path JobFile(const std::string& Name, const std::vector<std::string>& Taken) const;

  std::filesystem::path FFile;
  std::filesystem::path FCurrent;
  std::string FSheet;
  QPrinter FPrinter;
  TQPrinterDevice FDevice;
  std::vector<std::string> FFiles;
};
