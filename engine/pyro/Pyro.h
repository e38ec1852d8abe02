#pragma once

#include "engine/pyro/PyroGraphics.h"

#include <cstdint>

// What the renderer's particle extension and the GUI's 2D particles see of the particle library.
// Order of calls: NewParticleLibrary; CreateDeviceObjects on the library; LoadPyroFile;
// CreateDeviceObjects on the file; CreateEmitter; every frame Move, Prepare, then SetCameraMatrix and
// Render on each emitter; at the end delete the emitters, DestroyDeviceObjects and delete each file,
// DestroyDeviceObjects on the library, DeleteParticleLibrary. Failures throw the exceptions of
// Exceptions.h, which the callers catch at their load calls. Main thread only.

namespace PyroParticles
{

// The version code the callers pass to NewParticleLibrary: 1.1.15 as major << 16 | minor << 8 | patch.
const int32_t PYRO_SDK_VERSION = 0x1010F;

// Library flags (NewParticleLibrary). Bit 0 (undecoded bitmaps) is in DeviceBitmap.h.
// Vertices without the RHW float: 24 bytes a vertex instead of 28.
const int32_t PYRO_LIBRARY_NO_RHW = 2;
// Bitmaps that no layer uses keep their frames and get textures.
const int32_t PYRO_LIBRARY_KEEP_UNUSED_BITMAPS = 4;

// A stream the caller reads an effect file from (a resource's memory, an engine file). Seek origins:
// 0 from the start, 1 from the current position, 2 from the end.
class IPyroFileIO
{
public:
    virtual ~IPyroFileIO() = default;
    virtual int64_t Read(void* pBuffer, int64_t nBytes) = 0;
    virtual int64_t Write(const void* pBuffer, int64_t nBytes) = 0;
    virtual int64_t Seek(int64_t nOffset, int32_t nOrigin) = 0;
    virtual int64_t Tell() = 0;
};

// Frames of a bitmap that an effect keeps outside the file, handed out by the caller's loader.
class IPyroBitmapsFile
{
public:
    virtual ~IPyroBitmapsFile() = default;
    virtual int32_t GetNumFrames(const char* pBitmapName) = 0;
    // The texture of one frame (the library owns it from then on), the picture's size in pixels and
    // the frame's rectangle in it.
    virtual PyroGraphics::ITexture* GetFrameTexture(const char* pBitmapName, int32_t nFrame, int32_t* pWidth,
                                                    int32_t* pHeight, float* pUA, float* pVA, float* pUB,
                                                    float* pVB) = 0;
};

class IPyroBitmapsFileLoader
{
public:
    virtual ~IPyroBitmapsFileLoader() = default;
    // Null when the file cannot be opened.
    virtual IPyroBitmapsFile* Open(const char* pFileName, const char* pBitmapName) = 0;
    // Called when the bitmap that opened it is destroyed.
    virtual void Release(IPyroBitmapsFile* pFile) = 0;
};

// Something particles bounce off. Asked for each particle's step while the emitter holds it.
class IPyroCollisionObject
{
public:
    virtual ~IPyroCollisionObject() = default;
    // Whether the particle (its width and height, position, velocity and direction, index in its
    // layer) hits the object within the remaining time. On a hit: the time of the hit in *pTime
    // (which comes in as the remaining time) and the position, velocity and direction after it.
    virtual int32_t Collide(float fTime, float fRemaining, float fWidth, float fHeight, float* pPosition,
                            float* pVelocity, float* pDirection, int32_t nIndex, float* pTime, int32_t nReserved) = 0;
};

// What a spawn callback sees of a newborn particle, and may change.
struct CPyroParticleSpawnInfo
{
    float x, y, z;    // position
    float dx, dy, dz; // direction
    float angle;      // rotation of the quad, radians
    float ex, ey, ez; // the emitter's position at the particle's birth
};
typedef void (*PyroParticleCallback)(CPyroParticleSpawnInfo* pParticle, void* pData);

// A named emitter of an effect file: read-only parameters that emitters are instances of.
class IPyroParticleEmitterPrototype
{
public:
    virtual ~IPyroParticleEmitterPrototype() = default;
    virtual bool Is3D() const = 0;
    virtual const char* GetName() const = 0;
    virtual void SetAirVector(float x, float y, float z) = 0;
    virtual void GetAirVector(float* pX, float* pY, float* pZ) const = 0;
    virtual void SetBlendColor(float r, float g, float b, float a) = 0;
    virtual void GetBlendColor(float* pR, float* pG, float* pB, float* pA) const = 0;
    virtual void SetUserData(void* pData) = 0;
    virtual void* GetUserData() const = 0;
    virtual float GetStoredValue() const = 0;
    // True when a layer's particles never die.
    virtual bool IsEndless() const = 0;
};

// One playing instance of a prototype. Times are seconds; positions are in the effect's units.
class IPyroParticleEmitter
{
public:
    virtual ~IPyroParticleEmitter() = default;

