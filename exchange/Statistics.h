#pragma once
// A statistics group: a list of patient files (its members), each loaded into a document of its
// own, and the mean patient computed from them. While the main window is in statistics mode the
// patient selector holds the group and the main view draws the visible members beside the mean.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/PatientFile.h"
#include "model/XMLForward.h"

class TStatisticsPatient {
public:
  explicit TStatisticsPatient(std::string SFilename) : Filename(std::move(SFilename)) {}

  std::unique_ptr<TXMLDocument> XMLPatientDoc;  // none until LoadPatients loads the file
  IXMLPatient Patient;                          // null until loaded; stays null for a missing file
  std::string Filename;                         // full path of the member's patient file, as listed
  bool Visible = false;                         // the main view draws this member
};

class TStatistics {
public:
  explicit TStatistics(std::string AFilename) : Filename(std::move(AFilename)) {}
  TStatistics(const TStatistics&) = delete;
  TStatistics& operator=(const TStatistics&) = delete;

  char CommaSeparator = ',';
  // The members in list order: the order of the file's member list and of the table's columns.
  std::vector<std::unique_ptr<TStatisticsPatient>> Patients;
  std::string Filename;  // the statistics file; empty for a new group
  std::string MeanPatientFilename;
  std::unique_ptr<TXMLDocument> XMLMeanPatientDoc;
  IXMLPatient MeanPatient;
  std::vector<std::string> Errors;  // messages of the last mean computation
  bool Updating = false;
  bool Modified = false;
  bool MeanVisible = true;  // the main view draws the mean patient's own tracings
  bool StageMerge = false;
  bool StageOneOnly = false;
  bool ShortDataSet = false;

  // Appends one member; nothing is loaded.
  TStatisticsPatient& AddPatient(const std::string& AFilename);
  // Loads, upgrades and recomputes every member that has no document yet. A listed file that
  // does not exist is left without a document; a file that cannot be read or recomputed raises
  // the loader's error naming it, and members loaded before it keep their documents.
  void LoadPatients(const TPatientReferences& References);
};
