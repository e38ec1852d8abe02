#pragma once

#include "engine/pyro/CBlockChain.h"
#include "engine/pyro/Files.h"
#include "engine/pyro/Pyro.h"

#include <cstdint>
#include <memory>

namespace PyroParticles
{

// The byte reader's file over a caller's stream. The stream's size is taken once, when the adapter
// is made: nothing writes to it while an effect is read.
class CPyroFileIO : public Engine::CAbstractFile
{
public:
    explicit CPyroFileIO(IPyroFileIO& stream);

    int64_t Read(void* pBuffer, int64_t nBytes) override { return m_Stream.Read(pBuffer, nBytes); }
    int64_t Write(const void* pBuffer, int64_t nBytes) override { return m_Stream.Write(pBuffer, nBytes); }
    int64_t Seek(int64_t nOffset, int32_t nOrigin) override;
    int64_t Tell() override { return m_Stream.Tell(); }
    int64_t GetSize() override { return m_nSize; }

private:
    IPyroFileIO& m_Stream;
    int64_t m_nSize;
};

// The shared pool of particle records: blocks of 64 records threaded into one free list. It lives
// while any library does; when the last library goes, its blocks are freed.
class CPyroParticlePool
{
public:
    static const int kBlockRecords = 64;

    // Raw memory for one CPyroParticle, from the free list. Every particle must be freed before the
    // last library goes.
    static void* Alloc();
    static void Free(void* pRecord);
    // Blocks allocated so far.
    static int32_t GetNumBlocks();

    static void AddLibrary();
    static void RemoveLibrary();
};

// The particle library: its device, the shared vertex buffer that every emitter draws through, and
// the loading of effect files.
class CPyroParticleLibrary : public IPyroParticleLibrary
{
public:
    static const int32_t kBatchCapacity = 512;

    explicit CPyroParticleLibrary(int32_t nFlags);
    CPyroParticleLibrary(const CPyroParticleLibrary&) = delete;
    CPyroParticleLibrary& operator=(const CPyroParticleLibrary&) = delete;
    ~CPyroParticleLibrary() override;

    IPyroFile* LoadPyroFile(const char* pPath) override;
    IPyroFile* LoadPyroFile(IPyroFileIO* pStream) override;
    void CreateDeviceObjects(PyroGraphics::IDevice* pDevice, IPyroBitmapsFileLoader* pLoader) override;
    void DestroyDeviceObjects() override;
    int32_t GetBatchCapacity() const override { return kBatchCapacity; }

    int32_t GetFlags() const { return m_nFlags; }
    PyroGraphics::IDevice* GetDevice() const { return m_pDevice; }
    IPyroBitmapsFileLoader* GetBitmapsFileLoader() const { return m_pBitmapsFileLoader; }
    // 28 bytes with RHW, 24 without (PYRO_LIBRARY_NO_RHW).
    int32_t GetVertexSize() const;
    uint32_t GetVertexFormat() const;
    bool UsesRGBAColors() const { return m_bRGBAColors; }
    // Whether CreateDeviceObjects made the shared vertex buffer: without it nothing is drawn.
    bool CanRender() const { return m_pVertexBuffer != nullptr; }

    // The batching of Render: quads are written into the staging memory and drawn in passes through
    // the shared vertex buffer, whose position carries over from one layer and emitter to the next.
    uint8_t* BeginQuad();
    void Flush();
    int32_t GetBufferPosition() const { return m_nBufferPosition; }

private:
    int32_t m_nFlags;
    PyroGraphics::IDevice* m_pDevice = nullptr;
    IPyroBitmapsFileLoader* m_pBitmapsFileLoader = nullptr;
    std::unique_ptr<PyroGraphics::IVertexBuffer2> m_pVertexBuffer;
    std::unique_ptr<uint8_t[]> m_pVertexMemory;
    bool m_bRGBAColors = true;
    int32_t m_nBufferPosition = 0; // vertices of the current pass already in the buffer
    int32_t m_nPendingQuads = 0;   // quads in the staging memory
};

} // namespace PyroParticles
