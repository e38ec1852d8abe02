/*
 * Paints sixteen small icon tiles from simple shapes, packs them into one RGBA image, and builds
 * the quad, model and material text that show it. Each tile is painted back to front in its own
 * buffer: later shapes cover earlier ones, and a dark rim goes on last. paintEmoteAtlas then
 * copies the buffers into a 4 x 4 grid and turns the clear marker into zero alpha. bakeBillboard
 * shares no state with the painting; the two meet only through the atlas layout and the texture
 * name in the material.
 */
#include "tools/char_bake/EmoteAtlas.h"

#include "engine/horde3d/formats/GeometryFile.h"

#include <cmath>
#include <functional>

namespace tools
{

namespace
{

const uint32_t kOutline = 0x10182Au; // dark brown, red in the low byte
// Marks an unpainted pixel. Its top byte is set while painted colours keep theirs zero, so pure
// white (0x00FFFFFF) still counts as paint.
const uint32_t kClear = 0xFFFFFFFFu;

struct sTile
{
    // Indexed row first, px[y][x], with y down. Each entry is kClear or a colour with red in the
    // low byte.
    uint32_t px[kEmoteTile][kEmoteTile];

    sTile()
    {
        for (auto& row : px)
            for (uint32_t& p : row)
                p = kClear;
    }
    // Paints the pixels whose centres satisfy the test (x right, y down, tile units 0..32).
    void fill(uint32_t rgb, const std::function<bool(float, float)>& inside)
    {
        // Only the tile's own pixels are visited, so shapes may reach past the border and are
        // simply cut off.
        for (int y = 0; y < kEmoteTile; ++y)
            for (int x = 0; x < kEmoteTile; ++x)
                if (inside(float(x) + 0.5f, float(y) + 0.5f))
                    px[y][x] = rgb;
    }
    void disc(uint32_t rgb, float cx, float cy, float r)
    {
        fill(rgb, [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
    }
    void ellipse(uint32_t rgb, float cx, float cy, float rx, float ry)
    {
        // Divides by both squared radii, so neither may be zero.
        fill(rgb, [=](float x, float y) {
            return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0f;
        });
    }
    // Bounds are inclusive but tested at pixel centres, so x from 14 to 18 paints four columns, 14
    // to 17.
    void rect(uint32_t rgb, float x0, float y0, float x1, float y1)
    {
        fill(rgb, [=](float x, float y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; });
    }
    void triangle(uint32_t rgb, float ax, float ay, float bx, float by, float cx, float cy)
    {
        // Each value tells on which side of one edge the point lies. The point is inside unless
        // the signs differ, so corners may come in either winding and edges count as inside. For
        // corners (5,24), (27,24), (27,9) and point (20,20) the values are -88, -105 and -137:
        // inside.
        fill(rgb, [=](float x, float y) {
            const float d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
            const float d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
            const float d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
            return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
        });
    }
    // A dark rim around everything painted, for reading against any ground.
    void outline()
    {
        // Neighbours are read from a snapshot; reading px itself would let fresh rim pixels count
        // as paint and spread the rim across the tile.
        uint32_t copy[kEmoteTile][kEmoteTile];
        for (int y = 0; y < kEmoteTile; ++y)
            for (int x = 0; x < kEmoteTile; ++x)
                copy[y][x] = px[y][x];
        for (int y = 0; y < kEmoteTile; ++y)
            for (int x = 0; x < kEmoteTile; ++x)
            {
                if (copy[y][x] != kClear)
                    continue;
                // Only the four direct neighbours count, which keeps the rim one pixel thin at
                // corners.
                const int n[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& d : n)
                {
                    const int u = x + d[0], v = y + d[1];
                    // The bounds test comes first, guarding the array reads. Paint touching the
                    // tile's border gets no rim on that side. Skipping kOutline neighbours means a
                    // second call would not widen the rim.
                    if (u >= 0 && v >= 0 && u < kEmoteTile && v < kEmoteTile && copy[v][u] != kClear &&
                        copy[v][u] != kOutline)
                        px[y][x] = kOutline;
                }
            }
    }
    // The speech bubble of the emotes, its tail to the lower left.
    void bubble()
    {
        // The tail overlaps the disc so both merge into one white shape. Call this before drawing
        // the symbol, which it would otherwise cover.
        triangle(0xFFFFFFu, 7, 22, 13, 25, 4, 30);
        disc(0xFFFFFFu, 16, 14, 12);
    }
};

uint32_t rgb(uint32_t hex) // 0xRRGGBB to red in the low byte
{
    // Swaps the outer bytes and keeps green: 0xE03020 becomes 0x2030E0.
    return ((hex >> 16) & 0xFF) | (hex & 0xFF00) | ((hex & 0xFF) << 16);
}

// Two discs form the lobes and a triangle the point, all scaled by s around (cx, cy). The colour
// must already have passed through rgb(), unlike those given to coin().
void heart(sTile& t, float cx, float cy, float s, uint32_t colour)
{
    t.disc(colour, cx - 3.2f * s, cy - 2 * s, 3.6f * s);
    t.disc(colour, cx + 3.2f * s, cy - 2 * s, 3.6f * s);
    t.triangle(colour, cx - 6.6f * s, cy - 1.2f * s, cx + 6.6f * s, cy - 1.2f * s, cx, cy + 6.5f * s);
}

void coin(sTile& t, uint32_t face, uint32_t rim, uint32_t mark)
{
    // The smaller face disc covers the middle of this one, leaving a rim ring 2.5 pixels wide.
    t.disc(rgb(rim), 16, 16, 11);
    t.disc(rgb(face), 16, 16, 8.5f);
    t.rect(rgb(mark), 14.5f, 10, 17.5f, 22);
    t.rect(rgb(0xFFFFFF), 10, 9, 12, 11); // glint
}

// Tile contents by index: emotes 0-5, rewards 6-12 (and 4, the reward of unknown kinds).
void paintTile(sTile& t, int index)
{
    switch (index)
    {
    case 0: // alarm
        t.bubble();
        t.rect(rgb(0xE03020), 14, 6, 18, 17);
        t.rect(rgb(0xE03020), 14, 19.5f, 18, 23);
        break;
    case 1: // delight
        t.bubble();
        t.triangle(rgb(0xF8C020), 16, 4, 11, 20, 21, 20);
        t.triangle(rgb(0xF8C020), 6, 11, 26, 11, 16, 18);
        t.triangle(rgb(0xF8C020), 16, 15, 9, 23, 12, 13);
        t.triangle(rgb(0xF8C020), 16, 15, 23, 23, 20, 13);
        break;
    case 2: // love
        t.bubble();
        heart(t, 16, 14, 1.05f, rgb(0xE8384C));
        t.disc(rgb(0xFFB0B8), 12, 11, 1.6f);
        break;
    case 3: // a tune
        t.bubble();
        t.ellipse(rgb(0x3050C0), 12, 20, 3.5f, 2.6f);
        t.ellipse(rgb(0x3050C0), 21, 18, 3.5f, 2.6f);
        t.rect(rgb(0x3050C0), 14, 7, 15.5f, 20);
        t.rect(rgb(0x3050C0), 23, 5, 24.5f, 18);
        // The slanted beam joining the two stems is a four-sided shape, split here into two
        // triangles.
        t.triangle(rgb(0x3050C0), 14, 7, 24.5f, 5, 24.5f, 8);
        t.triangle(rgb(0x3050C0), 14, 7, 14, 10, 24.5f, 8);
        break;
    case 4: // silver coin
        coin(t, 0xD8DCE0, 0x98A0A8, 0xB0B8C0);
        break;
    case 5: // hungry: a corn cob
        t.bubble();
        t.triangle(rgb(0x58A030), 9, 22, 14, 8, 15, 22);
        t.triangle(rgb(0x58A030), 23, 22, 18, 8, 17, 22);
        t.ellipse(rgb(0xF8C830), 16, 13, 4, 8.5f);
        for (int row = 0; row < 5; ++row)
            t.rect(rgb(0xD89818), 13, 7.5f + 3.2f * float(row), 19, 8.2f + 3.2f * float(row));
        t.rect(rgb(0xD89818), 15.6f, 6, 16.4f, 21);
        break;
    case 6: // copper coin
        coin(t, 0xE89048, 0xA85820, 0xC87030);
        break;
    case 7: // truffle
        t.ellipse(rgb(0x5A3A24), 16, 18, 9, 8);
        t.disc(rgb(0x7A5234), 13, 15, 2);
        t.disc(rgb(0x7A5234), 19, 19, 1.6f);
        t.disc(rgb(0x7A5234), 15, 21, 1.3f);
        t.disc(rgb(0x9A7050), 12, 13, 1);
        break;
    case 8: // milk bottle
        t.rect(rgb(0xF4F4F0), 10, 12, 22, 28);
        t.triangle(rgb(0xF4F4F0), 10, 12, 22, 12, 16, 7);
        t.rect(rgb(0xF4F4F0), 13, 5, 19, 10);
        t.rect(rgb(0x3878D0), 12.5f, 3, 19.5f, 5.5f);
        t.rect(rgb(0x3878D0), 10, 17, 22, 22);
        t.rect(rgb(0xFFFFFF), 12, 13, 13.5f, 16);
        break;
    case 9: // cheese wedge
        t.triangle(rgb(0xF8D048), 5, 24, 27, 24, 27, 9);
        t.rect(rgb(0xF8D048), 5, 24, 27, 27);
        t.disc(rgb(0xD8A828), 20, 20, 2);
        t.disc(rgb(0xD8A828), 12, 25, 1.5f);
        t.disc(rgb(0xD8A828), 24, 14, 1.2f);
        break;
    case 10: // golden horseshoe
        t.disc(rgb(0xF0C030), 16, 14, 10);
        // Painting with kClear erases: first the round hole, then the opening below it. The arms
        // must follow, since the erased strip overlaps their inner edges. Erased pixels count as
        // empty, so outline() also rims the inside of the shoe.
        t.disc(kClear, 16, 14, 5.5f);
        t.rect(kClear, 10, 14, 22, 32);
        t.rect(rgb(0xF0C030), 6, 14, 10.5f, 26);
        t.rect(rgb(0xF0C030), 21.5f, 14, 26, 26);
        t.disc(rgb(0x8A6010), 8, 18, 0.9f);
        t.disc(rgb(0x8A6010), 24, 18, 0.9f);
        t.disc(rgb(0x8A6010), 9, 9, 0.9f);
        t.disc(rgb(0x8A6010), 23, 9, 0.9f);
        break;
    case 11: // golden egg
        t.ellipse(rgb(0xF8C838), 16, 17, 8.5f, 11);
        t.ellipse(rgb(0xFFF0A0), 13, 12, 2.5f, 3.5f);
        break;
    case 12: // gem
        t.triangle(rgb(0x40C8F0), 5, 12, 27, 12, 16, 28);
        // This triangle and the next make up the gem's upper band, with corners (9,6), (23,6),
        // (27,12) and (5,12).
        t.triangle(rgb(0x80E0FF), 9, 6, 23, 6, 5, 12);
        t.triangle(rgb(0x80E0FF), 23, 6, 27, 12, 5, 12);
        t.triangle(rgb(0x2090C8), 16, 28, 27, 12, 18, 12);
        t.triangle(rgb(0xE0F8FF), 10, 7, 14, 7, 9, 10);
        break;
    default: // spare tiles stay empty
        return;
    }
    // Runs after all the shapes, so the rim follows the finished silhouette.
    t.outline();
}

} // namespace

std::vector<uint8_t> paintEmoteAtlas()
{
    // Starts as all zero bytes, so pixels skipped below stay transparent.
    std::vector<uint8_t> rgba(size_t(kEmoteAtlasSize) * kEmoteAtlasSize * 4, 0);
    for (int index = 0; index < 16; ++index)
    {
        sTile tile;
        paintTile(tile, index);
        // Tiles run row by row from the top left: index 6 lands in column 2, row 1, at pixel (64,
        // 32).
        const int ox = (index % 4) * kEmoteTile, oy = (index / 4) * kEmoteTile;
        for (int y = 0; y < kEmoteTile; ++y)
            for (int x = 0; x < kEmoteTile; ++x)
            {
                const uint32_t p = tile.px[y][x];
                uint8_t* out = &rgba[(size_t(oy + y) * kEmoteAtlasSize + size_t(ox + x)) * 4];
                if (p == kClear)
                    continue; // transparent black
                out[0] = uint8_t(p);
                out[1] = uint8_t(p >> 8);
                out[2] = uint8_t(p >> 16);
                out[3] = 255;
            }
    }
    return rgba;
}

bool bakeBillboard(const std::string& name, float size, sBakedBillboard& out, std::string& error,
                   const std::string& meshName)
{
    Horde3D::GeometrySource geo;
    // Half the side, which centres the quad on the origin in the z = 0 plane.
    const float h = size * 0.5f;
    geo.positions = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    geo.normals.assign(4, {0, 0, 1});
    // Spans the whole atlas rather than one tile; choosing the tile is left to the material's
    // tileIndex.
    geo.texCoords1 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    geo.indices = {0, 1, 2, 0, 2, 3};
    // On failure the two texts in out are left as they were.
    if (!Horde3D::writeGeometryFile(geo, out.geometry, error))
        return false;
    // The batch and vertex ranges must match the quad above: six indices, vertices 0 to 3. Both
    // names go into the XML as given, so they must not contain quotes or markup characters.
    out.modelText = "<Model name=\"" + name + ".h3d\" geometry=\"" + name + ".geo\"><Mesh name=\"" + meshName +
                    "\" primType=\"0\" " + "material=\"" + name +
                    ".material\" batchStart=\"0\" batchCount=\"6\" vertRStart=\"0\" " + "vertREnd=\"3\"/></Model>\n";
    // Starts on tile 0. bakeExplosion keeps the model and geometry made here but replaces this
    // material text with its own.
    out.materialText = "<Material>\n  <Shader source=\"shaders/billboard.shader\"/>\n  <Uniform name=\"tileIndex\" "
                       "a=\"0\" b=\"0\" c=\"0\" d=\"0\"/>\n  <Sampler name=\"albedoMap\" map=\"" +
                       name + ".png\"/>\n</Material>\n";
    return true;
}

} // namespace tools
