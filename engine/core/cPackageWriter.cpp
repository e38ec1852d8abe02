/*
 * Collects named files and turns them into one byte image: a header, a compressed index, then the
 * data blocks. addFile copies accepted files into a list, and build works from that list without
 * changing it, so it can run again after more files are added. The blocks are prepared before
 * anything is written, because the index needs their stored sizes.
 */
#include "engine/core/cPackageWriter.h"

#include "engine/core/cBytes.h"
#include "engine/core/cLogger.h"
#include "engine/core/cLzma.h"
#include "engine/core/cPath.h"

#include <algorithm>

namespace Tesk
{

cPackageWriter::cPackageWriter(uint32_t key, int32_t version) : mKey(key), mVersion(version) {}

bool cPackageWriter::addFile(const std::string& name, const uint8_t* data, size_t size, eCompression::Enum compression)
{
    std::string lower = toLowerAscii(name);
    if (lower.empty() || mNames.count(lower))
    {
        logMessage(kLogError, "Package entry name empty or repeated: '%s'", name.c_str());
        return false;
    }
    // Leaves room for the four-byte size that goes before a compressed stream.
    if (size > size_t(INT32_MAX) - 4)
    {
        logMessage(kLogError, "Package entry too large: '%s'", name.c_str());
        return false;
    }
    // Recorded only after both checks, so a rejected file does not use up its name.
    mNames.insert(lower);
    mEntries.push_back({lower, std::vector<uint8_t>(data, data + size), compression});
    return true;
}

bool cPackageWriter::build(std::vector<uint8_t>& out) const
{
    out.clear();
    std::vector<uint8_t> index;
    appendLE32(index, uint32_t(mEntries.size()));
    size_t largest = 0;
    for (const sEntry& e : mEntries)
        largest = std::max(largest, e.data.size());
    uint8_t properties[5];
    // The index is encoded with these properties too, so the dictionary allows 64 bytes per entry:
    // 1000 entries with a largest file of 10000 bytes ask for 64000.
    defaultLzmaProperties(properties, std::max(largest, mEntries.size() * 64));

    std::vector<std::vector<uint8_t>> blocks;
    for (const sEntry& e : mEntries)
    {
        std::vector<uint8_t> stream;
        std::vector<uint8_t> block;
        bool compressed = false;
        // Auto counts the four-byte size prefix: for 100 bytes of data a 95-byte stream is kept
        // (99 < 100), a 96-byte one is not. When encoding fails the raw data is stored, even for
        // Always.
        if (e.compression != eCompression::Never && encodeLzma(properties, e.data.data(), e.data.size(), stream) &&
            (e.compression == eCompression::Always || stream.size() + 4 < e.data.size()))
        {
            appendLE32(block, uint32_t(e.data.size()));
            block.insert(block.end(), stream.begin(), stream.end());
            compressed = true;
        }
        else
        {
            block = e.data;
        }
        appendLE32(index, uint32_t(e.name.size()));
        index.insert(index.end(), e.name.begin(), e.name.end());
        appendLE32(index, uint32_t(block.size()));
        index.push_back(compressed ? 0x80 : 0x00);
        blocks.push_back(std::move(block));
    }

    std::vector<uint8_t> stream;
    if (!encodeLzma(properties, index.data(), index.size(), stream))
    {
        logMessage(kLogError, "Package index could not be compressed");
        return false;
    }
    std::vector<uint8_t> indexBlock;
    appendLE32(indexBlock, uint32_t(index.size()));
    indexBlock.insert(indexBlock.end(), stream.begin(), stream.end());
    scramblePackageBlock(indexBlock.data(), indexBlock.size(), mKey);

    out.insert(out.end(), {'T', 'P', 'A', 'K'});
    appendLE32(out, uint32_t(mVersion));
    appendLE32(out, 0); // reserved
    if (mVersion >= 1)
        out.insert(out.end(), size_t(kPackageExtraBytes), uint8_t(0));
    // Has to follow the last encodeLzma call, which needs the plain properties. The fifth byte is
    // written as it is.
    scramblePackageBlock(properties, 4, mKey);
    out.insert(out.end(), properties, properties + 5);
    appendLE32(out, uint32_t(indexBlock.size()) ^ mKey);
    out.insert(out.end(), indexBlock.begin(), indexBlock.end());
    // Same order as the index, which holds sizes but no offsets.
    for (std::vector<uint8_t>& block : blocks)
    {
        scramblePackageBlock(block.data(), block.size(), mKey);
        out.insert(out.end(), block.begin(), block.end());
    }
    return true;
}

} // namespace Tesk
