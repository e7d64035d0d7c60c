#pragma once
// The sample patient loaded for the selector tests, the shipped regimens, stages made from the
// patient schema, inline regimens, and a fake timer and sound recorder.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/ShippedReferences.h"
#include "display/drawing/Regimen.h"
#include "display/interaction/DigitizerServices.h"
#include "display/interaction/PatientSelector.h"
#include "model/Collections.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/XMLTSchema.h"

inline const TXMLRegimens& ShippedRegimens() {
  static const TXMLRegimens regimens(kQuarnFolder);
  return regimens;
}

inline const TXMLTSchemaDoc& PatientSchemaDoc() {
  static const auto schema = [] {
    auto s = std::make_unique<TXMLTSchemaDoc>();
    s->LoadFromFile(kQuarnFolder / "Patient.xsd");
    return s;
  }();
  return *schema;
}

// A regimen document built from text, for sequences the shipped regimens do not have.
struct TInlineRegimen {
  TXMLDocument Doc;
  IXMLRegimen Regimen;
  explicit TInlineRegimen(std::string_view sequences) {
    Doc.LoadFromString("<Regimen Id=\"Test\"><PointSequences>" + std::string(sequences) +
                       "</PointSequences></Regimen>");
    Regimen = Doc.GetDocBinding<TXMLRegimen>("Regimen");
  }
};

class FakeTimer : public IDigitizerTimer {
public:
  void Start(int Milliseconds, std::function<void()> OnTimeout) override {
    Interval = Milliseconds;
    Left = Milliseconds;
    Pending = std::move(OnTimeout);
  }
  void Stop() override { Pending = nullptr; }
  bool Active() const override { return bool(Pending); }
  // Moves the fake clock on; a timer that comes due fires once.
  void Advance(int Milliseconds) {
    if (!Pending) return;
    Left -= Milliseconds;
    if (Left > 0) return;
    auto due = std::move(Pending);
    Pending = nullptr;
    due();
  }
  int Interval = 0;

private:
  int Left = 0;
  std::function<void()> Pending;
};

class RecordingSounds : public IDigitizerSounds {
public:
  void PlaySound(std::string_view Sound) override { Played.emplace_back(Sound); }
  std::vector<std::string> Played;
};

class SampleSelector : public ::testing::Test {
protected:
  void SetUp() override {
    Doc = LoadPatientFile(kSample, Shipped().Refs);
    Patient = GetPatient(*Doc);
    PS.Patient = Patient;
  }
  IXMLStage Stage(int no) const { return Patient->GetStageByNo(no); }
  void MakeCurrent(int no) { Patient->Stages()->SetCurrent(Stage(no)); }
  // A new stage made as the schema says, with the analyses named.
  IXMLStage AddStage(const std::string& no, const std::string& type, const std::vector<std::string>& analyses) {
    IXMLNode node = Patient->Stages()->AddChild("Stage");
    PatientSchemaDoc().CreateChildTree(node);
    IXMLStage stage = node->As<TXMLStage>();
    stage->SetNo(no);
    stage->SetStageType(type);
    stage->SetRegimenName("Complete");
    for (const std::string& name : analyses) PatientSchemaDoc().CreateChildTree(PatientSchemaDoc().InsertNode(stage, name));
    return stage;
  }
  static IXMLPoint P(const IXMLPointData& analysis, std::string_view id) { return analysis->GetValidPoint(id); }
  static void Set(const IXMLPointData& analysis, std::string_view id, double x, double y) {
    analysis->AddPoint(id)->SetXY(x, y);
  }

  std::unique_ptr<TXMLDocument> Doc;
  IXMLPatient Patient;
  TPatientSelector PS{"/opt/quarn4"};
};

// A digitised landmark holds the whole hundredth nearest to where it was put, a constructed point
// the exact value.
inline double WhereItIsHeld(const IXMLPoint& point, double v) {
  IXMLNode set = point->ParentNode();
  auto points = set ? set->TryAs<TXMLPoints>() : nullptr;
  return points && points->HoldsLandmarks() ? RoundHalfEven(v) : v;
}

#define EXPECT_AT(point, x, y)                               \
  do {                                                       \
    IXMLPoint p_ = (point);                                  \
    ASSERT_TRUE(p_ && p_->IsValid2D());                      \
    EXPECT_NEAR(p_->GetX(), WhereItIsHeld(p_, (x)), 1e-6);   \
    EXPECT_NEAR(p_->GetY(), WhereItIsHeld(p_, (y)), 1e-6);   \
  } while (0)
