/*
 * Draws a picture by walking its recipe in order and painting each command onto a canvas. paint
 * builds the starting context and run picks a branch by command name; frame, repeat and layer
 * blocks run their children with a copy of the context, which carries origin, clip, grain and
 * keys. Text, icons, layers and scenes first draw on a separate canvas as large as the target,
 * then finishLayer adds their effects and composites the result. A failing command stores its
 * message in mError and returns false, which ends the walk. The picture's path and frame table are
 * reset for each paint, while loaded voxel models stay cached between pictures.
 */
#include "tools/gui_images/Painter.h"

#include "game/voxel/QubicleFile.h"
#include "tools/gui_images/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tools
{

namespace
{
// A repeatable pseudo-random value from 0 to 1 for a grid cell, so that a picture comes out the
// same on each run. The sums are unsigned, so they wrap without harm and negative coordinates work
// too. Only the low 16 bits are kept, which gives 65536 distinct results.
float hashAt(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xFFFFu) / 65535.0f;
}

// The whole word has to be a finite number: "12px", an empty word, "inf" and "nan" fail. out is
// written even on failure (12 for "12px"), so a caller must not use it after a false return.
bool toFloat(const std::string& s, float& out)
{
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return !s.empty() && *end == '\0' && std::isfinite(out);
}

// "a,b,c" into numbers; false unless exactly `count` of them.
bool floatList(const std::string& s, size_t count, float* out)
{
    std::stringstream in(s);
    std::string part;
    size_t n = 0;
    while (std::getline(in, part, ','))
    {
        // The count is tested before out[n] is written, so a list that is too long fails instead
        // of running past the caller's array. Numbers ahead of a bad one have already been stored
        // by then.
        if (n >= count || !toFloat(part, out[n]))
            return false;
        ++n;
    }
    return n == count;
}

sTarget targetOf(cCanvas* canvas, int ox, int oy, const sRect& clip, int grain)
{
    sTarget t;
    t.canvas = canvas;
    t.originX = ox;
    t.originY = oy;
    t.clip = clip;
    t.grain = grain;
    return t;
}

// The part shared by both rectangles. Where they don't meet, the width or height is held at 0
// rather than going negative, so a frame wholly outside its parent gets an empty clip.
sRect intersect(const sRect& a, const sRect& b)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// HSV with hue in degrees, as the colour editor converts.
sRgba hsv(float h, float s, float v)
{
    // fmod keeps the sign of its input, so a negative hue needs a full turn added: -30 becomes
    // 330. A hue of 360 wraps to 0 and gives the same red.
    h = std::fmod(h, 360.0f);
    if (h < 0)
        h += 360.0f;
    h /= 60.0f;
    const int sector = int(h);
    const float f = h - float(sector);
    // p is the channel at its lowest, q one that falls across the sector and t one that rises. Hue
    // 90 with s and v at 1 gives sector 1 and f 0.5, so q is 0.5 and the result is (0.5, 1, 0).
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector)
    {
    case 0:
        return {v, t, p, 1};
    case 1:
        return {q, v, p, 1};
    case 2:
        return {p, v, t, 1};
    case 3:
        return {p, q, v, 1};
    case 4:
        return {t, p, v, 1};
    default:
        return {v, p, q, 1};
    }
}
} // namespace

cPainter::cPainter(const cManifest& manifest, const cPixelFont& font, std::vector<std::string> modelFolders)
    : mManifest(manifest), mFont(font), mModelFolders(std::move(modelFolders))
{}

// Resets the per-picture state and runs the recipe at the outermost level with a grain of 2 until
// a grain command changes it. On failure out holds whatever was drawn before the failing command,
// so the caller has to check the result before using it.
bool cPainter::paint(const sImageSpec& image, cCanvas& out, std::string& error)
{
    mImagePath = image.path;
    mFrames.clear();
    out = cCanvas(image.width, image.height);
    sContext c;
    c.canvas = &out;
    c.clip = {0, 0, image.width, image.height};
    c.grain = 2;
    const bool ok = run(image.commands, c);
    error = ok ? "" : mError;
    return ok;
}

// Returns false so that callers can write "return fail(...)". Each call replaces mError, so where
// a caller fails again after a helper has failed, as plate does for a bad body colour, the outer
// usage message is the one reported.
bool cPainter::fail(const sCommand& command, const std::string& what)
{
    mError = mImagePath + " line " + std::to_string(command.line) + ": " + command.name + ": " + what;
    return false;
}

// index counts from 0 but the message counts from 1. Commands that start with a name drop it from
// a copy of the command first, so their numbers begin at index 0 as well.
bool cPainter::number(const sCommand& cmd, size_t index, float& out)
{
    if (index >= cmd.args.size())
        return fail(cmd, "expected a number as argument " + std::to_string(index + 1));
    if (!toFloat(cmd.args[index], out))
        return fail(cmd, "'" + cmd.args[index] + "' is not a number");
    return true;
}

bool cPainter::colourArg(const sCommand& cmd, const std::string& word, sRgba& out)
{
    if (!mManifest.colour(word, out))
        return fail(cmd, "unknown colour '" + word + "'");
    return true;
}

// An absent option and one that isn't a number both give the fallback, without an error. The
// explicit return matters because toFloat has already overwritten v when it fails.
float cPainter::option(const sCommand& cmd, const std::string& key, float fallback)
{
    const auto it = cmd.options.find(key);
    float v = fallback;
    if (it != cmd.options.end() && !toFloat(it->second, v))
        return fallback;
    return v;
}

