// Draws the landmark-definition pictures System/PointDefinitions/pd_<Id>.jpg (and rpd_<Id>.jpg for
// the landmarks of a reference overlay) from the sample patient's tracings with the bitmap pass:
// one picture per landmark Id of every shipped regimen sequence, the landmark in a red ring, the
// other landmarks of its group as labelled dots. An Id that several sequences share (the arches'
// teeth, ref1 of the frontal X-ray and the casts) gets one panel per sequence, since the program
// finds the picture by the Id alone; each such panel is titled with its picture in bold and its
// ring labelled with the landmark's own name there, so that the panels read apart.
//
//   point_definitions RESOURCES OUTPUT_FOLDER
//
// RESOURCES is the folder holding System/ and examples/. scripts/make-point-definitions builds and
// runs it; the output is committed.
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <numbers>
#include <string>
#include <vector>

#include "display/drawing/DrawingSettings.h"
#include "display/drawing/Regimen.h"
#include "display/render/BitmapTracing.h"
#include "model/Bitmap32.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/PredefinedStructures.h"
#include "model/SimulationConstants.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"
#include "simulation/SimulationEngine.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 256;       // the view shows a square of a quarter of the screen height
constexpr int kCaption = 40;     // caption band at the bottom
constexpr int kQuality = 70;
constexpr double kRing = 7.5;    // pixels
const TColor32 kTracing = Color32(40, 48, 80);
const TColor32 kToothFill = Color32(150, 160, 200, 70);
const TColor32 kReferenceTracing = Color32(200, 80, 30);
const QColor kRingColour(220, 0, 0);
const QColor kNeighbourColour(20, 90, 170);

struct TPoint {
  double X = 0, Y = 0;
};

// One place a landmark Id is asked for: its sequence, group and sequence point.
struct TUse {
  std::string Sequence;
  IXMLPointSequenceGroup Group;
  IXMLPointSequencePoint Point;
};

bool IsReferenceGroup(const IXMLPointSequenceGroup& g) {
  return g->NodeName() == "Reference" || g->NodeName() == "MainReference";
}

// The articulator's landmarks are digitised on the mounted casts; each is shown on the cast
// landmark it stands for ("mid:" the middle of a tooth's contact points, moved 2.5 mm buccally).
struct TCastLandmark {
  const char* Suffix;
  const char* Arch;
  const char* CastId;
};
constexpr TCastLandmark kArticulatorOnCasts[] = {
    {"iii", "LowerArch", "ref1"},        {"idr", "LowerArch", "R6C"},         {"idrl", "LowerArch", "L6C"},
    {"cim", "LowerArch", "R6C"},         {"isi", "UpperArch", "ref1"},        {"sdr", "UpperArch", "R6CM"},
    {"sdrl", "UpperArch", "L6CM"},       {"csm", "UpperArch", "R6CM"},        {"csc", "UpperArch", "R3C"},
    {"cscl", "UpperArch", "L3C"},        {"csp", "UpperArch", "mid:r4m:r4d"}, {"cspl", "UpperArch", "mid:l4m:l4d"},
};

std::string AfterDot(const std::string& id) {
  const auto dot = id.find('.');
  return dot == std::string::npos ? id : id.substr(dot + 1);
}

class TGenerator {
public:
  TGenerator(const fs::path& resources, const fs::path& output)
      : FQuarn(resources / "System" / "Quarn"), FOutput(output), FSets(FQuarn), FRegimens(FQuarn) {
    FConstantsDoc.LoadFromFile(FQuarn / "SimulationConstants.xml");
    FStructuresDoc.LoadFromFile(FQuarn / "PredefinedStructures.xml");
    FRefs.VariableDefinitions = FSets.GetVariableDefsSet("Scandinavian");
    FRefs.SimulationConstants = FConstantsDoc.GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
    FRefs.PredefinedStructures = GetPredefinedStructures(FStructuresDoc);
    FRegimens.SetBaseRegimen("Complete");
    FDoc = LoadPatientFile(resources / "examples" / "SP-0001.q4xd", FRefs);
    FPatient = GetPatient(*FDoc);
  }

