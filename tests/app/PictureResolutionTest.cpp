// Checks what the status line says when a picture is chosen for a new analysis: a JPEG whose
// header gives no resolution is placed at the resolution assumed instead, and the status line
// says so and names the row that takes the true one (screenshots/picture-without-resolution.png);
// one that gives its resolution is placed at it without a word about it; a camera photo's 72 dpi
// is said to be a default, and the row named scales the photo (screenshots/
// camera-photo-resolution.png). A filter that cannot be applied because the file went leaves its
// row at the value the picture was drawn with.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <fstream>

#include "tests/app/CommandWindow.h"
#include "tests/app/EditorCells.h"
#include "app/editors/PropertyEditor.h"
#include "app/logic/StatusLine.h"
#include "display/views/JawView.h"
#include "display/views/MainView.h"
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
  {
    // Something to see on the flat ground (a photo's background is drawn transparent).
    QPainter painter(&image);
    painter.setBrush(QColor(200, 170, 150));
    painter.drawEllipse(QRect(120, 40, 160, 220));
  }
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
public:
  // Stage 2 has a lateral analysis only: a frontal one is added, shown, and returned.
  static IXMLPointData NewFrontal() {
    IXMLStage stage = Form().Context().Patient()->GetStageByNo(2);
    Form().Groups().Navigation().SelectDataSet(stage, true);
    W->Trigger("ViewFrontalAction");
    W->Trigger("AnalysisAddAction");
    return stage->Frontal();
  }

protected:
  void SetUp() override {
    W->Prompt.Errors.clear();
    W->Open(W->CopySample());
    ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  }
  void TearDown() override { EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front(); }
  static TQuarnForm& Form() { return W->Form; }
  static TValueListEditorExt& Editor() { return W->Form.DataSetEditor(); }

  // Types Text into Node's row of the data-set editor and commits it.
  static void Commit(const IXMLNode& Node, const std::string& Text) { CommitCell(Editor(), Node, Text); }
};

}  // namespace

