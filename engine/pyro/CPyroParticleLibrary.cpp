/*
 * Loads particle effects, batches their quads into one shared vertex buffer, and recycles particle
 * records through a pool common to the libraries. A library must get its device objects before
 * quads are written; BeginQuad then hands out staging memory, and Flush copies it to the buffer
 * and draws it. Both loaders deserialize a CPyroFile and accept it only if the reading stops
 * exactly at the end of the data. Creating and destroying libraries counts the pool's users, and
 * the last one to go releases its blocks.
 */
#include "engine/pyro/CPyroParticleLibrary.h"

#include "engine/pyro/CArchive.h"
#include "engine/pyro/CPyroFile.h"
#include "engine/pyro/CPyroParticleEmitter.h"
#include "engine/pyro/Exceptions.h"

#include <cassert>
#include <new>

namespace PyroParticles
{

namespace
{
// Overlays the first bytes of a free record, so a record's old contents are lost once it is freed.
struct CPoolNode
{
    CPoolNode* pNext;
};

// Records are particles; a free record holds the link of the free list.
const int kRecordBytes = int(((sizeof(CPyroParticle) > sizeof(CPoolNode) ? sizeof(CPyroParticle) : sizeof(CPoolNode)) +
                              alignof(CPyroParticle) - 1) /
                             alignof(CPyroParticle) * alignof(CPyroParticle));

struct CPool
{
    Engine::CBlockChain* pBlocks = nullptr;
    CPoolNode* pNodeFree = nullptr;
    // Falls only when the last library goes; freeing records leaves it unchanged.
    int32_t nBlocks = 0;
    int32_t nLibraries = 0;
};

CPool& pool()
{
    static CPool instance;
    return instance;
}
} // namespace

void* CPyroParticlePool::Alloc()
{
    CPool& p = pool();
    if (!p.pNodeFree)
    {
        Engine::CBlockChain* block = Engine::CBlockChain::Create(p.pBlocks, kBlockRecords, kRecordBytes);
        ++p.nBlocks;
        // Threaded so that the block's first record is handed out first.
        auto* bytes = static_cast<uint8_t*>(block->data());
        // Runs backwards because each push becomes the new head: record 63 goes in first and
        // record 0 last, leaving the list as 0, 1, ... 63.
        for (int i = kBlockRecords - 1; i >= 0; --i)
        {
            auto* node = reinterpret_cast<CPoolNode*>(bytes + size_t(i) * size_t(kRecordBytes));
            node->pNext = p.pNodeFree;
            p.pNodeFree = node;
        }
    }
    assert(p.pNodeFree != NULL && "m_pNodeFree != NULL");
    CPoolNode* node = p.pNodeFree;
    p.pNodeFree = node->pNext;
    return node;
}

// The record becomes the new head, so the next Alloc returns it first. It must be non-null and
// come from Alloc.
void CPyroParticlePool::Free(void* pRecord)
{
    CPool& p = pool();
    auto* node = static_cast<CPoolNode*>(pRecord);
    node->pNext = p.pNodeFree;
    p.pNodeFree = node;
}

int32_t CPyroParticlePool::GetNumBlocks()
{
    return pool().nBlocks;
}

void CPyroParticlePool::AddLibrary()
{
    ++pool().nLibraries;
}

void CPyroParticlePool::RemoveLibrary()
{
    CPool& p = pool();
    if (--p.nLibraries > 0)
        return;
    if (p.pBlocks)
        p.pBlocks->FreeChain();
    // Clears the free list too, which would otherwise point into the freed blocks; a later library
    // starts with an empty pool.
    p = CPool();
}

CPyroFileIO::CPyroFileIO(IPyroFileIO& stream) : m_Stream(stream)
{
    // The caller's position is restored after measuring, so an effect may begin partway through a
    // stream. The size still counts from the stream's start, as Tell does, so the effect must run
    // to the stream's end.
    const int64_t position = stream.Tell();
    stream.Seek(0, 2);
    m_nSize = stream.Tell();
    stream.Seek(position, 0);
}

int64_t CPyroFileIO::Seek(int64_t nOffset, int32_t nOrigin)
{
    m_Stream.Seek(nOffset, nOrigin);
    return m_Stream.Tell();
}

CPyroParticleLibrary::CPyroParticleLibrary(int32_t nFlags) : m_nFlags(nFlags)
{
    CPyroParticlePool::AddLibrary();
}

CPyroParticleLibrary::~CPyroParticleLibrary()
{
    DestroyDeviceObjects();
    CPyroParticlePool::RemoveLibrary();
}

int32_t CPyroParticleLibrary::GetVertexSize() const
{
    // Tests the same flag as GetVertexFormat; the two must change together.
    return (m_nFlags & PYRO_LIBRARY_NO_RHW) ? 24 : 28;
}

uint32_t CPyroParticleLibrary::GetVertexFormat() const
{
    using PyroGraphics::IVertexBuffer;
    const uint32_t format = IVertexBuffer::VF_POSITION | IVertexBuffer::VF_DIFFUSE | IVertexBuffer::VF_TEXTURE0;
    return (m_nFlags & PYRO_LIBRARY_NO_RHW) ? format : format | IVertexBuffer::VF_RHW;
}

void CPyroParticleLibrary::CreateDeviceObjects(PyroGraphics::IDevice* pDevice, IPyroBitmapsFileLoader* pLoader)
{
    assert(pDevice);
    DestroyDeviceObjects();
    m_pDevice = pDevice;
    m_pBitmapsFileLoader = pLoader;
    if (!pDevice)
        return;
    m_bRGBAColors = pDevice->UsesRGBAColors();
    PyroGraphics::IVertexBuffer2* buffer = nullptr;
    const int32_t result =
        pDevice->CreateVertexBuffer2(&buffer, kBatchCapacity * 4, GetVertexSize(), GetVertexFormat(), 0);
    // Owned before the result is checked, so a buffer handed back by a failed call is released as
    // well.
    m_pVertexBuffer.reset(buffer);
    if (result < 0)
    {
        m_pVertexBuffer.reset();
        throw PyroGraphics::CPyroGraphicsException(result, "Can't particles vertex buffer");
    }
    // Holds one full pass: 28 * 4 * 512 = 57344 bytes with RHW.
    m_pVertexMemory.reset(new uint8_t[size_t(GetVertexSize()) * 4 * kBatchCapacity]);
    m_nBufferPosition = 0;
    m_nPendingQuads = 0;
}

// Quads still pending are dropped, not drawn. Repeated calls do no harm.
void CPyroParticleLibrary::DestroyDeviceObjects()
{
    m_pVertexMemory.reset();
    m_pVertexBuffer.reset();
    m_nBufferPosition = 0;
    m_nPendingQuads = 0;
}

uint8_t* CPyroParticleLibrary::BeginQuad()
{
    // The pass through the buffer is full: draw what waits and start over at its beginning.
    if (m_nBufferPosition / 4 + m_nPendingQuads == kBatchCapacity)
    {
        // With 300 quads in the buffer (position 1200) and 212 pending, the sum is 512. Flush must
        // come before the reset, since it places those 212 at the old position.
        Flush();
        m_nBufferPosition = 0;
    }
    return m_pVertexMemory.get() + size_t(m_nPendingQuads++) * 4 * size_t(GetVertexSize());
}

void CPyroParticleLibrary::Flush()
{
    if (m_nPendingQuads == 0)
        return;
    const int32_t vertexSize = GetVertexSize();
    const int32_t quads = m_nPendingQuads;
    // Cleared before anything can throw, so a failed batch is dropped rather than drawn by the
    // next Flush.
    m_nPendingQuads = 0;
    const int32_t result = m_pVertexBuffer->SetData(m_pVertexMemory.get(), m_nBufferPosition * vertexSize,
                                                    quads * 4 * vertexSize, m_nBufferPosition == 0);
    if (result < 0)
        throw PyroGraphics::CPyroGraphicsException(result, "Can't copy data to particles vertex buffer");
    m_pDevice->RenderQuads2(m_pVertexBuffer.get(), m_nBufferPosition / 4, quads, 0);
    // Later batches are appended behind this one, leaving vertices already submitted for drawing
    // untouched until the pass wraps.
    m_nBufferPosition += quads * 4;
}

IPyroFile* CPyroParticleLibrary::LoadPyroFile(const char* pPath)
{
    Engine::CFile file;
    if (!pPath || !file.Open(pPath))
        throw CPyroException("Unable to open .pyro file '%s'", pPath ? pPath : "");
    // Whatever ends the load, the half-made file goes with it.
    std::unique_ptr<CPyroFile> pyro(new CPyroFile(this));
    Engine::CArchive archive(file);
    pyro->Deserialize(archive);
    if (file.Tell() != file.GetSize())
        throw CPyroException("Invalid or corrupted .pyro file '%s'", pPath);
    return pyro.release();
}

IPyroFile* CPyroParticleLibrary::LoadPyroFile(IPyroFileIO* pStream)
{
    assert(pStream);
    if (!pStream)
        throw CPyroException("Invalid or corrupted .pyro file ");
    CPyroFileIO io(*pStream);
    std::unique_ptr<CPyroFile> pyro(new CPyroFile(this));
    try
    {
        Engine::CArchive archive(io);
        pyro->Deserialize(archive);
    }
    catch (const Engine::CException& e)
    {
        // Callers of this overload see reader errors as CPyroException. The "%s" keeps percent
        // signs in the message from being taken as format codes.
        throw CPyroException("%s", e.GetMessage());
    }
    if (io.Tell() != io.GetSize())
        throw CPyroException("Invalid or corrupted .pyro file ");
    // Ownership passes to the caller only here; an earlier throw deletes the file.
    return pyro.release();
}

IPyroParticleLibrary* NewParticleLibrary(int32_t nVersion, int32_t nFlags)
{
    // The match must be exact, down to the lowest byte. The message unpacks 0x00010203 as 1.2.3.
    if (nVersion != PYRO_SDK_VERSION)
        throw CPyroException("Incompatible Pyro.dll and SDK version (DLL = %d.%d.%d, SDK = %d.%d.%d)",
                             (nVersion >> 16) & 0xFFFF, (nVersion >> 8) & 0xFF, nVersion & 0xFF,
                             (PYRO_SDK_VERSION >> 16) & 0xFFFF, (PYRO_SDK_VERSION >> 8) & 0xFF,
                             PYRO_SDK_VERSION & 0xFF);
    return new CPyroParticleLibrary(nFlags);
}

void DeleteParticleLibrary(IPyroParticleLibrary* pLibrary)
{
    delete pLibrary;
}

} // namespace PyroParticles
