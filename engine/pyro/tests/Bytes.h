/*
 * Appends integers, floats and text to one growing vector through calls that return the object
 * itself, so a fixture reads as a single chain in stored order.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace pyro_test
{

// Builds byte fixtures field by field, as the stored layouts list them.
class Bytes
{
public:
    Bytes& u8(uint32_t v)
    {
        mData.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u8s(std::initializer_list<uint32_t> values)
    {
        for (uint32_t v : values)
            u8(v);
        return *this;
    }
    // The wider helpers pass values unmasked because u8 keeps just the low byte: le16(0x1234)
    // stores 34 12, be16(0x1234) stores 12 34.
    Bytes& le16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& le32(uint32_t v) { return le16(v).le16(v >> 16); }
    Bytes& be16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& be32(uint32_t v) { return be16(v >> 16).be16(v); }
    Bytes& f32(float f)
    {
        // Copying the bits into an integer lets le32 set the byte order, so the stored float
        // doesn't depend on the host.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return le32(v);
    }
    Bytes& text(const std::string& s)
    {
        mData.insert(mData.end(), s.begin(), s.end());
        return *this;
    }
    // A string as the archive stores it, for lengths up to 254.
    Bytes& str(const std::string& s) { return u8(uint32_t(s.size())).text(s); }
    Bytes& bytes(const std::vector<uint8_t>& b)
    {
        mData.insert(mData.end(), b.begin(), b.end());
        return *this;
    }
    Bytes& zeros(size_t n)
    {
        mData.insert(mData.end(), n, 0);
        return *this;
    }

    const std::vector<uint8_t>& data() const { return mData; }
    size_t size() const { return mData.size(); }
    operator const std::vector<uint8_t>&() const { return mData; }

private:
    std::vector<uint8_t> mData;
};

} // namespace pyro_test
