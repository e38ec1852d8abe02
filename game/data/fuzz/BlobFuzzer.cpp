#include "engine/core/fuzz/FuzzSupport.h"
#include "engine/core/cTimer.h"
#include "game/data/cUserData.h"

#include <cstdint>
#include <vector>

// The progress blob comes from storage and, through the cloud, from other devices: reading and
// merging any bytes must stay inside them, and what was read must write back as a fixed point.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // Reading and merging advance the hunger clock to the wall clock: a fixed one, so an input
    // takes the same path in every run.
    Tesk::setUnixTimeOverride(1767225600);
    const std::vector<uint8_t> blob(data, data + size); // exact size, so overreads are caught

    cUserData read;
    read.readBlob(blob.data(), uint32_t(blob.size()));
    const std::vector<uint8_t> written = read.buildBlob();
    cUserData again;
    again.readBlob(written.data(), uint32_t(written.size()));
    if (again.buildBlob() != written)
        __builtin_trap();

    // Merged into a fresh install and into a device that has played.
    cUserData fresh;
    fresh.load();
    fresh.mergeBlob(blob.data(), uint32_t(blob.size()));
    read.mergeBlob(blob.data(), uint32_t(blob.size()));
    if (read.getCurrentCar() < 0 || read.getCurrentCar() >= read.getCarCount())
        __builtin_trap();
    fresh.buildBlob();
    return 0;
}