  int Run() {
    CollectUses();
    fs::create_directories(FOutput);
    for (const fs::directory_entry& e : fs::directory_iterator(FOutput)) {
      const std::string name = e.path().filename().string();
      if (e.path().extension() == ".jpg" && (name.rfind("pd_", 0) == 0 || name.rfind("rpd_", 0) == 0))
        fs::remove(e.path());
    }
    int written = 0;
    for (const auto& [id, uses] : FUses) {
      written += Write("pd_" + id, id, uses, false);
      std::vector<TUse> references;
      for (const TUse& u : uses)
        if (IsReferenceGroup(u.Group)) references.push_back(u);
      if (!references.empty()) written += Write("rpd_" + id, id, references, true);
    }
    std::cout << written << " pictures written to " << FOutput.string() << "\n";
    return FFailures ? 1 : 0;
  }

private:
  // Every landmark of every sequence of every regimen, one use per Id and sequence (the first
  // regimen loaded wins; the shipped ones ask for the same landmarks).
  void CollectUses() {
    for (int i = 0; i < FRegimens.GetSize(); ++i) {
      IXMLRegimen regimen = FRegimens.GetRegimenWithIndex(i);
      IXMLPointSequences sequences = regimen->PointSequences();
      if (!sequences) continue;
      for (const IXMLNode& node : sequences->Children()) {
        IXMLPointSequence sequence = regimen->GetPointSequence(node->Attribute("Id"));
        if (!sequence) continue;
        const std::string seqId = node->Attribute("Id");
        for (IXMLPointSequenceGroup g = sequence->GetFirstGroup(); g; g = sequence->GetNextGroup(g))
          for (IXMLPointSequencePoint p = g->GetFirst(); p; p = g->GetNext(p)) {
            std::vector<TUse>& uses = FUses[p->GetIdentifier()];
            if (std::none_of(uses.begin(), uses.end(), [&](const TUse& u) { return u.Sequence == seqId; }))
              uses.push_back({seqId, g, p});
          }
      }
    }
  }

  static std::string AnalysisOf(const std::string& sequence) { return AfterDot(sequence); }

  // Where the sample has the landmark in Analysis; else where the sequence predicts it (the
  // osteotomy points of a surgical stage, which the sample has not).
  std::optional<TPoint> Locate(const IXMLPointData& analysis, const IXMLPointSequence& sequence,
                               const std::string& id, int depth = 0) const {
    if (depth > 8) return std::nullopt;
    if (id.rfind("mid:", 0) == 0) {
      const auto colon = id.find(':', 4);
      auto a = Locate(analysis, sequence, id.substr(4, colon - 4), depth + 1);
      auto b = Locate(analysis, sequence, id.substr(colon + 1), depth + 1);
      if (!a || !b) return std::nullopt;
      TPoint m{(a->X + b->X) / 2, (a->Y + b->Y) / 2};
      m.X += m.X < 0 ? -250 : 250;
      return m;
    }
    if (IXMLPoint p = analysis->GetValidPoint(id)) return TPoint{p->GetX(), p->GetY()};
    if (!sequence) return std::nullopt;
    for (IXMLPointSequenceGroup g = sequence->GetFirstGroup(); g; g = sequence->GetNextGroup(g))
      for (IXMLPointSequencePoint p = g->GetFirst(); p; p = g->GetNext(p)) {
        if (p->GetIdentifier() != id) continue;
        const std::string prediction = p->Attribute("Prediction");
        const auto open = prediction.find('(');
        const auto comma = prediction.find(',');
        if (prediction.empty() || open == 0) return std::nullopt;
        auto base = Locate(analysis, sequence, prediction.substr(0, open), depth + 1);
        if (!base) return std::nullopt;
        if (open != std::string::npos && comma != std::string::npos) {
          base->X += std::stod(prediction.substr(open + 1, comma - open - 1));
          base->Y += std::stod(prediction.substr(comma + 1));
        }
        return base;
      }
    return std::nullopt;
  }

  // What one panel shows: the analysis, its drawing, the landmark's Id there and its neighbours.
  struct TPanel {
    std::string Title;
    std::string Analysis;  // "Lateral", "Frontal", "UpperArch", "LowerArch"
    bool Photo = false;
    IXMLPointSequence Sequence;
    std::string Id;
    std::vector<std::string> Neighbours;
    std::string Before, After;
    std::string Label;  // what the ring is labelled with
  };