// The context is shared by the whole list, so a grain or key command affects the siblings after
// it. Blocks pass a copy instead, which keeps such changes from leaking out of the block.
bool cPainter::run(const std::vector<sCommand>& commands, sContext& c)
{
    for (const sCommand& cmd : commands)
        if (!run(cmd, c))
            return false;
    return true;
}

bool cPainter::run(const sCommand& cmd, sContext& c)
{
    const std::string& n = cmd.name;
    const sTarget t = targetOf(c.canvas, c.originX, c.originY, c.clip, c.grain);
    float v[8] = {};
    // Reads the first count arguments into v. The colour and any further words follow them, which
    // is why the later checks use fixed argument positions.
    auto numbers = [&](size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (!number(cmd, i, v[i]))
                return false;
        return true;
    };
    // The paint named by argument i: a colour or "none" (cut out).
    auto paintArg = [&](size_t i, sPaint& p) {
        if (i >= cmd.args.size())
            return fail(cmd, "expected a colour as argument " + std::to_string(i + 1));
        if (cmd.args[i] == "none")
        {
            p.erase = true;
            return true;
        }
        return colourArg(cmd, cmd.args[i], p.colour);
    };
    sPaint p;
    if (n == "grain")
    {
        if (!numbers(1) || v[0] < 1 || v[0] > 32)
            return fail(cmd, "expected a grain of 1 to 32 pixels");
        // A fraction is cut off, so 2.9 acts as 2. The lower bound of 1 also keeps the grain
        // usable as a divisor in plate.
        c.grain = int(v[0]);
        return true;
    }
    if (n == "key")
    {
        if (cmd.args.size() != 2 || cmd.args[0].size() != 1)
            return fail(cmd, "expected 'key C COLOUR'");
        sRgba k;
        if (cmd.args[1] == "none")
            k = sRgba{};
        else if (!colourArg(cmd, cmd.args[1], k))
            return false;
        // A second key command for the same character replaces the first. A key for '.' or a blank
        // has no effect, because pixels skips those two before it looks up a key.
        c.keys[cmd.args[0][0]] = k;
        return true;
    }
    if (n == "rect")
    {
        if (!numbers(4) || !paintArg(4, p))
            return false;
        fillRoundRect(t, v[0], v[1], v[2], v[3], option(cmd, "r", 0), p);
        return true;
    }
    if (n == "disc")
    {
        if (!numbers(3) || !paintArg(3, p))
            return false;
        fillEllipse(t, v[0], v[1], v[2], v[2], p);
        return true;
    }
    if (n == "ellipse")
    {
        if (!numbers(4) || !paintArg(4, p))
            return false;
        fillEllipse(t, v[0], v[1], v[2], v[3], p);
        return true;
    }
    if (n == "ring")
    {
        if (!numbers(4) || !paintArg(4, p))
            return false;
        // Without from and to, both angles are passed as 0.
        fillRing(t, v[0], v[1], v[2], v[3], p, option(cmd, "from", 0), option(cmd, "to", 0));
        return true;
    }
    if (n == "line")
    {
        if (!numbers(5) || !paintArg(5, p))
            return false;
        fillLine(t, {v[0], v[1]}, {v[2], v[3]}, v[4], option(cmd, "round", 0) != 0, p);
        return true;
    }
    if (n == "poly")
    {
        if (!paintArg(0, p))
            return false;
        std::vector<sPoint> points;
        // The colour comes first here, so the points start at argument 1 and their number is open.
        for (size_t i = 1; i < cmd.args.size(); ++i)
        {
            float xy[2];
            if (!floatList(cmd.args[i], 2, xy))
                return fail(cmd, "'" + cmd.args[i] + "' is not a point x,y");
            points.push_back({xy[0], xy[1]});
        }
        if (points.size() < 3)
            return fail(cmd, "a polygon needs three points");
        fillPolygon(t, points, p);
        return true;
    }
    if (n == "pixels")
    {
        if (!numbers(2))
            return false;
        // One character covers a square of scale pixels, by default the current grain. With scale
        // 3, the character in column 4 of row 2 (both from 0) starts 12 pixels right of and 6
        // below the given corner.
        const float scale = option(cmd, "scale", float(c.grain));
        for (size_t row = 0; row < cmd.rows.size(); ++row)
            for (size_t col = 0; col < cmd.rows[row].size(); ++col)
            {
                const char k = cmd.rows[row][col];
                if (k == '.' || k == ' ')
                    continue;
                const auto it = c.keys.find(k);
                if (it == c.keys.end())
                    return fail(cmd, std::string("no key '") + k + "' in row " + std::to_string(row + 1));
                sPaint kp;
                kp.colour = it->second;
                // A key whose colour has no alpha cuts a hole, since blending a fully transparent
                // colour would leave the pixel as it was.
                kp.erase = it->second.a <= 0;
                sTarget pt = t;
                // The squares are already sized and placed by scale, so they are filled with a
                // grain of 1 instead of the context's.
                pt.grain = 1;
                fillRect(pt, v[0] + float(col) * scale, v[1] + float(row) * scale, scale, scale, kp);
            }
        return true;
    }
    if (n == "gradient")
    {
        sRgba a, b;
        if (!numbers(4) || cmd.args.size() < 6 || !colourArg(cmd, cmd.args[4], a) || !colourArg(cmd, cmd.args[5], b))
            return false;
        const bool across = cmd.options.count("dir") && cmd.options.at("dir") == "h";
        const float steps = option(cmd, "steps", 0);
        fillShaded(t, v[0], v[1], v[0] + v[2], v[1] + v[3], [&](float x, float y, sRgba& col) {
            float f = across ? (x - v[0]) / v[2] : (y - v[1]) / v[3];
            // Turns the smooth ramp into flat bands whose first and last show the pure end
            // colours. With steps=4, f = 0.3 gives floor(1.2) / 3 = 0.33. At f = 1 the result
            // would be 4/3, which the clamp below brings back to 1. One step or fewer is left
            // smooth, as the divisor would be 0 or negative.
            if (steps > 1)
                f = std::floor(f * steps) / (steps - 1);
            col = mix(a, b, std::clamp(f, 0.0f, 1.0f));
            return true;
        });
        return true;
    }
    if (n == "glow")
    {
        sRgba col;
        if (!numbers(3) || cmd.args.size() < 4 || !colourArg(cmd, cmd.args[3], col))
            return false;
        const float power = option(cmd, "power", 1.5f);
        const float sy = option(cmd, "squash", 1.0f);
        fillShaded(t, v[0] - v[2], v[1] - v[2] * sy, v[0] + v[2], v[1] + v[2] * sy, [&](float x, float y, sRgba& o) {
            // Distance from the centre as a fraction of the radius. Dividing the vertical part by
            // sy flattens the glow: with squash=0.5 it reaches only half as far up and down,
            // matching the box passed to fillShaded.
            const float d = std::hypot(x - v[0], (y - v[1]) / sy) / v[2];
            if (d >= 1)
                return false;
            o = col;
            // Alpha is full at the centre and fades to nothing at the rim. With the default power
            // of 1.5, halfway out it is 0.5 to the power 1.5, about 0.35 of the colour's own
            // alpha.
            o.a *= std::pow(1 - d, power);
            return true;
        });
        return true;
    }
    if (n == "rays")
    {
        sRgba col;
        if (!numbers(5) || cmd.args.size() < 6 || !colourArg(cmd, cmd.args[5], col))
            return false;
        // By default a ray fills half of its share of the circle: 8 rays take 45 degrees each, of
        // which 22.5 are painted.
        const float width = option(cmd, "width", 360.0f / v[4] / 2) * 3.14159265f / 180.0f;
        const float rot = option(cmd, "rot", 0) * 3.14159265f / 180.0f;
        const int count = int(v[4]);
        fillShaded(t, v[0] - v[3], v[1] - v[3], v[0] + v[3], v[1] + v[3], [&](float x, float y, sRgba& o) {
            const float dx = x - v[0], dy = y - v[1], d = std::hypot(dx, dy);
            if (d < v[2] || d >= v[3] || count <= 0)
                return false;
            const float step = 2 * 3.14159265f / float(count);
            float a = std::atan2(dy, dx) - rot;
            // Folds the angle into a single ray's share, so one comparison serves all the rays.
            // fmod can return a negative angle, hence the added step. Each ray begins at its own
            // multiple of the step plus rot and extends from there; it isn't centred on that
            // angle.
            a = std::fmod(a, step);
            if (a < 0)
                a += step;
            if (a > width)
                return false;
            o = col;
            return true;
        });
        return true;
    }
    if (n == "speckle")
    {
        sRgba col;
        if (!numbers(4) || cmd.args.size() < 7 || !colourArg(cmd, cmd.args[4], col))
            return false;
        float percent = 0, seed = 0;
        if (!toFloat(cmd.args[5], percent) || !toFloat(cmd.args[6], seed))
            return fail(cmd, "expected 'speckle X Y W H COLOUR PERCENT SEED'");
        const cCanvas* canvas = c.canvas;
        fillShaded(t, v[0], v[1], v[0] + v[2], v[1] + v[3], [&](float x, float y, sRgba& o) {
            // The shading coordinates are relative to the origin, while the canvas is read in its
            // own pixels, so the origin has to be added back.
            const int px = c.originX + int(x), py = c.originY + int(y);
            // Spots land only where the current canvas is already more than half opaque, so the
            // shape must be drawn before its speckle. Inside a layer that means the layer's own
            // content, not the picture beneath it.
            if (!canvas->inside(px, py) || canvas->at(px, py).a <= 0.5f)
                return false;
            const int g = std::max(1, c.grain);
            // Hashing the grain cell instead of the pixel makes each spot a whole block. The hash
            // runs from 0 to 1, so PERCENT 10 paints roughly one block in ten and 0 paints none.
            // Another seed gives another scatter.
            if (hashAt(int(x) / g, int(y) / g, int(seed)) * 100.0f >= percent)
                return false;
            o = col;
            return true;
        });
        return true;
    }
    if (n == "plate")
        return plate(cmd, c);
    if (n == "text")
        return text(cmd, c);
    if (n == "icon")
        return stampIcon(cmd, c);
    if (n == "layer")
        return layer(cmd, c);
    if (n == "scene")
        return scene(cmd, c);
    if (n == "paint")
        return recipe(cmd, c);
    if (n == "frame")
    {
        if (cmd.args.size() != 5)
            return fail(cmd, "expected 'frame NAME X Y W H'");
        sCommand numbersOnly = cmd;
        numbersOnly.args.erase(numbersOnly.args.begin());
        float f[4];
        for (size_t i = 0; i < 4; ++i)
            if (!number(numbersOnly, i, f[i]))
                return false;
        sContext inner = c;
        inner.originX = c.originX + int(f[0]);
        inner.originY = c.originY + int(f[1]);
        const sRect rect{inner.originX, inner.originY, int(f[2]), int(f[3])};
        inner.clip = intersect(c.clip, rect);
        // Only frames outside any other block or icon are recorded. The stored rectangle is the
        // full one, not the clipped one, and a repeated name replaces the earlier entry.
        if (c.depth == 0)
            mFrames[cmd.args[0]] = rect;
        ++inner.depth;
        return run(cmd.children, inner);
    }
    if (n == "repeat")
    {
        if (!numbers(3) || v[0] < 1)
            return fail(cmd, "expected 'repeat COUNT DX DY'");
        for (int i = 0; i < int(v[0]); ++i)
        {
            sContext inner = c;
            // The shift is worked out from i each time, so rounding doesn't add up over the
            // copies. With DX 2.5 the copies start at 0, 3, 5 and 8. Each pass also begins with a
            // fresh copy of the context, so a grain or key set in one pass is gone in the next.
            inner.originX = c.originX + int(std::lround(v[1] * float(i)));
            inner.originY = c.originY + int(std::lround(v[2] * float(i)));
            ++inner.depth;
            if (!run(cmd.children, inner))
                return false;
        }
        return true;
    }
    return fail(cmd, "unknown command");
}

