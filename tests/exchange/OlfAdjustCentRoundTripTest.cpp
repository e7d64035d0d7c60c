// The ".qrn" text keeps its line for the occlusal-plane centre whatever the centre is, so that
// the reader, which takes the lines in order, reads every value after it back.

#include <gtest/gtest.h>

#include <string>

#include "exchange/QuarnExporter.h"
#include "tests/exchange/ExchangeFixtures.h"
#include "model/Collections.h"
#include "model/Frames.h"
#include "model/Simulation.h"

namespace {

using namespace exchange_test;

TEST(OlfAdjustCentRoundTrip, EveryCentreKeepsTheFileReadable) {
  std::string unset;
  {
    auto fresh = NewImportPatientDocument(Schema());
    IXMLNode node = GetPatient(*fresh)->Simulations()->AddChild("Simulation");
    Schema().CreateChildTree(node);
    unset = node->As<TXMLSimulation>()->ToothAdjustment()->GetOlfAdjustCent();
  }
  const struct {
    const char* Centre;
    const char* Line;  // as written
    std::string Back;  // as read back
  } cases[] = {
      {"mop", "      OlfAdjustCent Opa", "mop"}, {"pop", "      OlfAdjustCent Pop", "pop"},
      {"opc", "      OlfAdjustCent Mop", "opc"}, {"opa", "      OlfAdjustCent Opc", "opa"},
      {"xyz", "      OlfAdjustCent ", unset},    {"", "      OlfAdjustCent ", unset},
  };
  TQuarnExporter exporter(kSystem / "Quarn2000");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Centre);
    auto imported = ImportFile(kData / "WholePatient.qrn");
    IXMLSimulation simulation = imported->Patient->GetSimulationByNo(1);
    IXMLToothAdjustmentFrame tooth = simulation->ToothAdjustment();
    tooth->SetOlfAdjustCent(c.Centre);
    tooth->SetLoIncAdjust(1.5);
    tooth->SetUpMolAdjust(-2.25);
    const fs::path file = Scratch("olf") / "p.qrn";
    exporter.ExportQuarn2000(file, imported->Patient, nullptr);
    EXPECT_NE(("\r\n" + Bytes(file)).find(std::string("\r\n") + c.Line + "\r\n"), std::string::npos);

    std::unique_ptr<Imported> back;
    ASSERT_NO_THROW(back = ImportFile(file));
    IXMLToothAdjustmentFrame backTooth = back->Patient->GetSimulationByNo(1)->ToothAdjustment();
    EXPECT_EQ(backTooth->GetOlfAdjustCent(), c.Back);
    EXPECT_EQ(backTooth->GetLoIncAdjust(), 1.5);
    EXPECT_EQ(backTooth->GetUpMolAdjust(), -2.25);
    EXPECT_EQ(back->Patient->Simulations()->Count(), imported->Patient->Simulations()->Count());
  }
}

}  // namespace
