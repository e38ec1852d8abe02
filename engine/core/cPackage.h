#pragma once

#include "engine/core/cFile.h"
#include "engine/core/cFileStream.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tesk
{

struct ePackageMode
{
    enum Enum : int32_t
    {
        HeaderInMemory = 0, // only the index is kept; entries are read from the open file on demand
        FullInMemory = 1,   // the whole package is read into memory when mounted
    };
};

// Package file layout ("TPAK"), all integers little-endian:
//   "TPAK", version (0 or 1), reserved word, 16 extra bytes (version >= 1 only),
//   5 LZMA1 property bytes (first 4 scrambled as one word), index block size n (scrambled),
//   index block (scrambled): raw index size, LZMA1 stream of the index,
//   entry data: the stored blocks back to back in index order.
// Index: entry count, then per entry: name length, name bytes (lower case, no terminator),
//   stored size, flag byte (compressed when the top bit is set).
// A compressed block is its raw size followed by the LZMA1 stream; an uncompressed block is the
// file itself. "Scrambled" means the first min(length / 4, 4) words are XORed with the package key.
enum : int32_t
{
    kPackageMaxVersion = 1,
    kPackageExtraBytes = 16,
};

// XORs the first min(length / 4, 4) little-endian words of a block with the key (its own inverse).
void scramblePackageBlock(uint8_t* data, size_t length, uint32_t key);

struct sPackageEntry
{
    std::string name;
    uint32_t storedSize = 0;
    uint64_t offset = 0; // of the stored block from the start of the package
    bool compressed = false;
};

// One mounted package. Reads are serialised on the package's one stream, so entries may be read
// from any thread; the index never changes after construction.
class cPackage
{
public:
    // Opens the package file at a file-system path and reads its index at once. A missing file,
    // one that is not a package, or one of a newer version gives an empty package.
    cPackage(const std::string& path, ePackageMode::Enum mode, uint32_t key);
    // Over package bytes in memory; takes ownership of a malloc buffer.
    cPackage(uint8_t* buffer, uint32_t length, uint32_t key);
    ~cPackage() = default;
    cPackage(const cPackage&) = delete;
    cPackage& operator=(const cPackage&) = delete;

    // Looks the name up (lower-cased). Returns false when the package does not hold it; otherwise
    // fills the file (loaded, or missing when the entry cannot be read or decoded) and returns true.
    bool readFile(cFile& file, const std::string& name);
    // Reads the entry at an index position the same way.
    void readEntry(cFile& file, size_t index);

    bool isReady() const { return mReady; }
    // True when the header or index could not be read (logged); the package then has no entries.
    bool isCorrupt() const { return mCorrupt; }
    // Why the package has no entries, "" when its index was read (an empty package included):
    // "missing", "not a package (no TPAK header)", "unsupported version N", "damaged header",
    // "damaged index".
    const std::string& getProblem() const { return mProblem; }
    const std::string& getPath() const { return mPath; }
    int32_t getVersion() const { return mVersion; }
    const uint8_t* getExtra() const { return mExtra; }
    const uint8_t* getLzmaProperties() const { return mProperties; }
    // Entries in index order.
    const std::vector<sPackageEntry>& getEntries() const { return mEntries; }

private:
    void readIndex();
    bool parseIndex(const uint8_t* data, size_t size, uint64_t dataStart);

    std::string mPath;
    uint32_t mKey;
    cFileStream mStream;
    int64_t mStreamSize = 0;
    std::mutex mStreamMutex;
    bool mReady = false;
    bool mCorrupt = false;
    std::string mProblem;
    int32_t mVersion = -1;
    uint8_t mProperties[5] = {};
    uint8_t mExtra[kPackageExtraBytes] = {};
    std::vector<sPackageEntry> mEntries;
    std::unordered_map<std::string, size_t> mIndex;
};

} // namespace Tesk
