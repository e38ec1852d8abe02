/*
 * Reads the voxel description text into atlas figures and a palette, and turns Qubicle model files
 * into volumes. The constructor registers the singleton and parses the description, filling the
 * palette that later palette-mapped loads search, so it must be read before they run. A load by
 * path goes through a cache that owns its volumes; the in-memory reader under it picks one matrix,
 * then rewrites its words as palette indices, colour-table indices or plain colours.
 */
#include "game/voxel/cVoxelDesc.h"

#include "engine/core/cFileManager.h"
#include "engine/core/cJson.h"
#include "engine/core/cLogger.h"
#include "game/voxel/QubicleFile.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/cVoxelVolume.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace
{
const char* const kDescriptionFile = "levels/voxeldesc.json";

// The node's text is parsed as a decimal integer whatever its kind, so "32" in quotes counts as 32
// and 12.7 is cut to 12. A missing node, one without text or one of another type gives 0.
int32_t numberOf(const Tesk::sJsonNode* node)
{
    if (node == nullptr || node->value == nullptr)
        return 0;
    switch (node->type)
    {
    case Tesk::sJsonNode::kInt:
    case Tesk::sJsonNode::kFloat:
    case Tesk::sJsonNode::kString:
        return int32_t(std::strtol(node->value, nullptr, 10));
    default:
        return 0;
    }
}

// A tile array [column, row] uses its first and its last element.
int32_t tileOf(const Tesk::sJsonNode* array, int32_t tilesPerRow)
{
    if (array == nullptr || array->firstChild == nullptr)
        return 0;
    // Wide enough that no row or column a text can hold overflows; a tile past the atlas is still a
    // number the drawing can refuse.
    const int64_t tile = int64_t(numberOf(array->firstChild)) + int64_t(numberOf(array->lastChild)) * tilesPerRow;
    // With 16 tiles a row, [3, 2] gives 3 + 2 * 16 = 35. Clamping keeps the narrowing from
    // wrapping a huge row round to a tile that looks valid.
    return int32_t(std::clamp<int64_t>(tile, INT32_MIN, INT32_MAX));
}

// Keys are written red first ("ff8000" is orange); words keep red in the low byte.
uint32_t colorFromKey(const char* key)
{
    unsigned int value = 0;
    if (key == nullptr || std::sscanf(key, "%x", &value) != 1)
        return 0;
    // Swaps the outer bytes and leaves green in place: ff8000 becomes 0x0080FF. A key that is not
    // hexadecimal has already returned 0, which is black.
    return ((value >> 16) & 0xFFu) | (value & 0xFF00u) | ((value & 0xFFu) << 16);
}
} // namespace

cVoxelDesc::cVoxelDesc()
{
    mSingleton = this;
    if (Tesk::cFileManager* files = Tesk::cFileManager::mSingleton)
    {
        Tesk::cSmartPtr<Tesk::cFile> file = files->openFile(kDescriptionFile);
        if (!file->isLoaded())
            mProblem = std::string(kDescriptionFile) + ": missing";
        else
            readDescription(file->getData(), size_t(std::max(file->getSize(), 0)));
        if (!mProblem.empty())
            Tesk::logMessage(Tesk::kLogWarning, "Voxel description %s", mProblem.c_str());
    }
}

cVoxelDesc::~cVoxelDesc()
{
    // Only the registered instance clears the pointer, so destroying another one leaves the
    // current registration alone.
    if (mSingleton == this)
        mSingleton = nullptr;
}

