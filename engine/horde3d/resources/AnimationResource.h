#pragma once

#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/formats/AnimationFile.h"
#include "engine/horde3d/formats/RenderMath.h"

#include <string>
#include <vector>

namespace Horde3D
{

struct AnimationResData
{
    enum List
    {
        EntityElem = 300,
        EntFrameCountI = 301
    };
};

// One frame of a track: the file's values and its baked matrix T * R * S.
struct AnimFrameBaked
{
    Quat rotation;
    float translation[3];
    float scale[3];
    Mat4 bakedTransf;
};

// The frames of one animated node name.
struct AnimEntity
{
    uint32_t nameHash = 0;
    Mat4 invFirstFrame; // inverse of the first frame's baked matrix (identity when it has none)
    std::vector<AnimFrameBaked> frames;
};

// Sampled animation tracks ("H3DA" files, versions 2 and 3), entities sorted by name hash.
// Main thread only.
class AnimationResource : public Resource
{
public:
    static const int Type = 3;
    static Resource* factoryFunc(const std::string& name, int flags) { return new AnimationResource(name, flags); }

    AnimationResource(const std::string& name, int flags);
    ~AnimationResource() override;

    Resource* clone() override;
    void initDefault() override;
    void release() override;
    bool load(const char* data, int size) override;
    int getElemCount(int elem) override;
    int getElemParamI(int elem, int elemIdx, int param) override;

    // Binary search by name hash (unsigned order); null when no entity has the hash.
    const AnimEntity* findEntityByHash(uint32_t hash) const;
    uint32_t getFrameCount() const { return _frameCount; }
    const std::vector<AnimEntity>& getEntities() const { return _entities; }

private:
    uint32_t _frameCount = 0;
    std::vector<AnimEntity> _entities;
};

} // namespace Horde3D
