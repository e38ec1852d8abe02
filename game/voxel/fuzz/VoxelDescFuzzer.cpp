// The voxel description ("levels/voxeldesc.json") from untrusted text: read or refused with a
// reason; what is read stays within its limits (at most 256 palette colours, tiles on the atlas
// grid).
#include "engine/core/fuzz/FuzzSupport.h"
#include "game/voxel/cVoxelDesc.h"

#include <cstdint>
#include <vector>

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz_support::kMaxInput)
        return 0;
    const std::vector<uint8_t> text(data, data + size); // exact size, so overreads are caught
    static cVoxelDesc desc;
    const bool read = desc.readDescription(text.data(), text.size());
    check(read == desc.getProblem().empty());
    check(desc.getPalette().size() <= cVoxelDesc::kMaxPaletteEntries);
    if (!desc.getAtlasTexture().empty() || desc.getTileSize() > 0)
        check(desc.getTileSize() >= 1 && desc.getAtlasWidth() >= 1 && desc.getAtlasHeight() >= 1);
    return 0;
}
