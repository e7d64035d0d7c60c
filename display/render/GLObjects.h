#pragma once
// The display lists and textures the views hold, counted where they are made and deleted: what
// a released patient must give back shows here (tests and benchmarks).

#include <functional>

struct TGLObjectCounts {
  int Lists = 0;
  int Textures = 0;
};

// Alive in the process, over every context.
TGLObjectCounts LiveGLObjects();
// Range lists made (negative: deleted).
void CountGLLists(int Range);
void CountGLTextures(int Count);

// A fresh display list in Handle (the old one deleted), compiled from Record; 0 when none can be
// made. Both need the context of the list current.
void CompileGLList(unsigned& Handle, const std::function<void()>& Record);
// Deletes the list (none for 0) and sets Handle to 0.
void DeleteGLList(unsigned& Handle);