bool cVoxelDesc::readDescription(const uint8_t* text, size_t size)
{
    // Everything is reset before the checks, so a refused text leaves an empty description and not
    // the previous one.
    mAtlasTexture.clear();
    mAtlasWidth = mAtlasHeight = mTileSize = mTilesPerRow = 0;
    mPalette.clear();
    // Always returns false, so a failing check can record its reason and leave in one statement.
    auto refuse = [this](const std::string& what) {
        mProblem = std::string(kDescriptionFile) + ": " + what;
        return false;
    };
    if (text == nullptr || size == 0)
        return refuse("empty");
    // The parser ends the text at its last byte: give it a terminator of its own.
    std::vector<char> buffer(text, text + size);
    buffer.push_back('\0');
    Tesk::cJsonAllocator allocator;
    allocator.init(4096);
    const char* error = nullptr;
    int line = 0;
    const Tesk::sJsonNode* root = Tesk::parseJson(buffer.data(), buffer.size(), nullptr, &error, &line, allocator);
    if (root == nullptr)
        return refuse(error != nullptr ? "not JSON (line " + std::to_string(line) + ": " + error + ")" : "empty");
    mProblem.clear();
    if (const Tesk::sJsonNode* texture = root->findChild("Texture"))
    {
        if (const Tesk::sJsonNode* name = texture->findChild("Filename"); name != nullptr && name->value != nullptr)
            mAtlasTexture = name->value;
        // The lower bound of 1 for missing or zero numbers keeps the division below from dividing
        // by zero. A width of 512 with tiles of 32 gives 16 tiles a row.
        mAtlasWidth = std::max(1, numberOf(texture->findChild("Width")));
        mAtlasHeight = std::max(1, numberOf(texture->findChild("Height")));
        mTileSize = std::max(1, numberOf(texture->findChild("TileSize")));
        mTilesPerRow = mAtlasWidth / mTileSize;
    }
    // Has to follow the Texture block, because tileOf multiplies rows by mTilesPerRow. Without a
    // Texture that is 0 and a tile is just its column.
    if (const Tesk::sJsonNode* palette = root->findChild("Palette"))
    {
        for (const Tesk::sJsonNode* c = palette->firstChild; c != nullptr; c = c->next)
        {
            // A palette-mapped voxel holds its index in 8 bits.
            if (mPalette.size() == kMaxPaletteEntries)
                break;
            sVoxelPaletteEntry entry;
            entry.color = colorFromKey(c->name);
            entry.topTile = tileOf(c->findChild("top"), mTilesPerRow);
            entry.sideTile = tileOf(c->findChild("side"), mTilesPerRow);
            const Tesk::sJsonNode* side2 = c->findChild("side2");
            // side2 is optional: without it the top layer's sides look like those of the blocks
            // below.
            entry.side2Tile = side2 != nullptr ? tileOf(side2, mTilesPerRow) : entry.sideTile;
            mPalette.push_back(entry);
        }
    }
    // What there is of a partial description is kept, but voxel art needs both.
    const bool whole = root->findChild("Texture") != nullptr && root->findChild("Palette") != nullptr;
    allocator.freeAll();
    return whole || refuse("no Texture or no Palette");
}

cVoxelVolume* cVoxelDesc::loadQubicle(const char* path, const char* name, bool mapToPalette, bool buildColorTable)
{
    const std::string pathText = path != nullptr ? path : "";
    // The mode is part of the key because the same matrix gets different words in each. Palette
    // mapping wins when both flags are set, as it does in readQubicleVolume. Matrix "body" of
    // "car.qb" with a colour table is cached as "car.qb#body_2".
    const int mode = mapToPalette ? 1 : (buildColorTable ? 2 : 0);
    const std::string key = pathText + "#" + (name != nullptr ? name : "") + "_" + std::to_string(mode);
    if (auto it = mCache.find(key); it != mCache.end())
        return it->second.get();

    Tesk::cFileManager* files = Tesk::cFileManager::mSingleton;
    if (files == nullptr)
        return nullptr;
    Tesk::cSmartPtr<Tesk::cFile> file = files->openFile(pathText);
    if (!file->isLoaded() || file->getData() == nullptr)
        return nullptr;
    cVoxelVolume* volume = readQubicleVolume(file->getData(), size_t(file->getSize()), pathText.c_str(), name,
                                             mapToPalette, buildColorTable);
    // Failures are not cached, so a later call tries the file again. A volume left empty for want
    // of its matrix is cached like any other.
    if (volume == nullptr)
        return nullptr;
    // The cache takes ownership here; callers get a borrowed pointer and must not delete it.
    mCache[key].reset(volume);
    return volume;
}

