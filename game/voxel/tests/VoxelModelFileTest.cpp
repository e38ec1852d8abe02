/*
 * Builds voxel model files and palette descriptions in a temporary directory, loads them through
 * cVoxelDesc and checks the volumes, cached pointers and log lines that come back. Model bytes are
 * appended in file order: the header, then for each matrix its name, size and position followed by
 * its voxel words. Loads go through the fixture's description, whose cache answers repeated
 * requests, so a test that wants a fresh read uses a new file name, matrix name or mode. The last
 * test needs no files and sends matrices through writeQubicle and readQubicleMatrices in memory.
 */
#include "engine/core/cFileManager.h"
#include "game/voxel/QubicleFile.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"
#include "game/voxel/tests/VoxelTestSupport.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

using voxel_test::put32;

// The header's six words.
std::vector<uint8_t> header(uint32_t compressed, uint32_t matrices, uint32_t colorFormat = 0, uint32_t masks = 1)
{
    std::vector<uint8_t> out;
    // The order is that of the file, not of the parameters: colorFormat comes second and masks
    // follows compressed. Six words of four bytes make the 24 bytes that a file must have to count
    // as a model at all.
    for (uint32_t v : {0x01010000u, colorFormat, 1u, compressed, masks, matrices})
        put32(out, v);
    return out;
}

// Appends to out instead of returning bytes, so a caller can add the voxel words and then the next
// matrix behind it. Negative positions go through uint32_t and keep their bit pattern: -1 is
// stored as 0xFFFFFFFF.
void matrixHeader(std::vector<uint8_t>& out, const std::string& name, uint32_t sx, uint32_t sy, uint32_t sz, int32_t px,
                  int32_t py, int32_t pz)
{
    // The length has a single byte, so a name may have at most 255 characters. With 256 the byte
    // would wrap to 0 and the reader would take the name for sizes.
    out.push_back(uint8_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    for (uint32_t v : {sx, sy, sz, uint32_t(px), uint32_t(py), uint32_t(pz)})
        put32(out, v);
}

// A voxel of the file: R, G, B and the visibility mask A.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Red ends up in the low byte: rgba(10, 20, 30, 0x7F) gives 0x7F1E140A. The casts come before
    // the shifts, since a mask of 0x80 or more, promoted to a signed int, would be shifted into
    // the sign bit.
    return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(g) << 8 | r;
}

class VoxelModelFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFiles = std::make_unique<Tesk::cFileManager>(mData.path(), 0u, mData / "user");
        // Has to be written before the description is constructed: the constructor takes no path
        // and picks this file up by itself.
        mData.write("levels/voxeldesc.json", std::string(R"({
            "Texture": {"Filename": "levels/atlas.png", "Width": 128, "Height": 64, "TileSize": 16},
            "Palette": {
                "40a020": {"top": [0, 0], "side": [1, 0], "side2": [2, 1]},
                "806040": {"top": [3, 2], "side": [4, 2, 1]}
            }
        })"));
        mDesc = std::make_unique<cVoxelDesc>();
    }

    // Members are destroyed in reverse order, so the description goes first, then the file
    // manager, and the directory they work on last. Keep this order when adding members.
    testing_support::TempDir mData;
    std::unique_ptr<Tesk::cFileManager> mFiles;
    std::unique_ptr<cVoxelDesc> mDesc;
};

