#pragma once

#include "engine/core/cPackage.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace Tesk
{

struct eCompression
{
    enum Enum
    {
        Auto, // compressed when that makes the stored block smaller
        Never,
        Always,
    };
};

// Builds a package in memory, in the layout cPackage reads. Entries keep the order they were
// added in; names are stored in lower case. The LZMA dictionary is sized to the largest entry.
class cPackageWriter
{
public:
    cPackageWriter(uint32_t key, int32_t version);

    // False (and logged) for an empty or repeated name (compared in lower case) or a file too
    // large for the format.
    bool addFile(const std::string& name, const uint8_t* data, size_t size,
                 eCompression::Enum compression = eCompression::Auto);
    // The whole package; false (logged) when the index cannot be encoded.
    bool build(std::vector<uint8_t>& out) const;

    size_t getEntryCount() const { return mEntries.size(); }

private:
    struct sEntry
    {
        std::string name;
        std::vector<uint8_t> data;
        eCompression::Enum compression;
    };

    uint32_t mKey;
    int32_t mVersion;
    std::vector<sEntry> mEntries;
    std::unordered_set<std::string> mNames;
};

} // namespace Tesk
