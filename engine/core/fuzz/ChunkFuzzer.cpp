#include "engine/core/cConfigChunkReader.h"
#include "engine/core/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
volatile uint32_t gSink; // reads of returned memory must not be optimised away

// Reads each chunk with a mix of item reads chosen by its tag, nesting where the tag says so.
void walk(Tesk::cConfigChunkReader& r, int depth)
{
    uint32_t tag = 0, size = 0;
    while (r.chunkBegin(tag, size))
    {
        for (int i = 0; i < 4; ++i)
        {
            switch ((tag >> (i * 8)) & 7)
            {
            case 0:
                r.readU32();
                break;
            case 1:
                r.readU64();
                break;
            case 2:
                gSink = uint32_t(std::strlen(r.readString("")));
                break;
            case 3:
                if (const uint8_t* d = r.readData(size & 0xff))
                    for (uint32_t k = 0; k < (size & 0xff); ++k)
                        gSink = gSink + d[k];
                break;
            case 4:
                r.readFloat();
                break;
            case 5:
                if (depth < 64)
                    walk(r, depth + 1);
                break;
            case 6:
                if (r.getRemaining() < 0)
                    __builtin_trap();
                break;
            default:
                r.readInt();
                break;
            }
        }
        r.chunkEnd();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint8_t> blob(data + 1, data + size);
    Tesk::cConfigChunkReader r(blob.data(), uint32_t(blob.size()), (data[0] & 1) != 0);
    walk(r, 0);
    r.readString("");
    r.chunkEnd();
    r.chunkEnd(); // past the outermost scope
    r.readU32();
    return 0;
}