    // Drops every particle; bursts fire again.
    virtual void Reset() = 0;
    // Draws everything unless the tint's alpha is 0; returns the particles drawn.
    virtual int32_t Render() = 0;
    // nCount -1 draws all; a positive count draws that many (nFlags 0: the newest; otherwise a random
    // choice).
    virtual int32_t Render(int32_t nCount, int32_t nFlags) = 0;
    // Prepare with the emitting flag and position of the last full Prepare.
    virtual void Prepare(float fTime, float fTimeDelta) = 0;
    // Places the emitter, emits (while bEmitting) and updates every particle.
    virtual void Prepare(bool bEmitting, float fTime, float fTimeDelta, float x, float y, float z) = 0;
    // Moves every particle by one step.
    virtual void Move(float fTime, float fTimeDelta) = 0;
    virtual bool Is3D() const = 0;
    virtual const char* GetName() const = 0;
    // The upper-left 3 x 3 of a 4 x 4 matrix given as rows of 4 floats: camera-facing particles of 3D
    // effects take their axes from its rows.
    virtual void SetCameraMatrix(const float* pMatrix44) = 0;
    // 3 rows of 4 floats applied to the corners of flat quads.
    virtual void SetLocalMatrix(const float* pMatrix34) = 0;
    // 3 rows of 3 floats that turn the emission direction of 3D effects.
    virtual void SetDirectionMatrix(const float* pMatrix33) = 0;
    virtual void SetAirVector(float x, float y, float z) = 0;
    virtual void GetAirVector(float* pX, float* pY, float* pZ) const = 0;
    // The colour newborn particles blend towards.
    virtual void SetBlendColor(float r, float g, float b, float a) = 0;
    virtual void GetBlendColor(float* pR, float* pG, float* pB, float* pA) const = 0;
    // The tint multiplied into every vertex colour.
    virtual void SetColor(float r, float g, float b, float a) = 0;
    virtual void GetColor(float* pR, float* pG, float* pB, float* pA) const = 0;
    virtual bool HasParticles() const = 0;
    // False once every layer is a burst that has fired: nothing new will be born.
    virtual bool IsStillEmitting() const = 0;
    // Particles of every layer and of every sub-emitter.
    virtual int32_t GetNumParticles() const = 0;
    // Not owned; must outlive the emitter.
    virtual void AddCollisionObject(IPyroCollisionObject* pObject) = 0;
    virtual void SetOffset(float x, float y, float z) = 0;
    virtual void GetOffset(float* pX, float* pY, float* pZ) const = 0;
    virtual void SetScale(float fScale) = 0;
    virtual float GetScale() const = 0;
    virtual void SetParticleCallback(PyroParticleCallback pCallback, void* pData) = 0;
    virtual void SetUserData(void* pData) = 0;
    virtual void* GetUserData() const = 0;
    virtual float GetStoredValue() const = 0;
    virtual bool IsEndless() const = 0;
    virtual void GetOffsetVector(float* pVector) const = 0;
    // Key lists run in time units of 1/50 s.
    virtual float GetTimeScale() const = 0;
};

// The emitters that IPyroFile::RenderEmitters draws together.
class IPyroParticleEmitterList
{
public:
    virtual ~IPyroParticleEmitterList() = default;
    virtual int32_t GetNumEmitters() = 0;
    virtual IPyroParticleEmitter* GetEmitter(int32_t nIndex) = 0;
};

class CPyroParticleLibrary;

// One loaded effect file. The caller deletes it (after DestroyDeviceObjects).
class IPyroFile
{
public:
    virtual ~IPyroFile() = default;
    // Textures for the frames of the bitmaps that layers use; throws CPyroGraphicsException.
    virtual void CreateDeviceObjects() = 0;
    virtual void DestroyDeviceObjects() = 0;
    // A new emitter of the named prototype, owned by the caller; throws CPyroException for an unknown
    // name (case-sensitive).
    virtual IPyroParticleEmitter* CreateEmitter(const char* pName) = 0;
    virtual int32_t GetNumEmitters() const = 0;
    virtual IPyroParticleEmitterPrototype* FindEmitter(const char* pName) const = 0;
    virtual IPyroParticleEmitterPrototype* GetEmitter(int32_t nIndex) const = 0;
    // The graphics context is gone: textures forget their device objects without releasing them.
    virtual void InvalidateDeviceObjects() = 0;
    // Draws emitters of one prototype layer by layer; returns the particles drawn.
    virtual int32_t RenderEmitters(IPyroParticleEmitterList& list) = 0;
    virtual void GetTextureMemory(int32_t* pA, int32_t* pB) const = 0;
    virtual void SetUserData(void* pData) = 0;
    virtual void* GetUserData() const = 0;
    virtual CPyroParticleLibrary* GetLibrary() const = 0;
};

class IPyroParticleLibrary
{
public:
    virtual ~IPyroParticleLibrary() = default;
    // A file from disk (relative to Engine::CFileManager's base folder). The caller owns the result.
    virtual IPyroFile* LoadPyroFile(const char* pPath) = 0;
    virtual IPyroFile* LoadPyroFile(IPyroFileIO* pStream) = 0;
    // The device stays the caller's; call before any load. pLoader may be null.
    virtual void CreateDeviceObjects(PyroGraphics::IDevice* pDevice, IPyroBitmapsFileLoader* pLoader) = 0;
    virtual void DestroyDeviceObjects() = 0;
    // Quads a batch of the shared vertex buffer holds.
    virtual int32_t GetBatchCapacity() const = 0;
};

// Throws CPyroException unless nVersion is PYRO_SDK_VERSION.
IPyroParticleLibrary* NewParticleLibrary(int32_t nVersion, int32_t nFlags);
// Null is allowed.
void DeleteParticleLibrary(IPyroParticleLibrary* pLibrary);

} // namespace PyroParticles
