/*
 * Checks the voxel colour table and its upload to the palette texture. The table is a flat array
 * of 1024 entries of eight words; an entry's first word holds the frame count in its top byte and
 * frame 0 in the low 24 bits, and further frames follow in the next words. The first tests work on
 * the array alone. The PaletteUpload tests put a recording texture class into the resource
 * registry, write a palette PNG, upload a table and compare the recorded pixels, where an entry is
 * a column and a frame is a row.
 */
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/resources/TextureResource.h"
#include "engine/render/cRenderResources.h"
#include "game/voxel/VoxelColorTable.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <vector>

namespace
{

std::vector<uint32_t> newTable()
{
    // Filled with a non-zero pattern, so a word that initColorTable leaves untouched fails the
    // check for zeros.
    std::vector<uint32_t> table(kColorTableWords, 0xCCCCCCCCu);
    initColorTable(table.data());
    return table;
}

TEST(VoxelColorTable, EntriesAreFoundAddedReusedAndFreed)
{
    std::vector<uint32_t> table = newTable();
    // Entry 0 is white from the start: count 1 above colour 0xFFFFFF. New colours therefore begin
    // at entry 1.
    EXPECT_EQ(table[0], 0x01FFFFFFu);
    for (size_t i = 1; i < table.size(); ++i)
        ASSERT_EQ(table[i], 0u) << "word " << i;

    const uint32_t white = 0xFFFFFF, red = 0x0000FF, blink[2] = {0x00FFFF, 0x202020};
    EXPECT_EQ(findColorTableEntry(table.data(), &white, 1), 0);
    EXPECT_EQ(findColorTableEntry(table.data(), &red, 1), -1);
    EXPECT_EQ(addColorTableEntry(table.data(), &red, 1, 0), 1);
    // Entry 1 starts at word 1 * 8.
    EXPECT_EQ(table[8], 0x010000FFu);
    // Only bits 0-23 of a frame count.
    const uint32_t redWithFlags = 0xFF0000FFu;
    EXPECT_EQ(addColorTableEntry(table.data(), &redWithFlags, 1, 0), 1);

    EXPECT_EQ(addColorTableEntry(table.data(), blink, 2, 0), 2);
    EXPECT_EQ(addColorTableEntry(table.data(), blink, 2, 0), 2) << "the same two frames again";
    EXPECT_EQ(table[16], 0x0200FFFFu);
    EXPECT_EQ(table[17], 0x00202020u);
    // Frame 0 of entry 2, but one frame: another entry.
    EXPECT_EQ(addColorTableEntry(table.data(), blink, 1, 0), 3);
    // Same first frame as entry 2 but another second one: all frames must match for an entry to be
    // reused.
    const uint32_t otherSecond[2] = {0x00FFFF, 0x303030};
    EXPECT_EQ(addColorTableEntry(table.data(), otherSecond, 2, 0), 4);

    const uint32_t c5 = 0x050505, c6 = 0x060606;
    EXPECT_EQ(addColorTableEntry(table.data(), &c5, 1, 0), 5);
    EXPECT_TRUE(clearColorTableEntry(table.data(), 5));
    // Entry 5 starts at word 5 * 8 = 40; a zero first word marks it free.
    EXPECT_EQ(table[40], 0u);
    EXPECT_EQ(findColorTableEntry(table.data(), &c5, 1), -1);
    EXPECT_EQ(addColorTableEntry(table.data(), &c6, 1, 0), 5) << "the freed index is taken again";

    const std::vector<uint32_t> before = table;
    EXPECT_FALSE(clearColorTableEntry(table.data(), 1024));
    EXPECT_FALSE(clearColorTableEntry(table.data(), -1));
    EXPECT_EQ(table, before);

    const uint32_t three[3] = {1, 2, 3};
    // Entry 700 starts at word 5600. Entries 6 to 699 are still free, so the search below must not
    // stop at the first free entry.
    setColorTableEntry(table.data(), 700, three, 3);
    EXPECT_EQ(table[5600], 0x03000001u);
    EXPECT_EQ(table[5602], 3u);
    EXPECT_EQ(findColorTableEntry(table.data(), three, 3), 700);
}

TEST(VoxelColorTable, FrameCountsOutsideOneToEightAreRefused)
{
    std::vector<uint32_t> table = newTable();
    const uint32_t frames[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<uint32_t> before = table;
    testing_support::LogCapture log;
    EXPECT_EQ(addColorTableEntry(table.data(), frames, 9, 0), -1);
    EXPECT_EQ(addColorTableEntry(table.data(), frames, 0, 0), -1);
    EXPECT_EQ(findColorTableEntry(table.data(), frames, 9), -1);
    setColorTableEntry(table.data(), 1, frames, 9);
    // Twelve frames in the last entry would run past the table, and frames holds only nine, so the
    // count must be refused before anything is copied.
    setColorTableEntry(table.data(), 1023, frames, 12);
    setColorTableEntry(table.data(), 1024, frames, 1);
    setColorTableEntry(table.data(), -1, frames, 1);
    EXPECT_EQ(table, before) << "nothing is written past an entry or outside the table";
    // Seven calls were refused but the text is logged five times, so not every refusal reports it.
    EXPECT_EQ(log.count("Invalid count"), 5u);

    const uint32_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(addColorTableEntry(table.data(), eight, 8, 0), 1);
    // Eight frames fill entry 1 exactly, words 8 to 15; word 16 already belongs to entry 2.
    EXPECT_EQ(table[15], 8u);
    EXPECT_EQ(table[16], 0u);
}

TEST(VoxelColorTable, AFullTableAddsNothing)
{
    std::vector<uint32_t> table = newTable();
    // White holds entry 0, which leaves 1023 free entries, and colour i lands in entry i.
    for (uint32_t i = 1; i < 1024; ++i)
        ASSERT_EQ(addColorTableEntry(table.data(), &i, 1, 0), int32_t(i));
    const std::vector<uint32_t> before = table;
    const uint32_t another = 0xABCDEF;
    EXPECT_EQ(addColorTableEntry(table.data(), &another, 1, 0), -1);
    EXPECT_EQ(table, before);
    // Reuse needs no free entry, so a full table still answers for a colour it holds.
    const uint32_t existing = 77;
    EXPECT_EQ(addColorTableEntry(table.data(), &existing, 1, 0), 77);
}

// A texture that keeps what was written through its last pixel mapping (the GL device cannot
// read textures back).
class CapturingTexture : public Horde3D::TextureResource
{
public:
    using TextureResource::TextureResource;

    void* mapStream(int elem, int elemIdx, int stream, bool read, bool write) override
    {
        mMapped = static_cast<uint8_t*>(TextureResource::mapStream(elem, elemIdx, stream, read, write));
        return mMapped;
    }
    void unmapStream() override
    {
        // The pixels are copied before the base class unmaps, while the pointer is still valid. A
        // mapping that gave null is not counted as an upload.
        if (mMapped != nullptr)
        {
            written.assign(mMapped, mMapped + size_t(getElemParamI(701, 0, 705)) * getElemParamI(701, 0, 706) * 4);
            ++uploads;
        }
        mMapped = nullptr;
        TextureResource::unmapStream();
    }

    std::vector<uint8_t> written;
    int uploads = 0;

private:
    uint8_t* mMapped = nullptr;
};

// Swaps the factory in the registry's texture entry, so textures created during a test are
// CapturingTexture objects, and puts the saved factory back afterwards.
class PaletteUpload : public render_test::RenderRootTest
{
protected:
    void SetUp() override
    {
        RenderRootTest::SetUp();
        Horde3D::ResourceTypeEntry* entry = Horde3D::Modules::resources().findTypeEntry(H3DResTypes::Texture);
        mSavedFactory = entry->factoryFunc;
        entry->factoryFunc = [](const std::string& name, int flags) -> Horde3D::Resource* {
            return new CapturingTexture(name, flags);
        };
    }
    void TearDown() override
    {
        // Unused textures are released before the base fixture is torn down.
        h3dPurgeUnusedResources(0);
        Horde3D::Modules::resources().findTypeEntry(H3DResTypes::Texture)->factoryFunc = mSavedFactory;
        RenderRootTest::TearDown();
    }
    void writePalettePng(int width, int height)
    {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0x11);
        const std::string path = mData / kPaletteTextureName;
        // stbi_write_png creates no folders; the empty file is written through mData first and the
        // PNG then replaces it.
        mData.write(kPaletteTextureName, std::vector<uint8_t>());
        ASSERT_TRUE(stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4));
    }
    CapturingTexture* palette()
    {
        H3DRes res = h3dFindResourceByName(H3DResTypes::Texture, kPaletteTextureName);
        // Null if the resource is not a CapturingTexture, so callers check before using it.
        return dynamic_cast<CapturingTexture*>(Horde3D::Modules::resources().resolveResHandle(res));
    }