  // A landmark's name up to its explanation: "Crista galli (midline reference)" -> "Crista galli",
  // "Incisal point: midline, ..." -> "Incisal point".
  static std::string ShortName(const std::string& name) {
    const std::string s = name.substr(0, std::min(name.find(" ("), name.find(':')));
    return s.empty() ? name : s;
  }

  // Shared: the Id is asked for by several sequences, whose panels are told apart by the
  // landmark's own name in each rather than by the Id they share.
  TPanel PanelFor(const TUse& use, const std::string& id, bool shared) const {
    TPanel panel;
    panel.Analysis = AnalysisOf(use.Sequence);
    panel.Photo = use.Sequence.rfind("photo.", 0) == 0;
    panel.Id = panel.Label = id;
    if (shared && !use.Point->GetName().empty()) panel.Label = ShortName(use.Point->GetName());
    IXMLRegimen regimen = FRegimens.GetRegimen("Complete");
    panel.Sequence = regimen->GetPointSequence(use.Sequence);
    for (IXMLPointSequencePoint p = use.Group->GetFirst(); p; p = use.Group->GetNext(p))
      if (p->GetIdentifier() != id) panel.Neighbours.push_back(p->GetIdentifier());
    if (IXMLPointSequencePoint p = use.Group->GetPrevious(use.Point)) panel.Before = p->GetIdentifier();
    if (IXMLPointSequencePoint p = use.Group->GetNext(use.Point)) panel.After = p->GetIdentifier();
    static const std::map<std::string, std::string> titles = {
        {"Lateral", "Lateral X-ray"}, {"photo.Lateral", "Lateral photo"}, {"Frontal", "Frontal X-ray"},
        {"photo.Frontal", "Frontal photo"}, {"UpperArch", "Upper cast"}, {"LowerArch", "Lower cast"}};
    if (use.Sequence == "Articulator") {
      // Shown on the cast; the neighbours are the group's other landmarks there.
      const auto cast = [](const std::string& articulatorId) -> const TCastLandmark* {
        for (const TCastLandmark& c : kArticulatorOnCasts)
          if (AfterDot(articulatorId) == c.Suffix) return &c;
        return nullptr;
      };
      const TCastLandmark* own = cast(id);
      panel.Analysis = own ? own->Arch : "UpperArch";
      panel.Sequence = regimen->GetPointSequence(panel.Analysis);
      panel.Id = own ? own->CastId : "";
      std::vector<std::string> neighbours;
      for (const std::string& n : panel.Neighbours)
        if (const TCastLandmark* c = cast(n); c && c->Arch == panel.Analysis && c->CastId != panel.Id)
          neighbours.push_back(c->CastId);
      std::sort(neighbours.begin(), neighbours.end());
      neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
      panel.Neighbours = neighbours;
      panel.Before = panel.After = "";
      if (!shared || use.Point->GetName().empty()) panel.Label = AfterDot(id);
      panel.Title = std::string("Articulator, ") + (panel.Analysis == "UpperArch" ? "upper" : "lower") + " cast";
    } else {
      const auto t = titles.find(use.Sequence);
      panel.Title = t == titles.end() ? use.Sequence : t->second;
    }
    return panel;
  }

  std::vector<std::string> Conditions(const IXMLStage& stage, bool photo) const {
    std::vector<std::string> c;
    FPatient->DetermineDrawingConditionsFromStage(stage, c);
    TDrawingSettings settings;
    settings.ShowCurveHatches = false;
    if (photo) {
      settings.ShowXrayContour = false;
      settings.ShowXrayContourShadow = true;
      settings.ShowPhotoContour = true;
    }
    settings.AddConditions(c);
    return c;
  }

  IXMLDrawing DrawingOf(const std::string& analysis) const {
    IXMLDrawing drawing = FPatient->GetDrawingRegimen(analysis, FRegimens)->GetDrawing(analysis);
    if (drawing) drawing->SetPredefinedStructures(FRefs.PredefinedStructures);
    return drawing;
  }