// Draws a raised panel from back to front: shadow, border, then a body that covers everything but
// the rim. The default sizes follow the grain; at grain 2 the radius is 12, the bevel 4, the
// shadow drop 4 and the border 2.
bool cPainter::plate(const sCommand& cmd, sContext& c)
{
    float v[4];
    for (size_t i = 0; i < 4; ++i)
        if (!number(cmd, i, v[i]))
            return false;
    sRgba body;
    if (cmd.args.size() < 5 || !colourArg(cmd, cmd.args[4], body))
        return fail(cmd, "expected 'plate X Y W H COLOUR'");
    const float x = v[0], y = v[1], w = v[2], h = v[3];
    const float g = float(c.grain);
    const float r = option(cmd, "radius", 6 * g);
    const float bevel = option(cmd, "bevel", 2 * g);
    const float shadowDrop = option(cmd, "shadow", 2 * g);
    const float gloss = option(cmd, "gloss", 0);
    const std::string pattern = cmd.options.count("pattern") ? cmd.options.at("pattern") : "";
    const float plank = option(cmd, "plank", 8 * g);
    bool hasBorder = true;
    sRgba border = shade(body, -0.6f);
    if (cmd.options.count("border"))
    {
        if (cmd.options.at("border") == "none")
            hasBorder = false;
        else if (!colourArg(cmd, cmd.options.at("border"), border))
            return false;
    }
    // Without a border the inset is 0, so the body reaches the plate's outer edge.
    const float bw = hasBorder ? option(cmd, "bw", g) : 0.0f;
    sRgba ink;
    if (!mManifest.colour("ink", ink))
        ink = rgbaFromHex(0x2a1a10);
    const sTarget t = targetOf(c.canvas, c.originX, c.originY, c.clip, c.grain);

    // Tells whether a point lies in the plate's rounded shape after shrinking it by inset on each
    // side. The radius shrinks by the same amount, so the corners stay concentric: with x = 10 and
    // r = 12 the corner centre is at 22, and an inset of 2 gives 12 + 10, again 22. The point is
    // clamped to the box of corner centres, and what is left is compared with the radius.
    auto inRound = [&](float px, float py, float inset) {
        const float ix = x + inset, iy = y + inset, iw = w - 2 * inset, ih = h - 2 * inset;
        const float ir = std::max(0.0f, r - inset);
        if (px < ix || py < iy || px >= ix + iw || py >= iy + ih)
            return false;
        const float cx = std::clamp(px, ix + ir, ix + iw - ir), cy = std::clamp(py, iy + ir, iy + ih - ir);
        return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= ir * ir;
    };
    if (shadowDrop > 0)
    {
        sPaint shadowPaint;
        shadowPaint.colour = ink;
        shadowPaint.colour.a = option(cmd, "shadowalpha", 0.35f);
        fillRoundRect(t, x, y + shadowDrop, w, h, r, shadowPaint);
    }
    if (hasBorder)
    {
        sPaint borderPaint;
        borderPaint.colour = border;
        // Fills the whole plate, not just a rim. The body is painted over it next, inset by bw,
        // and what stays visible is the border.
        fillRoundRect(t, x, y, w, h, r, borderPaint);
    }
    fillShaded(t, x, y, x + w, y + h, [&](float px, float py, sRgba& col) {
        if (!inRound(px, py, bw))
            return false;
        const float f = (py - y) / h;
        // The body runs from slightly lighter (+0.06) at the top to slightly darker (-0.06) at the
        // bottom. The patterns below either adjust this colour or replace it with a shade of the
        // plain body colour.
        col = shade(body, 0.06f - 0.12f * f);
        if (pattern == "planks")
        {
            // Planks are counted from inside the border. With plank 16 and border 2, a point 21
            // pixels below the top gives 19 / 16, so index 1 and within 3. The first g pixels of
            // each plank are its dark seam, and the hash gives each plank its own slight tone.
            const int index = int(std::floor((py - y - bw) / plank));
            const float within = py - y - bw - float(index) * plank;
            col = shade(col, (hashAt(index, 7, 3) - 0.5f) * 0.12f);
            if (within < g)
                col = shade(body, -0.22f);
            // Nail heads near both ends of every plank.
            const float nx = bw + bevel + 2 * g;
            if (within >= plank / 2 - g && within < plank / 2 + g &&
                ((px >= x + nx && px < x + nx + 2 * g) || (px >= x + w - nx - 2 * g && px < x + w - nx)))
                col = shade(body, -0.4f);
            // Wood grain: short dark streaks.
            if (hashAt(int((px - x) / (3 * g)), int((py - y) / g), index + 11) > 0.93f)
                col = shade(col, -0.1f);
        }
        else if (pattern == "stitch")
        {
            const float in = bw + bevel + 2 * g;
            // The two insets leave a line one grain thick that follows the rounded edge. The sum
            // px + py cuts it into dashes along both the horizontal and the vertical sides; at
            // grain 2 they are 6 pixels on and 6 off.
            if (inRound(px, py, in) && !inRound(px, py, in + g) && int(std::floor((px + py) / (3 * g))) % 2 == 0)
                col = shade(body, 0.4f);
        }
        else if (pattern == "checks")
        {
            const float cell = option(cmd, "cell", 4 * g);
            if ((int(std::floor((px - x) / cell)) + int(std::floor((py - y) / cell))) % 2 == 0)
                col = shade(col, 0.07f);
        }
        // Lightens the pattern already chosen, in the upper 45 percent of the plate and one grain
        // clear of the bevel.
        if (gloss > 0 && inRound(px, py, bw + bevel + g) && py < y + h * 0.45f && py >= y + bw + bevel + g)
            col = shade(col, 0.12f * gloss);
        // Finds the bevel by shifting the point and seeing whether it leaves the body. Bevel 4
        // gives a dark strip of 6 pixels at the bottom, a light one of 4 at the top and 2 on each
        // side. The order decides the corners: bottom wins over top, and both win over the sides.
        // These shades replace pattern and gloss. With bevel 0 no test can fail, so there is no
        // bevel.
        if (!inRound(px, py + bevel * 1.5f, bw))
            col = shade(body, -0.28f);
        else if (!inRound(px, py - bevel, bw))
            col = shade(body, 0.32f);
        else if (!inRound(px + bevel / 2, py, bw))
            col = shade(body, -0.14f);
        else if (!inRound(px - bevel / 2, py, bw))
            col = shade(body, 0.16f);
        return true;
    });
    return true;
}

