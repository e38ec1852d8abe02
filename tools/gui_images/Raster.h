#pragma once

#include "tools/gui_images/Canvas.h"

#include <functional>
#include <vector>

namespace tools
{

// What a shape paints: a colour, or nothing (erase cuts the shape out of what is there).
struct sPaint
{
    sRgba colour;
    bool erase = false;
};

// Where shapes land: a canvas, the origin of the coordinates (a frame's top-left corner), the clip
// rectangle and the grain. Shapes are tested once per grain x grain block, at the block's centre,
// and fill the whole block: edges come out in steps of `grain` pixels, the chunky look of every
// picture. Blocks are counted from the origin.
struct sTarget
{
    cCanvas* canvas = nullptr;
    int originX = 0, originY = 0;
    sRect clip;
    int grain = 1;
};

struct sPoint
{
    float x = 0, y = 0;
};

// Inside test of a shape at a point in target coordinates (pixels from the origin, y down).
using tInside = std::function<bool(float x, float y)>;

// Per block: whether its centre belongs to the shape and in which colour.
using tShadeAt = std::function<bool(float x, float y, sRgba& colour)>;

// Blends every block of the target whose centre lies in [x0, x1) x [y0, y1) and in the shape.
void fillShaded(const sTarget& target, float x0, float y0, float x1, float y1, const tShadeAt& shadeAt);
// Fills every block of the target whose centre lies in [x0, x1) x [y0, y1) and inside the shape.
void fillShape(const sTarget& target, float x0, float y0, float x1, float y1, const tInside& inside,
               const sPaint& paint);

void fillRect(const sTarget& t, float x, float y, float w, float h, const sPaint& paint);
// A rectangle with rounded corners of radius r (0: square corners).
void fillRoundRect(const sTarget& t, float x, float y, float w, float h, float r, const sPaint& paint);
void fillEllipse(const sTarget& t, float cx, float cy, float rx, float ry, const sPaint& paint);
// The band r0 <= distance < r1 around a centre; with a0 != a1 only the part between the angles
// (degrees, 0 = right, counted clockwise on screen) is filled.
void fillRing(const sTarget& t, float cx, float cy, float r0, float r1, const sPaint& paint, float a0 = 0,
              float a1 = 0);
// Even-odd rule; at least three points.
void fillPolygon(const sTarget& t, const std::vector<sPoint>& points, const sPaint& paint);
// A straight stroke of the width with square (round: half-disc) ends.
void fillLine(const sTarget& t, sPoint a, sPoint b, float width, bool round, const sPaint& paint);

// Effects on a whole layer (pictures drawn into their own canvas first).
// Pixels within `width` (a disc) of the layer's opaque pixels that are themselves clear get the
// colour, under the layer.
void addOutline(cCanvas& layer, float width, sRgba colour);
// The layer's silhouette in the colour, moved by (dx, dy), under the layer.
void addShadow(cCanvas& layer, int dx, int dy, sRgba colour);
// Every grain x grain block of the layer gets a lit top-left rim and a shaded bottom-right rim, so
// the picture reads as built of blocks. Strength 0..1.
void addBlockShading(cCanvas& layer, int originX, int originY, int grain, float strength);

} // namespace tools
