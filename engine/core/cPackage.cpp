/*
 * Mounts a package and serves its entries. Construction opens the stream, optionally swaps it for
 * a full copy in memory, then reads the header, unscrambles and decodes the index, and turns it
 * into an entry list plus a name lookup. Reading an entry later copies its stored block under the
 * stream mutex, then unscrambles and, if needed, decompresses it outside the lock. The properties
 * unscrambled while reading the header are reused for every compressed entry, so the index must be
 * read first.
 */
#include "engine/core/cPackage.h"

#include "engine/core/cBytes.h"
#include "engine/core/cLogger.h"
#include "engine/core/cLzma.h"
#include "engine/core/cPath.h"

#include <cstdlib>
#include <cstring>

namespace Tesk
{

void scramblePackageBlock(uint8_t* data, size_t length, uint32_t key)
{
    // At most 16 bytes are touched, and a tail shorter than a word stays as it is: a 10-byte block
    // has 2 words changed and its last 2 bytes left alone.
    size_t words = length / 4 < 4 ? length / 4 : 4;
    for (size_t i = 0; i < words; ++i)
        storeLE32(data + i * 4, loadLE32(data + i * 4) ^ key);
}

cPackage::cPackage(const std::string& path, ePackageMode::Enum mode, uint32_t key) : mPath(path), mKey(key)
{
    if (mStream.open(path) && mode == ePackageMode::FullInMemory)
    {
        int64_t size = mStream.getSize();
        // Sizes beyond 32 bits are refused because read and openMemory are given a uint32_t
        // length. An empty file still asks for one byte, as malloc(0) may return null and would
        // look like a failure.
        uint8_t* bytes = size >= 0 && size <= int64_t(UINT32_MAX)
                             ? static_cast<uint8_t*>(std::malloc(size ? size_t(size) : 1))
                             : nullptr;
        if (bytes && mStream.seek(0) && mStream.read(bytes, uint32_t(size)))
        {
            mStream.openMemory(bytes, uint32_t(size));
        }
        else
        {
            // bytes may be null here, which free accepts. The rewind matters: a partial read may
            // have moved the stream, and readIndex expects to start at the header.
            std::free(bytes);
            mStream.seek(0);
            logMessage(kLogError, "ePackageMode::FullInMemory failed falling back to HeaderInMemory");
        }
    }
    readIndex();
    // Set whatever readIndex found, so it says that construction has finished, not that the
    // package holds entries.
    mReady = true;
}

cPackage::cPackage(uint8_t* buffer, uint32_t length, uint32_t key) : mPath("<memory>"), mKey(key)
{
    mStream.openMemory(buffer, length);
    readIndex();
    mReady = true;
}

void cPackage::readIndex()
{
    // A missing file, a foreign header or an unsupported version sets mProblem alone; mCorrupt is
    // kept for damage found after the version was accepted.
    if (!mStream.isOpen())
    {
        mProblem = "missing";
        return;
    }
    mStreamSize = mStream.getSize();
    uint8_t header[4];
    if (!mStream.read(header, 4) || std::memcmp(header, "TPAK", 4) != 0 || !mStream.read(header, 4))
    {
        mProblem = "not a package (no TPAK header)";
        return; // stays empty and answers nothing
    }
    int32_t version = int32_t(loadLE32(header));
    if (version < 0 || version > kPackageMaxVersion)
    {
        logMessage(kLogWarning, "unsupported tpk version: %d", version);
        mProblem = "unsupported version " + std::to_string(version);
        return;
    }
    mVersion = version;
    uint8_t reserved[4];
    uint8_t sizeWord[4];
    if (!mStream.read(reserved, 4) || (version >= 1 && !mStream.read(mExtra, kPackageExtraBytes)) ||
        !mStream.read(mProperties, 5) || !mStream.read(sizeWord, 4))
    {
        logMessage(kLogError, "Corrupt package header: %s", mPath.c_str());
        mCorrupt = true;
        mProblem = "damaged header";
        return;
    }
    // Four bytes make one word, so the fifth property byte is not scrambled. This must happen
    // before the index is decoded.
    scramblePackageBlock(mProperties, 4, mKey);
    int32_t indexSize = int32_t(loadLE32(sizeWord) ^ mKey);
    // Four bytes hold just the raw size with no stream behind it; a negative size ends here too.
    if (indexSize <= 4)
        return; // an empty package
    int64_t indexStart = mStream.tell();
    std::vector<uint8_t> block;
    // The claimed size is checked against what is left of the stream before memory is reserved; a
    // block left empty is reported as damage below.
    if (indexStart >= 0 && indexSize <= mStreamSize - indexStart)
        block.resize(static_cast<size_t>(indexSize));
    if (block.empty() || !mStream.read(block.data(), uint32_t(indexSize)))
    {
        logMessage(kLogError, "Corrupt package index: %s", mPath.c_str());
        mCorrupt = true;
        mProblem = "damaged index";
        return;
    }
    scramblePackageBlock(block.data(), block.size(), mKey);
    uint32_t rawSize = loadLE32(block.data());
    uint8_t* index = decodeLzma(mProperties, block.data() + 4, block.size() - 4, rawSize);
    // Entry data begins right after the index block. A version 0 header takes 21 bytes, so a
    // 100-byte index puts the first entry at offset 121.
    if (!index || !parseIndex(index, rawSize, uint64_t(indexStart) + uint64_t(indexSize)))
    {
        logMessage(kLogError, "Corrupt package index: %s", mPath.c_str());
        mCorrupt = true;
        mProblem = "damaged index";
    }
    delete[] index;
}

bool cPackage::parseIndex(const uint8_t* data, size_t size, uint64_t dataStart)
{
    cByteCursor cursor(data, size);
    uint32_t count = 0;
    if (!cursor.readU32(count))
        return false;
    if (int32_t(count) <= 0)
        return true;
    // Offsets are not stored but summed from the sizes: with data at 121 and stored sizes 10 and
    // 20, the entries start at 121 and 131.
    uint64_t offset = dataStart;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t nameLength = 0, storedSize = 0;
        const uint8_t* name = nullptr;
        uint8_t flag = 0;
        if (!cursor.readU32(nameLength) || !cursor.readBytes(nameLength, name) || !cursor.readU32(storedSize) ||
            !cursor.readU8(flag) || int32_t(storedSize) < 0)
        {
            // One bad record drops the entries already parsed, so a damaged index never leaves a
            // partial list.
            mEntries.clear();
            mIndex.clear();
            return false;
        }
        sPackageEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(name), nameLength);
        entry.storedSize = storedSize;
        entry.offset = offset;
        entry.compressed = (flag & 0x80) != 0;
        offset += storedSize;
        // Must come before the push_back: it needs the name before it is moved away, and the
        // current size is the position the entry is about to get. A repeated name still gets its
        // own list entry, reachable by index.
        mIndex.emplace(entry.name, mEntries.size()); // a repeated name keeps its first entry
        mEntries.push_back(std::move(entry));
    }
    return true;
}

