// Files no document of the system can be: elements nested deeper than the node layer's limit are
// refused on every road a document is read by (text, file, an older edition's encoding, a schema),
// naming the source and the line, with the document keeping what it held; a folder, a named pipe
// or a device given as a file is refused with a message naming it, before any read could hang
// or fill the memory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "model/Errors.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/PictureFile.h"
#include "model/XMLNode.h"
#include "model/XMLSchema.h"
#include "model/XMLWriter.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder(const std::string& Name) {
  const fs::path dir = fs::temp_directory_path() / ("quarn-badfiles-" + Name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void Write(const fs::path& File, const std::string& Bytes) { std::ofstream(File, std::ios::binary) << Bytes; }

// Levels elements below the root's own line, the innermost on the last line.
std::string Nested(int Levels, const std::string& Inner = "") {
  std::string text = "<Patient><MainData><Keywords>";
  for (int i = 0; i < Levels - 3; ++i) text += i + 1 == Levels - 3 ? "\n<K>" : "<K>";
  text += Inner;
  for (int i = 0; i < Levels - 3; ++i) text += "</K>";
  return text + "</Keywords></MainData></Patient>";
}

TEST(BadFiles, NestingDeeperThanTheLimitIsRefusedOnEveryRoad) {
  const fs::path dir = Folder("deep");
  struct Road {
    const char* Name;
    std::function<void(TXMLDocument&, const std::string& Text, const fs::path& File)> Load;
  } roads[] = {
      {"text", [](TXMLDocument& doc, const std::string& text, const fs::path&) { doc.LoadFromString(text, "deep.q4xd"); }},
      {"file", [](TXMLDocument& doc, const std::string& text, const fs::path& file) {
         Write(file, text);
         doc.LoadFromFile(file);
       }},
      {"Windows-1252 file", [](TXMLDocument& doc, const std::string& text, const fs::path& file) {
         Write(file, text);
         doc.LoadFromFile(file);
       }},
      {"schema", [](TXMLDocument&, const std::string& text, const fs::path& file) {
         Write(file, text);
         TXMLSchemaDoc().LoadFromFile(file);
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.Name);
    const fs::path file = dir / "deep.q4xd";
    const std::string inner = std::string(road.Name) == "Windows-1252 file" ? "S\xF8ren" : "";
    TXMLDocument doc;
    doc.LoadFromString("<Patient><MainData/></Patient>");
    IXMLNode held = doc.DocumentElement();
    // 256 levels read, and written with two blanks a level on two lines each: about 2 x 256 x 256
    // bytes of indentation at most.
    if (std::string(road.Name) != "schema") {
      TXMLDocument limit;
      road.Load(limit, Nested(256, inner), file);
      EXPECT_LT(XmlNodeToString(limit.DocumentElement()).size(), 150'000u);
    }
    for (int levels : {257, 100'000}) {
      try {
        road.Load(doc, Nested(levels, inner), file);
        ADD_FAILURE() << levels << " levels read";
      } catch (const EXMLParseError& e) {
        const std::string source = road.Name == std::string("text") ? "deep.q4xd" : file.string();
        EXPECT_EQ(e.Source, source);
        EXPECT_EQ(e.Line, levels == 257 ? 2 : 1) << e.what();
        EXPECT_NE(std::string(e.what()).find("nested more than 256 levels deep"), std::string::npos) << e.what();
      }
    }
    EXPECT_TRUE(held->IsBound());
    EXPECT_TRUE(held->FindChild("MainData"));
  }
  // A patient file with 100,000 levels inside its keywords: refused with the file named.
  Write(dir / "keywords.q4xd", Nested(100'000));
  try {
    LoadPatientFile(dir / "keywords.q4xd", {});
    ADD_FAILURE() << "read";
  } catch (const EXMLParseError& e) {
    EXPECT_NE(std::string(e.what()).find((dir / "keywords.q4xd").string()), std::string::npos) << e.what();
  }
  fs::remove_all(dir);
}

TEST(BadFiles, AFolderAPipeOrADeviceIsNoFileToRead) {
  const fs::path dir = Folder("kinds");
  fs::create_directories(dir / "folder.q4xd");
  ASSERT_EQ(mkfifo((dir / "pipe.q4xd").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "device.q4xd");
  fs::create_symlink(dir / "pipe.q4xd", dir / "link-to-pipe.q4xd");
  struct Kind {
    const char* File;
    const char* Why;
  } kinds[] = {
      {"folder.q4xd", "it is a folder, not a file"},
      {"pipe.q4xd", "it is a named pipe, not a file"},
      {"link-to-pipe.q4xd", "it is a named pipe, not a file"},
      {"device.q4xd", "it is a device, not a file"},
  };
  struct Reader {
    const char* Name;
    std::function<void(const fs::path&)> Read;
  } readers[] = {
      {"document", [](const fs::path& f) { TXMLDocument().LoadFromFile(f); }},
      {"patient", [](const fs::path& f) { LoadPatientFile(f, {}); }},
      {"schema", [](const fs::path& f) { TXMLSchemaDoc().LoadFromFile(f); }},
      {"picture", [](const fs::path& f) { ReadPictureFile(f.string()); }},
  };
  for (const Reader& reader : readers)
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(reader.Name) + " " + kind.File);
      const fs::path file = dir / kind.File;
      try {
        reader.Read(file);
        ADD_FAILURE() << "read";
      } catch (const EFileError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("\"" + file.string() + "\""), std::string::npos) << what;
        if (std::string(reader.Name) != "picture" || std::string(kind.File) == "folder.q4xd") {
          EXPECT_NE(what.find(kind.Why), std::string::npos) << what;
        }
      }
    }
  fs::remove_all(dir);
}

}  // namespace
