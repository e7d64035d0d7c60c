#pragma once
// The display lists and textures the views hold, counted where they are made and deleted: what
// a released patient must give back shows here (tests and benchmarks).

struct TGLObjectCounts {
  int Lists = 0;
  int Textures = 0;
};

// Alive in the process, over every context.
TGLObjectCounts LiveGLObjects();
// Range lists made (negative: deleted).
void CountGLLists(int Range);
void CountGLTextures(int Count);