TEST_F(VoxelModelFile, DescriptionMapsColoursToAtlasTiles)
{
    EXPECT_EQ(cVoxelDesc::mSingleton, mDesc.get());
    EXPECT_EQ(mDesc->getAtlasTexture(), "levels/atlas.png");
    EXPECT_EQ(mDesc->getAtlasWidth(), 128);
    EXPECT_EQ(mDesc->getAtlasHeight(), 64);
    EXPECT_EQ(mDesc->getTileSize(), 16);
    // A row holds 128 / 16 = 8 tiles, and a tile's number is column + row * 8. So side2 at [2, 1]
    // is 10 and the second entry's top at [3, 2] is 19.
    EXPECT_EQ(mDesc->getTilesPerRow(), 8);
    const std::vector<sVoxelPaletteEntry>& palette = mDesc->getPalette();
    ASSERT_EQ(palette.size(), 2u);
    // Keys are red first; colours keep red in the low byte.
    EXPECT_EQ(palette[0].color, 0x20A040u);
    EXPECT_EQ(palette[0].topTile, 0);
    EXPECT_EQ(palette[0].sideTile, 1);
    EXPECT_EQ(palette[0].side2Tile, 2 + 1 * 8);
    EXPECT_EQ(palette[1].color, 0x406080u);
    EXPECT_EQ(palette[1].topTile, 3 + 2 * 8);
    EXPECT_EQ(palette[1].sideTile, 4 + 1 * 8) << "first and last element of the array";
    EXPECT_EQ(palette[1].side2Tile, palette[1].sideTile) << "side2 missing";

    struct Case
    {
        const char* what;
        std::string json;
        int width, height, tile, perRow;
        size_t entries;
    } cases[] = {
        {"sizes below 1 become 1", R"({"Texture": {"Filename": "a.png", "Width": 0, "Height": -3, "TileSize": 0}})", 1,
         1, 1, 1, 0},
        {"no texture leaves the atlas at 0", R"({"Palette": {"ffffff": {"top": [1, 1], "side": [2, 0]}}})", 0, 0, 0, 0,
         1},
        {"an empty text leaves everything empty", "", 0, 0, 0, 0, 0},
    };
    // The cases run on one description in turn, so each also proves that nothing lingers from the
    // one before: the second expects an atlas of 0 after the first set it to 1, the third no
    // entries after the second left one.
    for (const Case& c : cases)
    {
        mDesc->readDescription(reinterpret_cast<const uint8_t*>(c.json.data()), c.json.size());
        EXPECT_EQ(mDesc->getAtlasWidth(), c.width) << c.what;
        EXPECT_EQ(mDesc->getAtlasHeight(), c.height) << c.what;
        EXPECT_EQ(mDesc->getTileSize(), c.tile) << c.what;
        EXPECT_EQ(mDesc->getTilesPerRow(), c.perRow) << c.what;
        EXPECT_EQ(mDesc->getPalette().size(), c.entries) << c.what;
    }

    // A palette-mapped voxel holds its index in 8 bits: the 257th colour is left out.
    std::string many = R"({"Palette": {)";
    // The keys run from 100000 to 100299, six digits each and all different, so no entry is
    // dropped as a duplicate and the count shows the cap alone.
    for (int i = 0; i < 300; ++i)
        many += "\"" + std::to_string(100000 + i) + "\": {\"top\": [0, 0], \"side\": [0, 0]},";
    // The last entry ends in a comma too, so this text also relies on the parser accepting a
    // trailing comma.
    many += "}}";
    mDesc->readDescription(reinterpret_cast<const uint8_t*>(many.data()), many.size());
    EXPECT_EQ(mDesc->getPalette().size(), 256u);

    // A row far past any atlas neither overflows nor wraps to a small tile.
    const std::string far =
        R"({"Texture": {"Filename": "a.png", "Width": 64, "Height": 64, "TileSize": 8},
            "Palette": {"ffffff": {"top": [1, 298954288], "side": [0, -298954288]}}})";
    // With 64 / 8 = 8 tiles per row, row 298954288 starts at tile 2391634304, beyond the
    // 2147483647 an int32_t can hold. The result is clamped to the end of the range, and the
    // negative row to the other end.
    mDesc->readDescription(reinterpret_cast<const uint8_t*>(far.data()), far.size());
    ASSERT_EQ(mDesc->getPalette().size(), 1u);
    EXPECT_EQ(mDesc->getPalette()[0].topTile, INT32_MAX);
    EXPECT_EQ(mDesc->getPalette()[0].sideTile, INT32_MIN);

    // The old description is released before another one is constructed, because the class has a
    // single mSingleton pointer.
    mDesc.reset();
    mData.write("levels/voxeldesc.json", std::vector<uint8_t>());
    cVoxelDesc empty;
    EXPECT_TRUE(empty.getPalette().empty());
    EXPECT_TRUE(empty.getAtlasTexture().empty());
}

