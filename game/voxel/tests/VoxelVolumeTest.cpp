/*
 * Checks cVoxelVolume against small hand-built volumes whose expected words and distances can be
 * worked out by hand. A cell is one 32-bit word: flags in the top byte, and below them a colour or
 * an index into a palette or colour table. The tests start with storage and indexing, go on to
 * face flags, colours and cloning, and end with ray casts and flood fills. The last two use
 * fixtures that rebuild their volume for each test, so a fill in one test can't affect the next.
 * Cells are written through setVoxel or straight into getVoxels(), and face bits change only where
 * a test asks for it.
 */
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

// Red sits in the low byte and blue in the third, the reverse of the usual RRGGBB notation:
// 0x0080FF reads back as red 1, green 128/255, blue 0.
const uint32_t kRed = 0x0000FFu, kBlue = 0xFF0000u;
const uint32_t kOpaque = kVoxelSolid;
const uint32_t kGlassBlock = kVoxelSolid | kVoxelGlass;

// Flag byte of a cell as the tests compare it: 0x01 solid, 0x02 and 0x04 the +x and -x faces, 0x10
// the -y face, 0x40 the -z face, 0x80 glass. A lone opaque block with its six faces showing is
// therefore 0x7F.
uint32_t topByte(const cVoxelVolume& v, int x, int y, int z)
{
    // getVoxel leaves its output alone for an empty cell, so the zero start is what makes such a
    // cell read as 0x00.
    uint32_t w = 0;
    v.getVoxel(x, y, z, w);
    return w >> 24;
}

