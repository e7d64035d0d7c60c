#include "display/render/GLObjects.h"

#include <GL/gl.h>

namespace {
// The views draw from the GUI thread only.
TGLObjectCounts gLive;
}  // namespace

TGLObjectCounts LiveGLObjects() { return gLive; }
void CountGLLists(int Range) { gLive.Lists += Range; }
void CountGLTextures(int Count) { gLive.Textures += Count; }

void CompileGLList(unsigned& Handle, const std::function<void()>& Record) {
  DeleteGLList(Handle);
  Handle = glGenLists(1);
  if (!Handle) return;
  CountGLLists(1);
  glNewList(Handle, GL_COMPILE);
  Record();
  glEndList();
}

void DeleteGLList(unsigned& Handle) {
  if (Handle) {
    glDeleteLists(Handle, 1);
    CountGLLists(-1);
  }
  Handle = 0;
}