bool cPainter::text(const sCommand& cmd, sContext& c)
{
    float v[3];
    for (size_t i = 0; i < 3; ++i)
        if (!number(cmd, i, v[i]))
            return false;
    sRgba top;
    // Exactly five arguments are accepted, so a text with blanks has to be quoted to arrive as one
    // word.
    if (cmd.args.size() != 5 || !colourArg(cmd, cmd.args[3], top))
        return fail(cmd, "expected 'text X Y SCALE COLOUR \"TEXT\"'");
    sRgba bottom = top;
    if (cmd.options.count("to") && !colourArg(cmd, cmd.options.at("to"), bottom))
        return false;
    const int scale = std::max(1, int(v[2]));
    const std::string align = cmd.options.count("align") ? cmd.options.at("align") : "center";
    const std::string valign = cmd.options.count("valign") ? cmd.options.at("valign") : "middle";
    const int leading = int(option(cmd, "leading", 3));
    std::vector<std::string> lines;
    std::stringstream in(cmd.args[4]);
    std::string part;
    while (std::getline(in, part, '|'))
        lines.push_back(part);
    // Each character is checked before anything is drawn, so a missing glyph fails the command
    // instead of leaving a gap in the text.
    for (const std::string& l : lines)
        for (char ch : l)
            if (!mFont.has(ch))
                return fail(cmd, std::string("no glyph for '") + ch + "'");
    const int lineHeight = cPixelFont::kRows + leading;
    // The spacing follows each line but the last, so one leading is taken off again. Both heights
    // count glyph blocks and are multiplied by scale only when placed.
    const int blockHeight = int(lines.size()) * lineHeight - leading;
    int y0 = int(std::lround(v[1]));
    // Y marks the middle or the bottom of the whole block; any other valign word makes it the top
    // edge. In the same way, an align other than center or right starts the line at X.
    if (valign == "middle")
        y0 -= blockHeight * scale / 2;
    else if (valign == "bottom")
        y0 -= blockHeight * scale;
    cCanvas layerCanvas(c.canvas->width(), c.canvas->height());
    for (size_t li = 0; li < lines.size(); ++li)
    {
        const std::string& l = lines[li];
        const int width = mFont.textWidth(l) * scale;
        int x = int(std::lround(v[0]));
        if (align == "center")
            x -= width / 2;
        else if (align == "right")
            x -= width;
        const int top0 = y0 + int(li) * lineHeight * scale;
        for (char ch : l)
        {
            for (int row = 0; row < cPixelFont::kRows; ++row)
                for (int col = 0; col < mFont.glyphWidth(ch); ++col)
                {
                    if (!mFont.block(ch, col, row))
                        continue;
                    // The ramp restarts on each line: the first glyph row has the pure top colour
                    // and the last row the pure bottom one.
                    const sRgba colour = mix(top, bottom, float(row) / float(cPixelFont::kRows - 1));
                    for (int j = 0; j < scale; ++j)
                        for (int i = 0; i < scale; ++i)
                        {
                            const int px = c.originX + x + col * scale + i, py = c.originY + top0 + row * scale + j;
                            if (c.clip.contains(px, py))
                                layerCanvas.blend(px, py, colour);
                        }
                }
            x += (mFont.glyphWidth(ch) + 1) * scale;
        }
    }
    return finishLayer(cmd, layerCanvas, c, scale);
}