    Horde3D::ResTypeFactoryFunc mSavedFactory = nullptr;
};

TEST_F(PaletteUpload, EachEntryFillsItsColumnFrameByFrame)
{
    writePalettePng(1024, 8);
    std::vector<uint32_t> table = newTable();
    const uint32_t frames[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    ASSERT_EQ(addColorTableEntry(table.data(), frames, 3, 0), 1);
    const uint32_t grey = 0x808080;
    ASSERT_EQ(addColorTableEntry(table.data(), &grey, 1, 0), 2);
    // Entry 3 stays free: its column is not written.
    uploadColorTable(table.data());

    CapturingTexture* texture = palette();
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->uploads, 1);
    ASSERT_EQ(texture->written.size(), 1024u * 8u * 4u);
    auto texel = [&](int column, int row) {
        // Rows are 1024 texels of four bytes: column 3, row 5 starts at byte (5 * 1024 + 3) * 4 =
        // 20492.
        const uint8_t* p = &texture->written[(size_t(row) * 1024 + size_t(column)) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const std::vector<int> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    for (int row = 0; row < 8; ++row)
    {
        // Row 0 carries the frame count 3 in alpha, later rows 0. Rows 3 to 7 have no frame of
        // their own and repeat the last one, blue.
        const std::vector<int> expected = row == 0   ? std::vector<int>{255, 0, 0, 3}
                                          : row == 1 ? std::vector<int>{0, 255, 0, 0}
                                                     : std::vector<int>{0, 0, 255, 0};
        EXPECT_EQ(texel(1, row), expected) << "row " << row;
        // One frame: every row is word 0, alpha 1.
        EXPECT_EQ(texel(2, row), (std::vector<int>{128, 128, 128, 1})) << "row " << row;
        EXPECT_EQ(texel(0, row), (std::vector<int>{255, 255, 255, 1})) << "row " << row;
    }

    // Adding with flag 1 uploads; finding an existing entry does not.
    const uint32_t yellow = 0x00FFFF;
    EXPECT_EQ(addColorTableEntry(table.data(), &yellow, 1, 1), 3);
    EXPECT_EQ(texture->uploads, 2);
    // The low byte is red, so 0x00FFFF becomes 255, 255, 0.
    EXPECT_EQ(texel(3, 5), (std::vector<int>{255, 255, 0, 1}));
    EXPECT_EQ(addColorTableEntry(table.data(), &yellow, 1, 1), 3);
    EXPECT_EQ(texture->uploads, 2);

    // Another table replaces only the columns it uses.
    std::vector<uint32_t> other = newTable();
    ASSERT_EQ(addColorTableEntry(other.data(), &grey, 1, 0), 1);
    uploadColorTable(other.data());
    EXPECT_EQ(texel(1, 0), (std::vector<int>{128, 128, 128, 1}));
    // Row 7 was blue from the first table, so this shows that a one-frame entry overwrites the
    // whole column.
    EXPECT_EQ(texel(1, 7), (std::vector<int>{128, 128, 128, 1}));
    // The recording is replaced whole at each unmapping; yellow is still there only because the
    // mapped memory kept the earlier pixels.
    EXPECT_EQ(texel(3, 5), (std::vector<int>{255, 255, 0, 1}));
}

TEST_F(PaletteUpload, APaletteOfAnotherSizeIsNotWritten)
{
    // One size has the wrong height, the other the wrong width.
    for (auto [width, height] : {std::pair{1024, 16}, std::pair{512, 8}})
    {
        writePalettePng(width, height);
        std::vector<uint32_t> table = newTable();
        testing_support::LogCapture log;
        uploadColorTable(table.data());
        EXPECT_EQ(log.count("Invalid palette texture size"), 1u) << width << " x " << height;
        CapturingTexture* texture = palette();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->uploads, 0);
        // Both sizes use the same texture name, so the old texture must go before the next PNG can
        // be loaded.
        h3dPurgeUnusedResources(0);
    }
}

} // namespace
