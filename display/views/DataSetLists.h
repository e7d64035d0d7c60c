#pragma once
// The display lists a view keeps of each data set's tracing: for every data set, analysis and
// drawing an outline and a fill list, recorded again only when what they are drawn from changed
// since: the analysis but its variables (by change stamps; its point sets, stamped but for their
// coordinates as they were, by those), the data set's type and drawing conditions, the drawing. An
// analysis built again in other nodes keeps its lists where it holds what they were recorded from
// (a simulation run again to the same points). A change of what every list was recorded with (the
// key) and every list is recorded anew. Every call that makes or deletes a list needs the view's context current.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "display/render/GLTracing.h"
#include "display/views/NodeRef.h"
#include "model/XMLForward.h"

class TDataSetDrawer;
class TDrawingSettings;

class TDataSetLists {
public:
  // What every data set's lists were recorded with besides the data set, its analysis and the
  // drawing.
  struct TKey {
    TNodeRef<TXMLPatient> Patient;
    unsigned FontBase = 0;
    TNodeRef<TXMLPredefinedStructures> Structures;
    std::uint64_t StructuresStamp = 0;
    TNodeRef<TXMLEnvironment> Environment;
    std::uint64_t EnvironmentStamp = 0;
    std::vector<std::string> Conditions;
    bool operator==(const TKey&) const = default;
  };
  // The key of a view's lists: its patient, its label glyphs, the predefined structures and the
  // settings as they stand, and the switches' drawing conditions (none without switches).
  static TKey KeyOf(const IXMLPatient& Patient, unsigned FontBase, const IXMLPredefinedStructures& Structures,
                    const IXMLEnvironment& Environment, const TDrawingSettings* Switches);
  // One data set's lists; 0 while empty of any recording. Recording tells which recording they
  // hold: no two recordings of the same lists share it.
  struct TLists {
    unsigned Outline = 0, Fill = 0;
    int Recording = 0;
  };

  TDataSetLists();
  ~TDataSetLists();
  TDataSetLists(const TDataSetLists&) = delete;
  TDataSetLists& operator=(const TDataSetLists&) = delete;

  // A full render begins: with another key, or Anew, no list is kept.
  void Begin(const TKey& Key, bool Anew);
  // The lists of Set (its drawing conditions Patient's) in the analysis Name and Drawing, recorded
  // anew through Drawer unless they still hold. Trusted: they hold unless the set was marked stale
  // (a paint for the data sets an edit names). Stay valid until the next Begin or End.
  const TLists& Of(const IXMLPatient& Patient, const IXMLDataSet& Set, const std::string& Name,
                   const IXMLDrawing& Drawing, const IXMLPointData& Analysis, bool Trusted, TDataSetDrawer& Drawer);
  // A full render ends: the lists of the data sets Patient no longer holds go; those of the hidden
  // ones and of the other analyses stay for when they are drawn again.
  void End(const IXMLPatient& Patient);
  // The next render records these data sets' lists anew.
  void MarkStale(const std::vector<IXMLDataSet>& Sets);
  // Every list goes, and the key.
  void Clear();
  // The outline and fill lists alive now.
  int ListCount() const;
  // True: each recording also keeps what each of its primitives draws and where (its marks), so
  // that Difference can tell where a recording draws otherwise than the one it replaced.
  bool KeepFootprints = false;
  // Where the lists recorded as After since Begin draw otherwise than those they replaced, recorded
  // as Before (the same data set, analysis and drawing): the marks, of both, of the primitives that
  // differ, fills and outlines in turn; of every primitive of both where they differ in how many
  // they issue. False when After did not replace Before in this render, or their marks were not
  // kept.
  bool Difference(int Before, int After, std::vector<TGLMark>& Out) const;
  // How many data sets' lists were recorded since the view was made.
  int Recorded() const { return FRecorded; }

private:
  struct TEntry;
  std::list<TEntry> FEntries;
  TKey FKey;
  int FRecorded = 0;
};