bool cPainter::stampIcon(const sCommand& cmd, sContext& c)
{
    if (cmd.args.size() != 4)
        return fail(cmd, "expected 'icon NAME CX CY SCALE'");
    // An icon's recipe may stamp icons too, even itself. The depth grows with each icon and each
    // block, so a cycle ends in this error instead of recursing forever.
    if (c.depth > 16)
        return fail(cmd, "icons nest too deep");
    sCommand numbersOnly = cmd;
    numbersOnly.args.erase(numbersOnly.args.begin());
    float v[3];
    for (size_t i = 0; i < 3; ++i)
        if (!number(numbersOnly, i, v[i]))
            return false;
    const int scale = std::max(1, int(v[2]));
    cCanvas art;
    std::string error;
    {
        // Icons draw in their own grid; the command's line is the one to report.
        const std::map<std::string, sRect> frames = mFrames;
        const sIconSpec* spec = mManifest.findIcon(cmd.args[0]);
        if (!spec)
            return fail(cmd, "no icon '" + cmd.args[0] + "'");
        art = cCanvas(spec->width, spec->height);
        // The icon starts from a fresh context, so the caller's keys, grain and origin don't reach
        // it. The raised depth keeps frames inside an icon out of the frame table.
        sContext inner;
        inner.canvas = &art;
        inner.clip = {0, 0, spec->width, spec->height};
        inner.grain = 1;
        inner.depth = c.depth + 1;
        const std::string outer = mImagePath;
        // Errors inside the icon are then reported under its name. fail builds its message at
        // once, so putting the path back afterwards doesn't change it.
        mImagePath = "icon " + spec->name;
        const bool ok = run(spec->commands, inner);
        mImagePath = outer;
        mFrames = frames;
        if (!ok)
            return false;
    }
    const std::string flip = cmd.options.count("flip") ? cmd.options.at("flip") : "";
    const int rot = int(option(cmd, "rot", 0));
    if (rot != 0 && rot != 90 && rot != 180 && rot != 270)
        return fail(cmd, "rot is 0, 90, 180 or 270");
    const bool swap = rot == 90 || rot == 270;
    const int aw = swap ? art.height() : art.width(), ah = swap ? art.width() : art.height();
    sRgba tint{1, 1, 1, 1};
    if (cmd.options.count("tint") && !colourArg(cmd, cmd.options.at("tint"), tint))
        return false;
    cCanvas layerCanvas(c.canvas->width(), c.canvas->height());
    // CX, CY is the centre of the turned and scaled art. With CX 20, a width of 5 and scale 3, the
    // left edge is 20 - 7.5 = 12.5, rounded to 13.
    const int left = c.originX + int(std::lround(v[0] - float(aw * scale) / 2));
    const int top = c.originY + int(std::lround(v[1] - float(ah * scale) / 2));
    for (int y = 0; y < ah; ++y)
        for (int x = 0; x < aw; ++x)
        {
            // The art pixel that lands on (x, y) after the turn and the flips.
            int sx = x, sy = y;
            // The loop runs over the result and looks back into the art, so every result pixel is
            // filled once. At 90, art of 4 by 3 becomes 3 by 4 and (0, 0) reads art pixel (0, 2):
            // the bottom left corner moves to the top left, a clockwise turn.
            if (rot == 90)
            {
                sx = y;
                sy = art.height() - 1 - x;
            }
            else if (rot == 180)
            {
                sx = art.width() - 1 - x;
                sy = art.height() - 1 - y;
            }
            else if (rot == 270)
            {
                sx = art.width() - 1 - y;
                sy = x;
            }
            // The flips act on the art's own axes, as if done before the turn. With rot=90, flip=x
            // therefore mirrors the stamped result top to bottom.
            if (flip.find('x') != std::string::npos)
                sx = art.width() - 1 - sx;
            if (flip.find('y') != std::string::npos)
                sy = art.height() - 1 - sy;
            sRgba p = art.at(sx, sy);
            if (p.a <= 0)
                continue;
            p = {p.r * tint.r, p.g * tint.g, p.b * tint.b, p.a * tint.a};
            for (int j = 0; j < scale; ++j)
                for (int i = 0; i < scale; ++i)
                {
                    const int px = left + x * scale + i, py = top + y * scale + j;
                    if (c.clip.contains(px, py))
                        layerCanvas.blend(px, py, p);
                }
        }
    // Block shading follows the stamped art pixels.
    sCommand effects = cmd;
    if (!effects.options.count("bgrain"))
        effects.options["bgrain"] = std::to_string(scale);
    // Without this the shading blocks would be counted from the context's origin and could cut
    // across the stamped art pixels. The corner is passed as text because finishLayer reads it as
    // an option; a borigin given in the recipe takes precedence.
    if (!effects.options.count("borigin"))
        effects.options["borigin"] = std::to_string(left) + "," + std::to_string(top);
    return finishLayer(effects, layerCanvas, c, scale);
}