cVoxelVolume* cVoxelDesc::readQubicleVolume(const uint8_t* data, size_t size, const char* path, const char* name,
                                            bool mapToPalette, bool buildColorTable)
{
    const char* pathText = path != nullptr ? path : "";
    sQubicleHeader header;
    sQubicleMatrix taken;
    bool haveMatrix = false;
    auto select = [&](uint32_t index, const std::string& matrixName) {
        return name == nullptr ? index == 0 : matrixName == name;
    };
    // A later matching matrix replaces an earlier one.
    auto take = [&](sQubicleMatrix&& matrix) {
        taken = std::move(matrix);
        haveMatrix = true;
    };
    // readQubicle asks select which matrices are wanted and hands them to take, which fills the
    // locals above.
    const eQubicleRead result = readQubicle(data, size, header, select, take);
    if (result == eQubicleRead::TooShort)
        return nullptr;
    if (header.colorFormat != 0)
        Tesk::logMessage(Tesk::kLogWarning, "colorFormat != 0 in :%s", pathText);
    if (header.visibilityMaskEncoded == 0)
        Tesk::logMessage(Tesk::kLogWarning, "visibilityMaskEncoded is false in :%s", pathText);
    // Not fatal: the code goes on with whatever matrix was taken, or with an empty volume.
    if (result == eQubicleRead::TooLarge)
        Tesk::logMessage(Tesk::kLogWarning, "Voxel matrix too large in %s", pathText);

    auto* volume = new cVoxelVolume();
    if (mapToPalette)
        volume->setPaletteOwner(this);
    if (haveMatrix)
    {
        if (mapToPalette)
        {
            for (uint32_t& w : taken.words)
            {
                if (w == 0)
                    continue;
                const uint32_t color = w & 0xFFFFFFu;
                // The first entry wins when two share a colour. Both sides keep red in the low
                // byte, which is why colorFromKey swaps its bytes.
                auto entry = std::find_if(mPalette.begin(), mPalette.end(),
                                          [&](const sVoxelPaletteEntry& e) { return e.color == color; });
                if (entry == mPalette.end())
                {
                    Tesk::logMessage(Tesk::kLogWarning, "Invalid color %x in %s", color, pathText);
                    // A colour outside the palette has no tile to show, so its cell is emptied.
                    w = 0;
                    continue;
                }
                // The index replaces the colour and the top byte stays: 0xFF0080FF matching entry
                // 5 becomes 0xFF000005.
                w = uint32_t(entry - mPalette.begin()) | (w & 0xFF000000u);
            }
        }
        volume->assign(taken.posX, taken.posY, taken.posZ, taken.sizeX, taken.sizeY, taken.sizeZ,
                       std::move(taken.words));
    }

    // Fetched only after assign, which has taken over the words; taken.words must not be used from
    // here on.
    uint32_t* words = volume->getVoxels();
    const size_t count = volume->getVoxelCount();
    // Palette indices are no colours to put in a table; a volume never has both.
    if (buildColorTable && !mapToPalette)
    {
        std::vector<uint32_t> table(kColorTableWords);
        initColorTable(table.data());
        // Entries are only ever added here, so a colour's index never changes: remember it
        // instead of searching the table for every voxel.
        std::unordered_map<uint32_t, int32_t> indexOfColor;
        for (size_t i = 0; i < count; ++i)
        {
            uint32_t w = words[i];
            if ((w & kVoxelFlagBits) == 0)
                continue;
            const uint32_t color = w & 0xFFFFFFu;
            auto known = indexOfColor.find(color);
            int32_t index =
                known != indexOfColor.end() ? known->second : addColorTableEntry(table.data(), &color, 1, 0);
            // A colour that did not fit is not remembered, so each further voxel of it tries the
            // table and logs again.
            if (index < 0)
            {
                Tesk::logMessage(Tesk::kLogError, "Too many colors???");
                // -1 would make every bit of the word set (index 4095, glass): white keeps the
                // body drawable.
                index = 0;
            }
            else
                indexOfColor.emplace(color, index);
            // The colour bits give way to the index, bits 24-30 are kept, bit 31 is cleared, and
            // bits 16 and 20 are set. Index 5 for 0xFF0080FF gives 0x7F110005.
            words[i] = uint32_t(index) | (w & 0x7F000000u) | 0x110000u;
        }
        volume->setColorTable(table.data());
        // Runs once all words are rewritten. The other branch does not recompute the flags.
        volume->updateFaceFlags();
    }
    else
    {
        // Serves plain and palette-mapped volumes alike; words with no flag bits are left as they
        // are.
        for (size_t i = 0; i < count; ++i)
            if (words[i] & kVoxelFlagBits)
                words[i] &= ~kVoxelGlass;
    }
    // Only a warning: the empty volume is still returned, so null keeps meaning data shorter than
    // a header.
    if (volume->getSizeX() == 0)
        Tesk::logMessage(Tesk::kLogWarning, "No '%s' matrix found in %s", name != nullptr ? name : "", pathText);
    return volume;
}
