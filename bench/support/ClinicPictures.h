#pragma once
// Pictures as a clinic stores them, for the benchmarks of the window: a greyscale JPEG X-ray and a
// colour JPEG photo of the size a clinic's scanner and camera give, with texture (gradients,
// structure, noise) so that the files are as large and decode as slowly as real ones; a flat
// picture compresses to almost nothing and flatters every figure.

#include <QImage>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/XMLNode.h"

namespace bench {

constexpr int kXrayWidth = 3000, kXrayHeight = 2400;
constexpr int kPhotoWidth = 2000, kPhotoHeight = 3000;

namespace detail {

// A cheap repeatable noise source: the same seed, the same pictures.
struct TNoise {
  std::uint32_t State;
  explicit TNoise(std::uint32_t Seed) : State(Seed * 2654435761u + 12345u) {}
  // -Amplitude .. Amplitude.
  int Next(int Amplitude) {
    State = State * 1664525u + 1013904223u;
    return int((State >> 16) % unsigned(2 * Amplitude + 1)) - Amplitude;
  }
};

inline int Clamp(double V) { return V < 0 ? 0 : V > 255 ? 255 : int(V); }

inline void Save(const QImage& Image, const std::filesystem::path& File) {
  if (!Image.save(QString::fromStdString(File.string()), "JPG", 90)) {
    std::fprintf(stderr, "bench: cannot write %s\n", File.string().c_str());
    std::abort();
  }
}

}  // namespace detail

// A lateral X-ray: dark film, a bright skull-like ring and a jaw arc, a row of teeth, soft tissue
// shading and film grain. Seed varies the picture, so each stage has one of its own.
inline void WriteXray(const std::filesystem::path& File, int Seed, int Width = kXrayWidth, int Height = kXrayHeight) {
  QImage image(Width, Height, QImage::Format_Grayscale8);
  detail::TNoise noise{std::uint32_t(Seed)};
  const double cx = Width * (0.52 + 0.01 * (Seed % 5)), cy = Height * 0.42;
  const double skull = Height * 0.36, jawY = Height * 0.78;
  for (int y = 0; y < Height; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < Width; ++x) {
      double v = 30 + 40.0 * x / Width + 25.0 * y / Height;
      const double d = std::hypot(x - cx, (y - cy) * 1.15);
      v += 110 * std::exp(-std::pow((d - skull) / (Height * 0.018), 2));  // the skull's outline
      if (d < skull) v += 45 + 20 * std::sin(x / 90.0) * std::sin(y / 130.0);  // bone behind it
      const double jaw = std::abs(y - jawY + 0.00012 * (x - cx) * (x - cx));
      v += 90 * std::exp(-std::pow(jaw / (Height * 0.025), 2));
      if (y > jawY - Height * 0.14 && y < jawY - Height * 0.05 && x > cx - Width * 0.08 && x < cx + Width * 0.2 &&
          int(x / (Width * 0.018)) % 2 == 0)
        v += 70;  // teeth
      v += noise.Next(14);
      line[x] = uchar(detail::Clamp(v));
    }
  }
  detail::Save(image, File);
}

// A facial photo in profile: a lit backdrop, a skin-coloured head with shading, hair, and sensor
// noise in each channel.
inline void WritePhoto(const std::filesystem::path& File, int Seed, int Width = kPhotoWidth, int Height = kPhotoHeight) {
  QImage image(Width, Height, QImage::Format_RGB888);
  detail::TNoise noise(std::uint32_t(Seed) + 7u);
  const double cx = Width * (0.48 + 0.01 * (Seed % 4)), cy = Height * 0.45;
  const double rx = Width * 0.33, ry = Height * 0.3;
  for (int y = 0; y < Height; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < Width; ++x) {
      const double gx = double(x) / Width, gy = double(y) / Height;
      double r = 70 + 60 * gx, g = 90 + 50 * gy, b = 140 + 40 * (1 - gx);
      const double e = std::pow((x - cx) / rx, 2) + std::pow((y - cy) / ry, 2);
      if (e < 1) {
        const double shade = 0.75 + 0.25 * (1 - e) + 0.08 * std::sin(x / 60.0 + y / 90.0);
        r = 215 * shade, g = 170 * shade, b = 140 * shade;
        if (y < cy - ry * 0.55) r = 60, g = 40, b = 25;  // hair
      }
      line[3 * x] = uchar(detail::Clamp(r + noise.Next(10)));
      line[3 * x + 1] = uchar(detail::Clamp(g + noise.Next(10)));
      line[3 * x + 2] = uchar(detail::Clamp(b + noise.Next(10)));
    }
  }
  detail::Save(image, File);
}

// Every stage's lateral analysis gets an X-ray of its own in XrayFolder and a photo of its own in
// PhotoFolder ("stage-<no>.jpg" in each), written here; the X-ray is placed by the analysis's
// re1 to re3, the photo by photo.re1 to photo.re3, which a stage without them takes from the first
// stage that has them (the photo is drawn only where they are).
inline void AddClinicPictures(const IXMLPatient& Patient, const std::filesystem::path& XrayFolder,
                              const std::filesystem::path& PhotoFolder) {
  IXMLStages stages = Patient->Stages();
  IXMLPointData placed;
  for (IXMLStage stage = stages->GetFirst(); stage && !placed; stage = stages->GetNext(stage))
    if (IXMLPointData lateral = stage->Lateral(); lateral && lateral->GetValidPoint("photo.re1") &&
                                                  lateral->GetValidPoint("photo.re2") && lateral->GetValidPoint("photo.re3"))
      placed = lateral;
  if (!placed) std::abort();
  for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage)) {
    IXMLPointData lateral = stage->Lateral();
    if (!lateral || !lateral->Xray() || !lateral->Photo()) std::abort();
    const int no = std::atoi(stage->No().c_str());
    const std::string name = "stage-" + stage->No() + ".jpg";
    WriteXray(XrayFolder / name, no);
    WritePhoto(PhotoFolder / name, no);
    lateral->Xray()->SetFilename((XrayFolder / name).string());
    lateral->Photo()->SetFilename((PhotoFolder / name).string());
    for (const char* id : {"photo.re1", "photo.re2", "photo.re3"})
      if (!lateral->GetValidPoint(id)) {
        IXMLPoint from = placed->GetValidPoint(id);
        lateral->AddPoint(id)->SetXY(from->GetX(), from->GetY());
      }
  }
}

}  // namespace bench