TEST(VoxelVolume, NewVolumeIsEmptyAndItsBoxEndsAtOriginPlusSize)
{
    // Memory reused from a filled volume must not show through a new one.
    for (int round = 0; round < 2; ++round)
    {
        cVoxelVolume v(-2, 3, 10, 4, 5, 6);
        ASSERT_EQ(v.getVoxelCount(), 4u * 5u * 6u);
        for (size_t i = 0; i < v.getVoxelCount(); ++i)
            ASSERT_EQ(v.getVoxels()[i], 0u) << "cell " << i;
        // The volume dies at the end of the round with this pattern in its cells, and the
        // allocator may hand the same block to round two.
        for (size_t i = 0; i < v.getVoxelCount(); ++i)
            v.getVoxels()[i] = 0xDEADBEEFu;
    }

    // Covers x -2..1, y 3..7 and z 10..15: the origin belongs to the box, origin plus size does
    // not. The cases below sit on both sides of each of these limits.
    cVoxelVolume v(-2, 3, 10, 4, 5, 6);
    struct Case
    {
        int x, y, z;
        bool inside;
    } cases[] = {
        {-2, 3, 10, true},  {1, 7, 15, true},   {2, 3, 10, false},  {-2, 8, 10, false},
        {-2, 3, 16, false}, {-3, 3, 10, false}, {-2, 2, 10, false}, {-2, 3, 9, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(v.contains(c.x, c.y, c.z), c.inside) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(v.setVoxel(c.x, c.y, c.z, 0x01000005u), c.inside);
        uint32_t w = 0;
        // The result matches the box test only because a non-zero word was just stored; an empty
        // cell inside the box returns false too.
        EXPECT_EQ(v.getVoxel(c.x, c.y, c.z, w), c.inside);
        if (c.inside)
            EXPECT_EQ(w, 0x01000005u);
    }
    // x fastest, then y, then z.
    EXPECT_EQ(v.indexOf(-1, 3, 10), 1u);
    // The index is (x + 2) + 4 * ((y - 3) + 5 * (z - 10)), so a step in y skips a row of 4 cells
    // and a step in z a layer of 4 * 5 = 20.
    EXPECT_EQ(v.indexOf(-2, 4, 10), 4u);
    EXPECT_EQ(v.indexOf(-2, 3, 11), 20u);
    // An empty word reads as nothing; a word without flags but with colour is still reported.
    uint32_t w = 7;
    v.setVoxel(0, 4, 11, 0);
    EXPECT_FALSE(v.getVoxel(0, 4, 11, w));
    EXPECT_EQ(w, 7u);
    v.setVoxel(0, 4, 11, 0x123456u);
    EXPECT_TRUE(v.getVoxel(0, 4, 11, w));
    EXPECT_EQ(w, 0x123456u);

    // A negative size must give a volume without cells rather than a huge unsigned count, and even
    // its own origin lies outside.
    cVoxelVolume negative(0, 0, 0, -3, 2, 2);
    EXPECT_EQ(negative.getVoxelCount(), 0u);
    EXPECT_FALSE(negative.contains(0, 0, 0));
}

TEST(VoxelVolume, FaceFlagsFollowOpaqueAndGlassNeighbours)
{
    struct Case
    {
        // The expected byte is 0x7F less the hidden faces. In a pair along x the left block loses
        // +x, 0x7F - 0x02 = 0x7D, and the right one loses -x, 0x7F - 0x04 = 0x7B. Glass adds 0x80,
        // which turns 0x7B into 0xFB.
        const char* what;
        std::vector<uint32_t> row; // along x in a 1-high, 1-deep volume
        std::vector<uint32_t> expectedTop;
    } cases[] = {
        {"a lone block shows all faces", {kOpaque}, {0x7F}},
        {"a pair along x hides the faces between them", {kOpaque, kOpaque}, {0x7D, 0x7B}},
        {"opaque keeps its face toward glass, glass hides its face toward opaque",
         {kOpaque, kGlassBlock},
         {0x7F, 0xFB}},
        {"two glass blocks hide the faces between them", {kGlassBlock, kGlassBlock}, {0xFD, 0xFB}},
        {"a gap shows both faces", {kOpaque, 0, kOpaque}, {0x7F, 0x00, 0x7F}},
        {"a word without the solid bit is neither changed nor covering", {kOpaque, 0x7E000000u}, {0x7F, 0x7E}},
    };
    for (const Case& c : cases)
    {
        // The origin at x = 5 keeps coordinates and storage indices apart: topByte is asked for 5
        // + x, while getVoxels() is indexed with x alone.
        cVoxelVolume v(5, 0, 0, int32_t(c.row.size()), 1, 1);
        // The colour goes only into non-zero words. Added to a gap it would make the cell a colour
        // word instead of an empty one.
        for (size_t x = 0; x < c.row.size(); ++x)
            v.setVoxel(5 + int(x), 0, 0, c.row[x] | (c.row[x] ? 0x00ABCDEFu : 0u));
        v.updateFaceFlags();
        for (size_t x = 0; x < c.row.size(); ++x)
        {
            EXPECT_EQ(topByte(v, 5 + int(x), 0, 0), c.expectedTop[x]) << c.what << ", cell " << x;
            if (c.row[x])
                EXPECT_EQ(v.getVoxels()[x] & kVoxelColorBits, 0x00ABCDEFu) << c.what;
        }
    }

    // A colour word without flags is not drawn and stays as it is; a fully buried block shows
    // nothing but stays solid.
    cVoxelVolume cube(0, 0, 0, 3, 3, 3);
    for (size_t i = 0; i < cube.getVoxelCount(); ++i)
        cube.getVoxels()[i] = kOpaque | kRed;
    // The corner cell holds a colour but no solid bit, so it must neither gain flags nor cover its
    // three neighbours.
    cube.setVoxel(0, 0, 0, 0x00123456u);
    cube.updateFaceFlags();
    EXPECT_EQ(cube.getVoxels()[0], 0x00123456u);
    // All six neighbours of the centre are solid, which leaves the solid bit alone.
    EXPECT_EQ(topByte(cube, 1, 1, 1), 0x01u);
    // Its neighbours at (1,0,0), (0,1,0), (0,0,1) see an empty-looking cell on their -x/-y/-z side.
    EXPECT_EQ(topByte(cube, 1, 0, 0) & 0x04, 0x04u);
    EXPECT_EQ(topByte(cube, 0, 1, 0) & 0x10, 0x10u);
    EXPECT_EQ(topByte(cube, 0, 0, 1) & 0x40, 0x40u);

    // Cell (2, 1, 1) lies on the +x wall with solid cells on its other five sides, so it had 0x03,
    // and clearing 0x02 leaves 0x01. If 0x100 were carried into the word, it would land outside
    // the flag byte.
    cube.clearFaceFlags(0x02 | 0x100);
    EXPECT_EQ(topByte(cube, 2, 1, 1), 0x01u) << "+x face cleared, bits above the low byte ignored";
    EXPECT_EQ(cube.getVoxels()[0], 0x00123456u) << "words without flags are left alone";
}

TEST(VoxelVolume, PaletteVolumeColoursComeFromTheDescription)
{
    cVoxelDesc desc;
    // Palette keys are written red first, unlike the colour words of a volume. Index 1 has to find
    // the entry listed second, 102030.
    const std::string json = R"({"Palette": {"ff8000": {"top": [0, 0], "side": [1, 0]},
                                             "102030": {"top": [2, 0], "side": [3, 0]}}})";
    desc.readDescription(reinterpret_cast<const uint8_t*>(json.data()), json.size());
    cVoxelVolume v(0, 0, 0, 2, 1, 1);
    // With a palette owner the low bits of a cell are an index into the description's palette; the
    // volume named plain below has no owner, and there the same bits are the colour itself.
    v.setPaletteOwner(&desc);
    v.setVoxel(0, 0, 0, kOpaque | 1);
    Tesk::float3 rgb;
    ASSERT_TRUE(v.getColor(0, 0, 0, rgb));
    EXPECT_FLOAT_EQ(rgb.x, 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(rgb.y, 0x20 / 255.0f);
    EXPECT_FLOAT_EQ(rgb.z, 0x30 / 255.0f);
    EXPECT_FALSE(v.getColor(1, 0, 0, rgb));

    cVoxelVolume plain(0, 0, 0, 1, 1, 1);
    plain.setVoxel(0, 0, 0, kOpaque | 0x0080FF);
    ASSERT_TRUE(plain.getColor(0, 0, 0, rgb));
    EXPECT_FLOAT_EQ(rgb.x, 1.0f);
    EXPECT_FLOAT_EQ(rgb.y, 128 / 255.0f);
    EXPECT_FLOAT_EQ(rgb.z, 0.0f);
}