TEST_F(VoxelModelFile, AMissingOrDamagedDescriptionIsNamed)
{
    // Every refusal names the file and what is wrong with it, in the log and for the start-up check.
    const struct
    {
        const char* text; // null: no file
        const char* problem;
    } cases[] = {
        {nullptr, "levels/voxeldesc.json: missing"},
        {"", "levels/voxeldesc.json: empty"},
        {R"({"Texture": {"Filename": "a.png"}, "Palette": {"ffffff": )", nullptr},
        {R"({"Texture": {"Filename": "a.png"}})", "levels/voxeldesc.json: no Texture or no Palette"},
        {R"({"Texture": {"Filename": "a.png"}, "Palette": {}})", ""},
    };
    // A null problem stands for a parser message whose tail is not fixed, so just its beginning is
    // compared. An empty problem means the description is accepted, even with a palette that has
    // no entries.
    for (const auto& c : cases)
    {
        mDesc.reset();
        // Removing a file that is not there returns false without throwing, which matters in the
        // round after the one without a file.
        std::filesystem::remove(mData / "levels/voxeldesc.json");
        if (c.text)
            mData.write("levels/voxeldesc.json", std::string(c.text));
        // The capture must start before the description is constructed, as the constructor is what
        // logs the problem.
        testing_support::LogCapture log;
        cVoxelDesc desc;
        if (c.problem == nullptr)
            EXPECT_EQ(desc.getProblem().rfind("levels/voxeldesc.json: not JSON (line 1: ", 0), 0u) << desc.getProblem();
        else
            EXPECT_EQ(desc.getProblem(), c.problem);
        EXPECT_EQ(log.count("Voxel description " + desc.getProblem()), desc.getProblem().empty() ? 0u : 1u);
    }
}

TEST_F(VoxelModelFile, PlainMatricesLoadByNameWithTheirMasksOrWithAColourTable)
{
    // Built from the format's tables: two matrices, "base" then "chassis".
    std::vector<uint8_t> file = header(0, 2);
    matrixHeader(file, "base", 2, 1, 1, -1, 2, 3);
    put32(file, rgba(10, 20, 30, 0x7F));
    put32(file, rgba(40, 50, 60, 0x83)); // visible, +x face, glass bit in the mask
    matrixHeader(file, "chassis", 1, 2, 1, 4, 5, 6);
    put32(file, rgba(255, 0, 0, 0x81)); // red glass
    put32(file, rgba(0, 0, 255, 0x01)); // blue, no faces in the file
    mData.write("cars/car.qb", file);

    cVoxelVolume* base = mDesc->loadQubicle("cars/car.qb", "base", false, false);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getOriginX(), -1);
    EXPECT_EQ(base->getOriginY(), 2);
    EXPECT_EQ(base->getOriginZ(), 3);
    EXPECT_EQ(base->getSizeX(), 2);
    EXPECT_EQ(base->getColorTable(), nullptr);
    uint32_t w = 0;
    // Asserted before w is read: after a failed lookup w could still hold the word of the previous
    // cell.
    ASSERT_TRUE(base->getVoxel(-1, 2, 3, w));
    EXPECT_EQ(w, 0x7F1E140Au) << "the file's mask stays as the face flags";
    ASSERT_TRUE(base->getVoxel(0, 2, 3, w));
    // The mask 0x83 loses its glass bit 0x80 and leaves 0x03, above blue 0x3C, green 0x32 and red
    // 0x28.
    EXPECT_EQ(w, 0x033C3228u) << "glass dropped";

    cVoxelVolume* chassis = mDesc->loadQubicle("cars/car.qb", "chassis", false, true);
    ASSERT_NE(chassis, nullptr);
    ASSERT_NE(chassis->getColorTable(), nullptr);
    EXPECT_EQ(chassis->getOriginX(), 4);
    EXPECT_EQ(chassis->getSizeY(), 2);
    const uint32_t* table = chassis->getColorTable();
    // Entries lie eight words apart, so words 0, 8 and 16 are entries 0 to 2. White takes entry 0
    // although no voxel uses it; red and blue follow in the order they appear in the file.
    EXPECT_EQ(table[0], 0x01FFFFFFu);
    EXPECT_EQ(table[8], 0x010000FFu);
    EXPECT_EQ(table[16], 0x01FF0000u);
    // Index, speed 1 and one frame; the glass bit dropped; faces recomputed (the two hide the
    // faces between them).
    ASSERT_TRUE(chassis->getVoxel(4, 5, 6, w));
    // The lower block loses its +y face, bit 0x08, and 0x7F becomes 0x77. The upper one loses its
    // -y face, bit 0x10, and gets 0x6F, although its mask in the file named no faces at all.
    EXPECT_EQ(w, 0x77110001u);
    ASSERT_TRUE(chassis->getVoxel(4, 6, 6, w));
    EXPECT_EQ(w, 0x6F110002u);

    // Without a name the first matrix is taken.
    cVoxelVolume* first = mDesc->loadQubicle("cars/car.qb", nullptr, false, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getSizeX(), 2);
}

