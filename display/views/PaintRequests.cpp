/*
 * Collects what repaints ask for in three flags until Start or LeaveOut clears them, so several
 * requests between two paints merge into one.
 */
#include "display/views/PaintRequests.h"

void TPaintRequests::AskFull() {
  FFullPending = true;
  FChangedOnly = false;
  FFast = false;
}

void TPaintRequests::AskChanged() {
  if (!FFullPending) FChangedOnly = true;
  FFullPending = true;
  FFast = false;
}

void TPaintRequests::AskFast() {
  if (!FFullPending) FFast = true;
}

bool TPaintRequests::Start() {
  const bool fast = FFast && !FFullPending;
  // With nothing asked for both flags are false, so this gives true.
  FRebuildAll = !(FFullPending && FChangedOnly);
  FAskedFor = FFullPending;
  FFast = FFullPending = FChangedOnly = false;
  ++(fast ? FFastPaints : FFullPaints);
  return fast;
}

void TPaintRequests::LeaveOut() {
  FFast = FFullPending = FChangedOnly = false;
  ++FLeftOut;
}