TEST(VoxelVolume, CloneIsADeepCopy)
{
    cVoxelDesc desc;
    // The box starts at (1, 2, 3) with two cells per axis, so (2, 3, 4), written below, is its
    // last cell.
    cVoxelVolume v(1, 2, 3, 2, 2, 2);
    v.setName("body");
    v.setPaletteOwner(&desc);
    v.setVoxel(2, 3, 4, 0x7F000009u);
    std::vector<uint32_t> table(kColorTableWords);
    initColorTable(table.data());
    v.setColorTable(table.data());

    // clone() returns a raw pointer that the caller must delete.
    std::unique_ptr<cVoxelVolume> copy(v.clone());
    EXPECT_EQ(copy->getName(), "body");
    EXPECT_EQ(copy->getOriginZ(), 3);
    EXPECT_EQ(copy->getSizeY(), 2);
    // The palette owner is the one thing shared: the copy points to the same description, while
    // cells and colour table get storage of their own.
    EXPECT_EQ(copy->getPaletteOwner(), &desc);
    ASSERT_NE(copy->getColorTable(), nullptr);
    EXPECT_NE(copy->getColorTable(), v.getColorTable());
    // The original is changed after cloning, so a copy that shared its cells or table would show
    // the zeros below.
    v.setVoxel(2, 3, 4, 0);
    v.getColorTable()[0] = 0;
    uint32_t w = 0;
    EXPECT_TRUE(copy->getVoxel(2, 3, 4, w));
    EXPECT_EQ(w, 0x7F000009u);
    // initColorTable puts 0x01FFFFFF into the first word, and the copy must keep it although the
    // original's was just zeroed.
    EXPECT_EQ(copy->getColorTable()[0], 0x01FFFFFFu);
}

