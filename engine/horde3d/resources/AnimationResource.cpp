/*
 * Bakes the frames of a parsed animation file into matrices and keeps the tracks sorted by name
 * hash, so that findEntityByHash can use a binary search. load works in that order: parse, bake,
 * sort. Resetting is split, with release dropping the tracks and initDefault the frame count.
 */
#include "engine/horde3d/resources/AnimationResource.h"

#include <algorithm>

namespace Horde3D
{

AnimationResource::AnimationResource(const std::string& name, int flags) : Resource(Type, name, flags)
{
    initDefault();
}

AnimationResource::~AnimationResource()
{
    release();
}

Resource* AnimationResource::clone()
{
    auto* copy = new AnimationResource(_name, _flags);
    copy->_frameCount = _frameCount;
    copy->_entities = _entities;
    copy->_loaded = _loaded;
    return copy;
}

void AnimationResource::initDefault()
{
    _frameCount = 0;
}

void AnimationResource::release()
{
    _entities.clear();
}

bool AnimationResource::load(const char* data, int size)
{
    if (!Resource::load(data, size))
        return false;
    AnimationFileData file;
    std::string error;
    // Parsing goes into a local, so a file that fails to parse doesn't overwrite the frame count
    // or tracks here.
    if (!readAnimationFile(reinterpret_cast<const uint8_t*>(data), size_t(size), file, error))
        return raiseError(error);
    _frameCount = file.frameCount;
    _entities.resize(file.tracks.size());
    for (size_t i = 0; i < file.tracks.size(); ++i)
    {
        const AnimTrack& track = file.tracks[i];
        AnimEntity& entity = _entities[i];
        entity.nameHash = animationNameHash(track.name.c_str());
        entity.frames.resize(track.frames.size());
        for (size_t f = 0; f < track.frames.size(); ++f)
        {
            const AnimFrame& in = track.frames[f];
            AnimFrameBaked& out = entity.frames[f];
            out.rotation = Quat(in.rotation[0], in.rotation[1], in.rotation[2], in.rotation[3]);
            std::copy(std::begin(in.translation), std::end(in.translation), out.translation);
            std::copy(std::begin(in.scale), std::end(in.scale), out.scale);
            // Scale acts first, then rotation, then translation: with no rotation, scale 2 and
            // translation 5, a point at 1 ends at 7.
            out.bakedTransf =
                Mat4::multiply(Mat4::fromQuat(out.rotation), Mat4::scale(in.scale[0], in.scale[1], in.scale[2]));
            out.bakedTransf.translate(in.translation[0], in.translation[1], in.translation[2]);
        }
        // A track without frames has no matrix to invert and keeps the default.
        if (!entity.frames.empty())
            entity.frames[0].bakedTransf.inverse(entity.invFirstFrame);
    }
    // The sort must be stable: among tracks with equal hashes the first in the file stays in
    // front, and the lower_bound search in findEntityByHash returns that one.
    std::stable_sort(_entities.begin(), _entities.end(),
                     [](const AnimEntity& a, const AnimEntity& b) { return a.nameHash < b.nameHash; });
    return true;
}

int AnimationResource::getElemCount(int elem)
{
    if (elem == AnimationResData::EntityElem)
        return int(_entities.size());
    return Resource::getElemCount(elem);
}

int AnimationResource::getElemParamI(int elem, int elemIdx, int param)
{
    // The count is the file's, so elemIdx plays no part and is not checked.
    if (elem == AnimationResData::EntityElem && param == AnimationResData::EntFrameCountI)
        return int(_frameCount);
    return Resource::getElemParamI(elem, elemIdx, param);
}

const AnimEntity* AnimationResource::findEntityByHash(uint32_t hash) const
{
    auto it = std::lower_bound(_entities.begin(), _entities.end(), hash,
                               [](const AnimEntity& e, uint32_t h) { return e.nameHash < h; });
    return it != _entities.end() && it->nameHash == hash ? &*it : nullptr;
}

} // namespace Horde3D