// Draws the children together on their own canvas with the same origin and clip, so coordinates
// mean the same as outside. The effects then treat the group as one shape, and "none" cuts only
// into the layer, not into the picture beneath.
bool cPainter::layer(const sCommand& cmd, sContext& c)
{
    cCanvas layerCanvas(c.canvas->width(), c.canvas->height());
    sContext inner = c;
    inner.canvas = &layerCanvas;
    ++inner.depth;
    if (!run(cmd.children, inner))
        return false;
    return finishLayer(cmd, layerCanvas, c, c.grain);
}

// Applies the effects in a fixed order: block shading, outline, shadow. The outline is added after
// the shading and so isn't shaded itself, and the shadow is made from a canvas that already has
// the outline.
bool cPainter::finishLayer(const sCommand& cmd, cCanvas& layerCanvas, sContext& c, int blockGrain)
{
    if (cmd.options.count("tint"))
    {
        sRgba tint;
        if (!colourArg(cmd, cmd.options.at("tint"), tint))
            return false;
        (void)tint; // icons apply their tint while stamping
    }
    const float blocks = option(cmd, "blocks", 0);
    if (blocks > 0)
    {
        float origin[2] = {float(c.originX), float(c.originY)};
        if (cmd.options.count("borigin") && !floatList(cmd.options.at("borigin"), 2, origin))
            return fail(cmd, "borigin is x,y");
        addBlockShading(layerCanvas, int(origin[0]), int(origin[1]), int(option(cmd, "bgrain", float(blockGrain))),
                        blocks);
    }
    sRgba ink;
    if (!mManifest.colour("ink", ink))
        ink = rgbaFromHex(0x2a1a10);
    if (cmd.options.count("outline"))
    {
        sRgba outline;
        if (!colourArg(cmd, cmd.options.at("outline"), outline))
            return false;
        addOutline(layerCanvas, option(cmd, "ow", 2), outline);
    }
    if (cmd.options.count("shadow"))
    {
        float d[2];
        if (!floatList(cmd.options.at("shadow"), 2, d))
            return fail(cmd, "shadow is dx,dy");
        // Ink at 0.4 alpha is the default. A colour given as scol replaces it entirely, alpha
        // included.
        sRgba shadowColour = ink;
        shadowColour.a = 0.4f;
        if (cmd.options.count("scol") && !colourArg(cmd, cmd.options.at("scol"), shadowColour))
            return false;
        addShadow(layerCanvas, int(d[0]), int(d[1]), shadowColour);
    }
    // The layer canvas has the target's size, so it goes on at 0,0 with no further offset. The
    // context's clip isn't applied here: it limits what was drawn on the layer, while outline and
    // shadow may reach past it.
    c.canvas->composite(layerCanvas, 0, 0, option(cmd, "opacity", 1.0f));
    return true;
}