TEST(VoxelVolume, RandomColoursComeFromVisibleBlocksOfTheColourTable)
{
    std::vector<Tesk::float3> colors;
    // Even a visible block gives no colour without a colour table: the call fails and adds nothing
    // to the list.
    cVoxelVolume noTable(0, 0, 0, 1, 1, 1);
    noTable.setVoxel(0, 0, 0, 0x7F000001u);
    EXPECT_FALSE(noTable.pickRandomColors(colors, 10));
    EXPECT_TRUE(colors.empty());

    std::vector<uint32_t> table(kColorTableWords);
    initColorTable(table.data());
    // addColorTableEntry returns the index of the new entry, which the cells below carry in their
    // low bits.
    const int red = addColorTableEntry(table.data(), &kRed, 1, 0);
    const int blue = addColorTableEntry(table.data(), &kBlue, 1, 0);
    cVoxelVolume body(0, 0, 0, 3, 3, 3);
    body.setColorTable(table.data());
    // Only buried blocks: no colour to choose from.
    body.setVoxel(1, 1, 1, kOpaque | uint32_t(red));
    // The block has its solid bit but no face bits, so it doesn't count as visible. The call still
    // succeeds and fills the list with a fallback colour whose red is 0.1.
    EXPECT_TRUE(body.pickRandomColors(colors, 3));
    ASSERT_EQ(colors.size(), 3u);
    for (const Tesk::float3& c : colors)
        EXPECT_FLOAT_EQ(c.x, 0.1f);

    colors.clear();
    body.setVoxel(0, 0, 0, 0x7F000000u | uint32_t(red));
    body.setVoxel(2, 2, 2, 0x7F000000u | uint32_t(blue));
    // The fixed seed makes draws based on std::rand repeatable. At even odds, 40 draws would miss
    // one of the two colours about once in 2^39 tries.
    std::srand(1);
    ASSERT_TRUE(body.pickRandomColors(colors, 40));
    ASSERT_EQ(colors.size(), 40u);
    // Red and blue together tell the two colours apart, (1, 0) against (0, 1), so green can be
    // left out of the key.
    std::set<std::pair<float, float>> seen;
    for (const Tesk::float3& c : colors)
    {
        const bool isRed = c.x == 1.0f && c.y == 0.0f && c.z == 0.0f;
        const bool isBlue = c.x == 0.0f && c.y == 0.0f && c.z == 1.0f;
        EXPECT_TRUE(isRed || isBlue) << c.x << "," << c.y << "," << c.z;
        seen.insert({c.x, c.z});
    }
    EXPECT_EQ(seen.size(), 2u) << "both colours are drawn";

    // Stored bodies carry indices up to 4095: those past the table are no colour to draw.
    colors.clear();
    cVoxelVolume wild(0, 0, 0, 1, 1, 1);
    wild.setColorTable(table.data());
    // 0xFFF is index 4095 on a block with all faces showing, so only the index can be the reason
    // for the fallback colour.
    wild.setVoxel(0, 0, 0, 0x7F000FFFu);
    ASSERT_TRUE(wild.pickRandomColors(colors, 2));
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_FLOAT_EQ(colors[0].x, 0.1f);
}

