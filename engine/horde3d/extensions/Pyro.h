#pragma once

#include "engine/horde3d/extensions/Extensions.h"
#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/scene/Primitives.h"
#include "engine/horde3d/scene/SceneNode.h"
#include "engine/pyro/Pyro.h"

#include <memory>
#include <string>

namespace PyroParticles
{
class CGraphics_H3D;
}

namespace Horde3DPyro
{

// The particle-effect extension, named "Pyro": resource type 101 (".pyro" effect files), node type
// 101 playing one emitter of such a file, their render function, the particle vertex layout, and
// the particle library with its renderer-backed device. Both live until the process ends.
class ExtPyro : public Horde3D::IExtension
{
public:
    ExtPyro();
    ~ExtPyro() override;

    const char* getName() override { return "Pyro"; }
    bool init() override;
    void release() override {}
    void restoreDeviceObjects() override;

    PyroParticles::CGraphics_H3D* getDevice() const { return _device.get(); }
    static uint32_t vertexLayout() { return _vertexLayout; }
    // Null when the library could not be made (reported).
    static PyroParticles::IPyroParticleLibrary* library() { return _library; }

private:
    std::unique_ptr<PyroParticles::CGraphics_H3D> _device;
    static uint32_t _vertexLayout;
    static PyroParticles::IPyroParticleLibrary* _library;
};

// A stream over a resource's bytes for the library's reader. Positions stay within the data, and
// the data is never written (a load hands it over read-only).
class cParticleFileIO : public PyroParticles::IPyroFileIO
{
public:
    cParticleFileIO(const char* data, int32_t size) : _data(data), _size(size > 0 ? size : 0) {}

    int64_t Read(void* pBuffer, int64_t nBytes) override;
    int64_t Write(const void* pBuffer, int64_t nBytes) override;
    int64_t Seek(int64_t nOffset, int32_t nOrigin) override;
    int64_t Tell() override { return _position; }

private:
    const char* _data;
    int32_t _size;
    int32_t _position = 0;
};

// A ".pyro" effect file (resource type 101). A file the library refuses is reported
// ("Pyro resource '<name>': <library message>") and leaves the resource unloaded and never offered
// for loading again.
class PyroResource : public Horde3D::Resource
{
public:
    static const int Type = 101;

    PyroResource(const std::string& name, int flags) : Resource(Type, name, flags) { initDefault(); }
    ~PyroResource() override { release(); }
    static Horde3D::Resource* factoryFunc(const std::string& name, int flags) { return new PyroResource(name, flags); }

    void initDefault() override { _effectFile = nullptr; }
    void release() override;
    bool load(const char* data, int size) override;
    // The effect's textures again (after the graphics context came back).
    bool rebuildDeviceObjects();

    PyroParticles::IPyroFile* getEffectFile() const { return _effectFile; }

private:
    PyroParticles::IPyroFile* _effectFile = nullptr;
};

struct PyroNodeParams
{
    enum List
    {
        MatResI = 11000,
        EmittingI = 11001,
        HasParticlesI = 11003,
        EndlessI = 11004,
        ScaleF = 11005,
        DirectionF3 = 11006,
        AirVectorF3 = 11007
    };
};

// Rows (u x d, u, d) turning an effect's +z to the direction d (normalised first), a rotation;
// false without a matrix for a zero or non-finite direction.
bool directionMatrix(const Horde3D::Vec3& direction, float rows[9]);

// A particle-effect node (type 101) at the root level playing one emitter of an effect file. It
// joins culling with a fixed box of +-5 around its position. The emitter works in effect units:
// 1 / scale of the scene's (100 at the default scale of 1).
class PyroNode : public Horde3D::SceneNode
{
public:
    static const int Type = 101;

    // Throws the library's exception when the effect has no such emitter.
    PyroNode(const std::string& name, PyroResource* effect, const char* emitterName, Horde3D::Resource* material);
    ~PyroNode() override;

    int getParamI(int param) override;
    void setParamI(int param, int value) override;
    float getParamF(int param, int compIdx) override;
    void setParamF(int param, int compIdx, float value) override;
    bool canAttach(Horde3D::SceneNode&) override { return false; }
    Horde3D::BoundingBox getAABB() override { return _worldBox; }
    void onAttach(Horde3D::SceneNode* parent) override;
    void onDetach() override;
    void onPostUpdate() override;

    void advance(float seconds);
    Horde3D::Resource* getMaterial() const { return _material.get(); }
    PyroParticles::IPyroParticleEmitter* getEmitter() const { return _emitter.get(); }
    // The rows last handed to the emitter's SetDirectionMatrix.
    const float* getDirectionRows() const { return _directionRows; }

    static void render(uint32_t first, uint32_t last, const std::string& shaderContext, const std::string& theClass,
                       bool debugView, const Horde3D::Frustum* frust1, const Horde3D::Frustum* frust2, int order);

private:
    void applyDirection();

    Horde3D::PResource _material;
    Horde3D::SmartResPtr<PyroResource> _effect;
    std::unique_ptr<PyroParticles::IPyroParticleEmitter> _emitter;
    float _time = 0;
    bool _emitting = true;
    Horde3D::Vec3 _direction{0, 1, 0};
    Horde3D::Vec3 _airVector{1, 0, 0};
    // The scale that turns the node's place into effect units: the emitter's, or while that is 0
    // the last one that was not (at first the default).
    float _placingScale = 0.01f;
    float _directionRows[9] = {};
    Horde3D::BoundingBox _localBox;
    Horde3D::BoundingBox _worldBox;
    int _cullingSlot = 0;
};

} // namespace Horde3DPyro

// The particle extension's calls.
// Textures made from now on have no mipmaps and sample the nearest texel (when the extension is
// installed).
void h3dSetPyroNoMipmaps(bool noMipmaps);
// Restarts the one generator every effect draws from (otherwise seeded from the processor clock at
// its first use), so that runs that must repeat themselves draw the same particles.
void h3dSeedPyroRandom(uint32_t seed);
// 0 unless parent is the root, effect a particle effect (type 101) and material a material, and
// when the effect has no emitter of that name (reported); a null or empty emitter name plays the
// file's first emitter.
int h3dAddPyroNode(int parent, const char* name, int effectRes, const char* emitterName, int materialRes);
void h3dAdvancePyroTime(int node, float seconds);
