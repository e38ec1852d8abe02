#include "engine/core/cLzma.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Tesk
{

namespace
{

// Decodes the 5 property bytes into LZMA1 options; false when they are not valid LZMA1 properties.
bool decodeProperties(const uint8_t properties[5], lzma_options_lzma& options)
{
    lzma_filter filter{LZMA_FILTER_LZMA1, nullptr};
    if (lzma_properties_decode(&filter, nullptr, properties, 5) != LZMA_OK)
        return false;
    options = *static_cast<lzma_options_lzma*>(filter.options);
    std::free(filter.options);
    return true;
}

} // namespace

uint8_t* decodeLzma(const uint8_t properties[5], const uint8_t* input, size_t inputSize, uint32_t rawSize)
{
    // LZMA cannot expand a byte of input into more than about 7000 bytes (a longest repeated match
    // costs a fraction of a bit at best), so a larger claim is corrupt, and refusing it keeps a
    // few bad bytes from reserving a huge dictionary.
    if (rawSize > kLzmaMaxRawSize || rawSize > uint64_t(inputSize) * 16384 + 65536)
        return nullptr;
    lzma_options_lzma options;
    if (!decodeProperties(properties, options))
        return nullptr;
    // Matches never reach further back than the output produced, so a dictionary larger than the
    // block only costs memory (the properties may name up to 4 GiB).
    options.dict_size = std::max<uint32_t>(LZMA_DICT_SIZE_MIN, std::min(options.dict_size, rawSize));
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
        return nullptr;

    // The claimed size comes from the input: start with what the stream could plausibly produce and
    // grow while it really does, so a tiny corrupt block cannot make us allocate a gigabyte.
    size_t capacity = std::min<size_t>(rawSize, std::max<size_t>(size_t(1) << 16, inputSize * 64));
    uint8_t* out = new uint8_t[capacity ? capacity : 1];
    size_t produced = 0;
    stream.next_in = input;
    stream.avail_in = inputSize;
    bool ok = rawSize == 0;
    while (!ok)
    {
        if (produced == capacity)
        {
            size_t grown = std::min<size_t>(rawSize, capacity * 2);
            uint8_t* bigger = new uint8_t[grown];
            std::memcpy(bigger, out, produced);
            delete[] out;
            out = bigger;
            capacity = grown;
        }
        stream.next_out = out + produced;
        stream.avail_out = capacity - produced;
        size_t inBefore = stream.avail_in;
        lzma_ret ret = lzma_code(&stream, LZMA_RUN);
        size_t made = (capacity - produced) - stream.avail_out;
        produced += made;
        if (produced == rawSize)
            ok = true;
        else if (ret != LZMA_OK || (made == 0 && stream.avail_in == inBefore))
            break; // error, end of stream too early, or input exhausted
    }
    lzma_end(&stream);
    if (!ok)
    {
        delete[] out;
        return nullptr;
    }
    return out;
}

void defaultLzmaProperties(uint8_t properties[5], size_t largestInput)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    uint32_t dict = LZMA_DICT_SIZE_MIN;
    while (dict < options.dict_size && dict < largestInput)
        dict *= 2;
    options.dict_size = dict;
    lzma_filter filter{LZMA_FILTER_LZMA1, &options};
    lzma_properties_encode(&filter, properties);
}

bool encodeLzma(const uint8_t properties[5], const uint8_t* input, size_t inputSize, std::vector<uint8_t>& out)
{
    lzma_options_lzma options;
    if (!decodeProperties(properties, options))
        return false;
    lzma_options_lzma preset;
    lzma_lzma_preset(&preset, 6);
    // Keep the match finder settings of the preset; only lc/lp/pb and the dictionary are stored.
    preset.dict_size = options.dict_size;
    preset.lc = options.lc;
    preset.lp = options.lp;
    preset.pb = options.pb;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &preset}, {LZMA_VLI_UNKNOWN, nullptr}};

    out.resize(lzma_stream_buffer_bound(inputSize));
    size_t written = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, input, inputSize, out.data(), &written, out.size()) != LZMA_OK)
    {
        out.clear();
        return false;
    }
    out.resize(written);
    return true;
}

} // namespace Tesk
