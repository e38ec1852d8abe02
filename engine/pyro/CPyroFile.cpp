/*
 * Loads and writes particle effect files, makes the textures of their animated bitmaps and draws
 * several emitters of one effect together. Loading follows the order in which records depend on
 * each other: mesh shapes, then bitmaps, then the emitter prototypes that use them. Textures come
 * later, from CreateDeviceObjects, which needs a library with a device and may be called again
 * after DestroyDeviceObjects. Bitmaps and prototypes are held through unique pointers, so the raw
 * pointers handed out stay good until the file is destroyed. Errors are thrown without rollback,
 * so a failed load leaves the file partly filled.
 */
#include "engine/pyro/CPyroFile.h"

#include "engine/pyro/CArchive.h"
#include "engine/pyro/CPyroParticleEmitter.h"
#include "engine/pyro/CPyroParticleLibrary.h"
#include "engine/pyro/DeviceBitmap.h"
#include "engine/pyro/Exceptions.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace PyroParticles
{

using Engine::CArchive;

namespace
{
// The fewest bytes of a stored bitmap record (empty name, no frames) and of an empty embedded frame.
const int64_t kMinBitmapBytes = 1 + 4 + 4 + 4 + 4 + 2;
// The image's byte count, then width and height as floats.
const int64_t kMinFrameBytes = 4 + 8;
// The trailing values of every accepted file: one word, then three groups of four.
const int64_t kTrailingBytes = 4 + 48;

// The external-frames flag of a bitmap record.
const uint32_t kExternalFrames = 1;
} // namespace

// The loader is remembered only once Open has succeeded, so a load that fails later still gives
// the bitmaps file back here.
CPyroBitmap::~CPyroBitmap()
{
    if (m_pBitmapsFile && m_pLoader)
        m_pLoader->Release(m_pBitmapsFile);
}

// The returned reference lasts until the next AddFrame, which may move the frames unless their
// space was reserved.
CPyroBitmapFrame& CPyroBitmap::AddFrame()
{
    CPyroBitmapFrame& frame = Frames.emplace_back();
    frame.pBitmap = this;
    return frame;
}

// Must run on a bitmap without frames. The layout depends on the version: before 0x28000 the frame
// count comes ahead of the name; from 0x28000 on it follows the flags word, and is absent when the
// frames are external.
void CPyroBitmap::Deserialize(CArchive& archive, int32_t nVersion)
{
    assert(Frames.empty());
    int32_t frames = 0;
    if (nVersion < 0x28000)
        frames = archive.ReadCount(kMinFrameBytes);
    archive.ReadString(Name);
    nId = archive.ReadUInt32();
    bool external = false;
    if (nVersion >= 0x28000)
    {
        external = archive.ReadUInt32() & kExternalFrames;
        if (external)
        {
            Engine::CStringBase fileName;
            archive.ReadString(fileName);
            CPyroParticleLibrary* library = m_pFile->GetLibrary();
            IPyroBitmapsFileLoader* loader = library ? library->GetBitmapsFileLoader() : nullptr;
            if (!loader)
                throw CPyroException("Bitmap '%s' keeps its frames in '%s', and no bitmaps-file loader is set",
                                     Name.c_str(), fileName.c_str());
            m_pBitmapsFile = loader->Open(fileName, Name);
            if (!m_pBitmapsFile)
                throw CPyroException("Unable to open bitmaps file '%s' of bitmap '%s'", fileName.c_str(), Name.c_str());
            m_pLoader = loader;
            // These frames hold no image bytes. Their size and texture coordinates keep the
            // defaults until CreateFrameTexture asks the bitmaps file for them.
            const int32_t count = m_pBitmapsFile->GetNumFrames(Name);
            for (int32_t i = 0; i < count; ++i)
                AddFrame();
        }
        else
            frames = archive.ReadCount(kMinFrameBytes);
    }
    if (!external)
    {
        // The count is known, so reserving keeps the frames from being moved while they are
        // filled.
        Frames.reserve(size_t(frames));
        for (int32_t i = 0; i < frames; ++i)
        {
            CPyroBitmapFrame& frame = AddFrame();
            frame.Image.resize(size_t(archive.ReadCount(1)));
            if (!frame.Image.empty())
                archive.Read(frame.Image.data(), int64_t(frame.Image.size()));
            frame.fWidth = archive.ReadFloat();
            frame.fHeight = archive.ReadFloat();
        }
    }
    nLoopCount = archive.ReadInt32();
    fFrameRate = archive.ReadFloat();
    bReverse = archive.ReadBool8();
    bPingPong = archive.ReadBool8();
    // Files older than 0x25000 have no byte for this; reading one would shift everything that
    // follows.
    bRandomStartFrame = nVersion >= 0x25000 ? archive.ReadBool8() : false;
}

// Field order must match what Deserialize expects for version 0x28000, whatever version the bitmap
// was loaded from.
void CPyroBitmap::Serialize(CArchive& archive) const
{
    if (m_pBitmapsFile)
        throw CPyroException("Bitmap '%s' keeps its frames in a bitmaps file, which the writer cannot store",
                             Name.c_str());
    archive.WriteString(Name);
    archive.WriteUInt32(nId);
    // The flags word: zero marks the frames as embedded, so the count and the images follow.
    archive.WriteUInt32(0);
    archive.WriteUInt32(uint32_t(Frames.size()));
    for (const CPyroBitmapFrame& frame : Frames)
    {
        archive.WriteUInt32(uint32_t(frame.Image.size()));
        archive.Write(frame.Image.data(), int64_t(frame.Image.size()));
        archive.WriteFloat(frame.fWidth);
        archive.WriteFloat(frame.fHeight);
    }
    archive.WriteInt32(nLoopCount);
    archive.WriteFloat(fFrameRate);
    archive.WriteUInt8(bReverse);
    archive.WriteUInt8(bPingPong);
    archive.WriteUInt8(bRandomStartFrame);
}

// Works on a position counted from frame 0, made of the start frame plus the frames played, then
// folds it into the frame range. Ping-pong with 4 frames has a period of 3: from frame 0, 4 steps
// give position 4, cycle 1, remainder 1, and the odd cycle mirrors that to frame 2. The sequence
// is 0 1 2 3 2 1 0.
int32_t CPyroBitmap::GetAnimationFrame(int32_t nStartFrame, float s) const
{
    const int32_t n = GetNumFrames();
    assert(n > 0 && "nFrames > 0");
    // Also keeps the ping-pong period, n - 1, from being zero in the divisions below.
    if (n <= 1)
        return 0;
    // A start frame out of range means the last frame.
    const int32_t f0 = nStartFrame >= 0 && nStartFrame < n ? nStartFrame : n - 1;
    if (fFrameRate == 0)
        return f0;
    const uint32_t period = uint32_t(bPingPong ? n - 1 : n);
    // Frames played so far, as an unsigned count; anything that is not a finite count plays none.
    const double played = double(fFrameRate) * double(s);
    // NaN fails the comparisons, and the upper bound keeps the conversion to an integer defined.
    // The 64-bit sum below cannot overflow.
    const uint64_t steps = played >= 1 && played < 4294967296.0 ? uint64_t(played) : 0;
    const uint64_t pos = uint64_t(f0) + steps;
    const uint64_t cycle = pos / period;
    // A ping-pong play is there and back, so two cycles. The start frame counts towards the first
    // play: with 4 frames and no ping-pong, starting on frame 3, one step already completes it.
    const uint64_t plays = bPingPong ? cycle / 2 : cycle;
    if (nLoopCount > 0 && plays >= uint64_t(nLoopCount))
        return 0;
    int32_t frame = int32_t(pos % period);
    if (bPingPong && (cycle & 1))
        frame = n - 1 - frame;
    // Mirrored last, on top of any ping-pong: with 4 frames, position 0 shows frame 3. The early
    // returns above are not mirrored.
    if (bReverse)
        frame = n - 1 - frame;
    return frame;
}

CPyroFile::CPyroFile(CPyroParticleLibrary* pLibrary) : m_pLibrary(pLibrary) {}

// Members go in reverse order of declaration: prototypes, bitmaps, then meshes. Bitmaps may call
// Release on their loader here, so a loader that opened a bitmaps file must outlive this object.
CPyroFile::~CPyroFile() = default;

CPyroBitmap& CPyroFile::AddBitmap()
{
    m_Bitmaps.push_back(std::make_unique<CPyroBitmap>(this));
    return *m_Bitmaps.back();
}

CPyroParticleEmitterPrototype& CPyroFile::AddPrototype()
{
    m_Prototypes.push_back(std::make_unique<CPyroParticleEmitterPrototype>(this, nullptr));
    return *m_Prototypes.back();
}

CPyroBitmap* CPyroFile::FindBitmap(uint32_t nId) const
{
    for (const auto& bitmap : m_Bitmaps)
        if (bitmap->nId == nId)
            return bitmap.get();
    return nullptr;
}

// Walks the prototypes anew on every call, so asking for each bitmap costs bitmaps times
// prototypes.
bool CPyroFile::IsBitmapUsed(const CPyroBitmap* pBitmap) const
{
    CPyroParticleShapeIsUsedVisitor visitor(pBitmap);
    for (const auto& prototype : m_Prototypes)
        prototype->Accept(visitor);
    return visitor.IsFound();
}

void CPyroFile::Deserialize(CArchive& archive)
{
    if (archive.ReadUInt32() != kMagic)
        throw CPyroException("Invalid .pyro file ID");
    const int32_t version = archive.ReadInt32();
    if (version < kOldestVersion)
        throw CPyroException("File was saved using old Pyro editor. Please, update this .pyro file.");
    if (version > kVersion)
        throw CPyroException(
            "File was saved using new Pyro editor. Please, make sure your are using SDK from the same distribution.");
    m_nVersion = version;

    // Meshes and bitmaps come before the prototypes because layers look up meshes by id while they
    // are read, and an unknown mesh id fails the load.
    m_Meshes.Deserialize(archive, version);
    const int32_t bitmaps = archive.ReadCount(kMinBitmapBytes);
    for (int32_t i = 0; i < bitmaps; ++i)
        AddBitmap().Deserialize(archive, version);
    const int32_t prototypes = archive.ReadCount(CPyroParticleEmitterPrototype::GetMinStoredBytes(version));
    for (int32_t i = 0; i < prototypes; ++i)
        AddPrototype().Deserialize(archive, version, 0);

    // Without a library the flags are 0, so unused frames are dropped.
    const int32_t flags = m_pLibrary ? m_pLibrary->GetFlags() : 0;
    // Has to wait until the prototypes are read, since they decide what is used. Only the frames
    // go; the bitmap record stays and can still be found by its id.
    if (!(flags & PYRO_LIBRARY_KEEP_UNUSED_BITMAPS))
        for (const auto& bitmap : m_Bitmaps)
            if (!IsBitmapUsed(bitmap.get()))
                bitmap->Frames.clear();
    if (m_pLibrary && m_pLibrary->GetDevice())
        m_Meshes.CreateMeshBuffers(*m_pLibrary->GetDevice());

    // The values are read and dropped, but they must be there: a file that ends early fails the
    // load.
    uint8_t trailing[kTrailingBytes];
    archive.Read(trailing, kTrailingBytes);
}

// Stamps the current version, not the one that was loaded, because the bitmap records are written
// in that layout. A throw from a bitmap or prototype leaves the archive partly written.
void CPyroFile::Serialize(CArchive& archive) const
{
    archive.WriteUInt32(kMagic);
    archive.WriteInt32(kVersion);
    // The mesh section: bitmaps, materials, objects and meshes, all empty.
    for (int i = 0; i < 4; ++i)
        archive.WriteUInt32(0);
    archive.WriteUInt32(uint32_t(m_Bitmaps.size()));
    for (const auto& bitmap : m_Bitmaps)
        bitmap->Serialize(archive);
    archive.WriteUInt32(uint32_t(m_Prototypes.size()));
    for (const auto& prototype : m_Prototypes)
        prototype->Serialize(archive);
    const uint8_t trailing[kTrailingBytes] = {};
    archive.Write(trailing, kTrailingBytes);
}

// Needs a library with a device. The texture comes either ready-made from the bitmaps file or from
// decoding the embedded image; failure throws and leaves the frame without a new texture.
void CPyroFile::CreateFrameTexture(CPyroBitmap& bitmap, int32_t nFrame)
{
    PyroGraphics::IDevice& device = *m_pLibrary->GetDevice();
    CPyroBitmapFrame& frame = bitmap.Frames[size_t(nFrame)];
    if (IPyroBitmapsFile* file = bitmap.GetBitmapsFile())
    {
        int32_t width = 0, height = 0;
        PyroGraphics::ITexture* texture =
            file->GetFrameTexture(bitmap.Name, nFrame, &width, &height, &frame.uA, &frame.vA, &frame.uB, &frame.vB);
        if (!texture)
            throw PyroGraphics::CPyroGraphicsException(-1, "Can't create shape texture");
        // The frame now owns the texture, also when it came from a bitmaps file.
        frame.pTexture.reset(texture);
        // The longer side becomes 64, as embedded frames are stored.
        if (width > 0 && height > 0)
        {
            // A 128 by 32 picture becomes 64 by 16; a square one takes the other branch and
            // becomes 64 by 64. If no size was reported, the frame keeps the size it had.
            if (height < width)
            {
                frame.fWidth = 64;
                frame.fHeight = float(height) / float(width) * 64;
            }
            else
            {
                frame.fWidth = float(width) / float(height) * 64;
                frame.fHeight = 64;
            }
        }
        return;
    }

    PyroGraphics::CBitmap* deviceBitmap = nullptr;
    int32_t result = LoadDeviceBitmap(device, m_pLibrary->GetFlags(), &deviceBitmap, frame.Image.data(),
                                      int32_t(frame.Image.size()));
    if (result < 0)
        throw PyroGraphics::CPyroGraphicsException(result, "Can't create shape texture");
    PyroGraphics::ITexture* texture = nullptr;
    result = device.CreateTexture(&texture, deviceBitmap);
    // The device bitmap is only a step on the way. Freeing it before the result is checked covers
    // the failure path too.
    FreeDeviceBitmap(deviceBitmap);
    // Owned before the check, so a texture handed back along with an error is released by the
    // throw.
    std::unique_ptr<PyroGraphics::ITexture> made(texture);
    if (result < 0)
        throw PyroGraphics::CPyroGraphicsException(result, "Can't create shape texture");
    frame.pTexture = std::move(made);
}

// Frames that already have a texture are skipped, so a call after a failure goes on with those
// still missing. The mesh bitmaps are made anew each time.
void CPyroFile::CreateDeviceObjects()
{
    assert(m_pLibrary && m_pLibrary->GetDevice());
    if (!m_pLibrary || !m_pLibrary->GetDevice())
        return;
    const bool keepUnused = m_pLibrary->GetFlags() & PYRO_LIBRARY_KEEP_UNUSED_BITMAPS;
    for (const auto& bitmap : m_Bitmaps)
    {
        // Loading has already emptied unused bitmaps; this also covers bitmaps added afterwards
        // through AddBitmap.
        if (!keepUnused && !IsBitmapUsed(bitmap.get()))
            continue;
        for (int32_t i = 0; i < bitmap->GetNumFrames(); ++i)
            if (!bitmap->Frames[size_t(i)].pTexture)
                CreateFrameTexture(*bitmap, i);
    }
    m_Meshes.CreateDeviceObjects(*m_pLibrary->GetDevice(), m_pLibrary->GetFlags());
}

// Image bytes and opened bitmaps files stay, so CreateDeviceObjects can make the textures again.
void CPyroFile::DestroyDeviceObjects()
{
    for (const auto& bitmap : m_Bitmaps)
        for (CPyroBitmapFrame& frame : bitmap->Frames)
            frame.pTexture.reset();
}

// The texture objects stay in their frames, so a following CreateDeviceObjects passes over them.
void CPyroFile::InvalidateDeviceObjects()
{
    for (const auto& bitmap : m_Bitmaps)
        for (CPyroBitmapFrame& frame : bitmap->Frames)
            if (frame.pTexture)
                frame.pTexture->Invalidate();
}

// Both pointers must be valid. Frames without a texture add nothing.
void CPyroFile::GetTextureMemory(int32_t* pA, int32_t* pB) const
{
    int32_t sumA = 0, sumB = 0;
    for (const auto& bitmap : m_Bitmaps)
        for (const CPyroBitmapFrame& frame : bitmap->Frames)
            if (frame.pTexture)
            {
                int32_t a = 0, b = 0;
                frame.pTexture->GetMemoryUsage(&a, &b);
                sumA += a;
                sumB += b;
            }
    *pA = sumA;
    *pB = sumB;
}

// The match is exact, including case, and the first prototype with the name wins. Sub-emitters are
// not searched.
CPyroParticleEmitterPrototype* CPyroFile::FindEmitter(const char* pName) const
{
    if (!pName)
        return nullptr;
    for (const auto& prototype : m_Prototypes)
        if (std::strcmp(prototype->Name.c_str(), pName) == 0)
            return prototype.get();
    return nullptr;
}

CPyroParticleEmitterPrototype* CPyroFile::GetEmitter(int32_t nIndex) const
{
    assert(nIndex >= 0 && nIndex < GetNumEmitters() && "nObject >= 0 && nObject < m_nObjects");
    // Where asserts are compiled out, a bad index gives null.
    return nIndex >= 0 && nIndex < GetNumEmitters() ? m_Prototypes[size_t(nIndex)].get() : nullptr;
}

// The file keeps no pointer to the new emitter, which uses a prototype owned by this file, so the
// file must outlive it.
IPyroParticleEmitter* CPyroFile::CreateEmitter(const char* pName)
{
    CPyroParticleEmitterPrototype* prototype = FindEmitter(pName);
    if (!prototype)
        throw CPyroException("Unable to find Pyro emitter '%s'", pName ? pName : "");
    return new CPyroParticleEmitter(prototype, nullptr);
}

// Draws layer by layer across the emitters instead of emitter by emitter: for each layer the
// particle lists are chained into one and drawn by a single RenderLayer call. The emitters must
// share one prototype, because the first one's layer count indexes the states of the others.
// Returns the sum of what RenderLayer reports.
int32_t CPyroFile::RenderEmitters(IPyroParticleEmitterList& list)
{
    const int32_t n = list.GetNumEmitters();
    if (n <= 0)
        return 0;
    if (n == 1)
        return list.GetEmitter(0)->Render();

    std::vector<CPyroParticleEmitter*> emitters;
    for (int32_t i = 0; i < n; ++i)
    {
        auto* emitter = static_cast<CPyroParticleEmitter*>(list.GetEmitter(i));
        assert(emitter->GetPrototype() == static_cast<CPyroParticleEmitter*>(list.GetEmitter(0))->GetPrototype());
        emitters.push_back(emitter);
    }

    int32_t drawn = 0;
    const size_t layers = emitters[0]->GetLayerStates().size();
    std::vector<CPyroParticleLayerState*> lists;
    for (size_t i = 0; i < layers; ++i)
    {
        lists.clear();
        // Empty lists are left out, since joining dereferences the head and tail of every list in
        // it.
        for (CPyroParticleEmitter* emitter : emitters)
            if (emitter->GetLayerStates()[i].pHead)
                lists.push_back(&emitter->GetLayerStates()[i]);
        if (lists.empty())
            continue;
        // The lists are joined only while they are drawn, also when drawing throws.
        struct CJoin
        {
            std::vector<CPyroParticleLayerState*>& lists;
            explicit CJoin(std::vector<CPyroParticleLayerState*>& l) : lists(l)
            {
                // With lists a1 a2 and b1, a2 gets b1 as next and b1 gets a2 as previous, so a
                // walk from a1 reaches b1. The heads and tails held by the layer states are not
                // changed.
                for (size_t k = 1; k < lists.size(); ++k)
                {
                    lists[k - 1]->pTail->pNext = lists[k]->pHead;
                    lists[k]->pHead->pPrev = lists[k - 1]->pTail;
                }
            }
            ~CJoin()
            {
                // Cuts at the same heads and tails that were joined, so drawing must not change
                // them. It runs at the end of each pass, before the vector is cleared for the next
                // layer.
                for (size_t k = 1; k < lists.size(); ++k)
                {
                    lists[k - 1]->pTail->pNext = nullptr;
                    lists[k]->pHead->pPrev = nullptr;
                }
            }
        } join(lists);
        CPyroParticleLayerState& first = *lists.front();
        // The emitter of the first non-empty list draws the whole chain, from its own head to the
        // last list's tail.
        drawn += first.pEmitter->RenderLayer(first, first.pHead, lists.back()->pTail, -1, 0);
    }
    return drawn;
}

} // namespace PyroParticles
