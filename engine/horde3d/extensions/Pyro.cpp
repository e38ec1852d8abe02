/*
 * Plays particle effects as scene nodes. A resource holds the parsed effect file, a node owns one
 * emitter created from it, and a static render function draws the queued nodes. ExtPyro::init must
 * come first, since it registers the types and makes the library that loading needs. Time moves
 * only when h3dAdvancePyroTime is called; rendering draws whatever particles the last step left.
 * Library calls that set up or rebuild objects run inside CatchPyroErrors, so a library exception
 * becomes a message and a false result.
 */
#include "engine/horde3d/extensions/Pyro.h"

#include "engine/horde3d/base/FrameStats.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/extensions/CGraphics_H3D.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/renderer/SceneRenderer.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/scene/CameraNode.h"
#include "engine/horde3d/scene/CullingIndex.h"
#include "engine/horde3d/scene/SceneGraph.h"
#include "engine/pyro/CRandom.h"
#include "engine/pyro/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

using namespace Horde3D;
using namespace PyroParticles;

namespace Horde3DPyro
{

uint32_t ExtPyro::_vertexLayout = 0;
IPyroParticleLibrary* ExtPyro::_library = nullptr;

namespace
{

bool finite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

ExtPyro::ExtPyro() = default;
ExtPyro::~ExtPyro() = default;

bool ExtPyro::init()
{
    Modules::resources().registerType(PyroResource::Type, "Pyro", nullptr, nullptr, &PyroResource::factoryFunc);
    Modules::renderer().registerRenderFunc(PyroNode::Type, &PyroNode::render, nullptr);
    // The offsets follow the library's vertex: four floats of position and RHW in bytes 0 to 15,
    // four colour bytes in 16 to 19 and two texture floats in 20 to 27, 28 bytes in all. They must
    // agree with CGraphics_H3D::kVertexFormat.
    VertexLayoutAttrib attribs[3];
    attribs[0] = {"vertPos", 0, 4, 0, VertexAttribFormat::Float};
    attribs[1] = {"color0", 0, 4, 16, VertexAttribFormat::UnsignedByteNormalized};
    attribs[2] = {"texCoords0", 0, 2, 20, VertexAttribFormat::Float};
    _vertexLayout = Modules::device().registerVertexLayout(3, attribs);
    _device = std::make_unique<CGraphics_H3D>(1024);
    std::string error;
    if (!CatchPyroErrors(error, [this] {
            _library = NewParticleLibrary(PYRO_SDK_VERSION, 0);
            _library->CreateDeviceObjects(_device.get(), nullptr);
        }))
    {
        Modules::messageLog().writeError("Pyro: no particle library: %s", error.c_str());
        // _library is already set if CreateDeviceObjects was the call that threw. Clearing it
        // matters because PyroResource::load takes a non-null pointer as a working library.
        DeleteParticleLibrary(_library);
        _library = nullptr;
    }
    // True even without a library: the types are registered, and scenes that use effects still
    // load, only without particles.
    return true;
}

void ExtPyro::restoreDeviceObjects()
{
    if (_device)
        _device->RestoreDeviceObjects();
}

int64_t cParticleFileIO::Read(void* pBuffer, int64_t nBytes)
{
    // Short reads are normal at the end: with 100 bytes and position 90, a request for 20 copies
    // 10 and the next one returns 0. A negative count reads nothing.
    const int64_t count = std::clamp<int64_t>(nBytes, 0, _size - _position);
    if (count > 0)
        std::memcpy(pBuffer, _data + _position, size_t(count));
    _position += int32_t(count);
    return count;
}

int64_t cParticleFileIO::Write(const void*, int64_t)
{
    return 0;
}

int64_t cParticleFileIO::Seek(int64_t nOffset, int32_t nOrigin)
{
    // Origin 0 counts from the start, 1 from the current position and 2 backwards from the end, so
    // offset 10 with origin 2 in 100 bytes gives 90. Another origin keeps the position. The answer
    // is 0, not the new position, which Tell gives.
    int64_t position = _position;
    if (nOrigin == 0)
        position = nOffset;
    else if (nOrigin == 1)
        position = _position + nOffset;
    else if (nOrigin == 2)
        position = _size - nOffset;
    _position = int32_t(std::clamp<int64_t>(position, 0, _size));
    return 0;
}

void PyroResource::release()
{
    // Makes a second call harmless, which is needed because the destructor releases too.
    if (_effectFile == nullptr)
        return;
    std::string error;
    if (!CatchPyroErrors(error, [this] { _effectFile->DestroyDeviceObjects(); }))
        logError(error);
    // Deleted even when destroying the device objects failed, so an error there does not keep the
    // file in memory.
    delete _effectFile;
    _effectFile = nullptr;
}

bool PyroResource::load(const char* data, int size)
{
    if (!Resource::load(data, size))
        return false;
    IPyroParticleLibrary* library = ExtPyro::library();
    // The resource counts as loaded but has no effect file, and a node made from it gets no
    // emitter.
    if (library == nullptr)
        return true;
    // The stream lives on the stack and points into the caller's bytes, so it must not be used
    // after this load.
    cParticleFileIO stream(data, size);
    std::string error;
    if (CatchPyroErrors(error, [&] {
            _effectFile = library->LoadPyroFile(&stream);
            _effectFile->CreateDeviceObjects();
        }))
        return true;
    raiseError(error);
    // Failed, not loaded, and not queued again.
    _loaded = false;
    _noQuery = true;
    return false;
}

bool PyroResource::rebuildDeviceObjects()
{
    if (_effectFile == nullptr)
        return true;
    // A failure is only logged; the answer stays true and the effect file is kept.
    std::string error;
    if (!CatchPyroErrors(error, [this] {
            _effectFile->InvalidateDeviceObjects();
            _effectFile->DestroyDeviceObjects();
            _effectFile->CreateDeviceObjects();
        }))
        logError(error);
    return true;
}

// For up, (0, 1, 0), the reference is (0, 0, 1), u becomes (-1, 0, 0) and u x d becomes (0, 0,
// -1), so the rows are (0, 0, -1), (-1, 0, 0), (0, 1, 0). On failure rows is left untouched.
bool directionMatrix(const Vec3& direction, float rows[9])
{
    const float length = direction.length();
    // The length needs its own test, since finite but huge components can overflow it to infinity.
    // Writing the comparison as !(length > 0) also refuses a length that is not a number.
    if (!finite(direction) || !(length > 0) || !std::isfinite(length))
        return false;
    const Vec3 d = direction * (1.0f / length);
    // A cross product with a nearly parallel vector almost vanishes and cannot be normalised
    // reliably, so directions close to the z axis use y as the reference.
    const Vec3 reference = std::fabs(d.z) > 0.9f ? Vec3(0, 1, 0) : Vec3(0, 0, 1);
    const Vec3 u = reference.cross(d).normalized();
    const Vec3 w = u.cross(d);
    const float out[9] = {w.x, w.y, w.z, u.x, u.y, u.z, d.x, d.y, d.z};
    std::copy(out, out + 9, rows);
    return true;
}

PyroNode::PyroNode(const std::string& name, PyroResource* effect, const char* emitterName, Resource* material)
    : SceneNode(Type), _material(material), _effect(effect)
{
    _name = name;
    _localBox.min = Vec3(-5, -5, -5);
    _localBox.max = Vec3(5, 5, 5);
    _worldBox = _localBox;
    IPyroFile* file = effect != nullptr ? effect->getEffectFile() : nullptr;
    // The node is still usable without an emitter: advance and render pass over it.
    if (file == nullptr)
        return;
    std::string emitter = emitterName != nullptr ? emitterName : "";
    if (emitter.empty())
    {
        if (file->GetNumEmitters() < 1 || file->GetEmitter(0) == nullptr)
            return;
        emitter = file->GetEmitter(0)->GetName();
    }
    _emitter.reset(file->CreateEmitter(emitter.c_str()));
    _emitter->SetScale(0.01f);
    // The same construction as a direction set later, so that an effect looks the same before and
    // after its direction is set to up.
    applyDirection();
}

PyroNode::~PyroNode() = default;

void PyroNode::applyDirection()
{
    float rows[9];
    // A refused direction leaves both the emitter and _directionRows with the last good rotation,
    // although _direction keeps the values that were set.
    if (_emitter && directionMatrix(_direction, rows))
    {
        std::copy(rows, rows + 9, _directionRows);
        _emitter->SetDirectionMatrix(rows);
    }
}

int PyroNode::getParamI(int param)
{
    switch (param)
    {
    case PyroNodeParams::MatResI:
        return _material ? _material->getHandle() : 0;
    case PyroNodeParams::EmittingI:
        return _emitting ? 1 : 0;
    case PyroNodeParams::HasParticlesI:
        return _emitter && _emitter->HasParticles() ? 1 : 0;
    case PyroNodeParams::EndlessI:
        return _emitter && _emitter->IsEndless() ? 1 : 0;
    default:
        return SceneNode::getParamI(param);
    }
}

void PyroNode::setParamI(int param, int value)
{
    switch (param)
    {
    case PyroNodeParams::MatResI:
    {
        Resource* res = nullptr;
        // A refused handle leaves the current material in place.
        if (resourceParam(value, H3DResTypes::Material, "H3DEXTPyro::MatResI", false, res))
            _material = res;
        return;
    }
    case PyroNodeParams::EmittingI:
        // Takes effect at the next advance, which hands the flag to the emitter.
        _emitting = value != 0;
        return;
    default:
        SceneNode::setParamI(param, value);
    }
}

float PyroNode::getParamF(int param, int compIdx)
{
    switch (param)
    {
    case PyroNodeParams::ScaleF:
        // Undoes the factor that setParamF applies: an emitter scale of 0.025 is answered as 2.5.
        if (_emitter)
            return _emitter->GetScale() / 0.01f;
        break;
    case PyroNodeParams::DirectionF3:
        if (compIdx >= 0 && compIdx < 3)
            return _direction[compIdx];
        break;
    case PyroNodeParams::AirVectorF3:
        if (compIdx >= 0 && compIdx < 3)
            return _airVector[compIdx];
        break;
    default:
        break;
    }
    return SceneNode::getParamF(param, compIdx);
}

void PyroNode::setParamF(int param, int compIdx, float value)
{
    switch (param)
    {
    case PyroNodeParams::ScaleF:
        // A scale that is not a number would spread into every particle.
        if (_emitter && std::isfinite(value))
            _emitter->SetScale(value * 0.01f);
        return;
    case PyroNodeParams::DirectionF3:
        if (compIdx >= 0 && compIdx < 3)
        {
            _direction[compIdx] = value;
            // The components arrive one at a time, and only the third one turns the emitter, so z
            // must be set last. Applying each one would pass through directions nobody asked for.
            if (compIdx == 2)
                applyDirection();
        }
        return;
    case PyroNodeParams::AirVectorF3:
        if (compIdx >= 0 && compIdx < 3)
        {
            _airVector[compIdx] = value;
            // As with the direction, the emitter gets the whole vector when z is set; x or y alone
            // is only stored.
            if (compIdx == 2 && _emitter)
                _emitter->SetAirVector(_airVector.x, _airVector.y, _airVector.z);
        }
        return;
    default:
        SceneNode::setParamF(param, compIdx, value);
    }
}

void PyroNode::onAttach(SceneNode* parent)
{
    (void)parent;
    // The slot identifies this node in later updates and in its removal, so it must be kept while
    // the node is attached.
    _cullingSlot = Modules::cullingIndex().addNode(this);
}

void PyroNode::onDetach()
{
    Modules::cullingIndex().removeNode(_cullingSlot);
    _cullingSlot = 0;
}

void PyroNode::onPostUpdate()
{
    // Starts from the local box each time. Transforming the world box again would add the movement
    // up: a node at x = 10 spans 5 to 15, and a second pass would give 15 to 25.
    _worldBox = _localBox;
    _worldBox.transform(_absTrans);
    Modules::cullingIndex().updateNode(_cullingSlot, _worldBox);
}

void PyroNode::advance(float seconds)
{
    // Brings _absTrans up to date, since the emitter is placed from it below.
    updateIfDirty();
    // _time is a running sum, so one step that is not a number would spoil it for good.
    if (!_emitter || !std::isfinite(seconds))
        return;
    _time += seconds;
    _emitter->Move(_time, seconds);
    // At scale 0 the node's place has no position in effect units: particles born meanwhile are
    // placed in the units of the last scale that had one, so they show at the node once it returns.
    if (const float scale = _emitter->GetScale(); scale != 0)
        _placingScale = scale;
    // Scene position divided by scale gives effect units: x = 2 at the default 0.01 becomes 200.
    const float s = _placingScale;
    _emitter->Prepare(_emitting, _time, seconds, _absTrans.x[12] / s, _absTrans.x[13] / s, _absTrans.x[14] / s);
}

void PyroNode::render(uint32_t first, uint32_t last, const std::string& shaderContext, const std::string& theClass,
                      bool debugView, const Frustum*, const Frustum*, int)
{
    SceneRenderer& renderer = Modules::renderer();
    CameraNode* camera = renderer.getCurCamera();
    std::vector<RenderQueueItem>& queue = Modules::sceneGraph().getRenderQueue();
    if (camera == nullptr || first > last)
        return;
    GpuDevice& device = Modules::device();
    FrameStats& stats = Modules::stats();
    bool drawn = false;
    // last is inclusive, and the size test stops a range that runs past the queue.
    for (uint32_t i = first; i <= last && i < queue.size(); ++i)
    {
        PyroNode& node = *static_cast<PyroNode*>(queue[i].node);
        IPyroParticleEmitter* emitter = node._emitter.get();
        if (emitter == nullptr || !emitter->HasParticles())
            continue;
        // The debug view skips both the class test and the material, drawing with whatever the
        // caller has bound. Otherwise a node whose material cannot be set for this context is left
        // out.
        if (!debugView && (!node.matchesClass(theClass.c_str()) ||
                           !renderer.setMaterial(node._material.get(), nullptr, shaderContext)))
            continue;
        // Set by the first node that really draws, so a range without visible particles leaves the
        // device state alone. Particles are tested against the scene's depth but do not write it,
        // which keeps them from cutting holes in one another.
        if (!drawn)
        {
            device.setDepthTest(true);
            device.setDepthMask(false);
            device.setColorWriteMask(true);
            device.setVertexLayout(ExtPyro::vertexLayout());
            drawn = true;
        }
        emitter->SetCameraMatrix(camera->getAbsTrans().x);
        emitter->Render();
        stats.incStat(H3DStats::BatchCount, 1);
        // Each particle counts as a quad of two triangles, so 50 particles add 100.
        stats.incStat(H3DStats::TriCount, 2.0f * float(emitter->GetNumParticles()));
    }
    if (drawn)
    {
        // Unbinds the particle layout and texture so that later drawing does not inherit them.
        device.setVertexLayout(0);
        device.setTexture(0, 0, 0);
    }
}

} // namespace Horde3DPyro

using namespace Horde3DPyro;

void h3dSetPyroNoMipmaps(bool noMipmaps)
{
    // The cast relies on the name "Pyro" belonging to ExtPyro alone. The device is null until init
    // has run.
    auto* ext = static_cast<ExtPyro*>(Modules::extensions().findExtension("Pyro"));
    if (ext != nullptr && ext->getDevice() != nullptr)
        ext->getDevice()->noMipmaps = noMipmaps;
}

void h3dSeedPyroRandom(uint32_t seed)
{
    Engine::GetRandom().Seed(seed);
}

int h3dAddPyroNode(int parent, const char* name, int effectRes, const char* emitterName, int materialRes)
{
    ResourceRegistry& registry = Modules::resources();
    Resource* effect = effectRes != 0 ? registry.resolveResHandle(effectRes) : nullptr;
    Resource* material = registry.resolveResHandle(materialRes);
    // The type numbers are compared before the effect is cast to PyroResource below, as the cast
    // itself checks nothing.
    if (parent != H3DRootNode || effect == nullptr || effect->getType() != PyroResource::Type || material == nullptr ||
        material->getType() != H3DResTypes::Material)
        return 0;
    std::string nodeName = name ? name : "";
    Modules::messageLog().writeInfo("Adding Pyro node '%s'", nodeName.c_str());
    PyroNode* node = nullptr;
    std::string error;
    // If the constructor throws, node stays null and nothing has reached the scene graph, so
    // returning 0 needs no clean-up.
    if (!CatchPyroErrors(
            error, [&] { node = new PyroNode(nodeName, static_cast<PyroResource*>(effect), emitterName, material); }))
    {
        Modules::messageLog().writeError("Pyro node of '%s': %s", effect->getName().c_str(), error.c_str());
        return 0;
    }
    return Modules::sceneGraph().addNode(node, nullptr);
}

void h3dAdvancePyroTime(int node, float seconds)
{
    SceneNode* sn = Modules::sceneGraph().resolveNodeHandle(node);
    // A handle that does not resolve, or that belongs to another node type, is ignored without a
    // message.
    if (sn != nullptr && sn->getType() == PyroNode::Type)
        static_cast<PyroNode*>(sn)->advance(seconds);
}
