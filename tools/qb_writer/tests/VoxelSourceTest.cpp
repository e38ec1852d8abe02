#include "game/voxel/cVoxelVolume.h"
#include "tools/qb_writer/VoxelSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The word of cell (x, y, z) of a matrix, in the matrix's own coordinates.
uint32_t cell(const sQubicleMatrix& m, int x, int y, int z)
{
    return m.words[size_t(x - m.posX) + size_t(m.sizeX) * (size_t(y - m.posY) + size_t(m.sizeY) * size_t(z - m.posZ))];
}

TEST(VoxelSource, ShapesFillTheirCellsWithColourGlassAndFaces)
{
    const std::string source = R"(
# two colours and a glass
colour R ff0000
colour b 0000ff
colour G a0c8ff glass

matrix base -2 0 0 4 3 5
box R -2 0 0 1 0 4          # the floor
paint b -2 0 4 1 2 4        # only the floor's last row is there to paint
box - 0 0 2 0 0 2           # a hole
matrix chassis 0 0 0 5 4 3
side 0 1 3 0
..G
RRR
  R
end
mirror x
cylinder b z 2.5 1.5 1.0 2 2
ellipsoid R 2.5 3.5 0.5 0.6 0.6 0.6
)";
    std::vector<sQubicleMatrix> m;
    std::string error;
    ASSERT_TRUE(tools::compileVoxelSource(source, m, error)) << error;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].name, "base");
    EXPECT_EQ(m[0].posX, -2);
    EXPECT_EQ(m[0].sizeZ, 5);
    ASSERT_EQ(m[0].words.size(), 4u * 3u * 5u);

    const uint32_t red = 0x0000FFu, blue = 0xFF0000u, glass = kVoxelGlass | 0xFFC8A0u;
    // Colour (red in the low byte) and the solid bit; faces computed over the whole matrix.
    EXPECT_EQ(cell(m[0], -2, 0, 0) & 0x81FFFFFFu, kVoxelSolid | red);
    EXPECT_EQ(cell(m[0], -2, 0, 4) & 0x81FFFFFFu, kVoxelSolid | blue);
    EXPECT_EQ(cell(m[0], -2, 1, 4), 0u) << "paint does not add blocks";
    EXPECT_EQ(cell(m[0], 0, 0, 2), 0u) << "cleared";
    // The corner floor block shows its top, bottom and outer sides; the side toward the hole too.
    EXPECT_EQ(cell(m[0], -2, 0, 0) >> 24, 0x01u | 0x04 | 0x08 | 0x10 | 0x40);
    EXPECT_EQ(cell(m[0], 0, 0, 1) >> 25 & (1u << 4), 1u << 4) << "+z face toward the hole";

    // Rows: row 0 is y = 3 (the top), columns run along z from 0, extruded over x 0..1, then the
    // lower half in x mirrored onto the upper one (x 0, 1 onto 4, 3).
    const sQubicleMatrix& c = m[1];
    for (int x : {0, 1, 3, 4})
    {
        EXPECT_EQ(cell(c, x, 3, 2) & 0x81FFFFFFu, kVoxelSolid | glass) << "x " << x;
        EXPECT_EQ(cell(c, x, 2, 0) & 0x00FFFFFFu, red) << "x " << x;
        // The cylinder below repaints x 1 and 3 of this row.
        EXPECT_EQ(cell(c, x, 1, 2) & 0x00FFFFFFu, x == 1 || x == 3 ? blue : red) << "x " << x;
        EXPECT_EQ(cell(c, x, 1, 0), 0u) << "spaces leave cells alone, x " << x;
        EXPECT_EQ(cell(c, x, 3, 0), 0u) << "points leave cells alone, x " << x;
    }
    // A cylinder of radius 1 along z around (x 2.5, y 1.5), one slice at z = 2: the five cells
    // whose centres lie within 1.
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 4; ++y)
        {
            const bool inside = (x == 2 && y >= 0 && y <= 2) || (y == 1 && x >= 1 && x <= 3);
            if (inside)
                EXPECT_EQ(cell(c, x, y, 2) & 0x00FFFFFFu, blue) << x << "," << y;
        }
    EXPECT_EQ(cell(c, 2, 1, 1), 0u) << "the cylinder's one slice";
    EXPECT_EQ(cell(c, 2, 3, 0) & 0x00FFFFFFu, red) << "the ellipsoid's one cell";
    EXPECT_EQ(cell(c, 1, 3, 0), 0u);
}

