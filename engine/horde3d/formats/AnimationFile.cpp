/*
 * Converts between the bytes of an H3DA animation and AnimationFileData. The reader measures each
 * count against the bytes left before it sizes a vector, and the writer validates the tracks
 * before it emits the first byte. A false result from either leaves the output empty.
 */
#include "engine/horde3d/formats/AnimationFile.h"

#include "engine/horde3d/formats/BinaryIO.h"

namespace Horde3D
{

// Null and the empty name both give 0; "ab" gives 97 * 65599 + 98 = 6363201.
uint32_t animationNameHash(const char* name)
{
    uint32_t h = 0;
    if (name == nullptr)
        return 0;
    for (const char* p = name; *p != '\0'; ++p)
        h = h * 65599u + uint32_t(int32_t(static_cast<signed char>(*p)));
    return h;
}

bool readAnimationFile(const uint8_t* data, size_t size, AnimationFileData& out, std::string& error)
{
    out = AnimationFileData();
    auto fail = [&](const char* message) {
        out = AnimationFileData();
        error = message;
        return false;
    };
    if (data == nullptr || size < 8 || std::memcmp(data, "H3DA", 4) != 0)
        return fail("Invalid animation resource");
    BinaryReader r(data, size);
    r.skip(4);
    int32_t version = r.get<int32_t>();
    if (version != 2 && version != 3)
        return fail("Unsupported version of animation resource");
    out.version = version;
    uint32_t entityCount = r.get<uint32_t>();
    uint32_t frameCount = r.get<uint32_t>();
    // Smallest size of a track: the 256-byte name, plus the mark byte in version 3. The product is
    // formed in 64 bits so that a huge entityCount cannot wrap, pass the test and reach resize.
    const uint64_t minEntitySize = 256u + (version == 3 ? 1u : 0u);
    if (r.failed() || uint64_t(entityCount) * minEntitySize > r.remaining())
        return fail("Unexpected end of animation data");
    out.frameCount = frameCount;
    out.tracks.resize(entityCount);
    for (AnimTrack& track : out.tracks)
    {
        track.name = r.name256();
        // The mark byte exists only in version 3; the short circuit keeps version 2 from consuming
        // one.
        bool single = version == 3 && r.get<uint8_t>() != 0;
        uint64_t frames = single ? 1 : frameCount;
        if (r.failed() || frames * sizeof(AnimFrame) > r.remaining())
            return fail("Unexpected end of animation data");
        track.frames.resize(size_t(frames));
        r.read(track.frames.data(), track.frames.size() * sizeof(AnimFrame));
    }
    return true;
}

bool writeAnimationFile(const AnimationFileData& src, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    if (src.version != 2 && src.version != 3)
    {
        error = "Animation version must be 2 or 3";
        return false;
    }
    for (const AnimTrack& track : src.tracks)
    {
        bool single = src.version == 3 && track.frames.size() == 1;
        if (!single && track.frames.size() != src.frameCount)
        {
            error = "Track '" + track.name + "' does not hold the animation's frame count";
            return false;
        }
        if (track.name.size() > 255)
        {
            error = "Track name longer than 255 characters";
            return false;
        }
    }
    BinaryWriter w(out);
    w.write("H3DA", 4);
    w.put<int32_t>(src.version);
    w.put<uint32_t>(uint32_t(src.tracks.size()));
    w.put<uint32_t>(src.frameCount);
    for (const AnimTrack& track : src.tracks)
    {
        w.name256(track.name);
        // The mark is set only where the length differs from frameCount; in a one-frame animation
        // the reader gets 1 from frameCount anyway.
        if (src.version == 3)
            w.put<uint8_t>(track.frames.size() == 1 && src.frameCount != 1 ? 1 : 0);
        w.write(track.frames.data(), track.frames.size() * sizeof(AnimFrame));
    }
    return true;
}

} // namespace Horde3D
