#pragma once

#include "engine/pyro/CStringBase.h"
#include "engine/pyro/MatrixMath.h"
#include "engine/pyro/PyroGraphics.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine
{
class CArchive;
}

namespace PyroParticles
{

// The mesh shapes of one effect file: pictures, materials, geometry objects and the mesh records
// that layers refer to by id. Filled once while the file loads (Deserialize, then CreateMeshBuffers
// and CreateDeviceObjects); lives as long as the file. Every id a record names must belong to a
// record read before it, else the load throws CPyroException.
class CPyroAse
{
public:
    // A picture of the meshes: a complete image file and, once made, its device bitmap (owned).
    struct CMeshBitmap
    {
        CPyroAse* pOwner = nullptr;
        int32_t nId = 0;
        Engine::CStringBase Name;
        std::unique_ptr<uint8_t[]> pImage;
        int32_t nImageBytes = 0;
        PyroGraphics::CBitmap* pDeviceBitmap = nullptr;

        CMeshBitmap() = default;
        CMeshBitmap(CMeshBitmap&& other) noexcept;
        CMeshBitmap& operator=(CMeshBitmap&&) = delete;
        ~CMeshBitmap();
    };

    // Five values stored as read and the picture they name.
    struct CMap
    {
        CPyroAse* pOwner = nullptr;
        uint32_t Values[5] = {};
        CMeshBitmap* pBitmap = nullptr;
    };

    // The id and 13 values stored as read (nothing interprets them), and up to two maps.
    struct CMaterial
    {
        CPyroAse* pOwner = nullptr;
        uint32_t Values[14] = {};
        std::unique_ptr<CMap> pMap1;
        std::unique_ptr<CMap> pMap2;

        uint32_t GetId() const { return Values[0]; }
    };

    struct CVertex
    {
        float x, y, z;
    };
    struct CFace
    {
        uint32_t a, b, c;
    };
    struct CTexVertex
    {
        float u, v;
    };

    // Texture coordinates: one texture face (indices into the texture vertices) per mesh face.
    struct CMapChannel
    {
        std::vector<CTexVertex> TexVertices;
        std::vector<CFace> TexFaces;
    };

    static const int32_t kChannels = 128;
    // Mesh vertices: x, y, z (3 floats), colour (4 bytes), u, v (2 floats).
    static const int32_t kMeshVertexSize = 24;
    static const uint32_t kMeshVertexFormat = PyroGraphics::IVertexBuffer::VF_POSITION |
                                              PyroGraphics::IVertexBuffer::VF_DIFFUSE |
                                              PyroGraphics::IVertexBuffer::VF_TEXTURE0;

    // A triangle mesh; channel 0 supplies the texture coordinates of its vertex buffer.
    struct CTriMesh
    {
        std::vector<CVertex> Vertices;
        std::vector<CFace> Faces;
        std::unique_ptr<PyroGraphics::IVertexBuffer2> pVertexBuffer;
        std::unique_ptr<PyroGraphics::IIndexBuffer> pIndexBuffer; // nothing makes it
        CMapChannel Channels[kChannels];
    };

    class CObject
    {
    public:
        explicit CObject(CPyroAse* pOwner) : m_pOwner(pOwner) {}
        virtual ~CObject() = default;

        virtual int32_t GetType() const = 0;
        // Id, name and transform.
        virtual void Serialize(Engine::CArchive& archive) const;
        virtual void Deserialize(Engine::CArchive& archive, int32_t nVersion);

        int32_t GetId() const { return m_nId; }
        const Engine::CStringBase& GetName() const { return m_Name; }
        const Engine::CMatrix34& GetTransform() const { return m_Transform; }

    protected:
        CPyroAse* m_pOwner;
        int32_t m_nId = 0;
        Engine::CStringBase m_Name;
        Engine::CMatrix34 m_Transform{};
    };

    class CGeomObject : public CObject
    {
    public:
        static const int32_t TYPE = 1;

