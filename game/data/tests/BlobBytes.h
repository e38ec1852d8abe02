#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace data_test
{

// Little-endian bytes laid out by hand, the way the progress and car-body tables describe them:
// words, floats, padded strings and chunks (four tag letters, payload size, payload). Independent of
// the engine's chunk writer, so the tests compare the game's bytes against the tables themselves.
struct Bytes
{
    std::vector<uint8_t> b;

    Bytes& u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Bytes& raw(std::initializer_list<uint8_t> bytes)
    {
        b.insert(b.end(), bytes);
        return *this;
    }
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& i32(int32_t v) { return u32(uint32_t(v)); }
    Bytes& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Bytes& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
    // The characters, a NUL, then zeros: (length + 4) / 4 x 4 bytes in all.
    Bytes& str(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        const size_t total = (s.size() + 4) / 4 * 4;
        b.insert(b.end(), total - s.size(), 0);
        return *this;
    }
    Bytes& pad4()
    {
        while (b.size() % 4)
            b.push_back(0);
        return *this;
    }
    Bytes& chunk(const char (&tag)[5], const Bytes& payload)
    {
        b.insert(b.end(), tag, tag + 4);
        u32(uint32_t(payload.b.size()));
        b.insert(b.end(), payload.b.begin(), payload.b.end());
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        b.insert(b.end(), other.b.begin(), other.b.end());
        return *this;
    }
    uint32_t size() const { return uint32_t(b.size()); }
    const uint8_t* data() const { return b.data(); }
};

} // namespace data_test