// Appends to out rather than replacing it, so a caller notes the size beforehand to find what was
// added. The matrix "*" takes the whole file. The models are copies, so placing them leaves the
// cached ones as loaded.
bool cPainter::loadModels(const sCommand& cmd, const std::string& file, std::vector<sVoxelModel>& out,
                          const std::string& matrix)
{
    auto cached = mModelCache.find(file);
    if (cached == mModelCache.end())
    {
        std::vector<uint8_t> bytes;
        for (const std::string& folder : mModelFolders)
        {
            // Folders are tried in order and the first one where the file opens is used. A failed
            // load isn't cached, so the next command that names the file tries again.
            std::ifstream in(folder + "/" + file, std::ios::binary);
            if (in)
            {
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                break;
            }
        }
        if (bytes.empty())
            return fail(cmd, "no voxel model '" + file + "' in the model folders");
        sQubicleHeader header;
        std::vector<sQubicleMatrix> matrices;
        if (readQubicleMatrices(bytes.data(), bytes.size(), header, matrices) != eQubicleRead::Ok)
            return fail(cmd, "'" + file + "' is not a voxel model");
        std::vector<sVoxelModel> models;
        for (sQubicleMatrix& m : matrices)
        {
            sVoxelModel model;
            model.sizeX = m.sizeX;
            model.sizeY = m.sizeY;
            model.sizeZ = m.sizeZ;
            model.originX = m.posX;
            model.originY = m.posY;
            model.originZ = m.posZ;
            model.words = std::move(m.words);
            models.push_back(std::move(model));
            // Each matrix is also cached by itself under "file#name", which serves the lookup by
            // name below. If two matrices share a name, the later one is kept there, while "*"
            // still returns both.
            mModelCache[file + "#" + m.name] = {models.back()};
        }
        cached = mModelCache.emplace(file, std::move(models)).first;
    }
    if (matrix == "*")
    {
        out.insert(out.end(), cached->second.begin(), cached->second.end());
        return true;
    }
    const auto named = mModelCache.find(file + "#" + matrix);
    if (named == mModelCache.end())
        return fail(cmd, "no matrix '" + matrix + "' in '" + file + "'");
    out.insert(out.end(), named->second.begin(), named->second.end());
    return true;
}

bool cPainter::scene(const sCommand& cmd, sContext& c)
{
    float v[4];
    for (size_t i = 0; i < 4; ++i)
        if (!number(cmd, i, v[i]))
            return false;
    sVoxelView view;
    view.yaw = option(cmd, "yaw", view.yaw);
    view.pitch = option(cmd, "pitch", view.pitch);
    view.pixelsPerUnit = option(cmd, "ppu", view.pixelsPerUnit);
    // An explicit ppu sets the default fit to 0; otherwise it is 0.9. A fit option overrides
    // either.
    view.fit = option(cmd, "fit", cmd.options.count("ppu") ? 0.0f : 0.9f);
    view.ambient = option(cmd, "ambient", view.ambient);
    view.diffuse = option(cmd, "diffuse", view.diffuse);
    view.shadow = option(cmd, "shadow", view.shadow);
    view.glass = option(cmd, "glass", view.glass);
    view.supersample = int(option(cmd, "ss", 1));
    float three[3];
    if (cmd.options.count("centre"))
    {
        if (!floatList(cmd.options.at("centre"), 3, three))
            return fail(cmd, "centre is x,y,z");
        view.centreX = three[0];
        view.centreY = three[1];
        view.centreZ = three[2];
    }
    float two[2];
    if (cmd.options.count("pan"))
    {
        if (!floatList(cmd.options.at("pan"), 2, two))
            return fail(cmd, "pan is x,y");
        view.panX = two[0];
        view.panY = two[1];
    }
    if (cmd.options.count("sun"))
    {
        if (!floatList(cmd.options.at("sun"), 2, two))
            return fail(cmd, "sun is yaw,pitch");
        view.sunYaw = two[0];
        view.sunPitch = two[1];
    }
    std::vector<sVoxelModel> models;
    for (const sCommand& m : cmd.children)
    {
        if (m.name == "car")
        {
            if (!car(m, models))
                return false;
            continue;
        }
        if (m.name != "model" || m.args.empty())
            return fail(m, "a scene holds 'model FILE [matrix=NAME] [at=x,y,z] [scale=S] [turn=DEG] [mirror=1]' "
                           "and 'car BODY WHEELS MATRIX X,Y,Z [at=x,y,z] [scale=S] [turn=DEG]'");
        const std::string matrix = m.options.count("matrix") ? m.options.at("matrix") : "*";
        // Remembers where this child's models begin, so the placement below touches only them. A
        // file with several matrices gets the same offset, scale and turn for all of its parts.
        const size_t first = models.size();
        if (!loadModels(m, m.args[0], models, matrix))
            return false;
        float at[3] = {0, 0, 0};
        if (m.options.count("at") && !floatList(m.options.at("at"), 3, at))
            return fail(m, "at is x,y,z");
        for (size_t i = first; i < models.size(); ++i)
        {
            models[i].offsetX = at[0];
            models[i].offsetY = at[1];
            models[i].offsetZ = at[2];
            models[i].scale = option(m, "scale", 1);
            models[i].turn = option(m, "turn", 0);
            models[i].mirrorX = option(m, "mirror", 0) != 0;
        }
    }
    cCanvas layerCanvas(c.canvas->width(), c.canvas->height());
    const sRect rect{c.originX + int(v[0]), c.originY + int(v[1]), int(v[2]), int(v[3])};
    // The scene is rendered on a canvas of just W by H, so the view doesn't depend on where the
    // rectangle sits or how much of it is clipped. The pixels are then copied, not blended, into
    // the empty layer at their place.
    cCanvas sceneCanvas(rect.w, rect.h);
    renderVoxelScene(sceneCanvas, {0, 0, rect.w, rect.h}, models, view);
    for (int y = 0; y < rect.h; ++y)
        for (int x = 0; x < rect.w; ++x)
            if (c.clip.contains(rect.x + x, rect.y + y) && layerCanvas.inside(rect.x + x, rect.y + y))
                layerCanvas.at(rect.x + x, rect.y + y) = sceneCanvas.at(x, y);
    return finishLayer(cmd, layerCanvas, c, 1);
}