        using CObject::CObject;
        int32_t GetType() const override { return TYPE; }
        // The object's fields, then the vertex and face lists, all 128 channels and the material id.
        void Serialize(Engine::CArchive& archive) const override;
        void Deserialize(Engine::CArchive& archive, int32_t nVersion) override;

        // (Re)builds the vertex buffer: three vertices a face, opaque white, texture coordinates
        // from channel 0. Throws CPyroException when channel 0 does not cover the faces, and
        // CPyroGraphicsException when the device refuses the buffer or its data.
        void BuildVertexBuffer(PyroGraphics::IDevice& device);

        CTriMesh& GetMesh() { return m_Mesh; }
        const CTriMesh& GetMesh() const { return m_Mesh; }
        CMaterial* GetMaterial() const { return m_pMaterial; }

    private:
        CTriMesh m_Mesh;
        CMaterial* m_pMaterial = nullptr;
    };

    // A mesh that layers refer to: its id, per-axis scale and geometry object (not owned).
    struct CMesh
    {
        uint32_t nId = 0;
        float Scale[3] = {1, 1, 1};
        CObject* pObject = nullptr;
    };

    CPyroAse() = default;
    CPyroAse(const CPyroAse&) = delete;
    CPyroAse& operator=(const CPyroAse&) = delete;

    // Reads the mesh section: bitmaps, materials, objects, meshes. The file version is passed on.
    void Deserialize(Engine::CArchive& archive, int32_t nVersion);
    // Builds the vertex buffer of every object that a mesh record names.
    void CreateMeshBuffers(PyroGraphics::IDevice& device);
    // Makes the device bitmap of every mesh bitmap (replacing one made before). Throws
    // CPyroGraphicsException (-1, "Unable to load bitmap") for a picture that cannot be decoded and
    // (result, "Can't create mesh bitmap") when the device refuses it.
    void CreateDeviceObjects(PyroGraphics::IDevice& device, int32_t nLibraryFlags);

    // The first record read with the id, or null.
    CMeshBitmap* FindBitmap(uint32_t nId);
    CMaterial* FindMaterial(uint32_t nId);
    CObject* FindObject(uint32_t nId);
    CMesh* FindMesh(uint32_t nId);

    const std::vector<CMeshBitmap>& GetBitmaps() const { return m_Bitmaps; }
    const std::vector<CMaterial>& GetMaterials() const { return m_Materials; }
    const std::vector<std::unique_ptr<CObject>>& GetObjects() const { return m_Objects; }
    const std::vector<CMesh>& GetMeshes() const { return m_Meshes; }

private:
    void ReadMap(Engine::CArchive& archive, std::unique_ptr<CMap>& map);

    std::vector<CMeshBitmap> m_Bitmaps;
    std::vector<CMaterial> m_Materials;
    std::vector<std::unique_ptr<CObject>> m_Objects;
    std::vector<CMesh> m_Meshes;
};

// A layer's list of meshes to pick from by weight: entries of (mesh, weight, scale, random
// rotation) and the sum of the weights.
class CMeshRefList
{
public:
    struct CEntry
    {
        CPyroAse::CMesh* pMesh = nullptr;
        uint32_t nWeight = 0;
        float fScale = 1;
        bool bRandomRotation = false;
    };

    // u32 count, then entries of u32 mesh id, u32 weight, f32 scale, b32 random rotation. A mesh id
    // that ase does not hold throws CPyroException.
    void Deserialize(Engine::CArchive& archive, CPyroAse& ase);

    const std::vector<CEntry>& GetEntries() const { return m_Entries; }
    uint32_t GetTotalWeight() const { return m_nTotalWeight; }
    CPyroAse* GetAse() const { return m_pAse; }

private:
    std::vector<CEntry> m_Entries;
    uint32_t m_nTotalWeight = 0;
    CPyroAse* m_pAse = nullptr;
};

} // namespace PyroParticles