TEST(VoxelSource, BadLinesNameTheirLine)
{
    struct Case
    {
        const char* source;
        const char* error;
    } cases[] = {
        {"matrix m 0 0 0 1 1 1\nbox X 0 0 0 0 0 0", "line 2: unknown colour 'X'"},
        {"box - 0 0 0 0 0 0", "line 1: box before any matrix"},
        {"colour ab ffffff", "line 1: colour: expected a key character, RRGGBB and optionally 'glass'"},
        {"colour a fffffg", "line 1: colour: expected a key character, RRGGBB and optionally 'glass'"},
        {"colour - ffffff", "line 1: colour: '-' cannot be a colour key"},
        {"colour a ffffff shiny", "line 1: colour: unknown option 'shiny'"},
        {"matrix m 0 0 0 1 0 1", "line 1: matrix: sizes run from 1 to 256"},
        {"matrix m 0 0 0 300 1 1", "line 1: matrix: sizes run from 1 to 256"},
        {"matrix m 0 0 0 1 1", "line 1: matrix: expected a name, the lowest cell and the size"},
        {"matrix m 0 0 0 1 1 1\nbox - 0 0 x 0 0 0", "line 2: box: not a whole number: 'x'"},
        {"matrix m 0 0 0 1 1 1\ncylinder - w 0 0 1 0 0", "line 2: cylinder: the axis is x, y or z"},
        {"matrix m 0 0 0 1 1 1\nellipsoid - 0 0 0 1 0 1", "line 2: ellipsoid: radii must be above 0"},
        {"matrix m 0 0 0 1 1 1\nside 0 0 0 0\n-\n", "line 3: side: rows without 'end'"},
        {"matrix m 0 0 0 1 1 1\ntop 0 0 0 0\n.Q\nend", "line 3: unknown colour 'Q'"},
        {"matrix m 0 0 0 1 1 1\nmirror w", "line 2: mirror: expected x, y or z"},
        {"\n\nspin 1", "line 3: unknown command 'spin'"},
        {"matrix m 0 0 0 1 1 1\nsurface - x", "line 2: surface: not a whole number: 'x'"},
        {"matrix m 0 0 0 1 1 1\nsprinkle - 5", "line 2: sprinkle: expected a colour and a percentage and a seed"},
    };
    for (const Case& c : cases)
    {
        std::vector<sQubicleMatrix> m;
        std::string error;
        EXPECT_FALSE(tools::compileVoxelSource(c.source, m, error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
}

TEST(VoxelSource, SurfacesPaintTheTopBlocksOfEachColumn)
{
    const std::string source = R"(
colour d 804020
colour g 20a040
colour f ffff00
matrix ground 0 0 0 3 6 40
box d 0 0 0 2 2 39
box d 1 3 0 1 4 39      # a ridge along x = 1
box - 2 1 5 2 1 5       # a gap under the top in one column
surface g 2
sprinkle f 50 7
)";
    std::vector<sQubicleMatrix> m;
    std::string error;
    ASSERT_TRUE(tools::compileVoxelSource(source, m, error)) << error;
    const uint32_t dirt = 0x204080u, grass = 0x40A020u, flower = 0x00FFFFu;
    auto colour = [&](int x, int y, int z) { return cell(m[0], x, y, z) & 0x00FFFFFFu; };
    EXPECT_EQ(colour(0, 2, 0) == grass || colour(0, 2, 0) == flower, true);
    EXPECT_EQ(colour(0, 1, 0), grass);
    EXPECT_EQ(colour(0, 0, 0), dirt);
    EXPECT_EQ(colour(1, 3, 0), grass);
    EXPECT_EQ(colour(1, 2, 0), dirt) << "under the ridge's two surface blocks";
    // The gap: the top block and the next block down, whatever lies between them.
    EXPECT_EQ(colour(2, 2, 5) == grass || colour(2, 2, 5) == flower, true);
    EXPECT_EQ(colour(2, 1, 5), 0u);
    EXPECT_EQ(colour(2, 0, 5), grass);
    // About half of the 120 columns have a flower on top, and only on top.
    int flowers = 0;
    for (int z = 0; z < 40; ++z)
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 6; ++y)
                if (colour(x, y, z) == flower)
                {
                    ++flowers;
                    EXPECT_TRUE(y == 5 || cell(m[0], x, y + 1, z) == 0u) << x << "," << y << "," << z;
                }
    EXPECT_GT(flowers, 40);
    EXPECT_LT(flowers, 80);
}

} // namespace
