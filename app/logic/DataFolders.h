#pragma once
// The folders a clinician meets first: the patient and picture folders of the settings, made on
// the first start, and where a file dialog starts when the folder it is given is not there.

#include <string>
#include <vector>

#include "model/XMLForward.h"

// The settings keys of the patient and picture folders.
inline const std::vector<std::string> DataFolderKeys = {"Data.KorviPath", "Data.XrayPath", "Data.PhotoPath",
                                                       "Data.ModelPath"};

// Makes each folder of DataFolderKeys that is missing and lies below the user's home folder
// Home (the shipped "~/Quarn4/Patients/" and its kin), so that the file dialogs open in them from
// the first start on. A folder elsewhere is never made: a share that is not mounted must not get
// a local folder in its place. A key that is missing is passed over, and a folder that cannot be
// made is left out (the dialogs start in the home folder then). Answers the folders that exist
// afterwards.
std::vector<std::string> CreateDataFolders(const IXMLEnvironment& Environment, const std::string& Home);

// Where a file dialog starts for the proposal Proposal: a folder ("/data/Patients/", or a path
// without a suffix) or a file in one ("/data/Patients/SP-0001.q4xd"). A proposal whose folder
// does not exist starts in Home, keeping a file's name; an empty one stays empty (the dialog's
// own choice).
std::string DialogStartPath(const std::string& Proposal, const std::string& Home);
