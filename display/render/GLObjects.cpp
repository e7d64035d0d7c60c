#include "display/render/GLObjects.h"

namespace {
// The views draw from the GUI thread only.
TGLObjectCounts gLive;
}  // namespace

TGLObjectCounts LiveGLObjects() { return gLive; }
void CountGLLists(int Range) { gLive.Lists += Range; }
void CountGLTextures(int Count) { gLive.Textures += Count; }
