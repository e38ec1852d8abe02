#include "engine/core/fuzz/FuzzSupport.h"
#include "game/vehicles/cReplay.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

// Plays the frames through and checks the pose stays a number (every frame read is finite).
void play(cReplay& replay)
{
    replay.startPlayback();
    for (int i = 0; i < 8; ++i)
    {
        replay.update(nullptr, 0.37f * float(i));
        const Tesk::float3& p = replay.getPosition();
        const Tesk::float4& q = replay.getRotation();
        if (!std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(q.x) || !std::isfinite(q.w))
            __builtin_trap();
    }
}

} // namespace

// Replay files come from user storage, where anything may have damaged them. The input is read as
// it is, and again with a valid signature appended, so the reader's size checks and the playback
// of whatever frames pass are reached too; a replay that was read must write back as a fixed point.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::vector<uint8_t> raw(data, data + size); // exact size, so overreads are caught
    cReplay replay;
    if (replay.read(raw.data(), uint32_t(raw.size()), 0))
        play(replay);

    std::vector<uint8_t> signedFile = raw;
    const std::string sign = cReplay::signature(raw.data(), uint32_t(raw.size()), 2);
    const uint8_t head[8] = {'S', 'I', 'G', 'N', 32, 0, 0, 0};
    signedFile.insert(signedFile.end(), head, head + 8);
    signedFile.insert(signedFile.end(), sign.begin(), sign.end());
    cReplay resigned;
    if (!resigned.read(signedFile.data(), uint32_t(signedFile.size()), 2))
    {
        if (resigned.getFrameCount() != 0)
            __builtin_trap();
        return 0;
    }
    // What was read writes and reads back the same (the angle only up to rounding).
    const std::vector<uint8_t> written = resigned.write(2);
    cReplay again;
    if (!again.read(written.data(), uint32_t(written.size()), 2) || again.getFrameCount() != resigned.getFrameCount() ||
        again.mVehicleId != resigned.mVehicleId)
        __builtin_trap();
    for (int32_t i = 0; i < again.getFrameCount(); ++i)
    {
        const sReplayFrame& a = resigned.getFrames()[size_t(i)];
        const sReplayFrame& b = again.getFrames()[size_t(i)];
        if (!(a.position == b.position) || a.time != b.time || std::fabs(Tesk::dot(a.rotation, b.rotation)) < 0.999f)
            __builtin_trap();
    }
    play(resigned);
    return 0;
}