class VoxelRayCast : public ::testing::Test
{
protected:
    // A 4 x 4 x 4 box at the origin with solid cells at (0, 0, 0) and (3, 3, 3).
    void SetUp() override
    {
        mBox.setVoxel(0, 0, 0, 0x7F000001u);
        mBox.setVoxel(3, 3, 3, 0x7F000002u);
    }
    cVoxelVolume mBox{0, 0, 0, 4, 4, 4};
};

TEST_F(VoxelRayCast, HitsTheFirstSolidCellThroughTheFaceItEnters)
{
    struct Case
    {
        const char* what;
        Tesk::float3 origin, direction;
        bool hit;
        int cell[3], normal[3];
        // Counted to the point where the ray leaves the cell, in lengths of the direction. From y
        // = 20 down to y = 3 is 17; from z = -6 to z = 4 is 10 units, which is 5 lengths of 2.
        float distance;
    } cases[] = {
        // Enters cell 0 through x = 0 at distance 10, leaves it at x = 1: distance 11.
        {"along +x from 10 cells left", {-10, 0.5f, 0.5f}, {1, 0, 0}, true, {0, 0, 0}, {-1, 0, 0}, 11},
        {"along -y from above", {3.5f, 20, 3.5f}, {0, -1, 0}, true, {3, 3, 3}, {0, 1, 0}, 17},
        {"direction of length 2 counts in its own lengths",
         {3.5f, 3.5f, -6},
         {0, 0, 2},
         true,
         {3, 3, 3},
         {0, 0, -1},
         5},
        {"pointing away", {-10, 0.5f, 0.5f}, {-1, 0, 0}, false, {}, {}, 0},
        {"passing beside the box inside its grown box", {-10, 4.5f, 0.5f}, {1, 0, 0}, false, {}, {}, 0},
        {"through empty cells only", {-10, 1.5f, 1.5f}, {1, 0, 0}, false, {}, {}, 0},
        {"starting beyond the far side without moving along that axis", {10, 0.5f, 0.5f}, {0, 1, 0}, false, {}, {}, 0},
        {"no direction at all", {0.5f, 0.5f, 0.5f}, {0, 0, 0}, false, {}, {}, 0},
    };
    for (const Case& c : cases)
    {
        sVoxelRayHit hit;
        ASSERT_EQ(mBox.rayCast(c.origin, c.direction, hit, 1e10f), c.hit) << c.what;
        // A miss has no cell or normal to compare; the table holds mere zeros there.
        if (!c.hit)
            continue;
        EXPECT_EQ(hit.cellX, c.cell[0]) << c.what;
        EXPECT_EQ(hit.cellY, c.cell[1]) << c.what;
        EXPECT_EQ(hit.cellZ, c.cell[2]) << c.what;
        EXPECT_EQ(hit.normalX, c.normal[0]) << c.what;
        EXPECT_EQ(hit.normalY, c.normal[1]) << c.what;
        EXPECT_EQ(hit.normalZ, c.normal[2]) << c.what;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.what;
    }

    sVoxelRayHit hit;
    EXPECT_FALSE(mBox.rayCast({-10, 0.5f, 0.5f}, {1, 0, 0}, hit, 9.5f)) << "the solid cell is entered beyond";
    EXPECT_FALSE(mBox.rayCast({-10, 0.5f, 0.5f}, {1, 0, 0}, hit, 5.0f)) << "the box itself is beyond";

    // Inside a solid cell: reported at once, the normal as the caller left it.
    hit.normalX = 7;
    // No face normal has components like 7, 8 or 9, so a normal written by the cast would show. A
    // ray that starts inside a cell enters it through no face.
    hit.normalY = 8;
    hit.normalZ = 9;
    ASSERT_TRUE(mBox.rayCast({0.5f, 0.5f, 0.5f}, {0, 0, 1}, hit, 1e10f));
    EXPECT_EQ(hit.cellX, 0);
    EXPECT_EQ(hit.normalX, 7);
    EXPECT_EQ(hit.normalZ, 9);
}

