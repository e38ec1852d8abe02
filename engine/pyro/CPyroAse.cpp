/*
 * Loads the meshes that particle effects use, links their records and builds the device resources
 * to draw them. Deserialize reads bitmaps, materials, objects and meshes in that order, because
 * each kind looks up ids among those already loaded and keeps plain pointers to them.
 * CreateMeshBuffers and CreateDeviceObjects then turn the loaded data into vertex buffers and
 * textures. A CMeshRefList is read after the meshes it names, and its entries point into the same
 * CPyroAse. Bad ids, indices and device failures are reported by exceptions.
 */
#include "engine/pyro/CPyroAse.h"

#include "engine/pyro/CArchive.h"
#include "engine/pyro/DeviceBitmap.h"
#include "engine/pyro/Exceptions.h"

#include <cstring>

namespace PyroParticles
{

using Engine::CArchive;

namespace
{
// The fewest bytes each stored record can take, to check counts against what is left.
const int64_t kMinBitmapBytes = 4 + 1 + 4;
// The last two fours are the flags for the two maps; a material may have neither, so the maps
// themselves add nothing to the minimum.
const int64_t kMinMaterialBytes = 4 + 13 * 4 + 4 + 4;
// Type, id, one byte for the name, a 12-float transform, then the vertex, face and channel counts
// and the material id: 73 bytes for an object with an empty mesh.
const int64_t kMinObjectBytes = 4 + 4 + 1 + 12 * 4 + 4 + 4 + 4 + 4;
// Mesh id, object id and three scale factors, 20 bytes in all.
const int64_t kMinMeshBytes = 4 + 4 + 3 * 4;
// Mesh id, weight, scale and rotation flag, 16 bytes in all.
const int64_t kMinMeshRefBytes = 4 + 4 + 4 + 4;

// The count is checked against 12 bytes per face, three 32-bit indices, before memory is reserved.
// The indices themselves are not checked here; callers pass the faces to faceOutside once they
// know the vertex count.
void readFaces(CArchive& archive, std::vector<CPyroAse::CFace>& faces)
{
    faces.resize(size_t(archive.ReadCount(12)));
    for (CPyroAse::CFace& f : faces)
    {
        f.a = archive.ReadUInt32();
        f.b = archive.ReadUInt32();
        f.c = archive.ReadUInt32();
    }
}

void writeFaces(CArchive& archive, const std::vector<CPyroAse::CFace>& faces)
{
    archive.WriteUInt32(uint32_t(faces.size()));
    for (const CPyroAse::CFace& f : faces)
    {
        archive.WriteUInt32(f.a);
        archive.WriteUInt32(f.b);
        archive.WriteUInt32(f.c);
    }
}

// The first face with an index at or past count, or -1.
int64_t faceOutside(const std::vector<CPyroAse::CFace>& faces, size_t count)
{
    for (size_t i = 0; i < faces.size(); ++i)
        if (faces[i].a >= count || faces[i].b >= count || faces[i].c >= count)
            return int64_t(i);
    return -1;
}

// Linear search in which the first of several records with the same id wins. Callers name T
// explicitly, because it could not be deduced from the lambda they pass as idOf.
template <class T> T* findById(std::vector<T>& records, uint32_t id, uint32_t (*idOf)(const T&))
{
    for (T& record : records)
        if (idOf(record) == id)
            return &record;
    return nullptr;
}
} // namespace

// The device bitmap is a raw owning pointer, so the source must give it up or both destructors
// would free it.
CPyroAse::CMeshBitmap::CMeshBitmap(CMeshBitmap&& other) noexcept
    : pOwner(other.pOwner), nId(other.nId), Name(other.Name), pImage(std::move(other.pImage)),
      nImageBytes(other.nImageBytes), pDeviceBitmap(other.pDeviceBitmap)
{
    other.pDeviceBitmap = nullptr;
}

CPyroAse::CMeshBitmap::~CMeshBitmap()
{
    FreeDeviceBitmap(pDeviceBitmap);
}

// Writes id, name and transform in the order Deserialize reads them. The type word in front of
// each object belongs to the surrounding list, not to the object.
void CPyroAse::CObject::Serialize(CArchive& archive) const
{
    archive.WriteInt32(m_nId);
    archive.WriteString(m_Name);
    for (const auto& row : m_Transform.m)
        for (float value : row)
            archive.WriteFloat(value);
}

void CPyroAse::CObject::Deserialize(CArchive& archive, int32_t)
{
    m_nId = archive.ReadInt32();
    archive.ReadString(m_Name);
    for (auto& row : m_Transform.m)
        for (float& value : row)
            value = archive.ReadFloat();
}

void CPyroAse::CGeomObject::Serialize(CArchive& archive) const
{
    CObject::Serialize(archive);
    archive.WriteUInt32(uint32_t(m_Mesh.Vertices.size()));
    for (const CVertex& v : m_Mesh.Vertices)
    {
        archive.WriteFloat(v.x);
        archive.WriteFloat(v.y);
        archive.WriteFloat(v.z);
    }
    writeFaces(archive, m_Mesh.Faces);
    // The full number of channels is written even when some are empty, each then taking two zero
    // counts. The reader accepts fewer.
    archive.WriteUInt32(kChannels);
    for (const CMapChannel& channel : m_Mesh.Channels)
    {
        archive.WriteUInt32(uint32_t(channel.TexVertices.size()));
        for (const CTexVertex& t : channel.TexVertices)
        {
            archive.WriteFloat(t.u);
            archive.WriteFloat(t.v);
        }
        writeFaces(archive, channel.TexFaces);
    }
    // Id 0 stands for no material, so a material whose own id is 0 would not be found again on
    // loading.
    archive.WriteUInt32(m_pMaterial ? m_pMaterial->GetId() : 0);
}

// Checks every vertex and texture index while loading, because BuildVertexBuffer uses them without
// a further test. The owner's materials must already be loaded for the lookup at the end.
void CPyroAse::CGeomObject::Deserialize(CArchive& archive, int32_t nVersion)
{
    CObject::Deserialize(archive, nVersion);
    m_Mesh.Vertices.resize(size_t(archive.ReadCount(12)));
    for (CVertex& v : m_Mesh.Vertices)
    {
        v.x = archive.ReadFloat();
        v.y = archive.ReadFloat();
        v.z = archive.ReadFloat();
    }
    readFaces(archive, m_Mesh.Faces);
    const int64_t badFace = faceOutside(m_Mesh.Faces, m_Mesh.Vertices.size());
    if (badFace >= 0)
        throw CPyroException("Mesh object %d: face %lld uses a vertex past its %zu vertices", m_nId, (long long)badFace,
                             m_Mesh.Vertices.size());

    const uint32_t channels = archive.ReadUInt32();
    // The channels live in an array of kChannels entries, so a larger count must be refused before
    // the loop indexes it.
    if (channels > uint32_t(kChannels))
        throw CPyroException("Mesh object %d has %u mapping channels (at most %d)", m_nId, channels, kChannels);
    for (uint32_t c = 0; c < channels; ++c)
    {
        CMapChannel& channel = m_Mesh.Channels[c];
        channel.TexVertices.resize(size_t(archive.ReadCount(8)));
        for (CTexVertex& t : channel.TexVertices)
        {
            t.u = archive.ReadFloat();
            t.v = archive.ReadFloat();
        }
        readFaces(archive, channel.TexFaces);
        const int64_t badTexFace = faceOutside(channel.TexFaces, channel.TexVertices.size());
        if (badTexFace >= 0)
            throw CPyroException("Mesh object %d: texture face %lld of channel %u uses a texture vertex past its %zu",
                                 m_nId, (long long)badTexFace, c, channel.TexVertices.size());
    }

    const uint32_t materialId = archive.ReadUInt32();
    m_pMaterial = nullptr;
    if (materialId != 0 && !(m_pMaterial = m_pOwner->FindMaterial(materialId)))
        throw CPyroException("Mesh object %d refers to unknown material %u", m_nId, materialId);
}

// Expands the mesh into three separate vertices per face, since a corner has one index for its
// position and another for its texture coordinates, and a vertex buffer has no room for such
// pairs. A cube of 12 triangles becomes 36 vertices. The object's transform is not applied to the
// positions.
void CPyroAse::CGeomObject::BuildVertexBuffer(PyroGraphics::IDevice& device)
{
    const std::vector<CFace>& faces = m_Mesh.Faces;
    const CMapChannel& channel = m_Mesh.Channels[0];
    // Texture face f belongs to face f, so there must be at least as many; surplus texture faces
    // are ignored.
    if (channel.TexFaces.size() < faces.size())
        throw CPyroException("Mesh object %d has %zu faces but %zu texture faces in channel 0", m_nId, faces.size(),
                             channel.TexFaces.size());
    const int64_t vertexCount = int64_t(faces.size()) * 3;
    const int64_t bytes = vertexCount * kMeshVertexSize;
    // The device takes counts and sizes as 32-bit integers, so the 64-bit size is checked before
    // it is narrowed in the calls below.
    if (bytes > INT32_MAX)
        throw CPyroException("Mesh object %d has too many faces (%zu)", m_nId, faces.size());

    PyroGraphics::IVertexBuffer2* created = nullptr;
    int32_t result = device.CreateVertexBuffer2(&created, int32_t(vertexCount), kMeshVertexSize, kMeshVertexFormat, 0);
    // Takes ownership before the result is tested, so a buffer is released whichever exception
    // leaves this method.
    std::unique_ptr<PyroGraphics::IVertexBuffer2> buffer(created);
    if (result < 0)
        throw PyroGraphics::CPyroGraphicsException(result, "Unable to create mesh vertex buffer");

    std::vector<uint8_t> staging(static_cast<size_t>(bytes));
    uint8_t* out = staging.data();
    for (size_t f = 0; f < faces.size(); ++f)
    {
        const uint32_t corners[3] = {faces[f].a, faces[f].b, faces[f].c};
        const CFace& texFace = channel.TexFaces[f];
        const uint32_t texCorners[3] = {texFace.a, texFace.b, texFace.c};
        // Each corner fills 24 bytes: position at 0, colour at 12, u at 16 and v at 20. This must
        // agree with kMeshVertexSize and kMeshVertexFormat.
        for (int k = 0; k < 3; ++k, out += kMeshVertexSize)
        {
            const CVertex& v = m_Mesh.Vertices[corners[k]];
            const CTexVertex& t = channel.TexVertices[texCorners[k]];
            const float position[3] = {v.x, v.y, v.z};
            // White is the same four bytes whether the device expects RGBA or another channel
            // order.
            const uint32_t white = 0xFFFFFFFFu;
            std::memcpy(out, position, 12);
            std::memcpy(out + 12, &white, 4);
            std::memcpy(out + 16, &t.u, 4);
            std::memcpy(out + 20, &t.v, 4);
        }
    }
    result = buffer->SetData(staging.data(), 0, int32_t(bytes), true);
    if (result < 0)
        throw PyroGraphics::CPyroGraphicsException(result, "Can't copy buffer data to mesh vertex buffer");
    // An object that two mesh records name is built twice: the newer buffer replaces (and frees) the older.
    m_Mesh.pVertexBuffer = std::move(buffer);
}

void CPyroAse::ReadMap(CArchive& archive, std::unique_ptr<CMap>& map)
{
    map = std::make_unique<CMap>();
    map->pOwner = this;
    for (uint32_t& value : map->Values)
        value = archive.ReadUInt32();
    const uint32_t bitmapId = archive.ReadUInt32();
    // No id means "no bitmap" here, not even 0; a material without a map says so by its flag
    // instead.
    if (!(map->pBitmap = FindBitmap(bitmapId)))
        throw CPyroException("Mesh material map refers to unknown bitmap %u", bitmapId);
}

// Replaces whatever was loaded before, so mesh pointers taken earlier, such as those in a
// CMeshRefList, become invalid and must be read again. An exception leaves the records read so far
// in place, the last one possibly half filled.
void CPyroAse::Deserialize(CArchive& archive, int32_t nVersion)
{
    // Cleared in the reverse of the loading order, so records go before the ones they point to.
    m_Meshes.clear();
    m_Objects.clear();
    m_Materials.clear();
    m_Bitmaps.clear();

    // Records refer to each other by address: each list is reserved at its final size first.
    const int32_t bitmaps = archive.ReadCount(kMinBitmapBytes);
    m_Bitmaps.reserve(size_t(bitmaps));
    for (int32_t i = 0; i < bitmaps; ++i)
    {
        CMeshBitmap& bitmap = m_Bitmaps.emplace_back();
        bitmap.pOwner = this;
        bitmap.nId = archive.ReadInt32();
        archive.ReadString(bitmap.Name);
        const int32_t bytes = archive.ReadCount(1);
        // An empty image keeps a null pointer and a size of 0, which CreateDeviceObjects passes on
        // as they are.
        if (bytes > 0)
        {
            bitmap.pImage.reset(new uint8_t[size_t(bytes)]);
            archive.Read(bitmap.pImage.get(), bytes);
        }
        bitmap.nImageBytes = bytes;
    }

    const int32_t materials = archive.ReadCount(kMinMaterialBytes);
    m_Materials.reserve(size_t(materials));
    for (int32_t i = 0; i < materials; ++i)
    {
        CMaterial& material = m_Materials.emplace_back();
        material.pOwner = this;
        for (uint32_t& value : material.Values)
            value = archive.ReadUInt32();
        // Each map is present only if its flag is set, and the second flag comes after the whole
        // of the first map.
        if (archive.ReadBool32())
            ReadMap(archive, material.pMap1);
        if (archive.ReadBool32())
            ReadMap(archive, material.pMap2);
    }

    const int32_t objects = archive.ReadCount(kMinObjectBytes);
    m_Objects.reserve(size_t(objects));
    for (int32_t i = 0; i < objects; ++i)
    {
        const uint32_t type = archive.ReadUInt32();
        if (type != uint32_t(CGeomObject::TYPE))
            throw CPyroException("Unknown mesh object type %u", type);
        // The object gets its owner on construction because its Deserialize looks up the material
        // through it.
        m_Objects.push_back(std::make_unique<CGeomObject>(this));
        m_Objects.back()->Deserialize(archive, nVersion);
    }

    const int32_t meshes = archive.ReadCount(kMinMeshBytes);
    m_Meshes.reserve(size_t(meshes));
    for (int32_t i = 0; i < meshes; ++i)
    {
        CMesh& mesh = m_Meshes.emplace_back();
        mesh.nId = archive.ReadUInt32();
        const uint32_t objectId = archive.ReadUInt32();
        for (float& scale : mesh.Scale)
            scale = archive.ReadFloat();
        // Several meshes may share one object, each with its own scale.
        if (!(mesh.pObject = FindObject(objectId)))
            throw CPyroException("Mesh %u refers to unknown object %u", mesh.nId, objectId);
    }
}

void CPyroAse::CreateMeshBuffers(PyroGraphics::IDevice& device)
{
    for (CMesh& mesh : m_Meshes)
        if (mesh.pObject && mesh.pObject->GetType() == CGeomObject::TYPE)
            static_cast<CGeomObject*>(mesh.pObject)->BuildVertexBuffer(device);
}

// Can be called again, for instance with a new device, because the encoded images stay in memory.
void CPyroAse::CreateDeviceObjects(PyroGraphics::IDevice& device, int32_t nLibraryFlags)
{
    for (CMeshBitmap& bitmap : m_Bitmaps)
    {
        FreeDeviceBitmap(bitmap.pDeviceBitmap);
        // Cleared before loading, so that if loading fails the destructor does not free the old
        // bitmap a second time.
        bitmap.pDeviceBitmap = nullptr;
        const int32_t result =
            LoadDeviceBitmap(device, nLibraryFlags, &bitmap.pDeviceBitmap, bitmap.pImage.get(), bitmap.nImageBytes);
        if (result < 0)
            throw PyroGraphics::CPyroGraphicsException(result, "Can't create mesh bitmap");
    }
}

CPyroAse::CMeshBitmap* CPyroAse::FindBitmap(uint32_t nId)
{
    // The stored id is signed but looked up unsigned, so an id of -1 is found as 4294967295.
    return findById<CMeshBitmap>(m_Bitmaps, nId, [](const CMeshBitmap& b) { return uint32_t(b.nId); });
}

CPyroAse::CMaterial* CPyroAse::FindMaterial(uint32_t nId)
{
    return findById<CMaterial>(m_Materials, nId, [](const CMaterial& m) { return m.GetId(); });
}

// Objects are held by pointer, so this searches by itself instead of using findById; the first
// match wins here too.
CPyroAse::CObject* CPyroAse::FindObject(uint32_t nId)
{
    for (const std::unique_ptr<CObject>& object : m_Objects)
        if (uint32_t(object->GetId()) == nId)
            return object.get();
    return nullptr;
}

CPyroAse::CMesh* CPyroAse::FindMesh(uint32_t nId)
{
    return findById<CMesh>(m_Meshes, nId, [](const CMesh& m) { return m.nId; });
}

// Resolves each mesh id to a pointer into ase, which must therefore be loaded first and outlive
// this list or be followed by a new read.
void CMeshRefList::Deserialize(CArchive& archive, CPyroAse& ase)
{
    m_Entries.clear();
    m_nTotalWeight = 0;
    m_pAse = &ase;
    const int32_t count = archive.ReadCount(kMinMeshRefBytes);
    m_Entries.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        CEntry& entry = m_Entries.emplace_back();
        const uint32_t meshId = archive.ReadUInt32();
        entry.nWeight = archive.ReadUInt32();
        entry.fScale = archive.ReadFloat();
        entry.bRandomRotation = archive.ReadBool32();
        if (!(entry.pMesh = ase.FindMesh(meshId)))
            throw CPyroException("A layer refers to unknown mesh %u", meshId);
        // Keeps the sum of all weights alongside the entries: weights 1, 2 and 5 give 8.
        m_nTotalWeight += entry.nWeight;
    }
}

} // namespace PyroParticles
