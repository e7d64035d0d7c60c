// Checks the simulated photo on the sample patient: the warp grids (identical profiles, the merged
// border, lip closure subdividing a cell, mirroring, degenerate placements and cells that are
// skipped), the renders that draw nothing, and under a display the warped photo in the main view
// (left as simulated-photo*.png): equal to the plain photo for identical profiles, the chin's
// pixels moved forward by an advancement, the progress report of a rebuild.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/drawing/DrawingSettings.h"
#include "display/drawing/Regimen.h"
#include "display/render/PictureTexture.h"
#include "display/views/MainView.h"
#include "display/views/SimulationImage.h"
#include "model/Environment.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "tests/display/GLTestContext.h"
#include "tests/display/SelectorFixture.h"

namespace {

namespace fs = std::filesystem;
using TImage = TQoglSimulationImage;

// The photo profile, forehead to chin, and the skeletal anchors the grid ties to.
const std::vector<std::string> kProfileIds = {"ft",  "sgs", "gs",  "ns",  "dn",  "unt", "prn", "lnt", "nst",
                                              "sn",  "sss", "pls", "ls",  "lst", "sts", "sti", "lit", "li",
                                              "pli", "llt", "sl",  "sms", "pgs", "ct",  "pns", "gns", "sme"};
const std::vector<std::string> kAnchorIds = {"sa", "pfh1", "pfh2", "mlp", "photo.sto"};

class SimulationImage : public SampleSelector {
protected:
  IXMLSimulation Simulation(int no) const { return Patient->GetSimulationByNo(no); }
  IXMLPointData StageLateral() const { return Stage(1)->Lateral(); }
  IXMLPointData SimLateral(int no = 1) const { return Simulation(no)->Lateral(); }
  // The simulation's profile and anchors made the reference stage's. A simulation keeps every
  // landmark among its calculated points; one that is not drawn keeps them as set here.
  void CopyProfile(const IXMLPointData& to) {
    std::vector<std::string> ids = kAnchorIds;
    for (const std::string& id : kProfileIds) ids.push_back("photo." + id);
    for (const std::string& id : ids)
      if (IXMLPoint p = StageLateral()->GetValidPoint(id)) Move(to, id, p->GetX(), p->GetY());
  }
  static void Move(const IXMLPointData& a, const std::string& id, double x, double y) {
    IXMLPoint q = a->GetValidPoint(id);
    if (!q) q = a->GetOrAddCalculatedPoint(id);
    ASSERT_TRUE(q) << id;
    q->SetXY(x, y);
  }
  int Quads(const TImage& image) {
    int n = 0;
    image.ForEachQuad([&](const TWarpVertex(&q)[4]) {
      for (const TWarpVertex& v : q) EXPECT_TRUE(std::isfinite(v.X + v.Y + v.U + v.V));
      ++n;
    });
    return n;
  }
  TImage Image;
};

TEST_F(SimulationImage, IdenticalProfilesGiveEqualGridsAndThePlainPhotoMapping) {
  CopyProfile(SimLateral());
  Image.SetAnalyses(StageLateral(), SimLateral(), false);
  ASSERT_TRUE(Image.Update());
  EXPECT_EQ(Image.InputWorldGrid(), Image.OutputWorldGrid());
  // The profile is where the photo shows it: row 2 on the landmarks, row 1 two millimetres in front.
  IXMLPoint prn = StageLateral()->GetValidPoint("photo.prn");
  EXPECT_FLOAT_EQ(Image.OutputWorldGrid()[2][21].X, float(prn->GetX()));
  EXPECT_FLOAT_EQ(Image.OutputWorldGrid()[1][21].X, float(prn->GetX() - 200));
  // Each point reads the photo where the plain picture's quad puts it: u along re1 -> re3, v along re2 -> re1.
  IXMLPoint r1 = StageLateral()->GetValidPoint("photo.re1"), r2 = StageLateral()->GetValidPoint("photo.re2"),
            r3 = StageLateral()->GetValidPoint("photo.re3");
  const double ax = r3->GetX() - r1->GetX(), ay = r3->GetY() - r1->GetY();
  const double bx = r1->GetX() - r2->GetX(), by = r1->GetY() - r2->GetY();
  for (int r = 0; r < TImage::kRows; ++r)
    for (int c = 0; c < TImage::kColumns; ++c) {
      const TImage::TGridPoint p = Image.InputWorldGrid()[r][c], t = Image.InputTextureGrid()[r][c];
      const double px = r2->GetX() + t.X * ax + t.Y * bx, py = r2->GetY() + t.X * ay + t.Y * by;
      EXPECT_NEAR(px, p.X, 20) << r << "," << c;
      EXPECT_NEAR(py, p.Y, 20) << r << "," << c;
    }
  EXPECT_NEAR(Image.InputTextureGrid()[0][0].X, 0, 1e-6);
  EXPECT_NEAR(Image.InputTextureGrid()[4][28].X, 1, 1e-3);
  EXPECT_NEAR(Image.InputTextureGrid()[4][28].Y, 1, 1e-3);
  // The border merges collapse the same edges in both grids: no cell needs subdividing.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 28; ++j) EXPECT_NE(Image.Classify(i, j), TImage::ECell::Subdivided) << i << "," << j;
  EXPECT_EQ(Image.OutputWorldGrid()[4][26], Image.OutputWorldGrid()[4][24]);
  EXPECT_EQ(Image.OutputWorldGrid()[4][10], Image.OutputWorldGrid()[4][7]);
  EXPECT_EQ(Image.OutputWorldGrid()[0][6], Image.OutputWorldGrid()[0][4]);
  // Behind the anchors the cells fan out to the merged border: where both the anchor (row 3) and
  // the border (row 4) are one point the cell is a line and is skipped; a triangle is one quad.
  EXPECT_EQ(Image.Classify(3, 15), TImage::ECell::Skipped);
  EXPECT_EQ(Image.Classify(3, 12), TImage::ECell::Single);
  EXPECT_EQ(Image.Classify(2, 15), TImage::ECell::Single);
  EXPECT_GT(Quads(Image), 80);
}

TEST_F(SimulationImage, LipsClosedOnlyInTheSimulationSubdivideTheirCell) {
  CopyProfile(SimLateral());
  Image.SetAnalyses(StageLateral(), SimLateral(), false);
  ASSERT_TRUE(Image.Update());
  const int open = Quads(Image);
  ASSERT_EQ(Image.Classify(2, 12), TImage::ECell::Single);
  ASSERT_EQ(Image.Classify(1, 12), TImage::ECell::Single);
  IXMLPoint sts = StageLateral()->GetValidPoint("photo.sts");
  Move(SimLateral(), "photo.sti", sts->GetX(), sts->GetY());
  ASSERT_TRUE(Image.Update());
  // Row 2: sti at column 12, sts at 13. Behind the closed lips the cell keeps its texture over the
  // triangle that is left; in front of them the gap between the lips is gone.
  EXPECT_EQ(Image.Classify(2, 12), TImage::ECell::Subdivided);
  EXPECT_EQ(Image.Classify(1, 12), TImage::ECell::Skipped);
  EXPECT_EQ(Quads(Image), open - 2 + 64);
}

TEST_F(SimulationImage, AMirroredPhotoReadsItsTextureFlippedAcross) {
  CopyProfile(SimLateral());
  Image.SetAnalyses(StageLateral(), SimLateral(), false);
  ASSERT_TRUE(Image.Update());
  const TImage::TGrid plain = Image.InputTextureGrid();
  Image.SetAnalyses(StageLateral(), SimLateral(), true);
  ASSERT_TRUE(Image.Update());
  for (int r = 0; r < TImage::kRows; ++r)
    for (int c = 0; c < TImage::kColumns; ++c) {
      EXPECT_NEAR(Image.InputTextureGrid()[r][c].X, 1 - plain[r][c].X, 1e-6);
      EXPECT_EQ(Image.InputTextureGrid()[r][c].Y, plain[r][c].Y);
    }
}

TEST_F(SimulationImage, DegenerateCellsAreSkippedNeverDrawnFromNaN) {
  CopyProfile(SimLateral());
  // Two profile landmarks level with each other: the cell between rows 1 and 2 there has no area.
  IXMLPoint prn = SimLateral()->GetValidPoint("photo.prn");
  Move(SimLateral(), "photo.lnt", prn->GetX() + 300, prn->GetY());
  Image.SetAnalyses(StageLateral(), SimLateral(), false);
  ASSERT_TRUE(Image.Update());
  EXPECT_EQ(Image.Classify(1, 20), TImage::ECell::Skipped);
  EXPECT_EQ(Image.Classify(0, 19), TImage::ECell::Single);
  Quads(Image);
  // Photo placements without width or height: every corner or texture coordinate is NaN or infinite.
  for (const char* onto : {"re2", "re3"}) {
    IXMLPoint r1 = StageLateral()->GetValidPoint("photo.re1");
    IXMLPoint other = StageLateral()->GetValidPoint(std::string("photo.") + onto);
    const double x = other->GetX(), y = other->GetY();
    other->SetXY(r1->GetX(), r1->GetY());
    ASSERT_TRUE(Image.Update());
    EXPECT_EQ(Quads(Image), 0) << onto;
    other->SetXY(x, y);
  }
  // Without the placement there is no grid at all.
  StageLateral()->DeletePoint("photo.re3");
  EXPECT_FALSE(Image.Update());
}

TEST_F(SimulationImage, NothingIsDrawnWithoutItsData) {
  // These renders stop before any drawing, so they need no OpenGL context.
  EXPECT_FALSE(Image.Render());  // no selector
  Image.PS = &PS;
  EXPECT_FALSE(Image.Render());  // no current simulation
  Patient->Simulations()->SetCurrent(Simulation(1));
  EXPECT_FALSE(Image.Render());  // the reference stage's photo has no texture
  EXPECT_EQ(Image.Simulation, Simulation(1));
  StageLateral()->Photo()->SetTextureId(12345);
  Simulation(1)->SetChildText("Reference1", "None");
  EXPECT_FALSE(Image.Render());
  Simulation(1)->SetChildText("Reference1", "first");
  EXPECT_FALSE(Image.Render());  // unreadable: no stage, no error
  StageLateral()->Photo()->SetTextureId(0);
}

// --- in the main view -------------------------------------------------------------------------

// The stage's photo drawn for the test: a face whose profile follows the stage's photo
// landmarks, filled with a smooth gradient, in front of a blue background (not near white, which
// the pictures may show transparent); eye, ear and lips for the eye. Width x Height pixels over
// the photo's parallelogram.
class PhotoPainter {
public:
  PhotoPainter(const IXMLPointData& lateral, int w, int h) : A(lateral), W(w), H(h) {
    IXMLPoint p1 = A->GetValidPoint("photo.re1"), p2 = A->GetValidPoint("photo.re2");
    IXMLPoint p3 = A->GetValidPoint("photo.re3");
    R2 = {p2->GetX(), p2->GetY()};
    U = {p3->GetX() - p1->GetX(), p3->GetY() - p1->GetY()};
    V = {p1->GetX() - p2->GetX(), p1->GetY() - p2->GetY()};
  }
  // The photo pixel of a world point.
  QPointF Pixel(TPoint2 p) const {
    const double dx = p.X - R2.X, dy = p.Y - R2.Y, det = U.X * V.Y - U.Y * V.X;
    const double u = (dx * V.Y - dy * V.X) / det, t = (U.X * dy - U.Y * dx) / det;
    return {u * W, (1 - t) * H};
  }
  QPointF Pixel(const std::string& id) const {
    IXMLPoint p = A->GetValidPoint(id);
    return Pixel(TPoint2{p->GetX(), p->GetY()});
  }
  QImage Paint() const {
    QImage image(W, H, QImage::Format_RGB32);
    QLinearGradient sky(0, 0, 0, H);
    sky.setColorAt(0, QColor(110, 140, 185));
    sky.setColorAt(1, QColor(150, 175, 210));
    QPainter p(&image);
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    face.moveTo(W, Pixel("photo.ft").y() - 40);
    face.lineTo(Pixel("photo.ft") + QPointF(0, -40));
    for (const std::string& id : kProfileIds) face.lineTo(Pixel("photo." + id));
    face.lineTo(Pixel("photo.sme") + QPointF(40, 60));
    face.lineTo(QPointF(W, Pixel("photo.sme").y() + 60));
    face.closeSubpath();
    QLinearGradient skin(0, 0, W, H);
    skin.setColorAt(0, QColor(235, 190, 160));
    skin.setColorAt(1, QColor(170, 110, 80));
    p.fillPath(face, skin);
    p.setPen(QPen(QColor(90, 60, 40), 3));
    p.drawPath(face);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 30));
    p.drawEllipse(Pixel("photo.ns") + QPointF(45, -8), 9, 5);
    p.drawEllipse(Pixel("photo.ns") + QPointF(190, 60), 18, 30);
    p.setBrush(QColor(120, 30, 40));
    p.drawEllipse((Pixel("photo.sts") + Pixel("photo.sti")) / 2 + QPointF(12, 0), 10, 4);
    return image;
  }