TEST_F(VoxelRayCast, SeveralVolumesReportTheNearestHitAndEarlierOnesWinTies)
{
    sVoxelRayHit hit;
    // Without a hit the result is -1 and the distance ends up one past the limit, 100 + 1 = 101.
    EXPECT_EQ(rayCastVoxelVolumes({}, {0, 0, 0}, {1, 0, 0}, hit, 100.0f), -1);
    EXPECT_FLOAT_EQ(hit.distance, 101.0f);

    cVoxelVolume nearer(-6, 0, 0, 1, 1, 1);
    nearer.setVoxel(-6, 0, 0, 0x7F000003u);
    cVoxelVolume same(0, 0, 0, 1, 1, 1);
    same.setVoxel(0, 0, 0, 0x7F000004u);
    const Tesk::float3 o{-10, 0.5f, 0.5f}, d{1, 0, 0};
    // The cell at x = -6 is left at x = -5, distance 5, and beats the 11 of mBox although it comes
    // later in the list.
    EXPECT_EQ(rayCastVoxelVolumes({&mBox, &nearer}, o, d, hit, 1e10f), 1);
    EXPECT_EQ(hit.cellX, -6);
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
    // Both volumes have a solid cell at (0, 0, 0) and tie at distance 11. The null entry is
    // skipped, and the index returned counts positions in the list.
    EXPECT_EQ(rayCastVoxelVolumes({&mBox, nullptr, &same}, o, d, hit, 1e10f), 0);
    EXPECT_EQ(rayCastVoxelVolumes({&same, &mBox}, o, d, hit, 1e10f), 0);
    EXPECT_EQ(rayCastVoxelVolumes({&mBox}, o, d, hit, 3.0f), -1);
}

class VoxelFloodFill : public ::testing::Test
{
protected:
    // A 5 x 5 x 1 layer (plus one cell above) of red blocks, flags computed:
    //   y=4  . . . . B
    //   y=3  R . . R .
    //   y=2  R R . . .
    //   y=1  R G R . .      G: red glass
    //   y=0  R R R . .
    void SetUp() override
    {
        // rows[0] is y = 0, so the strings run from the bottom of the picture above to its top.
        const char* rows[5] = {"RRR..", "RGR..", "RR...", "R..R.", "....B"};
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
            {
                const char c = rows[y][x];
                if (c == 'R')
                    mLayer.setVoxel(x, y, 0, kOpaque | kRed);
                else if (c == 'G')
                    mLayer.setVoxel(x, y, 0, kGlassBlock | kRed);
                else if (c == 'B')
                    mLayer.setVoxel(x, y, 0, kOpaque | kBlue);
            }
        // Above the layer: one cell sharing an edge with (0, 3, 0), one sharing only a corner with
        // (1, 2, 0).
        mLayer.setVoxel(0, 4, 1, kOpaque | kRed);
        // Differs from (1, 2, 0) by one on all three axes, hence only a corner. It does share an
        // edge with (3, 3, 0), so these two form a red region of their own, cut off from the
        // seed's.
        mLayer.setVoxel(2, 3, 1, kOpaque | kRed);
        // Has to come after the last setVoxel, since the face bits depend on the neighbours and
        // the fill is later checked to preserve them.
        mLayer.updateFaceFlags();
    }
    // Drops the solid and face bits, which differ from cell to cell, and keeps what the fill
    // compares: glass and colour.
    uint32_t colorAt(int x, int y, int z)
    {
        uint32_t w = 0;
        mLayer.getVoxel(x, y, z, w);
        return w & (kVoxelGlass | kVoxelColorBits);
    }
    cVoxelVolume mLayer{0, 0, 0, 5, 5, 2};
};

