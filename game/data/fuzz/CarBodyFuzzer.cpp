#include "engine/core/cConfigChunkReader.h"
#include "engine/core/cConfigChunkWriter.h"
#include "engine/core/fuzz/FuzzSupport.h"
#include "game/data/cUserData.h"

#include <cstdint>
#include <vector>

namespace
{

std::vector<uint8_t> writeBody(const cUserData& progress)
{
    Tesk::cConfigChunkWriter writer;
    progress.writeCarBody(writer, 0);
    const uint8_t* data = writer.getData();
    return data ? std::vector<uint8_t>(data, data + writer.getSize()) : std::vector<uint8_t>();
}

} // namespace

// Car-body entries come from storage and, as community cars, from other players: reading any bytes
// must stay inside them and inside the body, and a body that was read must write back as a fixed
// point.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::vector<uint8_t> entry(data, data + size); // exact size, so overreads are caught

    cUserData read;
    const int32_t car = read.addCar(0, eCarKind::Custom);
    Tesk::cConfigChunkReader reader(entry.data(), uint32_t(entry.size()), true);
    read.readCarBody(reader, car);
    const cVoxelVolume* body = read.getCarBody(car);
    // A box without cells writes no runs, which no reader takes back; there is nothing in it to keep.
    if (!body || body->getVoxelCount() == 0)
        return 0;
    for (size_t i = 0; i < body->getVoxelCount(); ++i)
        if ((body->getVoxels()[i] & 0xFFFu) >= 1024u)
            __builtin_trap();

    const std::vector<uint8_t> written = writeBody(read);
    cUserData again;
    again.addCar(0, eCarKind::Custom);
    Tesk::cConfigChunkReader second(written.data(), uint32_t(written.size()), true);
    again.readCarBody(second, 0);
    if (writeBody(again) != written)
        __builtin_trap();
    return 0;
}