TEST_F(VoxelModelFile, RunLengthSlicesFillTheirPositionsAndStopAtTheEndOfData)
{
    const uint32_t w = rgba(1, 2, 3, 0x7F), v = rgba(9, 9, 9, 0x7F);
    std::vector<uint8_t> file = header(1, 1);
    matrixHeader(file, "m", 3, 3, 3, 0, 0, 0);
    // A 2 starts a run, followed by the count and the word to repeat; a 6 ends the slice. The run
    // fills positions 0 to 4, and the 6 moves on to position 9, leaving 5 to 8 at 0.
    for (uint32_t x : {2u, 5u, w, 6u}) // slice 0: five copies, then empty
        put32(file, x);
    // After v at position 9 the slice has eight positions left, 10 to 17. The other 92 copies are
    // dropped and must not spill into slice 2.
    for (uint32_t x : {v, 2u, 100u, w, 6u}) // slice 1: a run past the slice's end
        put32(file, x);
    for (uint32_t x : {w, w}) // slice 2: data ends without a 6
        put32(file, x);
    mData.write("rle.qb", file);

    cVoxelVolume* volume = mDesc->loadQubicle("rle.qb", nullptr, false, false);
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->getVoxelCount(), 27u);
    const uint32_t* words = volume->getVoxels();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(words[i], i < 5 ? w : 0u) << "slice 0, position " << i;
    EXPECT_EQ(words[9], v);
    for (int i = 10; i < 18; ++i)
        EXPECT_EQ(words[i], w) << "slice 1, position " << i - 9;
    for (int i = 18; i < 27; ++i)
        EXPECT_EQ(words[i], i < 20 ? w : 0u) << "slice 2, position " << i - 18;

    // Plain data that ends early reads as 0.
    std::vector<uint8_t> plain = header(0, 1);
    matrixHeader(plain, "p", 2, 2, 1, 0, 0, 0);
    put32(plain, w);
    // One byte of the second word: a partial word has to read as 0, not as 0x7F.
    plain.push_back(0x7F);
    mData.write("short.qb", plain);
    cVoxelVolume* shortVolume = mDesc->loadQubicle("short.qb", nullptr, false, false);
    ASSERT_NE(shortVolume, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(shortVolume->getVoxels(), shortVolume->getVoxels() + 4),
              (std::vector<uint32_t>{w, 0, 0, 0}));
}

TEST_F(VoxelModelFile, CacheKeepsOneVolumePerFileMatrixAndMode)
{
    std::vector<uint8_t> file = header(0, 1);
    matrixHeader(file, "chassis", 1, 1, 1, 0, 0, 0);
    put32(file, rgba(0x40, 0xA0, 0x20, 0x7F));
    mData.write("m.qb", file);

    cVoxelVolume* plain = mDesc->loadQubicle("m.qb", "chassis", false, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(mDesc->loadQubicle("m.qb", "chassis", false, false), plain);
    cVoxelVolume* table = mDesc->loadQubicle("m.qb", "chassis", false, true);
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table, plain);
    // Mapped to the palette wins over a colour table.
    cVoxelVolume* mapped = mDesc->loadQubicle("m.qb", "chassis", true, true);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->getPaletteOwner(), mDesc.get());
    EXPECT_EQ(mapped->getColorTable(), nullptr);
    // The file's colour is palette entry 0, so the colour bits become index 0 while the mask 0x7F
    // stays.
    EXPECT_EQ(mapped->getVoxels()[0], 0x7F000000u);

    // A changed file is not read again under a cached key.
    mData.write("m.qb", header(0, 0));
    // The rewritten file has no matrix, so a second read could not return this volume.
    EXPECT_EQ(mDesc->loadQubicle("m.qb", "chassis", false, false), plain);

    // Missing or shorter than a header: null, and nothing cached.
    EXPECT_EQ(mDesc->loadQubicle("missing.qb", nullptr, false, false), nullptr);
    // One byte short of a header. The same name then succeeds once the file has its 24 bytes,
    // which shows that the failure was not cached.
    mData.write("tiny.qb", std::vector<uint8_t>(23, 0));
    EXPECT_EQ(mDesc->loadQubicle("tiny.qb", nullptr, false, false), nullptr);
    mData.write("tiny.qb", header(0, 0));
    EXPECT_NE(mDesc->loadQubicle("tiny.qb", nullptr, false, false), nullptr);
}

