#pragma once

#include "engine/horde3d/extensions/Extensions.h"
#include "engine/horde3d/scene/Primitives.h"
#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/scene/SceneNode.h"

#include <string>

namespace Horde3DPyro
{

// The particle-effect extension, named "Pyro". Until the particle library is part of the
// engine it registers what the renderer needs to know about particle effects (resource type
// 101, node type 101 with its render function, the particle vertex layout), and its nodes have
// no emitter: they join culling but draw nothing and report no live particles.
class ExtPyro : public Horde3D::IExtension
{
public:
    const char* getName() override { return "Pyro"; }
    bool init() override;
    void release() override {}
    void restoreDeviceObjects() override {}

    static uint32_t vertexLayout() { return _vertexLayout; }
    bool noMipmaps = false;

private:
    static uint32_t _vertexLayout;
};

// A ".pyro" effect file (resource type 101). It keeps nothing beyond the base load yet.
class PyroResource : public Horde3D::Resource
{
public:
    PyroResource(const std::string& name, int flags) : Resource(101, name, flags) {}
    static Horde3D::Resource* factoryFunc(const std::string& name, int flags) { return new PyroResource(name, flags); }
};

struct PyroNodeParams
{
    enum List
    {
        MatResI = 11000,
        EmittingI = 11001,
        ActiveI = 11003,
        HasParticlesI = 11004,
        EmitterFactorF = 11005,
        EmitterDirF = 11006,
        AirVectorF = 11007
    };
};

// A particle-effect node (type 101) at the root level; it joins the culling index with its
// local box transformed by its matrix.
class PyroNode : public Horde3D::SceneNode
{
public:
    PyroNode(const std::string& name, Horde3D::Resource* effect, const std::string& emitterName,
             Horde3D::Resource* material);

    int getParamI(int param) override;
    void setParamI(int param, int value) override;
    float getParamF(int param, int compIdx) override;
    void setParamF(int param, int compIdx, float value) override;
    Horde3D::BoundingBox getAABB() override { return _worldBox; }
    void onAttach(Horde3D::SceneNode* parent) override;
    void onDetach() override;
    void onPostUpdate() override;

    void advanceTime(float seconds) { _time += seconds; }
    Horde3D::Resource* getMaterial() const { return _material.get(); }

private:
    Horde3D::PResource _effect;
    Horde3D::PResource _material;
    std::string _emitterName;
    int _cullingSlot = 0;
    Horde3D::BoundingBox _localBox;
    Horde3D::BoundingBox _worldBox;
    bool _emitting = true;
    float _emitterFactor = 1;
    Horde3D::Vec3 _emitterDir;
    Horde3D::Vec3 _airVector;
    float _time = 0;
};

void renderPyroNodes(uint32_t first, uint32_t last, const std::string& shaderContext, const std::string& theClass,
                     bool debugView, const Horde3D::Frustum* frust1, const Horde3D::Frustum* frust2, int order);

} // namespace Horde3DPyro

// The particle extension's calls.
void h3dSetPyroNoMipmaps(bool noMipmaps);
// 0 unless parent is the root, effect a particle effect (type 101) and material a material.
int h3dAddPyroNode(int parent, const char* name, int effectRes, const char* emitterName, int materialRes);
void h3dAdvancePyroTime(int node, float seconds);
