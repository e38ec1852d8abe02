#pragma once

#include "engine/pyro/CPyroAse.h"
#include "engine/pyro/CPyroParticleEmitterPrototype.h"
#include "engine/pyro/CStringBase.h"
#include "engine/pyro/Pyro.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine
{
class CArchive;
}

namespace PyroParticles
{

class CPyroBitmap;
class CPyroParticleLibrary;

// One picture of a bitmap's animation: an embedded image file (or a frame of a bitmaps file) and,
// once the file's device objects exist, its texture.
struct CPyroBitmapFrame
{
    CPyroBitmap* pBitmap = nullptr;
    std::unique_ptr<PyroGraphics::ITexture> pTexture;
    std::vector<uint8_t> Image; // a complete image file
    float fWidth = 1, fHeight = 1;
    float uA = 0, vA = 0, uB = 1, vB = 1;
};

// A bitmap of an effect file: its frames and how they animate.
class CPyroBitmap
{
public:
    explicit CPyroBitmap(CPyroFile* pFile) : m_pFile(pFile) {}
    CPyroBitmap(const CPyroBitmap&) = delete;
    CPyroBitmap& operator=(const CPyroBitmap&) = delete;
    ~CPyroBitmap();

    // The stored bitmap record of file version nVersion. Frames kept in a bitmaps file need the
    // library's bitmaps-file loader; without one the load fails.
    void Deserialize(Engine::CArchive& archive, int32_t nVersion);
    // The record of version 0x28000 with embedded frames.
    void Serialize(Engine::CArchive& archive) const;

    // The frame shown s seconds into the animation of a particle that started on frame nStartFrame.
    int32_t GetAnimationFrame(int32_t nStartFrame, float s) const;
    int32_t GetNumFrames() const { return int32_t(Frames.size()); }
    CPyroBitmapFrame& AddFrame();
    IPyroBitmapsFile* GetBitmapsFile() const { return m_pBitmapsFile; }
    CPyroFile* GetFile() const { return m_pFile; }

    uint32_t nId = 0;
    Engine::CStringBase Name;
    std::vector<CPyroBitmapFrame> Frames;
    int32_t nLoopCount = 0; // plays of the animation, then frame 0; 0: endless
    float fFrameRate = 0;   // frames per second; 0: no animation
    bool bReverse = false, bPingPong = false, bRandomStartFrame = false;

private:
    CPyroFile* m_pFile;
    IPyroBitmapsFile* m_pBitmapsFile = nullptr; // released through the loader that opened it
    IPyroBitmapsFileLoader* m_pLoader = nullptr;
};

// A loaded effect file: mesh shapes, bitmaps and top-level emitter prototypes. A file made without
// a library is an effect being written (Serialize); it cannot make device objects or emitters.
class CPyroFile : public IPyroFile
{
public:
    // Versions the reader accepts and the one the writer writes.
    static const int32_t kOldestVersion = 0x24000;
    static const int32_t kVersion = 0x28000;
    static const uint32_t kMagic = 0x4F525950; // "PYRO"

    explicit CPyroFile(CPyroParticleLibrary* pLibrary);
    CPyroFile(const CPyroFile&) = delete;
    CPyroFile& operator=(const CPyroFile&) = delete;
    ~CPyroFile() override;

    // Reads the file body from magic to the trailing values; throws CPyroException for bad data and
    // Engine::CException for a short read. Drops the frames of bitmaps that no layer uses (unless the
    // library keeps them) and makes the mesh vertex buffers when the library has a device.
    void Deserialize(Engine::CArchive& archive);
    // Writes the file in version 0x28000 with an empty mesh section. Throws CPyroException for what
    // that version cannot hold: layers with meshes, bitmaps whose frames live in a bitmaps file.
    void Serialize(Engine::CArchive& archive) const;

    void CreateDeviceObjects() override;
    void DestroyDeviceObjects() override;
    IPyroParticleEmitter* CreateEmitter(const char* pName) override;
    int32_t GetNumEmitters() const override { return int32_t(m_Prototypes.size()); }
    CPyroParticleEmitterPrototype* FindEmitter(const char* pName) const override;
    CPyroParticleEmitterPrototype* GetEmitter(int32_t nIndex) const override;
    void InvalidateDeviceObjects() override;
    int32_t RenderEmitters(IPyroParticleEmitterList& list) override;
    void GetTextureMemory(int32_t* pA, int32_t* pB) const override;
    void SetUserData(void* pData) override { m_pUserData = pData; }
    void* GetUserData() const override { return m_pUserData; }
    CPyroParticleLibrary* GetLibrary() const override { return m_pLibrary; }

    CPyroBitmap& AddBitmap();
    CPyroParticleEmitterPrototype& AddPrototype();
    // The first bitmap with the id, or null.
    CPyroBitmap* FindBitmap(uint32_t nId) const;
    // Whether any layer of any prototype, sub-emitters included, refers to the bitmap.
    bool IsBitmapUsed(const CPyroBitmap* pBitmap) const;

    const std::vector<std::unique_ptr<CPyroBitmap>>& GetBitmaps() const { return m_Bitmaps; }
    CPyroAse& GetMeshes() { return m_Meshes; }
    int32_t GetVersion() const { return m_nVersion; }

private:
    void CreateFrameTexture(CPyroBitmap& bitmap, int32_t nFrame);

    CPyroParticleLibrary* m_pLibrary;
    CPyroAse m_Meshes;
    std::vector<std::unique_ptr<CPyroBitmap>> m_Bitmaps;
    std::vector<std::unique_ptr<CPyroParticleEmitterPrototype>> m_Prototypes;
    int32_t m_nVersion = kVersion;
    void* m_pUserData = nullptr;
};

} // namespace PyroParticles
