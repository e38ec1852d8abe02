/*
 * Paints shapes onto a canvas in grain-sized blocks and applies effects to finished layers. The
 * rectangle, ellipse, ring, polygon and line functions reduce their shape to a bounding box and an
 * inside test for fillShape(), which goes through fillShaded(), where blocks are tested at their
 * centres, clipped and blended. Erasing takes the same path but writes clear pixels from within
 * the test. The layer effects work on single pixels; outline and shadow build a second canvas,
 * composite the layer over it and move the result back.
 */
#include "tools/gui_images/Raster.h"

#include <algorithm>
#include <cmath>

namespace tools
{

namespace
{
const float kPi = 3.14159265358979f;
}

void fillShaded(const sTarget& t, float x0, float y0, float x1, float y1, const tShadeAt& shadeAt)
{
    const int g = std::max(1, t.grain);
    // The ranges may be too wide, and the centre test below decides. With grain 4 and x from 0 to
    // 10, bx runs from -1 to 3 with centres -2, 2, 6, 10 and 14; only 2 and 6 pass, so pixels 0 to
    // 7 are painted.
    const int bx0 = int(std::floor(x0 / float(g) - 0.5f)), bx1 = int(std::ceil(x1 / float(g)));
    const int by0 = int(std::floor(y0 / float(g) - 0.5f)), by1 = int(std::ceil(y1 / float(g)));
    for (int by = by0; by <= by1; ++by)
        for (int bx = bx0; bx <= bx1; ++bx)
        {
            const float sx = (float(bx) + 0.5f) * float(g), sy = (float(by) + 0.5f) * float(g);
            sRgba colour;
            if (sx < x0 || sx >= x1 || sy < y0 || sy >= y1 || !shadeAt(sx, sy, colour))
                continue;
            for (int j = 0; j < g; ++j)
                for (int i = 0; i < g; ++i)
                {
                    // shadeAt sees coordinates relative to the origin, while clip is compared in
                    // canvas pixels, after the origin is added.
                    const int px = t.originX + bx * g + i, py = t.originY + by * g + j;
                    if (t.clip.contains(px, py))
                        t.canvas->blend(px, py, colour);
                }
        }
}

void fillShape(const sTarget& t, float x0, float y0, float x1, float y1, const tInside& inside, const sPaint& paint)
{
    if (!paint.erase)
    {
        fillShaded(t, x0, y0, x1, y1, [&](float x, float y, sRgba& c) {
            c = paint.colour;
            return inside(x, y);
        });
        return;
    }
    // Erasing clears the blocks instead of blending.
    const int g = std::max(1, t.grain);
    fillShaded(t, x0, y0, x1, y1, [&](float x, float y, sRgba&) {
        if (!inside(x, y))
            return false;
        // x and y are a block's centre, so the floor recovers the block index used by
        // fillShaded(). Returning false afterwards keeps fillShaded() from blending over the
        // cleared pixels.
        const int bx = int(std::floor(x / float(g))), by = int(std::floor(y / float(g)));
        for (int j = 0; j < g; ++j)
            for (int i = 0; i < g; ++i)
            {
                const int px = t.originX + bx * g + i, py = t.originY + by * g + j;
                if (t.clip.contains(px, py) && t.canvas->inside(px, py))
                    t.canvas->at(px, py) = sRgba{};
            }
        return false;
    });
}

void fillRect(const sTarget& t, float x, float y, float w, float h, const sPaint& paint)
{
    fillShape(
        t, x, y, x + w, y + h, [](float, float) { return true; }, paint);
}

void fillRoundRect(const sTarget& t, float x, float y, float w, float h, float r, const sPaint& paint)
{
    r = std::clamp(r, 0.0f, std::min(w, h) / 2);
    fillShape(
        t, x, y, x + w, y + h,
        [=](float px, float py) {
            // Distance is measured to the rectangle shrunk by r on each side, so only the corners
            // are cut; with r = 0 it is 0 for points inside and the corners stay square.
            const float cx = std::clamp(px, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
            const float dx = px - cx, dy = py - cy;
            return dx * dx + dy * dy <= r * r;
        },
        paint);
}

void fillEllipse(const sTarget& t, float cx, float cy, float rx, float ry, const sPaint& paint)
{
    if (rx <= 0 || ry <= 0)
        return;
    fillShape(
        t, cx - rx, cy - ry, cx + rx, cy + ry,
        [=](float px, float py) {
            const float dx = (px - cx) / rx, dy = (py - cy) / ry;
            return dx * dx + dy * dy <= 1.0f;
        },
        paint);
}

void fillRing(const sTarget& t, float cx, float cy, float r0, float r1, const sPaint& paint, float a0, float a1)
{
    const bool partial = a0 != a1;
    // The start is brought into 0..360 and the span kept as a difference, so arcs may cross 0: -90
    // to 90 gives from 270 and span 180, and a point straight right gets 0 - 270 + 360 = 90,
    // inside. An end below the start makes the span negative, which matches nothing.
    float from = std::fmod(a0, 360.0f), span = a1 - a0;
    if (from < 0)
        from += 360.0f;
    fillShape(
        t, cx - r1, cy - r1, cx + r1, cy + r1,
        [=](float px, float py) {
            const float dx = px - cx, dy = py - cy, d2 = dx * dx + dy * dy;
            if (d2 < r0 * r0 || d2 >= r1 * r1)
                return false;
            if (!partial)
                return true;
            float a = std::atan2(dy, dx) * 180.0f / kPi - from;
            while (a < 0)
                a += 360.0f;
            return a <= span;
        },
        paint);
}

void fillPolygon(const sTarget& t, const std::vector<sPoint>& points, const sPaint& paint)
{
    if (points.size() < 3)
        return;
    float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const sPoint& p : points)
    {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    fillShape(
        t, x0, y0, x1, y1,
        [&](float px, float py) {
            bool in = false;
            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
            {
                const sPoint &a = points[i], &b = points[j];
                // Counts the edges crossed by a ray to the right. The first test passes only edges
                // whose ends lie on different sides of py, so the division by b.y - a.y never
                // meets zero.
                if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x)
                    in = !in;
            }
            return in;
        },
        paint);
}

void fillLine(const sTarget& t, sPoint a, sPoint b, float width, bool round, const sPaint& paint)
{
    const float r = width / 2;
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    fillShape(
        t, std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r, std::max(a.y, b.y) + r,
        [=](float px, float py) {
            // s is the position along the stroke, 0 at a and 1 at b. When both ends coincide it is
            // 0, which passes the square-end test too and leaves a disc.
            float s = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0f;
            if (!round && (s < 0 || s > 1))
                return false;
            s = std::clamp(s, 0.0f, 1.0f);
            const float ex = px - (a.x + dx * s), ey = py - (a.y + dy * s);
            return ex * ex + ey * ey <= r * r;
        },
        paint);
}

void addOutline(cCanvas& layer, float width, sRgba colour)
{
    const int w = layer.width(), h = layer.height(), r = int(std::ceil(width));
    std::vector<uint8_t> solid(size_t(w) * size_t(h));
    // Only pixels within reach of the solid ones can join the ring: most of a layer is empty.
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((solid[size_t(y) * size_t(w) + size_t(x)] = layer.at(x, y).a > 0.5f))
            {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    cCanvas ring(w, h);
    for (int y = std::max(0, y0 - r); y <= std::min(h - 1, y1 + r); ++y)
        for (int x = std::max(0, x0 - r); x <= std::min(w - 1, x1 + r); ++x)
        {
            if (solid[size_t(y) * size_t(w) + size_t(x)])
                continue;
            bool near = false;
            for (int j = -r; j <= r && !near; ++j)
                for (int i = -r; i <= r && !near; ++i)
                {
                    const int sx = x + i, sy = y + j;
                    // The reach was rounded up and this disc test trims it: width 1.5 scans 2
                    // pixels each way, takes the diagonal (1 + 1 = 2 against 2.26) and leaves out
                    // (2, 0) with 4.
                    if (float(i * i + j * j) <= width * width + 0.01f && sx >= 0 && sy >= 0 && sx < w && sy < h &&
                        solid[size_t(sy) * size_t(w) + size_t(sx)])
                        near = true;
                }
            if (near)
                ring.at(x, y) = colour;
        }
    ring.composite(layer, 0, 0);
    layer = std::move(ring);
}

void addShadow(cCanvas& layer, int dx, int dy, sRgba colour)
{
    cCanvas under(layer.width(), layer.height());
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
        {
            const float a = layer.at(x, y).a;
            // The shadow's alpha scales with the layer's, 0.5 and 0.4 giving 0.2; parts moved off
            // the layer are dropped.
            if (a > 0 && under.inside(x + dx, y + dy))
                under.at(x + dx, y + dy) = {colour.r, colour.g, colour.b, colour.a * a};
        }
    under.composite(layer, 0, 0);
    layer = std::move(under);
}

void addBlockShading(cCanvas& layer, int originX, int originY, int grain, float strength)
{
    if (grain < 2 || strength <= 0)
        return;
    auto cellOf = [&](int v, int origin) {
        const int d = v - origin;
        // The remainder keeps the sign of d, so grain is added before the second one: grain 4 with
        // d = -2 gives 2.
        return ((d % grain) + grain) % grain;
    };
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
        {
            sRgba& p = layer.at(x, y);
            if (p.a <= 0)
                continue;
            const int i = cellOf(x, originX), j = cellOf(y, originY);
            // The lit rim is tested first, so it wins in the top-right and bottom-left corners of
            // a block.
            if (i == 0 || j == 0)
                p = shade(p, 0.35f * strength);
            else if (i == grain - 1 || j == grain - 1)
                p = shade(p, -0.25f * strength);
        }
}

} // namespace tools