private:
  IXMLPointData A;
  int W, H;
  TPoint2 R2, U, V;
};

IXMLEnvironment ShippedEnvironment() {
  static TXMLDocument doc;
  static IXMLEnvironment env = [] {
    doc.LoadFromFile(kResources / "Quarn.cfg");
    return doc.GetDocBinding<TXMLEnvironment>("Environment");
  }();
  return env;
}

class SimulatedPhotoView : public SimulationImage {
protected:
  void SetUp() override {
    if (!TGLTestContext::Get()) GTEST_SKIP() << "no OpenGL display";
    SimulationImage::SetUp();
    Regimens.SetBaseRegimen("Complete");
    MakeCurrent(1);
    Stage(1)->SetVisible(true);
    PS.State = EState::SStage;
    PS.ImageView = EImageView::IVPhoto;
    PS.AnalysisView = EAnalysisView::AVLateral;
    PS.SelectView = ESelectView::SVCurrent;
    PS.TracingView = ETracingView::TVNoTracing;
    PS.DetermineInputPictures();
    View = std::make_unique<TQOGLMainView>();
    View->PS = &PS;
    View->DS = &Settings;
    View->PredefinedStructures = Shipped().Refs.PredefinedStructures;
    View->Environment = ShippedEnvironment();
    View->Regimens = &Regimens;
    PS.View.ViewSimulationImage = true;
    View->resize(700, 800);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    View->ResetWorld();
    View->World().ZoomRatio = 2.0;
    View->CenterAt(-2000, -2500);
    TXMLPicture::SetTextures(&Textures);
    const std::string file = (fs::current_path() / "simulated-photo-source.jpg").string();
    ASSERT_TRUE(PhotoPainter(StageLateral(), 400, 520).Paint().save(QString::fromStdString(file), "JPEG", 95));
    ASSERT_TRUE(View->MakeCurrentContext());
    Photo()->SetFilename(file);
    Photo()->Load();
    ASSERT_TRUE(Photo()->Prepare());
    ASSERT_NE(Photo()->GetTextureId(), 0u);
  }
  void TearDown() override {
    if (View && View->MakeCurrentContext() && Photo()->GetTextureId()) {
      DeletePictureTexture(Photo()->GetTextureId());
      Photo()->SetTextureId(0);
    }
    TXMLPicture::SetTextures(nullptr);
    View.reset();
  }
  IXMLPicture Photo() const { return StageLateral()->Photo(); }
  // Visible, its tracing is drawn, and its constructed points rebuilt from what the simulation moved.
  void ShowSimulation(int no, bool visible) {
    Patient->Simulations()->SetCurrent(Simulation(no));
    Patient->Stages()->SetCurrent(nullptr);
    Simulation(no)->SetVisible(visible);
    PS.State = EState::SSimulation;
    PS.DetermineInputPictures();
  }
  QImage Paint() {
    View->Repaint();
    return View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
  QRgb At(const QImage& image, TPoint2 world) {
    const TPoint2 px = View->Geometry().WorldToScreen(world);
    const double ratio = View->devicePixelRatioF();
    return image.pixel(int(px.X * ratio), int(px.Y * ratio));
  }
  TPoint2 Landmark(const IXMLPointData& a, const std::string& id, double dx = 0, double dy = 0) {
    IXMLPoint p = a->GetValidPoint(id);
    return {p->GetX() + dx, p->GetY() + dy};
  }
  static bool Skin(QRgb c) { return qRed(c) > qBlue(c) + 40; }

  TXMLRegimens Regimens{kQuarnFolder};
  TDrawingSettings Settings;
  TGLPictureTextures Textures;
  std::unique_ptr<TQOGLMainView> View;
};

TEST_F(SimulatedPhotoView, WithIdenticalProfilesTheWarpedPhotoIsThePlainPhoto) {
  const QImage plain = Paint();
  plain.save("simulated-photo-plain.png");
  ASSERT_FALSE(View->LastPaint().SimulationImageDrawn);
  CopyProfile(SimLateral());
  ShowSimulation(1, false);
  const QImage warped = Paint();
  warped.save("simulated-photo-identical.png");
  ASSERT_TRUE(View->LastPaint().SimulationImageDrawn);
  // Probes over the face and the background, clear of the border cells the warp gives up.
  const IXMLPointData a = StageLateral();
  int probed = 0;
  for (const char* id : {"photo.ns", "photo.prn", "photo.sn", "photo.ls", "photo.li", "photo.pgs", "photo.gns"})
    for (const double dx : {-600.0, -250.0, 400.0, 1500.0, 3000.0}) {
      const QRgb p = At(plain, Landmark(a, id, dx)), w = At(warped, Landmark(a, id, dx));
      EXPECT_NEAR(qRed(p), qRed(w), 12) << id << " " << dx;
      EXPECT_NEAR(qGreen(p), qGreen(w), 12) << id << " " << dx;
      EXPECT_NEAR(qBlue(p), qBlue(w), 12) << id << " " << dx;
      ++probed;
    }
  EXPECT_EQ(probed, 35);
  EXPECT_TRUE(Skin(At(warped, Landmark(a, "photo.prn", 400))));
  EXPECT_FALSE(Skin(At(warped, Landmark(a, "photo.prn", -400))));
}

TEST_F(SimulatedPhotoView, AnAdvancementMovesTheChinsPixelsForward) {
  CopyProfile(SimLateral());
  // Five millimetres forward (the face looks to -x) from the lower lip down.
  for (const char* id : {"photo.sl", "photo.sms", "photo.pgs", "photo.ct", "photo.pns", "photo.gns", "photo.sme"}) {
    IXMLPoint p = SimLateral()->GetValidPoint(id);
    p->SetXY(p->GetX() - 500, p->GetY());
  }
  ShowSimulation(1, false);
  const QImage image = Paint();
  image.save("simulated-photo-advanced.png");
  const IXMLPointData a = StageLateral();
  // In front of the old chin there is skin now; the forehead and the nose stay where they were.
  for (const char* id : {"photo.pgs", "photo.ct", "photo.sms"}) {
    EXPECT_TRUE(Skin(At(image, Landmark(a, id, -300)))) << id;
    EXPECT_FALSE(Skin(At(image, Landmark(a, id, -800)))) << id;
  }
  EXPECT_TRUE(Skin(At(image, Landmark(a, "photo.prn", 200))));
  EXPECT_FALSE(Skin(At(image, Landmark(a, "photo.prn", -200))));
  EXPECT_FALSE(Skin(At(image, Landmark(a, "photo.gs", -300))));
}

TEST_F(SimulatedPhotoView, TheSamplesActivatorPlanWithItsGridsAndItsProgress) {
  Settings.ShowOutputSimulationGrid = true;
  ShowSimulation(2, true);
  PS.TracingView = ETracingView::TVTracing;
  std::vector<std::pair<int, std::string>> progress;
  View->OnSimulationImageProgress = [&](TQOGLComponent&, int value, const std::string& text) {
    progress.emplace_back(value, text);
  };
  View->UpdateSimulationImage = true;
  const QImage image = Paint();
  image.save("simulated-photo.png");
  ASSERT_TRUE(View->LastPaint().SimulationImageDrawn);
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0], (std::pair<int, std::string>{100, "Simulated photo updated"}));
  Paint();
  EXPECT_EQ(progress.size(), 1u);  // only a rebuild asked for is reported
  EXPECT_FALSE(View->UpdateSimulationImage);
  // Outside the photo view, or switched off, it is not drawn.
  PS.View.ViewSimulationImage = false;
  Paint();
  EXPECT_FALSE(View->LastPaint().SimulationImageDrawn);
}

}  // namespace
