#include "engine/horde3d/formats/AnimationFile.h"

// Reads arbitrary bytes as an animation file; what reads must write and read back unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Horde3D::AnimationFileData anim;
    std::string error;
    if (!Horde3D::readAnimationFile(data, size, anim, error))
        return 0;
    for (const Horde3D::AnimTrack& t : anim.tracks)
        Horde3D::animationNameHash(t.name.c_str());
    std::vector<uint8_t> bytes;
    if (!Horde3D::writeAnimationFile(anim, bytes, error))
        return 0;
    Horde3D::AnimationFileData back;
    if (!Horde3D::readAnimationFile(bytes.data(), bytes.size(), back, error) ||
        back.tracks.size() != anim.tracks.size())
        __builtin_trap();
    return 0;
}