bool cPackage::readFile(cFile& file, const std::string& name)
{
    // Only the requested name is lowered; index names are kept as stored, so the lookup relies on
    // the package holding them in lower case.
    auto it = mIndex.find(toLowerAscii(name));
    if (it == mIndex.end())
        return false;
    readEntry(file, it->second);
    return true;
}

void cPackage::readEntry(cFile& file, size_t index)
{
    if (index >= mEntries.size())
    {
        file.setMissing();
        return;
    }
    const sPackageEntry& entry = mEntries[index];
    uint8_t* block = nullptr;
    {
        // Seek and read must stay together under the lock, or another thread could move the shared
        // position between them. Unscrambling and decoding work on a private block and need no
        // lock.
        std::lock_guard<std::mutex> lock(mStreamMutex);
        // Checked before allocating: the stored size comes from the index, not from the file.
        if (entry.offset + entry.storedSize > uint64_t(mStreamSize))
        {
            logMessage(kLogError, "Package entry '%s' lies outside %s", entry.name.c_str(), mPath.c_str());
            file.setMissing();
            return;
        }
        block = new uint8_t[entry.storedSize ? entry.storedSize : 1];
        if (!mStream.seek(int64_t(entry.offset)) || !mStream.read(block, entry.storedSize))
        {
            delete[] block;
            file.setMissing();
            return;
        }
    }
    scramblePackageBlock(block, entry.storedSize, mKey);
    if (!entry.compressed)
    {
        // The block is handed to the file and not freed here, unlike the compressed path, which
        // deletes it after decoding.
        file.setLoaded(block, int32_t(entry.storedSize));
        return;
    }
    uint8_t* raw = nullptr;
    // A block under 4 bytes cannot hold the raw size, and a size with the top bit set would turn
    // negative in setLoaded; both leave raw null and end as a corrupt entry.
    uint32_t rawSize = entry.storedSize >= 4 ? loadLE32(block) : 0;
    if (entry.storedSize >= 4 && int32_t(rawSize) >= 0)
        raw = decodeLzma(mProperties, block + 4, entry.storedSize - 4, rawSize);
    delete[] block;
    if (!raw)
    {
        logMessage(kLogError, "Corrupt package entry '%s' in %s", entry.name.c_str(), mPath.c_str());
        file.setMissing();
        return;
    }
    file.setLoaded(raw, int32_t(rawSize));
}

} // namespace Tesk
