#pragma once
// The patient documents the main window holds: the empty patient of New and the stamp of the
// document version.

#include <memory>
#include <string_view>
#include <vector>

#include "model/XMLForward.h"

class TXMLTSchemaDoc;

// The main-data elements a new patient gets by "Main.IdSettings": "ID+Date" Identifier and
// BirthDate, "ID+CPR" Identifier and CPR, "CPR" CPR alone, any other value all three.
std::vector<std::string_view> NewPatientMainDataElements(std::string_view IdSettings);

// An empty patient: the root "Patient" with every child the schema makes mandatory (with its
// defaults), the main-data elements of IdSettings at their schema positions (a new "CPR" holds
// the unfilled mask), and the version stamp.
std::unique_ptr<TXMLDocument> NewPatientDocument(const TXMLTSchemaDoc& PatientSchema, std::string_view IdSettings);

// Sets "Properties"/"Version" of the patient to the version its documents are written in.
void StampDocumentVersion(const IXMLPatient& Patient);
