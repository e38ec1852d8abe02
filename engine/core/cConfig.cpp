/*
 * Keeps typed key/value tables in memory and converts them to and from a digest-checked byte image
 * held in user storage under two names. load checks both images with verifyCopy and hands the
 * chosen one to loadCopy, which checks it again and fills the tables record by record. save goes
 * the other way: buildCopy serialises the tables under a raised counter, and the target name
 * switches once the write has worked. The counter ties the two together, since load uses it to
 * tell which image is newer.
 */
#include "engine/core/cConfig.h"

#include "engine/core/cBytes.h"
#include "engine/core/cLogger.h"
#include "engine/core/cMD5.h"

#include <cstring>

namespace Tesk
{

namespace
{

// Length of the digest text that ends each copy; it is not part of what the digest covers.
constexpr size_t kTrailer = 32;

void appendRecordHead(std::vector<uint8_t>& out, const char* tag, size_t length, const std::string& key)
{
    // The length passed in must count the whole record, this head included, because loadCopy steps
    // from record to record by it.
    out.insert(out.end(), tag, tag + 4);
    appendLE32(out, uint32_t(length));
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0);
}

// The NUL-terminated text at the cursor, within the record; false when it has no terminator.
bool readText(cByteCursor& cursor, std::string& out)
{
    // Reading 0 bytes fetches the current position without moving the cursor.
    const uint8_t* start = nullptr;
    if (!cursor.readBytes(0, start))
        return false;
    const void* nul = std::memchr(start, 0, cursor.remaining());
    if (!nul)
        return false;
    size_t length = size_t(static_cast<const uint8_t*>(nul) - start);
    out.assign(reinterpret_cast<const char*>(start), length);
    // Moves past the terminator as well, so the value that follows a key starts at the cursor.
    return cursor.readBytes(length + 1, start);
}

// The value of a key in one table; out is written only when found.
template <class Table, class Value> bool lookup(const Table& table, const std::string& key, Value& out)
{
    auto it = table.find(key);
    if (it == table.end())
        return false;
    out = it->second;
    return true;
}

} // namespace

cConfig::cConfig(const std::string& name, const std::string& salt, const std::string& salt2,
                 const cUserStorage& storage)
    : mName(name), mSalt(salt), mSalt2(salt2), mStorage(storage)
{
    mSingleton = this;
}

cConfig::~cConfig()
{
    // A store created later may have taken over the pointer, and destroying this one must not
    // unregister it.
    if (mSingleton == this)
        mSingleton = nullptr;
}

void cConfig::clearTables()
{
    mFloats.clear();
    mInts.clear();
    mStrings.clear();
    mBlobs.clear();
}

void cConfig::clear()
{
    clearTables();
    mCounter = 0;
    mNextIsB = false;
}

void cConfig::setBlob(const std::string& key, const void* bytes, uint32_t length)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    // With length 0 the pointer is never read, so it may be null; the key then exists with an
    // empty value.
    mBlobs[key] = length ? std::vector<uint8_t>(b, b + length) : std::vector<uint8_t>();
}

bool cConfig::getFloat(const std::string& key, float& out) const
{
    return lookup(mFloats, key, out);
}

bool cConfig::getInt(const std::string& key, int32_t& out) const
{
    return lookup(mInts, key, out);
}

float cConfig::getFloatOr(const std::string& key, float fallback) const
{
    // The parameter doubles as the output: lookup leaves it untouched when the key is missing, so
    // the fallback survives.
    getFloat(key, fallback);
    return fallback;
}

int32_t cConfig::getIntOr(const std::string& key, int32_t fallback) const
{
    getInt(key, fallback);
    return fallback;
}

bool cConfig::getBlob(const std::string& key, const uint8_t*& bytes, uint32_t& length) const
{
    auto it = mBlobs.find(key);
    if (it == mBlobs.end())
        return false;
    bytes = it->second.data();
    length = uint32_t(it->second.size());
    return true;
}

bool cConfig::verifyCopy(const uint8_t* bytes, size_t size, uint32_t& counter) const
{
    counter = 0;
    // Also keeps size - kTrailer from wrapping below zero.
    if (!bytes || size <= kTrailer)
        return false;
    std::string digest = saltedDigest(mSalt, bytes, size - kTrailer, mSalt2);
    if (std::memcmp(digest.data(), bytes + size - kTrailer, kTrailer) != 0)
        return false;
    if (std::memcmp(bytes, "TCFG", 4) == 0)
        return true;
    // A "2CFG" copy needs its counter before the trailer.
    if (std::memcmp(bytes, "2CFG", 4) == 0 && size >= 8 + kTrailer)
    {
        counter = loadLE32(bytes + 4);
        return true;
    }
    return false;
}

