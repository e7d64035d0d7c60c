#pragma once
// The OpenGL pass of the tracings: a drawing's outlines and fills issued in world units
// (hundredths of a millimetre) into the current context, meant to be recorded into a view's
// display lists. OpenGL 1.1 in a compatibility context: curves through the one-dimensional
// evaluator's points (51 a segment), fills through the GLU tessellator, labels from glyph display
// lists. Every call needs the view's rendering context current. A structure that cannot be read
// is skipped and reported once; nothing raises while a display list is being recorded.

#include <string>
#include <vector>

#include "display/drawing/Drawing.h"
#include "display/drawing/TracingGeometry.h"

// The OpenGL pass: reference-line ticks of 200, shading for every "DrawingStyle" beginning with
// "Sha", the labels of curves and teeth, the symbol at the first point only, a "Shadow" hatch
// structure lightened twice.
extern const TPassRules kGLPassRules;

// The OpenGL colour of a 32-bit colour: every channel divided by 256.
void GLSetColor(TColor32 Color);

// For every visible structure its outline, in the drawing's colours; labels only with
// FontBase above 0 (the display list of the blank of a TGLLabelFont).
void GLDraw(const IXMLDrawing& Drawing, const IXMLPointData& Analysis, const std::vector<std::string>& Conditions,
            unsigned FontBase);
// The tooth and surgical-cut fills of every visible structure; nothing without "Fill".
void GLDrawFill(const IXMLDrawing& Drawing, const IXMLPointData& Analysis, const std::vector<std::string>& Conditions);

// Issues primitives built with kGLPassRules. Color and FillColor resolve the primitives' colours;
// fills take the fill colour's red, green and blue with alpha 0.2 (black likewise).
void GLIssuePrimitives(const std::vector<TPrimitive>& Primitives, TColor32 Color, TColor32 FillColor,
                       unsigned FontBase);

// The label glyphs: one display list per character of the 8-bit code page from the blank on,
// rendered from a bold monospace font ("Courier New", which fontconfig maps to Liberation Mono).
class TGLLabelFont {
public:
  TGLLabelFont() = default;
  TGLLabelFont(const TGLLabelFont&) = delete;
  TGLLabelFont& operator=(const TGLLabelFont&) = delete;
  // Deletes the lists; the context that made them must be current.
  ~TGLLabelFont();

  // Makes the lists in the current context; false (and Base 0) when none could be made. Needs a
  // QGuiApplication.
  bool Create(int PixelSize = 12);
  // The display list of the blank (character 32); 0 before Create.
  unsigned Base() const { return FBase; }

private:
  unsigned FFirst = 0;
  unsigned FBase = 0;
};