TEST_F(VoxelModelFile, ProblemsAreReportedAndTheResultStaysUsable)
{
    testing_support::LogCapture log;
    mData.write("none.qb", header(0, 0));
    cVoxelVolume* none = mDesc->loadQubicle("none.qb", nullptr, false, false);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getSizeX(), 0);
    EXPECT_EQ(log.count("No '' matrix found in none.qb"), 1u);
    EXPECT_EQ(mDesc->loadQubicle("none.qb", nullptr, false, false), none);
    EXPECT_EQ(log.count("No '' matrix found in none.qb"), 1u) << "cached, not read again";

    // Colour format 1 and mask flag 0 each draw a warning, but loading goes on.
    std::vector<uint8_t> file = header(0, 1, 1, 0);
    matrixHeader(file, "base", 3, 1, 1, 0, 0, 0);
    put32(file, rgba(0x40, 0xA0, 0x20, 0x7F)); // in the palette (entry 0)
    put32(file, rgba(1, 2, 3, 0x7F));          // not in the palette
    put32(file, rgba(0x80, 0x60, 0x40, 0x7F)); // entry 1
    mData.write("odd.qb", file);
    log.clear();
    EXPECT_NE(mDesc->loadQubicle("odd.qb", "chassis", false, false), nullptr);
    EXPECT_EQ(log.count("colorFormat != 0 in :odd.qb"), 1u);
    EXPECT_EQ(log.count("visibilityMaskEncoded is false in :odd.qb"), 1u);
    EXPECT_EQ(log.count("No 'chassis' matrix found in odd.qb"), 1u);

    log.clear();
    cVoxelVolume* ground = mDesc->loadQubicle("odd.qb", nullptr, true, false);
    ASSERT_NE(ground, nullptr);
    // Palette indices replace the colours. The unknown colour becomes an empty cell in its place,
    // so the third voxel does not move up.
    EXPECT_EQ(std::vector<uint32_t>(ground->getVoxels(), ground->getVoxels() + 3),
              (std::vector<uint32_t>{0x7F000000u, 0u, 0x7F000001u}));
    // The colour is printed in hex without leading zeros: blue 3, green 2, red 1 make 0x030201.
    EXPECT_EQ(log.count("Invalid color 30201 in odd.qb"), 1u);

    // A matrix larger or farther out than a volume may be is not read.
    struct Huge
    {
        uint32_t sx, sy, sz;
        int32_t px;
    } huge[] = {{300, 1, 1, 0}, {256, 256, 256, 0}, {1, 1, 1, 16385}, {1, 1, 1, -16385}};
    for (const Huge& h : huge)
    {
        std::vector<uint8_t> bytes = header(1, 1);
        matrixHeader(bytes, "m", h.sx, h.sy, h.sz, h.px, 0, 0);
        // Size and x position together make four different names, so the cache cannot answer for
        // an earlier case.
        const std::string name = "huge" + std::to_string(h.sx) + "_" + std::to_string(h.px) + ".qb";
        mData.write(name, bytes);
        log.clear();
        cVoxelVolume* hugeVolume = mDesc->loadQubicle(name.c_str(), nullptr, false, false);
        ASSERT_NE(hugeVolume, nullptr);
        EXPECT_EQ(hugeVolume->getVoxelCount(), 0u) << name;
        EXPECT_EQ(log.count("Voxel matrix too large in " + name), 1u);
    }
}