TEST_F(VoxelFloodFill, PaintsTheRegionConnectedThroughFacesAndEdges)
{
    const std::vector<uint32_t> before(mLayer.getVoxels(), mLayer.getVoxels() + mLayer.getVoxelCount());
    std::vector<uint32_t> painted;
    // Eight cells of the layer, 3 + 2 + 2 + 1 from y = 0 to y = 3, and the one above it at (0, 4,
    // 1).
    EXPECT_EQ(mLayer.floodFill(0, 0, 0, kBlue, &painted), 9u);
    // Each painted cell once, and exactly the cells that changed.
    std::set<uint32_t> cellsPainted(painted.begin(), painted.end());
    // A cell reported twice would make the set smaller than the list.
    EXPECT_EQ(cellsPainted.size(), painted.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(cellsPainted.count(uint32_t(i)) == 1, before[i] != mLayer.getVoxels()[i]) << "cell " << i;

    struct Cell
    {
        int x, y, z;
        uint32_t color;
        const char* why;
    } cells[] = {
        {0, 0, 0, kBlue, "the seed"},
        {2, 1, 0, kBlue, "through faces"},
        {1, 2, 0, kBlue, "through faces"},
        {0, 3, 0, kBlue, "through faces"},
        {0, 4, 1, kBlue, "shares an edge with (0, 3, 0)"},
        {2, 3, 1, kRed, "shares only a corner with (1, 2, 0)"},
        {3, 3, 0, kRed, "not connected"},
        {1, 1, 0, kVoxelGlass | kRed, "glass is another colour"},
        {4, 4, 0, kBlue, "was blue already"},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(colorAt(c.x, c.y, c.z), c.color) << c.x << "," << c.y << "," << c.z << ": " << c.why;
    // Solid and face bits stay with each filled cell.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(mLayer.getVoxels()[i] & 0x7F000000u, before[i] & 0x7F000000u) << "cell " << i;
}

TEST_F(VoxelFloodFill, DoesNothingOutsideOnEmptyCellsOrWithTheSameColour)
{
    std::vector<uint32_t> painted;
    EXPECT_EQ(mLayer.floodFill(9, 0, 0, kBlue, &painted), 0u);
    // Row y = 0 is RRR.., so x = 3 is inside the box but empty.
    EXPECT_EQ(mLayer.floodFill(3, 0, 0, kBlue, &painted), 0u) << "an empty seed";
    EXPECT_EQ(mLayer.floodFill(0, 0, 0, kRed, &painted), 0u);
    // A value with block bits of its own is still the region's colour: no fill, and no endless
    // repainting of cells that keep matching.
    EXPECT_EQ(mLayer.floodFill(0, 0, 0, kOpaque | kRed, &painted), 0u);
    EXPECT_EQ(colorAt(0, 0, 0), kRed);
    // One list went through all four refused calls, so none of them may have added a cell.
    EXPECT_TRUE(painted.empty());
}

TEST_F(VoxelFloodFill, GlassIsFilledAndANonGlassValueRemovesIt)
{
    // The glass cell is a region of one, as its red neighbours lack the glass bit. They must not
    // join in once it has become plain red like them.
    EXPECT_EQ(mLayer.floodFill(1, 1, 0, kRed), 1u);
    EXPECT_EQ(colorAt(1, 1, 0), kRed);
    EXPECT_EQ(colorAt(0, 0, 0), kRed);

    // A large single-colour body fills completely.
    cVoxelVolume big(0, 0, 0, 64, 64, 64);
    for (size_t i = 0; i < big.getVoxelCount(); ++i)
        big.getVoxels()[i] = kOpaque | kRed;
    // All 64 * 64 * 64 = 262144 cells form one region. Each word was solid without face bits, so
    // the result is exactly the glass block word with the new colour.
    EXPECT_EQ(big.floodFill(10, 20, 30, kGlassBlock | kBlue), big.getVoxelCount());
    for (size_t i = 0; i < big.getVoxelCount(); ++i)
        ASSERT_EQ(big.getVoxels()[i], kGlassBlock | kBlue) << "cell " << i;
}

} // namespace