  // The overlay's reference tracing: stage 1 laid on stage 2 by the group's two landmarks, as
  // the user lays it; false when stage 2 has no such analysis or landmarks.
  bool ReferenceTransform(const std::string& analysisName, const TUse& use, double& angle, TPoint& from,
                          TPoint& to) const {
    IXMLStage second = FPatient->GetStageByNo(2);
    IXMLPointData cur = second ? second->GetAnalysis(analysisName) : nullptr;
    IXMLPointData ref = FPatient->GetStageByNo(1)->GetAnalysis(analysisName);
    if (!cur || !ref) return false;
    IXMLPoint cf = cur->GetValidPoint(use.Group->GetFirst()->GetIdentifier());
    IXMLPoint cl = cur->GetValidPoint(use.Group->GetLast()->GetIdentifier());
    IXMLPoint rf = ref->GetValidPoint(use.Group->GetFirst()->GetIdentifier());
    IXMLPoint rl = ref->GetValidPoint(use.Group->GetLast()->GetIdentifier());
    if (!cf || !cl || !rf || !rl) return false;
    angle = std::atan2(cl->GetY() - cf->GetY(), cl->GetX() - cf->GetX()) -
            std::atan2(rl->GetY() - rf->GetY(), rl->GetX() - rf->GetX());
    from = {rf->GetX(), rf->GetY()};
    to = {cf->GetX(), cf->GetY()};
    return true;
  }

  QImage RenderPanel(const TPanel& panel, const TUse& use, int width, int height, bool overlay, bool shared) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    double angle = 0;
    TPoint from, to;
    const bool twoStages = overlay && !panel.Photo && ReferenceTransform(panel.Analysis, use, angle, from, to);
    IXMLStage stage = FPatient->GetStageByNo(twoStages ? 2 : 1);
    IXMLPointData analysis = stage->GetAnalysis(panel.Analysis);
    IXMLDrawing drawing = DrawingOf(panel.Analysis);
    if (!analysis || !drawing) {
      std::cerr << "no " << panel.Analysis << " analysis or drawing for " << panel.Id << "\n";
      ++FFailures;
      return image;
    }
    const std::optional<TPoint> at = Locate(analysis, panel.Sequence, panel.Id);
    if (!at) {
      std::cerr << "no position for " << panel.Id << " in " << panel.Analysis << "\n";
      ++FFailures;
      return image;
    }
    std::vector<std::pair<std::string, TPoint>> neighbours;
    for (const std::string& n : panel.Neighbours)
      if (auto p = Locate(analysis, panel.Sequence, n)) neighbours.emplace_back(n, *p);
    // A cast or the frontal face is shown whole, so the tooth or side reads at once; on the
    // lateral the landmark's region with its group (about 7 cm), the whole skull at most.
    double minX = at->X, maxX = at->X, minY = at->Y, maxY = at->Y;
    const auto extend = [&](TPoint p) {
      minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
      minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
    };
    double base = overlay ? 8000 : 7000;
    if (panel.Analysis == "Lateral") {
      for (const auto& [n, p] : neighbours) extend(p);
    } else {
      base = 0;
      IXMLPointSequence whole = FRegimens.GetRegimen("Complete")->GetPointSequence(panel.Analysis);
      for (const std::string& id : whole->GetIdentifiers())
        if (auto p = Locate(analysis, whole, id)) extend(*p);
    }
    // A shared Id's panel keeps a band at its top for its title, clear of the tracing.
    const double top = shared ? 15 : 0, below = height - top;
    const double span = std::min(22000.0, std::max({base, (maxX - minX) * 1.25, (maxY - minY) * 1.25 * width / below}));
    const double scale = width / span;
    const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    TAffineTransformation at2;
    at2.Translate(-cx, -cy);
    at2.Scale(scale, -scale);
    at2.Translate(width / 2.0, top + below / 2.0);
    const auto pixel = [&](TPoint w) {
      double x, y;
      at2.Transform(w.X, w.Y, x, y);
      return QPointF(x, y);
    };