TEST_F(VoxelModelFile, AFullColourTableFallsBackToWhite)
{
    // 1200 colours: white and 1023 others fill the table.
    std::vector<uint8_t> file = header(0, 1);
    matrixHeader(file, "chassis", 40, 30, 1, 0, 0, 0);
    // The index is split over red and green, and blue stays at 7, so the 1200 colours all differ
    // and none is white.
    for (uint32_t i = 0; i < 1200; ++i)
        put32(file, rgba(uint8_t(i), uint8_t(i >> 8), 7, 0x81)); // glass in the file
    mData.write("many.qb", file);
    testing_support::LogCapture log;
    cVoxelVolume* body = mDesc->loadQubicle("many.qb", "chassis", false, true);
    ASSERT_NE(body, nullptr);
    // Entries 1 to 1023 go to voxels 0 to 1022. The remaining 177 voxels each log the message once
    // and take entry 0, with the same speed and frame digits as the others.
    EXPECT_EQ(log.count("Too many colors???"), 1200u - 1023u);
    const uint32_t* words = body->getVoxels();
    for (uint32_t i = 0; i < 1200; ++i)
    {
        const uint32_t index = words[i] & kVoxelTableIndexBits;
        ASSERT_EQ(index, i < 1023 ? i + 1 : 0u) << "voxel " << i;
        ASSERT_EQ(words[i] & kVoxelGlass, 0u) << "voxel " << i;
        ASSERT_EQ(words[i] & 0xFF0000u, 0x110000u) << "voxel " << i;
    }
}

TEST(QubicleWriter, FilesReadBackPlainAndRunLength)
{
    std::vector<sQubicleMatrix> matrices(2);
    matrices[0].name = "base";
    matrices[0].sizeX = 4;
    matrices[0].sizeY = 3;
    matrices[0].sizeZ = 2;
    matrices[0].posX = -2;
    matrices[0].posY = 0;
    matrices[0].posZ = 7;
    // Runs, single words and the two words the run-length code uses as markers.
    matrices[0].words = {0, 0, 0, 0, 2,           6, 2, 2, 0x7F0000FFu, 0x7F0000FFu, 0x7F0000FFu, 5,
                         6, 6, 6, 0, 0x7F00FF00u, 1, 0, 0, 0,           0,           0,           2};
    matrices[1].name = std::string(255, 'n');
    matrices[1].sizeX = matrices[1].sizeY = matrices[1].sizeZ = 1;
    matrices[1].words = {0x81FFFFFFu};
    for (bool compressed : {false, true})
    {
        // Words 2 and 6 are the hard part of the run-length form: bare, they would read as the
        // start of a run and the end of a slice. The writer has to wrap them, for example 6 as the
        // run 2, 1, 6.
        const std::vector<uint8_t> bytes = writeQubicle(matrices, compressed);
        ASSERT_FALSE(bytes.empty());
        sQubicleHeader h;
        std::vector<sQubicleMatrix> back;
        ASSERT_EQ(readQubicleMatrices(bytes.data(), bytes.size(), h, back), eQubicleRead::Ok);
        EXPECT_EQ(h.compressed, compressed ? 1u : 0u);
        EXPECT_EQ(h.colorFormat, 0u);
        EXPECT_NE(h.visibilityMaskEncoded, 0u);
        ASSERT_EQ(back.size(), 2u);
        for (size_t m = 0; m < 2; ++m)
        {
            EXPECT_EQ(back[m].name, matrices[m].name);
            EXPECT_EQ(back[m].sizeX, matrices[m].sizeX);
            EXPECT_EQ(back[m].sizeZ, matrices[m].sizeZ);
            EXPECT_EQ(back[m].posX, matrices[m].posX);
            EXPECT_EQ(back[m].posZ, matrices[m].posZ);
            EXPECT_EQ(back[m].words, matrices[m].words) << (compressed ? "run-length" : "plain");
        }
    }
    // The plain file is exactly its tables: header, then name and six words, then the words.
    EXPECT_EQ(writeQubicle(matrices, false).size(), 24u + (1 + 4 + 24 + 24 * 4) + (1 + 255 + 24 + 4));

    std::vector<sQubicleMatrix> bad(1);
    bad[0].name = std::string(256, 'x');
    EXPECT_TRUE(writeQubicle(bad, false).empty()) << "a name longer than its length byte";
    // The name is made valid again, so the refusal below can come from the words alone: 2 x 1 x 1
    // needs two and there is one.
    bad[0].name = "ok";
    bad[0].sizeX = 2;
    bad[0].sizeY = bad[0].sizeZ = 1;
    bad[0].words = {1};
    EXPECT_TRUE(writeQubicle(bad, true).empty()) << "words that do not fill the size";
}

} // namespace
