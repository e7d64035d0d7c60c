#pragma once
// The sample with a fourth stage whose lateral X-ray (a generated grey BMP) is placed by re1 to
// re3 and not digitised yet: the start of every digitizing test on the real window.

#include <QColor>
#include <QImage>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/XMLWriter.h"
#include "tests/common/ShippedReferences.h"

// Writes the picture to Xray (a lighter square in the middle when Framed) and the patient to File.
inline std::filesystem::path WriteSampleWithNewStage(const std::filesystem::path& Xray,
                                                     const std::filesystem::path& File, bool Framed) {
  std::filesystem::create_directories(Xray.parent_path());
  QImage image(600, 500, QImage::Format_RGB32);
  image.fill(QColor(90, 90, 90));
  if (Framed)
    for (int y = 100; y < 400; ++y)
      for (int x = 150; x < 450; ++x) image.setPixelColor(x, y, QColor(150, 150, 150));
  EXPECT_TRUE(image.save(QString::fromStdString(Xray.string())));
  TXMLDocument doc;
  doc.LoadFromFile(kSample);
  IXMLPatient patient = GetPatient(doc);
  IXMLStage stage = patient->Stages()->AppendCopy(patient->Stages()->GetFirst())->TryAs<TXMLStage>();
  stage->SetChildText("No", "4");
  stage->SetChildText("Date", "2024-06-01");
  for (const char* name : {"Frontal", "UpperArch", "LowerArch", "Articulator"})
    if (IXMLNode child = stage->FindChild(name)) stage->RemoveChild(child);
  IXMLPointData lateral = stage->Lateral();
  lateral->Xray()->SetFilename(Xray.string());
  std::vector<IXMLNode> drop;
  for (const IXMLNode& point : lateral->Points()->Children())
    if (point->NodeName() == "Point" && point->Attribute("Id").rfind("re", 0) != 0) drop.push_back(point);
  for (const IXMLNode& point : drop) lateral->Points()->RemoveChild(point);
  lateral->Points()->Rehash();
  WriteXmlFile(File, patient);
  return File;
}
