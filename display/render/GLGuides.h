#pragma once
// The guides a view draws over its scene, in world coordinates into the current context: the
// guide point (a cross 2 mm wide), the guide line with its hatches, the millimetre grid of a grid
// reference, and the zoom box being drawn; and the placeholder of a view without a scene.

#include "display/drawing/ReferenceLine.h"
#include "display/drawing/TracingGeometry.h"

// The visible ones of the three, under the current modelview matrix, with no texture bound.
void GLDrawGuides(const TReferencePoint& Point, const TReferenceLine& Line, const TReferenceGrid& Grid);
// The zoom box from A to B: a translucent fill and its outline.
void GLDrawZoomBox(TPoint2 A, TPoint2 B);
// A blue square 20 mm across about the origin with "Hello!" at the origin in the glyph lists from
// FontBase (no text for 0).
void GLDrawPlaceholder(unsigned FontBase);
