#pragma once
// A flag raised for a scope: true from the guard's making until it goes, also when an error
// leaves the scope, so a re-entry check or a "loading" state never outlives what set it.

class TRaisedFlag {
public:
  explicit TRaisedFlag(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TRaisedFlag() { FFlag = false; }
  TRaisedFlag(const TRaisedFlag&) = delete;
  TRaisedFlag& operator=(const TRaisedFlag&) = delete;

private:
  bool& FFlag;
};
