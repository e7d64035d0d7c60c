#pragma once
// What the next paint of a tracing view is to be, as the repaints ask for it. A full paint rebuilds
// the display lists, every one or (RepaintChanged) only those the view was told are out of date; a
// fast one replays them. A full paint asked for and not yet done is never turned into a fast one,
// nor one that rebuilds every list into one that rebuilds some.

class TPaintRequests {
public:
  // Repaint: a full paint that rebuilds every list.
  void AskFull();
  // RepaintChanged: a full paint that rebuilds the lists out of date, unless one is asked for already.
  void AskChanged();
  // RepaintFast: a fast paint, unless a full one is asked for already.
  void AskFast();
  // The paint now starting: true for a fast one. The requests start over; a paint no repaint asked
  // for (a first show, an expose) is a full one that rebuilds every list.
  bool Start();
  // The paint asked for is left out (what it would draw is on the screen): the requests start over
  // and no paint is counted. FullAsked: the paint asked for would be a full one.
  void LeaveOut();
  bool FullAsked() const { return FFullPending || !FFast; }
  // Of the full paint under way: it rebuilds every list; a repaint asked for it.
  bool RebuildingAll() const { return FRebuildAll; }
  // Of the paint asked for and not yet started: a full one that rebuilds only the lists out of date.
  bool ChangedOnlyAsked() const { return FFullPending && FChangedOnly; }
  bool AskedFor() const { return FAskedFor; }
  // How many full and fast paints started.
  int FullPaints() const { return FFullPaints; }
  int FastPaints() const { return FFastPaints; }
  int LeftOut() const { return FLeftOut; }

private:
  bool FFast = false, FFullPending = false, FChangedOnly = false;
  bool FRebuildAll = true, FAskedFor = false;
  int FFullPaints = 0, FFastPaints = 0, FLeftOut = 0;
};