    if (twoStages) {
      IXMLPointData ref = FPatient->GetStageByNo(1)->GetAnalysis(panel.Analysis);
      TAffineTransformation rt;
      rt.Translate(-from.X, -from.Y);
      // TAffineTransformation turns clockwise for positive angles.
      rt.Rotate(0, 0, -angle * 180 / std::numbers::pi);
      rt.Translate(to.X, to.Y);
      rt.Translate(-cx, -cy);
      rt.Scale(scale, -scale);
      rt.Translate(width / 2.0, top + below / 2.0);
      drawing->SetColor(kReferenceTracing);
      Draw(image, rt, drawing, ref, Conditions(FPatient->GetStageByNo(1), false));
    }
    const std::vector<std::string> words = Conditions(stage, panel.Photo);
    drawing->SetColor(kTracing);
    drawing->SetFillColor(kToothFill);
    DrawFill(image, at2, drawing, analysis, words);
    Draw(image, at2, drawing, analysis, words);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont small("Liberation Sans");
    small.setPixelSize(10);
    painter.setFont(small);
    // Labels stand on the far side of a point from the landmark, so they do not cover it.
    const QPointF q = pixel(*at);
    const auto label = [&](QPointF point, QPointF away, const QString& text, const QFont& font) {
      const double length = std::hypot(away.x(), away.y());
      if (length < 1e-6) away = {1, 1};
      else away /= length;
      // A shared Id's name wraps within most of the panel's width.
      const QSizeF size = shared ? QFontMetricsF(font)
                                       .boundingRect(QRectF(0, 0, width * 0.7, height), Qt::AlignCenter | Qt::TextWordWrap, text)
                                       .size()
                                 : QFontMetricsF(font).size(0, text);
      const QPointF centre = point + away * (kRing + 2) +
                             QPointF(away.x() * size.width() / 2, away.y() * size.height() / 2);
      QRectF box(centre - QPointF(size.width() / 2, size.height() / 2), size);
      box.moveLeft(std::clamp(box.left(), 2.0, width - 2 - box.width()));
      box.moveTop(std::clamp(box.top(), 14.0, height - 2 - box.height()));
      // Pushed back onto the ring by the edge: below it instead (above it when there is no room).
      const QRectF ring(point - QPointF(kRing, kRing), QSizeF(2 * kRing, 2 * kRing));
      if (box.intersects(ring)) box.moveTop(std::min(point.y() + kRing + 2, height - 2 - box.height()));
      if (shared && box.intersects(ring)) box.moveBottom(point.y() - kRing - 2);
      painter.setFont(font);
      // On a light ground, so that a name reads over the tracing.
      if (shared) painter.fillRect(box.adjusted(-1, 0, 1, 0), QColor(255, 255, 255, 215));
      painter.drawText(box, shared ? Qt::AlignCenter | Qt::TextWordWrap : Qt::AlignCenter, text);
    };
    QFont bold("Liberation Sans");
    bold.setPixelSize(shared ? 11 : 12);
    bold.setBold(true);
    // Every landmark of the group as a dot; the ones just before and after it named as well.
    QPointF towards(0, 0);
    for (const auto& [n, p] : neighbours) {
      const QPointF r = pixel(p);
      towards += r - q;
      painter.setPen(Qt::NoPen);
      painter.setBrush(kNeighbourColour);
      painter.drawEllipse(r, 2.2, 2.2);
      if ((n != panel.Before && n != panel.After) || std::hypot(r.x() - q.x(), r.y() - q.y()) < 2 * kRing) continue;
      painter.setPen(kNeighbourColour);
      label(r, r - q, QString::fromStdString(n), small);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kRingColour, 2.2));
    painter.drawEllipse(q, kRing, kRing);
    label(q, neighbours.empty() ? QPointF(1, 1) : -towards, QString::fromStdString(panel.Label), bold);
    // The title says which picture the panel is for: bold where several share the file.
    QFont title("Liberation Sans");
    title.setPixelSize(shared ? 11 : 10);
    title.setBold(shared);
    painter.setPen(shared ? QColor(30, 30, 30) : QColor(110, 110, 110));
    painter.setFont(title);
    if (shared) painter.fillRect(QRectF(0, 0, width, top), Qt::white);
    painter.drawText(QPointF(4, 12), QString::fromStdString(panel.Title + (twoStages ? ": reference laid over" : "")));
    return image;
  }

  // The landmark's name; for one shared by the casts the name without "Upper"/"Lower" when the
  // rest is the same, otherwise none (the panels' titles tell them apart).
  static std::string CommonName(const std::vector<TUse>& uses) {
    std::string common;
    for (const TUse& u : uses) {
      std::string name = u.Point->GetName();
      if (uses.size() > 1) {
        for (const char* jaw : {"Upper ", "Lower "})
          if (name.rfind(jaw, 0) == 0) name = name.substr(std::string(jaw).size());
        if (!name.empty()) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
      }
      if (&u != &uses.front() && name != common) return "";
      common = name;
    }
    return common;
  }

  int Write(const std::string& name, const std::string& id, const std::vector<TUse>& uses, bool overlay) {
    QImage picture(kSize, kSize, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const int n = int(uses.size());
    const int cols = n > 2 ? 2 : 1;
    const int rows = (n + cols - 1) / cols;
    const int w = kSize / cols, h = (kSize - kCaption) / rows;
    QPainter painter(&picture);
    // Panels of one Id whose landmark is named differently in each sequence.
    const bool shared = n > 1 && CommonName(uses).empty();
    for (int i = 0; i < n; ++i) {
      const TPanel panel = PanelFor(uses[i], id, shared);
      const QImage image = RenderPanel(panel, uses[i], w, h, overlay, shared);
      painter.drawImage(QPoint((i % cols) * w, (i / cols) * h), image);
    }
    painter.setPen(QColor(190, 190, 190));
    for (int c = 1; c < cols; ++c) painter.drawLine(c * w, 0, c * w, kSize - kCaption);
    for (int r = 1; r < rows; ++r) painter.drawLine(0, r * h, kSize, r * h);
    // The caption: the Id, then the landmark's name, or for an overlay what to superimpose on.
    const QRect band(0, kSize - kCaption, kSize, kCaption);
    painter.fillRect(band, QColor(236, 236, 236));
    QFont bold("Liberation Sans");
    bold.setPixelSize(13);
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(kRingColour);
    painter.drawText(band.adjusted(5, 2, -5, 0), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(id));
    const int idWidth = QFontMetrics(bold).horizontalAdvance(QString::fromStdString(id));
    std::string text = CommonName(uses);
    if (shared) {
      // Each panel's picture and what the landmark is there.
      for (int i = 0; i < n; ++i) {
        const TPanel panel = PanelFor(uses[i], id, true);
        text += (i ? "; " : "") + panel.Title + ": " + panel.Label;
      }
    }
    if (overlay && !uses[0].Group->Attribute("Hint").empty()) text = uses[0].Group->Attribute("Hint");
    if (overlay) {
      painter.setFont(bold);
      painter.setPen(QColor(60, 60, 60));
      painter.drawText(band.adjusted(idWidth + 12, 2, -5, 0), Qt::AlignLeft | Qt::AlignTop, "overlay reference");
    }
    QFont small("Liberation Sans");
    small.setPixelSize(10);
    painter.setFont(small);
    painter.setPen(QColor(30, 30, 30));
    const QRect textRect = band.adjusted(5, 17, -5, -1);
    const QString elided = QFontMetrics(small).elidedText(QString::fromStdString(text), Qt::ElideRight,
                                                          textRect.width() * 2 - 20);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, elided);
    painter.end();
    const fs::path file = FOutput / (name + ".jpg");
    if (!picture.save(QString::fromStdString(file.string()), "JPG", kQuality)) {
      std::cerr << "cannot write " << file.string() << "\n";
      ++FFailures;
      return 0;
    }
    return 1;
  }

  fs::path FQuarn, FOutput;
  TXMLVariableDefsSets FSets;
  TXMLDocument FConstantsDoc, FStructuresDoc;
  TPatientReferences FRefs;
  TXMLRegimens FRegimens;
  std::unique_ptr<TXMLDocument> FDoc;
  IXMLPatient FPatient;
  std::map<std::string, std::vector<TUse>> FUses;
  int FFailures = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: point_definitions RESOURCES OUTPUT_FOLDER\n";
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // The sample is recomputed as it is read.
  InstallSimulationEngine();
  try {
    TGenerator generator(argv[1], argv[2]);
    return generator.Run();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
