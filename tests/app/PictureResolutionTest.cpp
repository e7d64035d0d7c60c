// Checks what the status line says when a picture is chosen for a new analysis: a JPEG whose
// header gives no resolution is placed at the resolution assumed instead, and the status line
// says so (screenshots/picture-without-resolution.png); one that gives its resolution is placed
// at it without a word about it.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <fstream>

#include "CommandWindow.h"
#include "EditorCells.h"
#include "app/editors/PropertyEditor.h"
#include "app/logic/StatusLine.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Stage.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

// A grey JPEG written as the platform writes it; with DotsPerInch 0 its JFIF header is made to
// give the aspect ratio only (unit 0, densities 1 and 1), as scanners that know no density write.
void WriteJpeg(const fs::path& File, int DotsPerInch) {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(QColor(90, 90, 90));
  if (DotsPerInch > 0) {
    image.setDotsPerMeterX(qRound(DotsPerInch / 0.0254));
    image.setDotsPerMeterY(qRound(DotsPerInch / 0.0254));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "JPG"));
  const qsizetype jfif = bytes.indexOf(QByteArray("JFIF\0", 5));
  ASSERT_GE(jfif, 0);
  ASSERT_LT(jfif, 32);
  if (DotsPerInch == 0) bytes.replace(jfif + 7, 5, QByteArray("\x00\x00\x01\x00\x01", 5));
  std::ofstream(File, std::ios::binary).write(bytes.constData(), bytes.size());
}

class PictureResolution : public SharedWindowTest {
protected:
  void SetUp() override {
    W->Prompt.Errors.clear();
    W->Open(W->CopySample());
    ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  }
  void TearDown() override { EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front(); }
  static TQuarnForm& Form() { return W->Form; }
  static TValueListEditorExt& Editor() { return *W->Form.Context().DataSetEditor; }

  // Types Text into Node's row of the data-set editor and commits it.
  static void Commit(const IXMLNode& Node, const std::string& Text) { CommitCell(Editor(), Node, Text); }
};

}  // namespace

TEST_F(PictureResolution, APictureWithoutResolutionIsPlacedAtTheAssumedOneAndTheStatusLineSaysSo) {
  // Stage 2 has a lateral analysis only: a frontal one is added and its X-ray chosen.
  IXMLStage stage = Form().Context().Patient()->GetStageByNo(2);
  Form().Groups().Navigation().SelectStage(stage, true);
  W->Trigger("ViewFrontalAction");
  W->Trigger("AnalysisAddAction");
  IXMLPointData frontal = stage->Frontal();
  ASSERT_TRUE(frontal);
  IXMLPicture xray = frontal->Xray();

  const struct {
    const char* File;
    int DotsPerInch;
    double Resolution;
    const char* Message;
  } cases[] = {
      {"pa-no-density.jpg", 0, 72, "No resolution was found in \"pa-no-density.jpg\": 72 dpi is assumed."},
      {"pa-254.jpg", 254, 254, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const fs::path file = W->Inst.Xray / c.File;
    WriteJpeg(file, c.DotsPerInch);
    Commit(xray->FindChild("Filename"), file.string());
    ASSERT_TRUE(Form().Groups().DataSetEditor().PictureHasBitmap(xray));
    EXPECT_DOUBLE_EQ(xray->GetResolutionX(), c.Resolution);
    EXPECT_DOUBLE_EQ(xray->GetResolutionY(), c.Resolution);
    // 400 pixels at that resolution and the frontal enlargement, half of them left of the origin.
    EXPECT_NEAR(frontal->GetPoint("re1")->GetX(), -200 * 2540 / c.Resolution / (1 + xray->GetEnlargement() / 100), 1);
    EXPECT_EQ(Form().Context().Status.Message(), c.Message);
    EXPECT_EQ(Form().Context().Status.Caption(), c.Message);
    if (c.DotsPerInch == 0) {
      QTest::qWait(50);
      fs::create_directories("screenshots");
      EXPECT_TRUE(Form().grab().save("screenshots/picture-without-resolution.png"));
    }
  }
}
