#pragma once

#include "engine/core/cSingleton.h"
#include "engine/core/cUserStorage.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Tesk
{

// The persistent key/value store of settings, flags, counters and the progress blob. Four
// independent tables (floats, ints, strings, blobs): the same key may exist in several. Changes
// stay in memory until save. Main thread only.
//
// The file is kept twice in user storage, under NAME and NAME + "B", and saves alternate between
// them, so a damaged copy never takes the other with it. Layout (little-endian, packed):
//   "2CFG", save counter (u32), records..., 32-character MD5 hex of salt + all bytes before the
//   trailer + salt2. Legacy files start with "TCFG" and have no counter.
//   Record: tag (4), whole record length (4), key + NUL, value:
//   "FLOT" float, "INTR" int32, "STRG" text + NUL, "BLOB" byte count (u32) + bytes.
class cConfig : public cSingleton<cConfig>
{
public:
    // name: the storage key of the main copy (e.g. "config.dat"). salt and salt2: the digest salts,
    // settings of the build ("config_salt", "config_salt2"); both must match the writer's.
    cConfig(const std::string& name, const std::string& salt, const std::string& salt2,
            const cUserStorage& storage = cUserStorage());
    ~cConfig();
    cConfig(const cConfig&) = delete;
    cConfig& operator=(const cConfig&) = delete;

    // Replaces the whole content with the newest copy that passes its check (the main copy on a
    // tie). False, with empty tables, when neither does.
    bool load();
    // Writes the content to the copy due next, then switches copies. False (logged by the storage)
    // when the write failed; the copy due stays the same, so the other copy is never the next
    // one overwritten after a failure.
    bool save();
    // Empties all tables; counter 0, next save to the main copy.
    void clear();

    void setFloat(const std::string& key, float value) { mFloats[key] = value; }
    void setInt(const std::string& key, int32_t value) { mInts[key] = value; }
    // Stores a copy of the bytes, replacing (and invalidating) any earlier value of the key.
    void setBlob(const std::string& key, const void* bytes, uint32_t length);

    // Found or not; the output is written only when found.
    bool getFloat(const std::string& key, float& out) const;
    bool getInt(const std::string& key, int32_t& out) const;
    float getFloatOr(const std::string& key, float fallback) const;
    int32_t getIntOr(const std::string& key, int32_t fallback) const;
    // The stored bytes stay owned by the store, valid until the key is set again or the store is
    // cleared or loaded.
    bool getBlob(const std::string& key, const uint8_t*& bytes, uint32_t& length) const;

    uint32_t getSaveCounter() const { return mCounter; }
    // The storage key the next save writes.
    std::string getNextSaveName() const { return mNextIsB ? mName + "B" : mName; }

    // Checks one stored copy: true when its trailer matches and its magic is known; counter is the
    // copy's save counter (0 for legacy copies and rejected ones).
    bool verifyCopy(const uint8_t* bytes, size_t size, uint32_t& counter) const;
    // Replaces the content with that of a copy that passes verifyCopy; false (tables empty) if not.
    bool loadCopy(const uint8_t* bytes, size_t size);
    // The bytes save would write next (with the counter it would use).
    std::vector<uint8_t> buildCopy(uint32_t counter) const;

private:
    void clearTables();

    std::string mName;
    std::string mSalt;
    std::string mSalt2;
    cUserStorage mStorage;
    uint32_t mCounter = 0;
    bool mNextIsB = false;
    std::map<std::string, float> mFloats;
    std::map<std::string, int32_t> mInts;
    std::map<std::string, std::string> mStrings;
    std::map<std::string, std::vector<uint8_t>> mBlobs;
};

} // namespace Tesk