// Adds one body and four wheels that share the body's scale and turn. The single hub position is
// mirrored in X and Z to place the other three wheels.
bool cPainter::car(const sCommand& cmd, std::vector<sVoxelModel>& models)
{
    float hub[3];
    if (cmd.args.size() != 4 || !floatList(cmd.args[3], 3, hub))
        return fail(cmd, "expected 'car BODY WHEELS MATRIX X,Y,Z': the wheels at (+-X, Y, +-Z) of the body");
    float at[3] = {0, 0, 0};
    if (cmd.options.count("at") && !floatList(cmd.options.at("at"), 3, at))
        return fail(cmd, "at is x,y,z");
    const float scale = option(cmd, "scale", 1), turn = option(cmd, "turn", 0);
    const float rad = turn * 3.14159265f / 180.0f, c = std::cos(rad), s = std::sin(rad);
    // The body at the car's place, each wheel at its hub turned and scaled with the body.
    const float offsets[5][3] = {{0, 0, 0},
                                 {hub[0], hub[1], hub[2]},
                                 {-hub[0], hub[1], hub[2]},
                                 {hub[0], hub[1], -hub[2]},
                                 {-hub[0], hub[1], -hub[2]}};
    for (int i = 0; i < 5; ++i)
    {
        const size_t first = models.size();
        if (!loadModels(cmd, i == 0 ? cmd.args[0] : cmd.args[1], models, i == 0 ? "*" : cmd.args[2]))
            return false;
        // The hub offset is scaled first and then turned about the vertical axis, so the wheels
        // stay on the body. At scale 1 and turn 90, a hub at (2, 1, 3) lands at (3, 1, -2) before
        // at is added.
        const float ox = offsets[i][0] * scale, oy = offsets[i][1] * scale, oz = offsets[i][2] * scale;
        for (size_t k = first; k < models.size(); ++k)
        {
            models[k].offsetX = at[0] + ox * c + oz * s;
            models[k].offsetY = at[1] + oy;
            models[k].offsetZ = at[2] - ox * s + oz * c;
            models[k].scale = scale;
            models[k].turn = turn;
        }
    }
    return true;
}

bool cPainter::recipe(const sCommand& cmd, sContext& c)
{
    if (cmd.args.empty())
        return fail(cmd, "expected a recipe name");
    const std::string& name = cmd.args[0];
    // The recipe's name is dropped so that X Y W H start at index 0 for number.
    sCommand rest = cmd;
    rest.args.erase(rest.args.begin());
    float v[4];
    const sTarget t = targetOf(c.canvas, c.originX, c.originY, c.clip, c.grain);
    if (name == "hue" || name == "saturation" || name == "value")
    {
        // The colour editor's slider tracks: the hue runs backwards along the slider (its value v
        // means hue (1 - v) x 360); saturation fades grey into colour in three bands, value black
        // into white.
        for (size_t i = 0; i < 4; ++i)
            if (!number(rest, i, v[i]))
                return false;
        fillShaded(t, v[0], v[1], v[0] + v[2], v[1] + v[3], [&](float x, float y, sRgba& o) {
            const float f = std::clamp((x - v[0]) / v[2], 0.0f, 1.0f);
            // A quarter of the way along, the hue is 0.75 x 360 = 270. Both ends come out red,
            // because 360 wraps to 0.
            if (name == "hue")
                o = hsv((1 - f) * 360.0f, 0.85f, 1.0f);
            else if (name == "value")
                o = hsv(0, 0, f);
            else
            {
                // The height is split into thirds with hues 20, 140 and 260. The clamp keeps a
                // point on the lower edge in the last band, where the product would give 3.
                const int band = std::clamp(int((y - v[1]) / v[3] * 3), 0, 2);
                o = hsv(float(band) * 120.0f + 20.0f, f, 0.95f);
            }
            return true;
        });
        return true;
    }
    return fail(cmd, "unknown recipe '" + name + "'");
}

} // namespace tools
