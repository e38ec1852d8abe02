#pragma once

#include <cstdint>
#include <string>

// MD5 message digest (RFC 1321), used for the integrity trailers of stored blobs: the digest of
// salt + data + second salt, written as 32 lower-case hexadecimal characters.
class cMD5
{
public:
    cMD5();

    // Appends data; may be called any number of times before finalize. Ignored after it.
    void update(const uint8_t* bytes, uint32_t length);
    void update(const char* text, uint32_t length) { update(reinterpret_cast<const uint8_t*>(text), length); }
    // Pads, appends the bit count and stores the digest; a second call does nothing.
    void finalize();
    // 32 lower-case hexadecimal characters, or "" before finalize.
    std::string hexDigest() const;
    const uint8_t* getDigest() const { return mDigest; }

private:
    void transform(const uint8_t block[64]);

    bool mFinished = false;
    uint8_t mBuffer[64] = {};
    uint32_t mCount[2] = {0, 0}; // message length in bits, low word first
    uint32_t mState[4];
    uint8_t mDigest[16] = {};
};

namespace Tesk
{

// The trailer text of a blob: MD5 hex of salt + data + salt2.
std::string saltedDigest(const std::string& salt, const uint8_t* data, size_t size, const std::string& salt2);

} // namespace Tesk