bool cConfig::loadCopy(const uint8_t* bytes, size_t size)
{
    clearTables();
    // verifyCopy writes mCounter directly, so a rejected copy leaves it at 0, in step with the
    // empty tables.
    if (!verifyCopy(bytes, size, mCounter))
        return false;
    size_t start = std::memcmp(bytes, "2CFG", 4) == 0 ? 8 : 4;
    // The range starts after the magic, or after magic and counter for "2CFG", and stops before
    // the trailer.
    cByteCursor records(bytes + start, size - kTrailer - start);
    while (records.remaining() >= 8)
    {
        const uint8_t* head = nullptr;
        records.readBytes(8, head);
        // The stored length includes the 8-byte head. A smaller value would wrap in length - 8, so
        // it has to be ruled out before the subtraction.
        uint32_t length = loadLE32(head + 4);
        const uint8_t* body = nullptr;
        // Only copies that passed the digest get here, so this means a writer bug, not damage.
        if (length < 8 || !records.readBytes(length - 8, body))
        {
            logMessage(kLogError, "Config record with bad length %u in %s", length, mName.c_str());
            break;
        }
        // A cursor over this record's body alone keeps an unterminated key or text from running
        // into the next record.
        cByteCursor field(body, length - 8);
        std::string key;
        if (!readText(field, key))
            continue;
        uint32_t word = 0;
        // A record with an unknown tag or a value that is too short matches no branch and is
        // skipped, while the loop goes on with the next one. A repeated key keeps its last value.
        if (std::memcmp(head, "FLOT", 4) == 0 && field.readU32(word))
        {
            float value;
            std::memcpy(&value, &word, 4);
            mFloats[key] = value;
        }
        else if (std::memcmp(head, "INTR", 4) == 0 && field.readU32(word))
        {
            mInts[key] = int32_t(word);
        }
        else if (std::memcmp(head, "STRG", 4) == 0)
        {
            std::string value;
            if (readText(field, value))
                mStrings[key] = value;
        }
        else if (std::memcmp(head, "BLOB", 4) == 0 && field.readU32(word))
        {
            const uint8_t* data = nullptr;
            if (field.readBytes(word, data))
                mBlobs[key] = std::vector<uint8_t>(data, data + word);
        }
    }
    return true;
}

bool cConfig::load()
{
    clear();
    std::vector<uint8_t> main, alternate;
    mStorage.load(mName, main);
    mStorage.load(mName + "B", alternate);
    uint32_t mainCounter = 0, alternateCounter = 0;
    bool mainOk = verifyCopy(main.data(), main.size(), mainCounter);
    bool alternateOk = verifyCopy(alternate.data(), alternate.size(), alternateCounter);
    // With counters 7 (main) and 8 (alternate) the alternate is taken. The second test is needed
    // for an alternate whose counter is 0 while the main copy is rejected.
    bool takeAlternate = alternateOk && (alternateCounter > mainCounter || !mainOk);
    mNextIsB = !alternateOk;
    const std::vector<uint8_t>& copy = takeAlternate ? alternate : main;
    // When both copies failed, the main one is passed on and rejected again, which gives the false
    // result and empty tables.
    return loadCopy(copy.data(), copy.size());
}

std::vector<uint8_t> cConfig::buildCopy(uint32_t counter) const
{
    std::vector<uint8_t> out;
    out.reserve(4096);
    out.insert(out.end(), {'2', 'C', 'F', 'G'});
    appendLE32(out, counter);
    for (const auto& [key, value] : mFloats)
    {
        // 13 is tag 4 + length 4 + key terminator 1 + value 4, so the key "vol" makes a 16-byte
        // record.
        appendRecordHead(out, "FLOT", key.size() + 13, key);
        uint32_t word;
        // The bits are copied, not converted, so a float comes back exactly as it was set.
        std::memcpy(&word, &value, 4);
        appendLE32(out, word);
    }
    for (const auto& [key, value] : mInts)
    {
        appendRecordHead(out, "INTR", key.size() + 13, key);
        appendLE32(out, uint32_t(value));
    }
    for (const auto& [key, value] : mStrings)
    {
        // 10 is the 8-byte head plus two terminators: key "name" with value "Bob" gives 4 + 3 + 10
        // = 17.
        appendRecordHead(out, "STRG", key.size() + value.size() + 10, key);
        out.insert(out.end(), value.begin(), value.end());
        out.push_back(0);
    }
    for (const auto& [key, value] : mBlobs)
    {
        appendRecordHead(out, "BLOB", key.size() + value.size() + 13, key);
        appendLE32(out, uint32_t(value.size()));
        out.insert(out.end(), value.begin(), value.end());
    }
    std::string digest = saltedDigest(mSalt, out.data(), out.size(), mSalt2);
    out.insert(out.end(), digest.begin(), digest.end());
    return out;
}

bool cConfig::save()
{
    // The counter stays raised even if the write fails. Gaps do no harm, because load compares
    // counters only for which is larger.
    std::vector<uint8_t> copy = buildCopy(++mCounter);
    if (!mStorage.save(getNextSaveName(), copy.data(), copy.size()))
        return false;
    mNextIsB = !mNextIsB;
    return true;
}

} // namespace Tesk
