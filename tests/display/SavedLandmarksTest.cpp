// Checks that a stage digitised with clicks between whole hundredths of a millimetre measures,
// once saved and opened again, exactly what it measured before it was saved.

#include "tests/display/SelectorFixture.h"

#include <map>

#include "model/Variable.h"
#include "model/XMLWriter.h"

namespace {

// The texts of every variable of every analysis of every data set, keyed by where they stand.
std::map<std::string, std::string> AllVariables(const IXMLPatient& patient) {
  std::map<std::string, std::string> result;
  std::vector<IXMLDataSet> dataSets;
  for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) dataSets.push_back(s);
  for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s))
    dataSets.push_back(s);
  for (const IXMLDataSet& dataSet : dataSets)
    for (const char* name : {"Lateral", "Frontal", "UpperArch", "LowerArch", "Articulator"}) {
      IXMLPointData analysis = dataSet->GetAnalysis(name);
      IXMLVariables variables = analysis ? analysis->GetVariables() : nullptr;
      if (!variables) continue;
      for (IXMLVariable v = variables->GetFirst(); v; v = variables->GetNext(v))
        result[dataSet->Identifier() + " " + name + " " + v->Id()] =
            v->VarValue() + " | " + v->Mean() + " | " + v->Deviation() + " | " + v->Interpretation();
    }
  return result;
}

class SavedLandmarks : public SampleSelector {};

TEST_F(SavedLandmarks, FractionalClicksMeasureTheSameAfterSaveAndReopen) {
  IXMLStage stage = AddStage("4", "TA", {"Lateral"});
  MakeCurrent(4);
  Stage(3)->SetVisible(true);
  PS.AnalysisView = EAnalysisView::AVLateral;
  PS.ImageView = EImageView::IVXray;
  PS.DetermineInputPictures();
  ASSERT_TRUE(PS.CurrentAnalysis && PS.CurrentPicture);
  PS.CurrentPicture->SetBitmap(std::make_unique<TBitmap32>(1000, 800));
  PS.CurrentPicture->SetResolutionX(254);
  PS.CurrentPicture->SetEnlargement(8);  // corners at fractions of a hundredth
  PS.ResetReferencePoints(PS.CurrentAnalysis, PS.CurrentPicture, {40, 50});
  PS.OnInputEvent = [](TPatientSelector&, const IXMLPoint&) {};
  PS.Sequence.StartInputSequence(ShippedRegimens().GetRegimen("Complete"));
  // Every landmark clicked off the grid: at its prediction when it has one (the overlays taken
  // where they lie), the two main-reference clicks turning the picture by an odd angle.
  int clicks = 0;
  for (int guard = 0; guard < 600 && !PS.EndOfSequence; ++guard) {
    double x = 0, y = 0;
    if (PS.IsOverlay) {
      PS.Overlay.AcceptReference(0, 0, 0);
      continue;
    }
    if (!PS.Sequence.HasPrediction(x, y)) {
      x = -3000 + 37.3 * guard;
      y = 2000 - 23.9 * guard;
    }
    PS.Sequence.InsertPoint(x + 0.37, y - 0.61);
    ++clicks;
  }
  ASSERT_TRUE(PS.EndOfSequence);
  ASSERT_GT(clicks, 100);
  // What the file keeps of a landmark is what the landmark answers.
  int offTheirText = 0;
  for (const IXMLNode& child : PS.CurrentAnalysis->Points()->Children())
    if (IXMLPoint point = child->TryAs<TXMLPoint>(); point && point->IsValid2D())
      offTheirText += point->GetX() != std::stod(point->ChildText("X")) || point->GetY() != std::stod(point->ChildText("Y"));
  EXPECT_EQ(offTheirText, 0);

  // Shown or not is no part of the file: the reopened stages are all hidden, so are these.
  Stage(3)->SetVisible(false);
  Patient->UpdateAll(Shipped().Refs.VariableDefinitions, Shipped().Refs.SimulationConstants,
                     Shipped().Refs.PredefinedStructures);
  const std::map<std::string, std::string> saved = AllVariables(Patient);
  const std::string file = XmlNodeToString(Doc->DocumentElement());
  std::unique_ptr<TXMLDocument> reopened = LoadPatientText(file, "saved", Shipped().Refs);
  const std::map<std::string, std::string> read = AllVariables(GetPatient(*reopened));
  int onNewStage = 0, changed = 0;
  for (const auto& [where, texts] : saved) {
    if (where.starts_with(stage->Identifier() + " ")) ++onNewStage;
    auto found = read.find(where);
    ASSERT_NE(found, read.end()) << where;
    if (found->second == texts) continue;
    if (++changed <= 3) ADD_FAILURE() << where << ": saved " << texts << ", reopened " << found->second;
  }
  EXPECT_EQ(changed, 0) << "variables that the reopened file measures otherwise";
  EXPECT_EQ(read.size(), saved.size());
  EXPECT_GE(onNewStage, 40);
}

}  // namespace
