#pragma once
// Shared pieces of the exchange tests: the shipped patient schema, an imported patient, settings
// with chosen folders, scratch folders and a hand-made tar writer for archives our writer never makes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/QuarnImporter.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"
#include "model/XMLWriter.h"

namespace exchange_test {

namespace fs = std::filesystem;

inline const fs::path kData = fs::path(QUARN_TEST_DATA).parent_path() / "exchange" / "data";
inline const fs::path kSystem = fs::path(QUARN_RESOURCE_DIR) / "System";

inline const TXMLTSchemaDoc& Schema() {
  static const auto schema = [] {
    auto s = std::make_unique<TXMLTSchemaDoc>();
    s->LoadFromFile(kSystem / "Quarn" / "Patient.xsd");
    return s;
  }();
  return *schema;
}

inline std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A patient read from .qrn text; Messages receives the importer's reports.
struct Imported {
  std::unique_ptr<TXMLDocument> Doc = NewImportPatientDocument(Schema());
  IXMLPatient Patient = GetPatient(*Doc);
  std::vector<std::string> Messages;
};

inline std::unique_ptr<Imported> ImportText(const std::string& text, const std::string& source = "test.qrn") {
  auto result = std::make_unique<Imported>();
  std::istringstream in(text);
  TQuarnImporter importer;
  importer.ImportQuarn2000(in, source, result->Patient, Schema());
  result->Messages = importer.Messages();
  return result;
}

inline std::unique_ptr<Imported> ImportFile(const fs::path& file) {
  auto result = std::make_unique<Imported>();
  TQuarnImporter importer;
  importer.ImportQuarn2000(file, result->Patient, nullptr, Schema());
  result->Messages = importer.Messages();
  return result;
}

// A folder of its own for one test in the build tree (the tests' working folder), emptied first.
inline fs::path Scratch(const std::string& name) {
  const fs::path dir = fs::current_path() / "exchange-scratch" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Settings holding the four folders and the mode.
struct Settings {
  TXMLDocument Doc;
  IXMLEnvironment Env;
  Settings(const fs::path& korvi, const fs::path& xray, const fs::path& photo, const fs::path& model,
           const std::string& mode = "Standard") {
    Doc.LoadFromString("<Environment><Main><Mode>" + mode + "</Mode></Main><Data><KorviPath>" + korvi.string() +
                       "/</KorviPath><XrayPath>" + xray.string() + "/</XrayPath><PhotoPath>" + photo.string() +
                       "/</PhotoPath><ModelPath>" + model.string() + "/</ModelPath></Data></Environment>");
    Env = GetEnvironment(Doc);
  }
};

// One member of a hand-made tar: Type '0' a file, '1' a hard link, '2' a symbolic link, '5' a folder.
struct TarMember {
  std::string Name;
  std::string Data;
  char Type = '0';
  std::string Link = {};
};

// A ustar archive, written by hand so that it can hold what our writer refuses to make.
inline std::string MakeTar(const std::vector<TarMember>& members) {
  std::string out;
  for (const TarMember& m : members) {
    std::string h(512, '\0');
    auto put = [&](std::size_t at, std::size_t width, const std::string& s) { h.replace(at, std::min(width, s.size()), s.substr(0, width)); };
    auto octal = [&](std::size_t at, std::size_t width, unsigned long long v) {
      std::ostringstream o;
      o.width(std::streamsize(width - 1));
      o.fill('0');
      o << std::oct << v;
      put(at, width - 1, o.str());
    };
    put(0, 100, m.Name);
    octal(100, 8, 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, m.Type == '0' ? m.Data.size() : 0);
    octal(136, 12, 1700000000);
    h[156] = m.Type;
    put(157, 100, m.Link);
    put(257, 6, std::string("ustar") + '\0');
    put(263, 2, "00");
    h.replace(148, 8, 8, ' ');
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    octal(148, 7, sum);
    out += h;
    if (m.Type == '0') {
      out += m.Data;
      out.append((512 - m.Data.size() % 512) % 512, '\0');
    }
  }
  out.append(1024, '\0');
  return out;
}

}  // namespace exchange_test
