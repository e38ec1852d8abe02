/*
 * Turns a text manifest into finished font files held in memory. parseManifest reads the text into
 * a list of specs, and bakeFont takes one spec, opens its face through FreeType and lets the
 * output's suffix choose between two bakers. One composes anti-aliased glyph pictures, packs them
 * on a page and describes them in XML; the other lays hard-edged cells in rows between magenta
 * lines. Both draw on the same float canvas and the same painted coin and corn icons. The FreeType
 * handles live for one bakeFont call, and the face must be opened and sized before metrics or
 * glyphs are taken.
 */
#include "tools/font_baker/FontBaker.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace font_baker
{

namespace
{

// ---------------------------------------------------------------------------------------------
// Manifest

std::string trim(const std::string& s)
{
    // The carriage return counts as blank, so manifests with CRLF line ends parse alike. Once a
    // first non-blank is found, the search for the last one cannot fail.
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::vector<std::string> words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Takes #RRGGBB or #RRGGBBAA; without the last pair alpha stays at 255. "#ff8000" gives 255, 128
// and 0, stored as 1.0, 0.502 and 0.0. `color` is left alone when the text is bad.
bool parseColor(const std::string& text, sColor& color)
{
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return false;
    unsigned channel[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < (text.size() - 1) / 2; ++i)
    {
        char* end = nullptr;
        const std::string pair = text.substr(1 + 2 * i, 2);
        channel[i] = unsigned(std::strtoul(pair.c_str(), &end, 16));
        // Both characters are tested because strtoul by itself also takes a leading sign or space:
        // "+f" would pass as 15.
        if (*end || !std::isxdigit(uint8_t(pair[0])) || !std::isxdigit(uint8_t(pair[1])))
            return false;
    }
    color = {channel[0] / 255.0f, channel[1] / 255.0f, channel[2] / 255.0f, channel[3] / 255.0f};
    return true;
}

// The whole text must be one decimal number from low to high, both included, so "12px" fails at
// *end. A number too large for long comes back as the largest long and falls to the range test.
// Empty text needs its own test, since there *end is the terminator as well. `value` changes just
// on success.
bool parseInt(const std::string& text, int low, int high, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < low || v > high)
        return false;
    value = int(v);
    return true;
}

// Applies one "key = value" line; an empty string when it is good, else what is wrong.
std::string applyKey(sFontSpec& spec, const std::string& key, const std::string& value)
{
    const std::vector<std::string> v = words(value);
    // Reads the first `count` words into the fields `out` points at. Extra words are not noticed
    // here, so the callers test v.size() themselves. Numbers before a bad one are already stored,
    // which does no harm because the parser gives up at the first error.
    auto ints = [&](size_t count, int low, int high, int* out[]) {
        for (size_t i = 0; i < count; ++i)
            if (v.size() <= i || !parseInt(v[i], low, high, *out[i]))
                return false;
        return true;
    };
    if (key == "face")
    {
        // A file name in the font folder: no path of its own.
        if (v.size() != 1 || value.find('/') != std::string::npos || value.find("..") != std::string::npos)
            return "face takes one font name";
        // The name comes without folder or extension; openFace adds both.
        spec.face = value;
    }
    else if (key == "size")
    {
        int* out[] = {&spec.size};
        if (v.size() != 1 || !ints(1, 4, 256, out))
            return "size takes one number of pixels, 4 to 256";
    }
    else if (key == "chars")
    {
        if (value == "ascii")
        {
            spec.chars.clear();
            // Codes 32 to 126, the 95 printable ASCII characters with the space first.
            for (int c = 32; c < 127; ++c)
                spec.chars.push_back(char(c));
        }
        else if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            spec.chars = value.substr(1, value.size() - 2); // quoted: spaces at the ends count
        else
            spec.chars = value;
        if (spec.chars.empty())
            return "chars needs characters or \"ascii\"";
    }
    else if (key == "fill")
    {
        // v.back() is v[0] when one colour is given, so a single colour fills top and bottom alike
        // and the gradient becomes flat.
        if (v.empty() || v.size() > 2 || !parseColor(v[0], spec.fillTop) || !parseColor(v.back(), spec.fillBottom))
            return "fill takes one colour or two (top and bottom)";
    }
    else if (key == "outline")
    {
        int* out[] = {&spec.outline};
        // A radius of 0 is allowed and turns the outline off, but the colour must still be
        // written.
        if (v.size() != 2 || !ints(1, 0, 16, out) || !parseColor(v[1], spec.outlineColor))
            return "outline takes a radius (0 to 16) and a colour";
    }
    else if (key == "shadow")
    {
        int* out[] = {&spec.shadowX, &spec.shadowY};
        if (v.size() != 3 || !ints(2, -16, 16, out) || !parseColor(v[2], spec.shadowColor))
            return "shadow takes x, y (-16 to 16) and a colour";
    }
    else if (key == "tracking")
    {
        int* out[] = {&spec.tracking};
        if (v.size() != 1 || !ints(1, -16, 16, out))
            return "tracking takes one number, -16 to 16";
    }
    else if (key == "icons")
    {
        int* out[] = {&spec.iconSize, &spec.iconDrop};
        // A size of 0 means no icons.
        if (v.size() != 2 || !ints(2, 0, 256, out))
            return "icons takes a size and a drop below the baseline";
    }
    else if (key == "row_spacing")
    {
        int* out[] = {&spec.rowSpacing};
        if (v.size() != 1 || !ints(1, 0, 64, out))
            return "row_spacing takes one number, 0 to 64";
    }
    else if (key == "page_width")
    {
        int* out[] = {&spec.pageWidth};
        if (v.size() != 1 || !ints(1, 16, 4096, out))
            return "page_width takes one number, 16 to 4096";
    }
    else
        return "unknown key \"" + key + "\"";
    return "";
}

bool endsWith(const std::string& s, const std::string& tail)
{
    // The length test comes first because the subtraction would wrap around for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The suffix alone picks the kind of font. ".fixfnt" does not end in ".fnt", so the two cannot be
// confused.
bool isFixed(const sFontSpec& spec)
{
    return endsWith(spec.output, ".fixfnt");
}

// ---------------------------------------------------------------------------------------------
// Pixels

// Premultiplied RGBA floats, rows top down.
struct Canvas
{
    int width = 0;
    int height = 0;
    std::vector<float> px;

    Canvas(int w, int h) : width(w), height(h), px(size_t(w) * size_t(h) * 4, 0.0f) {}

    // `c` (straight) at coverage `cover`, drawn over what is there.
    void over(int x, int y, const sColor& c, float cover)
    {
        // Pixels outside the canvas are dropped, so callers may draw past its edges.
        if (x < 0 || y < 0 || x >= width || y >= height || cover <= 0.0f)
            return;
        float* p = &px[(size_t(y) * size_t(width) + size_t(x)) * 4];
        // The straight colour is multiplied by its alpha here, once. White at coverage 0.5 on an
        // empty pixel leaves 0.5 in all four channels; on opaque black it leaves grey 0.5 with
        // alpha back at 1.
        const float a = c.a * std::min(cover, 1.0f);
        p[0] = c.r * a + p[0] * (1 - a);
        p[1] = c.g * a + p[1] * (1 - a);
        p[2] = c.b * a + p[2] * (1 - a);
        p[3] = a + p[3] * (1 - a);
    }

    // Straight-alpha RGBA8. Transparent and faint pixels take `bleed` as their colour, so linear
    // filtering at a glyph's edge blends towards it rather than towards black.
    std::vector<uint8_t> toRgba8(const sColor& bleed) const
    {
        std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        {
            const float* p = &px[i * 4];
            const float a = p[3];
            float rgb[3] = {bleed.r, bleed.g, bleed.b};
            // Dividing by alpha undoes the premultiplication and would blow up rounding noise when
            // alpha is tiny. Below 1/512 the 8-bit alpha rounds to 0 anyway (255 / 512 is just
            // under a half), so the colour there matters to filtering alone.
            if (a > 1.0f / 512.0f)
                for (int k = 0; k < 3; ++k)
                    rgb[k] = std::clamp(p[k] / a, 0.0f, 1.0f);
            for (int k = 0; k < 3; ++k)
                out[i * 4 + size_t(k)] = uint8_t(std::lround(rgb[k] * 255.0f));
            out[i * 4 + 3] = uint8_t(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
        }
        return out;
    }
};

// Gives a at t = 0 and b at t = 1, alpha included. t is not clamped, so callers keep it between 0
// and 1.
sColor mix(const sColor& a, const sColor& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The write callback for stb: `context` is the vector to fill. It appends, so the result is the
// same whether the data comes in one piece or several.
void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgba, int width, int height)
{
    std::vector<uint8_t> png;
    // The flip setting is global to stb_image_write, so it is set before the write to keep the
    // first row at the top whatever was set earlier.
    stbi_flip_vertically_on_write(0);
    stbi_write_png_to_func(appendBytes, &png, width, height, 4, rgba.data(), width * 4);
    return png;
}

// Copies an RGBA8 picture into a larger one at (x, y).
void blit(std::vector<uint8_t>& to, int toWidth, const std::vector<uint8_t>& from, int width, int height, int x, int y)
{
    // Rows are copied over what is there, alpha included, without blending or clipping: the
    // picture must lie wholly inside the target.
    for (int r = 0; r < height; ++r)
        std::memcpy(&to[(size_t(y + r) * size_t(toWidth) + size_t(x)) * 4], &from[size_t(r) * size_t(width) * 4],
                    size_t(width) * 4);
}

// ---------------------------------------------------------------------------------------------
// Icons: painted by sampling shapes 4 x 4 times per pixel.

struct Rgba
{
    float r = 0, g = 0, b = 0, a = 0; // premultiplied
    // The same blend as the canvas's, but a sample is either inside a shape or not. Soft edges
    // come from averaging the samples afterwards.
    void over(const sColor& c, bool inside)
    {
        if (!inside)
            return;
        r = c.r * c.a + r * (1 - c.a);
        g = c.g * c.a + g * (1 - c.a);
        b = c.b * c.a + b * (1 - c.a);
        a = c.a + a * (1 - c.a);
    }
};

sColor hex(uint32_t rgb, float alpha = 1.0f)
{
    return {float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f, float(rgb & 0xff) / 255.0f, alpha};
}

// Inside the ellipse centred at (cx, cy) with semi-axes (a, b), turned by `angle` radians.
bool inEllipse(float x, float y, float cx, float cy, float a, float b, float angle)
{
    // The offset from the centre is turned into the ellipse's own axes, u along a and v along b,
    // and the boundary counts as inside. With y down, a negative angle tips the a axis up to the
    // right. Neither semi-axis may be 0.
    const float dx = x - cx, dy = y - cy;
    const float u = dx * std::cos(angle) + dy * std::sin(angle);
    const float v = -dx * std::sin(angle) + dy * std::cos(angle);
    return (u * u) / (a * a) + (v * v) / (b * b) <= 1.0f;
}

template <class Sample> std::vector<uint8_t> paint(int size, Sample sample)
{
    constexpr int kSamples = 4;
    Canvas canvas(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            Rgba sum;
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i)
                {
                    // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel, then are scaled to the
                    // unit square. In a picture of 16 pixels, column 3 starts with 3.125 / 16 =
                    // 0.195.
                    const Rgba s = sample((float(x) + (float(i) + 0.5f) / kSamples) / float(size),
                                          (float(y) + (float(j) + 0.5f) / kSamples) / float(size));
                    sum.r += s.r, sum.g += s.g, sum.b += s.b, sum.a += s.a;
                }
            float* p = &canvas.px[(size_t(y) * size_t(size) + size_t(x)) * 4];
            // Averaging works because the samples are premultiplied: with 8 of 16 inside an opaque
            // shape, alpha is 0.5 and toRgba8 divides the colour back to full strength, so empty
            // samples do not darken the edge.
            p[0] = sum.r / (kSamples * kSamples);
            p[1] = sum.g / (kSamples * kSamples);
            p[2] = sum.b / (kSamples * kSamples);
            p[3] = sum.a / (kSamples * kSamples);
        }
    return canvas.toRgba8(hex(0x000000, 0.0f));
}

} // namespace

std::vector<uint8_t> paintCoin(int size, const sColor& outline)
{
    // Unit square coordinates, y down. The outline's width is about one pixel and a half.
    const float ow = std::max(1.6f / float(size), 0.06f);
    return paint(size, [&](float x, float y) {
        Rgba p;
        const float d = std::hypot(x - 0.5f, y - 0.5f);
        // Half a pixel is left free at the picture's border, so the round edge is not cut flat.
        const float R = 0.5f - 0.5f / float(size);
        p.over(outline, d <= R);
        // The rim: deeper gold, darker towards the bottom.
        p.over(mix(hex(0xe0a21a), hex(0x9a6200), y), d <= R - ow);
        // The raised face inside a thin groove.
        const float face = (R - ow) * 0.74f;
        // The groove is the ring of 0.03 that stays visible once the slightly smaller face covers
        // this disc.
        p.over(hex(0xb87800), d <= face + 0.03f);
        p.over(mix(hex(0xffea7a), hex(0xf3b423), y), d <= face);
        // An embossed bar in the middle, lit from the top-left.
        const bool bar = std::fabs(x - 0.5f) <= 0.07f && std::fabs(y - 0.5f) <= 0.2f;
        p.over(hex(0xd08e08), bar);
        // The light strip is the bar's left edge, from -0.07 to -0.03 off the centre.
        p.over(hex(0xfff3b0), bar && x - 0.5f < -0.03f);
        // The shine: a soft white crescent upper left and a spark.
        p.over(hex(0xffffff, 0.75f), inEllipse(x, y, 0.33f, 0.3f, 0.14f, 0.07f, -0.8f));
        p.over(hex(0xffffff, 0.9f), std::hypot(x - 0.66f, y - 0.26f) <= 0.035f);
        return p;
    });
}

// The silhouettes grown by the outline width go down first as one dark shape; stem, cob and leaves
// are then painted at their true size on top, which leaves the outline showing around the whole
// figure and not between overlapping parts.
std::vector<uint8_t> paintCorn(int size, const sColor& outline)
{
    const float ow = std::max(1.6f / float(size), 0.06f);
    // The cob leans right; the leaves wrap its lower half.
    const float cobX = 0.56f, cobY = 0.4f, cobA = 0.4f, cobB = 0.18f, cobAngle = -1.05f;
    struct Leaf
    {
        float x, y, a, b, angle;
    };
    const Leaf leaves[] = {{0.39f, 0.6f, 0.31f, 0.1f, -1.35f}, {0.54f, 0.67f, 0.29f, 0.095f, -0.72f}};
    return paint(size, [&](float x, float y) {
        Rgba p;
        bool shape = inEllipse(x, y, cobX, cobY, cobA + ow, cobB + ow, cobAngle);
        for (const Leaf& l : leaves)
            shape = shape || inEllipse(x, y, l.x, l.y, l.a + ow, l.b + ow, l.angle);
        // The grown stem still ends at 0.97 and the green one stops an outline's width above that,
        // so the bottom edge stays inside the picture.
        const bool stem = std::fabs(x - 0.33f) <= 0.05f + ow && y >= 0.78f - ow && y <= 0.97f;
        p.over(outline, shape || stem);
        p.over(hex(0x3f8f2a), std::fabs(x - 0.33f) <= 0.05f && y >= 0.78f && y <= 0.97f - ow);

        if (inEllipse(x, y, cobX, cobY, cobA, cobB, cobAngle))
        {
            // Kernels: rounded cells along and across the cob, shaded at their edges.
            const float dx = x - cobX, dy = y - cobY;
            const float u = dx * std::cos(cobAngle) + dy * std::sin(cobAngle);
            const float v = -dx * std::sin(cobAngle) + dy * std::cos(cobAngle);
            // Cells are 0.095 long and 0.085 across, and those in odd columns shift by half a cell
            // like bricks. Columns go down to about -4; adding 64, an even number, keeps the
            // parity and makes the argument of fmod positive, as it would otherwise return -1 for
            // column -3.
            const float cu = u / 0.095f + 0.5f, cv = v / 0.085f + (std::fmod(std::floor(cu) + 64.0f, 2.0f) * 0.5f);
            // The position within the cell, -0.5 to 0.5 from its centre.
            const float fu = cu - std::floor(cu) - 0.5f, fv = cv - std::floor(cv) - 0.5f;
            const float edge = std::max(std::fabs(fu), std::fabs(fv));
            const float across = std::fabs(v) / cobB;
            p.over(hex(0xd99a00), true);
            // The base colour stays visible where `edge` is 0.38 or more, a gap of 0.24 of a cell
            // between kernels. `across` runs from 0 on the cob's axis to 1 at its side, so the
            // kernels darken outwards.
            p.over(mix(hex(0xffe45c), hex(0xf5b800), across), edge < 0.38f);
            p.over(hex(0xfff6c0, 0.8f), edge < 0.38f && fu < -0.1f && fv < -0.1f);
        }
        // The leaves come after the cob to cover its lower half, and the second covers the first
        // where they meet.
        for (const Leaf& l : leaves)
        {
            if (!inEllipse(x, y, l.x, l.y, l.a, l.b, l.angle))
                continue;
            const float dx = x - l.x, dy = y - l.y;
            const float v = -dx * std::sin(l.angle) + dy * std::cos(l.angle);
            // The sign of v tells the side of the leaf's long axis: one half is light and the
            // other dark, with a thin vein drawn where they meet.
            p.over(v < 0 ? hex(0x6cc84a) : hex(0x3f9a2c), true);
            p.over(hex(0x2f7a20), std::fabs(v) < 0.012f);
        }
        return p;
    });
}

namespace
{

// ---------------------------------------------------------------------------------------------
// FreeType

struct FreeType
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;
    // Released in the reverse order of creation. The library goes last because the stroker and the
    // face belong to it. Handles that were not reached stay null and are skipped, so an early
    // return during opening needs no cleanup of its own.
    ~FreeType()
    {
        if (stroker)
            FT_Stroker_Done(stroker);
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

// A grey coverage bitmap placed relative to the pen on the baseline: its left column is `left`
// pixels right of the pen, its top row `top` pixels above the baseline.
struct Coverage
{
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    std::vector<float> alpha;

    // Positions outside the bitmap count as empty, which lets callers sample with shifts and
    // neighbour offsets without testing bounds.
    float at(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : alpha[size_t(y) * size_t(width) + size_t(x)];
    }
};

// Copies the pixels out, so the result outlives the FreeType bitmap, which the next glyph load may
// overwrite. A glyph without ink gives width or height 0 and no pixels.
Coverage fromBitmap(const FT_Bitmap& bitmap, int left, int top)
{
    Coverage c;
    c.width = int(bitmap.width);
    c.height = int(bitmap.rows);
    c.left = left;
    c.top = top;
    c.alpha.resize(size_t(c.width) * size_t(c.height));
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
        {
            // Rows are pitch bytes apart, which can be more than the width because of padding.
            const uint8_t* row = bitmap.buffer + y * bitmap.pitch;
            // Monochrome bitmaps pack eight pixels a byte with the leftmost in the highest bit: x
            // = 10 is byte 1, bit 5. Grey ones hold one byte a pixel.
            const float value = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? float((row[x >> 3] >> (7 - (x & 7))) & 1)
                                                                        : float(row[x]) / 255.0f;
            c.alpha[size_t(y) * size_t(c.width) + size_t(x)] = value;
        }
    return c;
}

// Renders a glyph (a copy of it), optionally grown by the stroker's radius first.
bool render(FT_Glyph glyph, FT_Stroker stroker, Coverage& out)
{
    // Stroking and rasterising both replace the glyph they are given, and bakeGlyphs needs the
    // same outline twice, for the fill and for the grown shape.
    FT_Glyph copy = nullptr;
    if (FT_Glyph_Copy(glyph, &copy))
        return false;
    // The 0 asks for the outer border, so the result is the glyph grown outwards, and the 1 frees
    // the glyph it replaces. On failure the copy is still held here and has to be freed.
    if (stroker && FT_Glyph_StrokeBorder(&copy, stroker, 0, 1))
    {
        FT_Done_Glyph(copy);
        return false;
    }
    if (FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_NORMAL, nullptr, 1))
    {
        FT_Done_Glyph(copy);
        return false;
    }
    // After a successful conversion the handle refers to a bitmap glyph, so this cast is valid
    // from here on and not earlier.
    auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(copy);
    out = fromBitmap(bitmap->bitmap, bitmap->left, bitmap->top);
    FT_Done_Glyph(copy);
    return true;
}

// One finished glyph: its picture and BMFont metrics.
struct Glyph
{
    // The character's byte value.
    int id = 0;
    // 0 marks a glyph without a picture, such as the space: it is not packed or copied but is
    // still listed with its advance.
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    int xOffset = 0;
    int yOffset = 0; // from the line's top down to the picture's top
    int xAdvance = 0;
    // Set by pack; stays (0, 0) for a glyph without a picture.
    int x = 0, y = 0; // on the page
};

struct Metrics
{
    int ascender = 0;  // pixels above the baseline
    int descender = 0; // pixels below it
    int lineHeight = 0;
    int base = 0; // from the line's top to the baseline
};

bool openFace(FreeType& ft, const sFontSpec& spec, const std::string& fontFolder, std::string& error)
{
    const std::string path = fontFolder + "/" + spec.face + ".ttf";
    // The face is not tried when the library failed to start.
    if (FT_Init_FreeType(&ft.library) || FT_New_Face(ft.library, path.c_str(), 0, &ft.face))
    {
        error = "cannot open the font " + path;
        return false;
    }
    // A width of 0 means the same as the height. The metrics read later are those of the size set
    // here.
    if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(spec.size)))
    {
        error = "the font " + path + " has no size " + std::to_string(spec.size);
        return false;
    }
    return true;
}

// FreeType counts in 64ths of a pixel and gives the descender as a negative number; both are
// rounded up so no ink leaves the line. Ascender 1210 is 18.9, so 19, and descender -300 is 4.7,
// so 5. With outline 2 and shadowY 3, base is 19 + 2 = 21 and lineHeight 21 + 5 + 2 + 3 = 31. With
// shadowY -3 the 3 pixels move above the baseline: base 24, lineHeight still 31.
Metrics metricsOf(const FT_Face face, const sFontSpec& spec)
{
    Metrics m;
    m.ascender = int(std::ceil(double(face->size->metrics.ascender) / 64.0));
    m.descender = int(std::ceil(double(-face->size->metrics.descender) / 64.0));
    const int shadowDown = std::max(spec.shadowY, 0);
    const int shadowUp = std::max(-spec.shadowY, 0);
    m.base = m.ascender + spec.outline + shadowUp;
    m.lineHeight = m.base + m.descender + spec.outline + shadowDown;
    return m;
}

bool bakeGlyphs(FreeType& ft, const sFontSpec& spec, const Metrics& m, std::vector<Glyph>& glyphs, std::string& error)
{
    // The stroker exists just when there is an outline, and the code below tests the pointer
    // instead of the radius. It is kept in `ft` so that the destructor frees it on the error paths
    // too.
    if (spec.outline > 0)
    {
        FT_Stroker_New(ft.library, &ft.stroker);
        // The radius is in 64ths of a pixel as well.
        FT_Stroker_Set(ft.stroker, FT_Fixed(spec.outline) * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    }
    const bool shadow = spec.shadowColor.a > 0.0f && (spec.shadowX != 0 || spec.shadowY != 0);
    // Read as unsigned so that bytes from 128 up become character codes 128 to 255 and not
    // negative numbers.
    for (unsigned char c : spec.chars)
    {
        if (FT_Load_Char(ft.face, c, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT))
        {
            error = std::string("the face has no glyph for '") + char(c) + "'";
            return false;
        }
        // A separate object from the face's glyph slot, so it has to be freed here; that happens
        // right after rendering, before the result is tested.
        FT_Glyph outline = nullptr;
        if (FT_Get_Glyph(ft.face->glyph, &outline))
        {
            error = "cannot take a glyph of the face";
            return false;
        }
        Glyph g;
        g.id = c;
        // The outline widens the advance once, not once per side: an advance of 10.6 with outline
        // 2 and tracking 1 gives 11 + 2 + 1 = 14.
        g.xAdvance = int(std::lround(double(ft.face->glyph->advance.x) / 64.0)) + spec.outline + spec.tracking;
        Coverage fill, grown;
        const bool ok = render(outline, nullptr, fill) && (!ft.stroker || render(outline, ft.stroker, grown));
        FT_Done_Glyph(outline);
        if (!ok)
        {
            error = std::string("cannot render '") + char(c) + "'";
            return false;
        }
        // The outermost solid shape: the grown one when there is an outline. It casts the shadow
        // and usually decides the size of the picture.
        const Coverage& body = ft.stroker ? grown : fill;
        if (fill.width == 0 || fill.height == 0)
        {
            glyphs.push_back(g); // a space: an advance without a picture
            continue;
        }
        // The picture's box in pixels right of the pen and down from the baseline.
        int x0 = std::min(fill.left, body.left), y0 = std::min(-fill.top, -body.top);
        int x1 = std::max(fill.left + fill.width, body.left + body.width);
        // y runs down here, so a bitmap whose top is 20 above the baseline starts at -20. A body
        // of 16 x 22 at left -2, top 20 with a shadow of (3, 3) spans x from -2 to 17 and y from
        // -20 to 5, a canvas of 19 x 25.
        int y1 = std::max(-fill.top + fill.height, -body.top + body.height);
        if (shadow)
        {
            x0 = std::min(x0, body.left + spec.shadowX);
            y0 = std::min(y0, -body.top + spec.shadowY);
            x1 = std::max(x1, body.left + body.width + spec.shadowX);
            y1 = std::max(y1, -body.top + body.height + spec.shadowY);
        }
        Canvas canvas(x1 - x0, y1 - y0);
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x)
            {
                const int px = x + x0, py = y + y0; // pen space, y down
                // Shadow, outline and fill go down in this order, each over the last. A shadow
                // pixel looks up the body at the place it was shifted from.
                if (shadow)
                    canvas.over(x, y, spec.shadowColor,
                                body.at(px - spec.shadowX - body.left, py - spec.shadowY + body.top));
                if (ft.stroker)
                    canvas.over(x, y, spec.outlineColor, grown.at(px - grown.left, py + grown.top));
                // The gradient is tied to the line, not to the glyph: 1 at the ascender, 0 at the
                // baseline and below. Small and tall letters therefore match at the same height,
                // and descenders have the bottom colour throughout.
                const float t = std::clamp(float(-py) / float(std::max(m.ascender, 1)), 0.0f, 1.0f);
                canvas.over(x, y, mix(spec.fillBottom, spec.fillTop, t), fill.at(px - fill.left, py + fill.top));
            }
        g.width = canvas.width;
        g.height = canvas.height;
        // The bleed is the colour at the picture's rim: the outline's if there is one, else the
        // bottom fill.
        g.rgba = canvas.toRgba8(ft.stroker ? spec.outlineColor : spec.fillBottom);
        g.xOffset = x0;
        // y0 is negative above the baseline: with base 21 and y0 = -20 the picture starts 1 pixel
        // below the line's top.
        g.yOffset = m.base + y0;
        glyphs.push_back(std::move(g));
    }
    return true;
}

// Shelf packing, tallest first, with `gap` pixels around each glyph and the corner (cornerW x
// cornerH) at the page's bottom-right kept free. False when the page is too small.
bool pack(std::vector<Glyph>& glyphs, int width, int height, int cornerW, int cornerH)
{
    constexpr int gap = 2;
    std::vector<Glyph*> order;
    // The pointers lead into `glyphs`, so positions are written in place and the vector must not
    // change size while they are in use.
    for (Glyph& g : glyphs)
        if (g.width > 0)
            order.push_back(&g);
    // The stable sort keeps glyphs of equal height in character order, so the same input gives the
    // same page.
    std::stable_sort(order.begin(), order.end(), [](const Glyph* a, const Glyph* b) { return a->height > b->height; });
    int x = gap, y = gap, shelf = 0;
    for (Glyph* g : order)
    {
        // The right edge open to a shelf: narrower once its bottom enters the corner's band. On a
        // page 128 high with a corner of 40, a row from 80 of height 20 ends at 80 + 20 + 2 = 102,
        // past 88, and must stop short of the corner.
        auto limit = [&](int top, int h) { return top + h + gap > height - cornerH ? width - cornerW : width; };
        // Tested with the taller of the shelf and the glyph, since the shelf as a whole must clear
        // the corner.
        if (x + g->width + gap > limit(y, std::max(shelf, g->height)))
        {
            y += shelf + gap;
            x = gap;
            shelf = 0;
        }
        // Tested again after the move to a new shelf, where the glyph can still be too wide or too
        // low. False leaves some positions set; the next attempt with a larger page overwrites
        // them.
        if (y + g->height + gap > height || x + g->width + gap > limit(y, g->height))
            return false;
        g->x = x;
        g->y = y;
        x += g->width + gap;
        shelf = std::max(shelf, g->height);
    }
    return true;
}

// Cuts at the first dot after the folder: "fonts/big.fnt" gives "big", and "a.b.fnt" gives "a".
std::string baseName(const std::string& output)
{
    const size_t slash = output.find_last_of('/');
    const std::string file = slash == std::string::npos ? output : output.substr(slash + 1);
    return file.substr(0, file.find('.'));
}

// Keeps the slash, or gives an empty string without a folder, so a file name can be appended
// directly.
std::string folderOf(const std::string& output)
{
    const size_t slash = output.find_last_of('/');
    return slash == std::string::npos ? "" : output.substr(0, slash + 1);
}

// Escapes the three characters that would end or break a double-quoted attribute.
std::string xmlAttribute(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '"' ? "&quot;" : c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    return out;
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Nothing is added to `files` until glyphs and packing have succeeded. The order is the XML, the
// page, then the companion and its icon page when there are icons.
bool bakeBitmapFont(FreeType& ft, const sFontSpec& spec, std::vector<sBakedFile>& files, std::string& error)
{
    const Metrics m = metricsOf(ft.face, spec);
    std::vector<Glyph> glyphs;
    if (!bakeGlyphs(ft, spec, m, glyphs, error))
        return false;

    // The icon page: the coin and the corn side by side.
    constexpr int iconGap = 2;
    // Two icons with a gap before, between and after them: size 32 gives a page of 70 x 36.
    const int iconPageW = spec.iconSize > 0 ? 2 * spec.iconSize + 3 * iconGap : 0;
    const int iconPageH = spec.iconSize > 0 ? spec.iconSize + 2 * iconGap : 0;

    // Starts half as high as wide and grows by doubling the smaller side: 256 x 128, 256 x 256,
    // 512 x 256. The glyphs are packed afresh at every size.
    int width = spec.pageWidth, height = spec.pageWidth / 2;
    while (!pack(glyphs, width, height, iconPageW + iconGap, iconPageH + iconGap))
    {
        if (width > 4096)
        {
            error = "the glyphs do not fit a page of 4096 pixels";
            return false;
        }
        (height < width ? height : width) *= 2;
    }
    // The alpha stays 0 outside the glyphs; the loop below sets the colour bytes and leaves the
    // fourth.
    std::vector<uint8_t> page(size_t(width) * size_t(height) * 4, 0);
    // Empty page pixels take the outline's colour, like the glyphs' own transparent ones.
    const sColor& bleed = spec.outline > 0 ? spec.outlineColor : spec.fillBottom;
    for (size_t i = 0; i < page.size(); i += 4)
    {
        page[i] = uint8_t(std::lround(bleed.r * 255));
        page[i + 1] = uint8_t(std::lround(bleed.g * 255));
        page[i + 2] = uint8_t(std::lround(bleed.b * 255));
    }
    for (const Glyph& g : glyphs)
        if (g.width > 0)
            blit(page, width, g.rgba, g.width, g.height, g.x, g.y);

    const std::string folder = folderOf(spec.output);
    const std::string base = baseName(spec.output);
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\"?>\n<font>\n";
    xml << "  <info face=\"" << xmlAttribute(spec.face) << "\" size=\"" << spec.size << "\" outline=\"" << spec.outline
        << "\"/>\n";
    xml << "  <common lineHeight=\"" << m.lineHeight << "\" base=\"" << m.base << "\" scaleW=\"" << width
        << "\" scaleH=\"" << height << "\" pages=\"1\" packed=\"0\"/>\n";
    xml << "  <pages>\n    <page id=\"0\" file=\"" << base << "_0.png\"/>\n  </pages>\n";
    xml << "  <chars count=\"" << glyphs.size() << "\">\n";
    for (const Glyph& g : glyphs)
        xml << "    <char id=\"" << g.id << "\" x=\"" << g.x << "\" y=\"" << g.y << "\" width=\"" << g.width
            << "\" height=\"" << g.height << "\" xoffset=\"" << g.xOffset << "\" yoffset=\"" << g.yOffset
            << "\" xadvance=\"" << g.xAdvance << "\" page=\"0\" chnl=\"15\"/>\n";
    xml << "  </chars>\n";
    std::vector<std::string> kernings;
    // Every ordered pair is asked for, as "AV" and "VA" can differ, so the work grows with the
    // square of the character count. Pairs that round to 0 pixels are dropped.
    if (FT_HAS_KERNING(ft.face))
        for (unsigned char a : spec.chars)
            for (unsigned char b : spec.chars)
            {
                FT_Vector delta;
                if (FT_Get_Kerning(ft.face, FT_Get_Char_Index(ft.face, a), FT_Get_Char_Index(ft.face, b),
                                   FT_KERNING_DEFAULT, &delta))
                    continue;
                const long amount = std::lround(double(delta.x) / 64.0);
                if (amount != 0)
                    kernings.push_back("    <kerning first=\"" + std::to_string(a) + "\" second=\"" +
                                       std::to_string(b) + "\" amount=\"" + std::to_string(amount) + "\"/>\n");
            }
    // The count stands before the entries, which is why they are gathered in a list first.
    xml << "  <kernings count=\"" << kernings.size() << "\">\n";
    for (const std::string& k : kernings)
        xml << k;
    xml << "  </kernings>\n</font>\n";

    files.push_back({spec.output, bytesOf(xml.str())});
    files.push_back({folder + base + "_0.png", encodePng(page, width, height)});
    if (spec.iconSize <= 0)
        return true;

    // The companion: its page holds the icons; their bottoms sit `iconDrop` below the baseline.
    std::vector<uint8_t> icons(size_t(iconPageW) * size_t(iconPageH) * 4, 0);
    blit(icons, iconPageW, paintCoin(spec.iconSize, spec.outlineColor), spec.iconSize, spec.iconSize, iconGap, iconGap);
    blit(icons, iconPageW, paintCorn(spec.iconSize, spec.outlineColor), spec.iconSize, spec.iconSize,
         2 * iconGap + spec.iconSize, iconGap);
    // The companion's offsets are measured upwards from the line's bottom, hence negative. With
    // lineHeight 31, base 21, a drop of 4 and icons of 24, the bottom is 31 - 21 - 4 = 6 and the
    // offset -(6 + 24) = -30.
    const int bottom = m.lineHeight - m.base - spec.iconDrop; // above the line box's bottom
    const int yOffset = -(bottom + spec.iconSize);
    const int advance = spec.iconSize + spec.outline + spec.tracking;
    std::ostringstream extra;
    extra << "<?xml version=\"1.0\"?>\n<font_extra>\n";
    extra << "  <image file=\"" << base << "_icons.png\"/>\n";
    extra << "  <common rowSpacing=\"" << spec.rowSpacing << "\"/>\n";
    extra << "  <chars count=\"2\">\n";
    // Ids 1 and 2 are the coin and the corn. The x values must match where the icons were copied
    // above: 2 and 36 for size 32.
    for (int i = 0; i < 2; ++i)
        extra << "    <char id=\"" << i + 1 << "\" x=\"" << iconGap + i * (spec.iconSize + iconGap) << "\" y=\""
              << iconGap << "\" width=\"" << spec.iconSize << "\" height=\"" << spec.iconSize
              << "\" xoffset=\"1\" yoffset=\"" << yOffset << "\" xadvance=\"" << advance << "\"/>\n";
    extra << "  </chars>\n</font_extra>\n";
    // The output name with an x added, so "big.fnt" gets "big.fntx".
    files.push_back({spec.output + "x", bytesOf(extra.str())});
    files.push_back({folder + base + "_icons.png", encodePng(icons, iconPageW, iconPageH)});
    return true;
}

// The fixed font: glyph cells rendered without anti-aliasing, in rows separated by magenta lines.
bool bakeFixedFont(FreeType& ft, const sFontSpec& spec, std::vector<sBakedFile>& files, std::string& error)
{
    const Metrics m = metricsOf(ft.face, spec);
    const int o = spec.outline;
    // One height for all cells; the shadow settings play no part in this kind of font.
    const int cellH = m.ascender + m.descender + 2 * o;
    struct Cell
    {
        int width;
        std::vector<uint8_t> rgba;
    };
    std::vector<Cell> cells;
    for (unsigned char c : spec.chars)
    {
        if (FT_Load_Char(ft.face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
        {
            error = std::string("the face has no glyph for '") + char(c) + "'";
            return false;
        }
        // The slot is reused by the next load, so the bitmap is copied out at once.
        const FT_GlyphSlot slot = ft.face->glyph;
        const Coverage ink = fromBitmap(slot->bitmap, slot->bitmap_left, slot->bitmap_top);
        // At least 1, because a negative tracking could otherwise leave a narrow glyph no cell at
        // all. Advance 8 with outline 1 and tracking -1 gives 8 + 2 - 1 = 9.
        const int width = std::max(1, int(std::lround(double(slot->advance.x) / 64.0)) + 2 * o + spec.tracking);
        Canvas canvas(width, cellH);
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Pixel (x, y) of the cell over the glyph's bitmap: the pen sits o pixels in, the
                // baseline o + ascender down.
                const int bx = x - o - ink.left, by = y - o - (m.ascender - ink.top);
                bool inside = ink.at(bx, by) > 0.5f, near = false;
                // Looks for ink in the square of side 2o + 1 around the pixel and stops at the
                // first hit, so the outline has square corners, not the stroker's round ones. With
                // o = 0 the square is the pixel itself and no outline is drawn.
                for (int dy = -o; dy <= o && !near; ++dy)
                    for (int dx = -o; dx <= o && !near; ++dx)
                        near = ink.at(bx + dx, by + dy) > 0.5f;
                // 1 at the row where the ascender starts, y = o, and 0 at the baseline, y = o +
                // ascender; rows beyond are clamped.
                const float t = std::clamp(float(m.ascender + o - y) / float(std::max(m.ascender, 1)), 0.0f, 1.0f);
                if (near && o > 0)
                    canvas.over(x, y, spec.outlineColor, 1.0f);
                if (inside)
                    canvas.over(x, y, mix(spec.fillBottom, spec.fillTop, t), 1.0f);
            }
        cells.push_back({width, canvas.toRgba8(sColor{0, 0, 0, 0})});
    }
    // The coin and corn as the bytes 0x01 and 0x02, after the characters: a cell each, the icon
    // no taller than the cell, its bottom `iconDrop` below the baseline.
    std::string characters = spec.chars;
    if (spec.iconSize > 0)
    {
        const int size = std::min(spec.iconSize, cellH);
        // The baseline row plus the drop is the icon's bottom; the clamp keeps it inside the cell.
        // Outline 1, ascender 19, drop 4 and size 20 give top 4 in a cell of 26.
        const int top = std::clamp(o + m.ascender + spec.iconDrop - size, 0, cellH - size);
        const std::vector<uint8_t> icons[2] = {paintCoin(size, spec.outlineColor), paintCorn(size, spec.outlineColor)};
        for (int i = 0; i < 2; ++i)
        {
            // One empty column on either side of the icon.
            Cell cell{size + 2, std::vector<uint8_t>(size_t(size + 2) * size_t(cellH) * 4, 0)};
            blit(cell.rgba, cell.width, icons[i], size, size, 1, top);
            cells.push_back(std::move(cell));
            // Cells and characters must stay in step: the n-th cell of the picture stands for the
            // n-th byte of the text file.
            characters.push_back(char(i + 1));
        }
    }
    // Rows no wider than the page width; one separator column before and after every glyph.
    std::vector<std::vector<size_t>> rows(1);
    int rowWidth = 1, widest = 1;
    for (size_t i = 0; i < cells.size(); ++i)
    {
        // The empty-row test lets a cell wider than the page have a row to itself instead of
        // leaving a blank row before it. With a page width of 16 and cells of 7, the first brings
        // the row to 9 and the second would need 17, so it starts a new row.
        if (rowWidth + cells[i].width + 1 > spec.pageWidth && !rows.back().empty())
        {
            rows.emplace_back();
            rowWidth = 1;
        }
        rows.back().push_back(i);
        rowWidth += cells[i].width + 1;
        widest = std::max(widest, rowWidth);
    }
    // The picture is as wide as its widest row, not as the page width, and each row has one
    // separator line below it.
    const int width = widest, height = int(rows.size()) * (cellH + 1);
    std::vector<uint8_t> strip(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < strip.size(); i += 4)
    {
        // Opaque magenta everywhere first; what the cells do not cover stays as separator,
        // including the rest of a short row.
        strip[i] = 0xff, strip[i + 1] = 0x00, strip[i + 2] = 0xff, strip[i + 3] = 0xff;
    }
    for (size_t r = 0; r < rows.size(); ++r)
    {
        int x = 1;
        for (size_t i : rows[r])
        {
            blit(strip, width, cells[i].rgba, cells[i].width, cellH, x, int(r) * (cellH + 1));
            x += cells[i].width + 1;
        }
    }
    // The font file itself is nothing but the character bytes in cell order; the cells' sizes are
    // to be read from the separator lines in the picture.
    files.push_back({spec.output, bytesOf(characters)});
    files.push_back({folderOf(spec.output) + baseName(spec.output) + ".png", encodePng(strip, width, height)});
    return true;
}

} // namespace

// Fonts are appended to the list, which is not cleared. On an error the specs read so far stay in
// it and `error` names the line.
bool parseManifest(const std::string& text, std::vector<sFontSpec>& fonts, std::string& error)
{
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    sFontSpec* current = nullptr;
    while (std::getline(in, raw))
    {
        ++line;
        const std::string l = trim(raw);
        // "#" comments a whole line; colours use "#" inside values, so only a leading one counts.
        if (l.empty() || l[0] == '#')
            continue;
        const std::string where = "line " + std::to_string(line) + ": ";
        if (l.front() == '[')
        {
            if (l.back() != ']' || l.size() < 3)
            {
                error = where + "a font header is [name.fnt] or [name.fixfnt]";
                return false;
            }
            sFontSpec spec;
            // Blanks inside the brackets are dropped. An empty name fails the suffix test first,
            // so the look at its first character below is not reached.
            spec.output = trim(l.substr(1, l.size() - 2));
            spec.line = line;
            if ((!endsWith(spec.output, ".fnt") && !endsWith(spec.output, ".fixfnt")) || spec.output[0] == '/' ||
                spec.output.find("..") != std::string::npos)
            {
                error = where + "the output \"" + spec.output + "\" must be a relative .fnt or .fixfnt name";
                return false;
            }
            fonts.push_back(spec);
            // Taken again after each push_back, because growing the vector can move the earlier
            // specs and leave the old pointer dangling.
            current = &fonts.back();
            continue;
        }
        // The first equals sign splits the line, so a value may hold more of them, as a list of
        // chars can.
        const size_t eq = l.find('=');
        if (!current || eq == std::string::npos)
        {
            error = where + (current ? "expected key = value" : "a key before the first [font]");
            return false;
        }
        const std::string problem = applyKey(*current, trim(l.substr(0, eq)), trim(l.substr(eq + 1)));
        if (!problem.empty())
        {
            error = where + problem;
            return false;
        }
    }
    // Checked after the last line because chars may stand anywhere in its section. The message
    // points at the font's header line.
    for (const sFontSpec& f : fonts)
        if (f.chars.empty())
        {
            error = "line " + std::to_string(f.line) + ": " + f.output + " lists no chars";
            return false;
        }
    return true;
}

// `ft` outlives the baker it is passed to and releases the face on return, whether or not the bake
// succeeded.
bool bakeFont(const sFontSpec& spec, const std::string& fontFolder, std::vector<sBakedFile>& files, std::string& error)
{
    FreeType ft;
    if (!openFace(ft, spec, fontFolder, error))
        return false;
    return isFixed(spec) ? bakeFixedFont(ft, spec, files, error) : bakeBitmapFont(ft, spec, files, error);
}

} // namespace font_baker