TEST_F(PictureResolution, APictureWithoutResolutionIsPlacedAtTheAssumedOneAndTheStatusLineSaysSo) {
  IXMLPointData frontal = NewFrontal();
  ASSERT_TRUE(frontal);
  IXMLPicture xray = frontal->Xray();

  const struct {
    const char* File;
    int DotsPerInch;
    double Resolution;
    const char* Message;
  } cases[] = {
      {"pa-no-density.jpg", 0, 72,
       "No resolution was found in \"pa-no-density.jpg\": 72 dpi is assumed. Set the true resolution (dots per "
       "inch) in the data-set editor's row Frontal > Xray > ResolutionX."},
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

TEST_F(PictureResolution, ACameraPhotosDefaultResolutionIsSaidAndItsRowScalesThePhoto) {
  IXMLPointData frontal = NewFrontal();
  ASSERT_TRUE(frontal);
  IXMLPicture photo = frontal->Photo();
  const fs::path file = W->Inst.Photo / "face-camera.jpg";
  WriteJpeg(file, 72);
  Commit(photo->FindChild("Filename"), file.string());
  ASSERT_TRUE(Form().Groups().DataSetEditor().PictureHasBitmap(photo));
  EXPECT_DOUBLE_EQ(photo->GetResolutionX(), 72);
  const std::string message =
      "\"face-camera.jpg\" gives 72 dpi, the default of cameras and programs, not the picture's scale. Set the "
      "true resolution (dots per inch) in the data-set editor's row Frontal > Photo > ResolutionX.";
  EXPECT_EQ(Form().Context().Status.Message(), message);
  const auto size = [&] {
    const IXMLPoint r1 = frontal->GetPoint("photo.re1"), r2 = frontal->GetPoint("photo.re2"),
                    r3 = frontal->GetPoint("photo.re3");
    return std::pair{r3->GetX() - r1->GetX(), r1->GetY() - r2->GetY()};
  };
  const auto [width, height] = size();
  // 400 x 300 pixels at 72 dpi: 141 by 106 mm, in hundredths of a millimetre.
  EXPECT_NEAR(width, 400 * 2540 / 72.0, 1);
  EXPECT_NEAR(std::abs(height), 300 * 2540 / 72.0, 1);
  QTest::qWait(50);
  fs::create_directories("screenshots");
  EXPECT_TRUE(Form().grab().save("screenshots/camera-photo-resolution.png"));

  // The row named takes the true resolution; the other follows while the aspect is locked, and
  // the photo shrinks to life size under the tracing.
  Commit(photo->FindChild("ResolutionX"), "252");
  EXPECT_DOUBLE_EQ(photo->GetResolutionY(), 252);
  const auto [smallWidth, smallHeight] = size();
  EXPECT_NEAR(smallWidth, width / 3.5, 1);
  EXPECT_NEAR(smallHeight, height / 3.5, 1);
}

// The warning of a picture scaled at 72 dpi stands over the top of the main view through the keys
// and commands that come next, and through another stage shown and this one again, until the row
// named takes the true resolution; a picture that gives its resolution has none. The views keep
// their size as it comes and goes (a view resized draws anew), and a click there reaches the view.
TEST_F(PictureResolution, TheScaleWarningStandsUntilTheResolutionIsSet) {
  IXMLPointData frontal = NewFrontal();
  ASSERT_TRUE(frontal);
  QLabel* warning = Form().findChild<QLabel*>("ScaleWarning");
  ASSERT_TRUE(warning);
  EXPECT_FALSE(warning->isVisible());
  const struct {
    const char* File;
    int DotsPerInch;
    bool Photo;
    const char* Text;
  } cases[] = {
      {"face-standing.jpg", 72, true,
       "The Frontal photo is scaled at 72 dpi, the default of cameras and programs, not its own scale: set its true "
       "resolution (dots per inch) in the data-set editor's row Frontal > Photo > ResolutionX."},
      {"pa-standing.jpg", 0, false,
       "The Frontal X-ray is scaled at 72 dpi, the default of cameras and programs, not its own scale: set its true "
       "resolution (dots per inch) in the data-set editor's row Frontal > Xray > ResolutionX."},
  };
  if (!Form().isVisible()) {
    Form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form()));
  }
  QWidget* mainView = Form().MainView();
  QWidget* jawView = Form().JawView();
  const QSize mainSize = mainView->size(), jawSize = jawView->size();
  const auto viewsKeepTheirSize = [&] {
    EXPECT_EQ(mainView->size(), mainSize);
    EXPECT_EQ(jawView->size(), jawSize);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    IXMLPicture picture = c.Photo ? frontal->Photo() : frontal->Xray();
    const fs::path file = (c.Photo ? W->Inst.Photo : W->Inst.Xray) / c.File;
    WriteJpeg(file, c.DotsPerInch);
    Commit(picture->FindChild("Filename"), file.string());
    ASSERT_TRUE(picture->HasPicture());
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text().toStdString(), c.Text);
    viewsKeepTheirSize();
    const QPoint top = mainView->mapTo(warning->parentWidget(), QPoint(0, 0));
    EXPECT_EQ(warning->geometry().topLeft(), top);
    EXPECT_EQ(warning->width(), mainView->width());
    EXPECT_GE(warning->height(), warning->fontMetrics().height());
    EXPECT_EQ(warning->parentWidget()->childAt(top + QPoint(mainView->width() / 2, 2)), mainView);
    // Keys and commands that put their own texts into the status line.
    QTest::keyClick(&Editor(), Qt::Key_Down);
    QTest::keyClick(Form().MainView(), Qt::Key_Escape);
    W->Trigger("ViewCenterPictureAction");
    IXMLStage stage = Form().Context().Patient()->GetStageByNo(2);
    Form().Groups().Navigation().SelectDataSet(Form().Context().Patient()->GetStageByNo(1), true);
    Form().Groups().Navigation().SelectDataSet(stage, true);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text().toStdString(), c.Text);
    if (c.Photo) {
      QTest::qWait(50);
      fs::create_directories("screenshots");
      EXPECT_TRUE(Form().grab().save("screenshots/photo-scale-warning.png"));
    }
    Commit(picture->FindChild("ResolutionX"), "254");
    EXPECT_FALSE(warning->isVisible());
    viewsKeepTheirSize();
  }
  // One that gives its resolution is not warned of.
  const fs::path file = W->Inst.Xray / "pa-254-standing.jpg";
  WriteJpeg(file, 254);
  Commit(frontal->Xray()->FindChild("Filename"), file.string());
  EXPECT_FALSE(warning->isVisible());
}

TEST_F(PictureResolution, AFilterThatCannotBeAppliedLeavesItsRowAtThePictureDrawn) {
  IXMLPointData frontal = NewFrontal();
  ASSERT_TRUE(frontal);
  IXMLPicture xray = frontal->Xray();
  const fs::path file = W->Inst.Xray / "pa-filtered.jpg";
  WriteJpeg(file, 254);
  Commit(xray->FindChild("Filename"), file.string());
  const IXMLNode brightness = xray->FindChild("Filters")->FindChild("Brightness");
  const auto row = [&] { return Editor().Rows().Row(Editor().Rows().FindNode(brightness)).Value; };
  // A paint of the view asked for, as a command asks for it: the frame widget paints only a frame
  // that is due.
  const auto drawn = [&] {
    Form().MainView()->RepaintFast();
    QTest::qWait(50);
    return xray->IsDecoded();
  };
  ASSERT_TRUE(drawn());
  Commit(brightness, "40");
  EXPECT_EQ(row(), "40");
  ASSERT_TRUE(drawn());

  // The file goes; the next filter cannot be applied: said, and the row shows the picture's 40.
  fs::remove(file);
  Commit(brightness, "80");
  ASSERT_EQ(W->Prompt.Errors.size(), 1u);
  EXPECT_NE(W->Prompt.Errors.front().find("pa-filtered.jpg"), std::string::npos) << W->Prompt.Errors.front();
  W->Prompt.Errors.clear();
  EXPECT_EQ(brightness->Text(), "40");
  EXPECT_EQ(row(), "40");
  EXPECT_FALSE(drawn()) << "a picture whose file is gone is drawn no more";

  // Back again, it is drawn with the filter of its row.
  WriteJpeg(file, 254);
  EXPECT_TRUE(drawn());
  EXPECT_EQ(row(), "40");
}
