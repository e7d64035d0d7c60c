#include "app/dialogs/PdfFilesDevice.h"

#include <QPageSize>
#include <algorithm>
#include <system_error>

TPdfFilesDevice::TPdfFilesDevice(std::filesystem::path File, int DotsPerInch)
    : FFile(std::move(File)), FPrinter(QPrinter::HighResolution), FDevice(FPrinter) {
  FPrinter.setOutputFormat(QPrinter::PdfFormat);
  FPrinter.setPageSize(QPageSize(QPageSize::A4));
  FPrinter.setResolution(DotsPerInch);
}

std::filesystem::path TPdfFilesDevice::SheetFile(const std::string& Name) const {
  if (Name.empty()) return FFile;
  std::string name = Name;
  std::replace(name.begin(), name.end(), '/', '-');
  std::filesystem::path file = FFile;
  file.replace_filename(FFile.stem().string() + " - " + name + ".pdf");
  return file;
}

std::filesystem::path TPdfFilesDevice::JobFile(const std::string& Name, const std::vector<std::string>& Taken) const {
  const std::filesystem::path file = SheetFile(Name);
  std::filesystem::path job = file;
  for (int n = 2; std::find(Taken.begin(), Taken.end(), job.string()) != Taken.end(); ++n)
    job.replace_filename(file.stem().string() + "-" + std::to_string(n) + ".pdf");
  return job;
}

std::vector<std::filesystem::path> TPdfFilesDevice::JobFiles(const std::vector<std::string>& Sheets) const {
  std::vector<std::string> taken = FFiles;
  std::vector<std::filesystem::path> files;
  for (const std::string& sheet : Sheets) {
    files.push_back(JobFile(sheet, taken));
    taken.push_back(files.back().string());
  }
  return files;
}

void TPdfFilesDevice::BeginDocument(const std::string& Title, EPageOrientation Orientation) {
  if (FDevice.Printing()) throw EPrintError("A print job is already open");
  FCurrent = JobFile(FSheet, FFiles);
  FPrinter.setOutputFileName(QString::fromStdString(FCurrent.string()));
  FDevice.BeginDocument(Title, Orientation);
}

void TPdfFilesDevice::EndDocument() {
  FDevice.EndDocument();
  FFiles.push_back(FCurrent.string());
}

void TPdfFilesDevice::AbortDocument() {
  if (!FDevice.Printing()) return;
  FDevice.AbortDocument();
  std::error_code error;
  std::filesystem::remove(FCurrent, error);
}
