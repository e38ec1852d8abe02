/*
 * Builds mesh sections byte by byte, reads them through an in-memory archive into a container, and
 * checks the records, the pointers resolved from their ids, and the vertex buffers and bitmaps
 * made from them. The builders nest: objects and materials become byte strings that are put
 * together into a section of bitmaps, materials, objects and meshes, in that order. Device objects
 * are made in a separate call after reading, against a device that can be told to fail. Failures
 * are compared as text that names the kind of exception.
 */
#include "engine/pyro/CArchive.h"
#include "engine/pyro/CPyroAse.h"
#include "engine/pyro/Exceptions.h"
#include "engine/pyro/Files.h"
#include "engine/pyro/tests/Bytes.h"
#include "engine/pyro/tests/FakeDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using pyro_test::Bytes;
using pyro_test::FakeDevice;
using PyroParticles::CPyroAse;

namespace
{
const int kVersion = 0x28000;

// One mapping channel. Its faces index its own coordinate pairs, independently of the indices the
// position faces use.
struct Channel
{
    std::vector<float> uv;          // u, v pairs
    std::vector<uint32_t> texFaces; // three a face
};

// A geometry object as stored after its type word.
Bytes geomObject(uint32_t id, const std::string& name, const std::vector<float>& xyz,
                 const std::vector<uint32_t>& faces, const std::vector<Channel>& channels, uint32_t materialId,
                 uint32_t channelCount = ~0u)
{
    Bytes b;
    b.le32(id).str(name);
    // Twelve different values, 0.5 to 11.5, so that a matrix element read into the wrong place
    // shows.
    for (int i = 0; i < 12; ++i)
        b.f32(float(i) + 0.5f);
    // Counts are stored in elements, not floats: the 12 floats of kQuad are 4 vertices.
    b.le32(uint32_t(xyz.size() / 3));
    for (float v : xyz)
        b.f32(v);
    b.le32(uint32_t(faces.size() / 3));
    for (uint32_t f : faces)
        b.le32(f);
    // By default the true number of channels. Any other value is written as it is, without data to
    // match, which lets a test claim 129 channels.
    b.le32(channelCount == ~0u ? uint32_t(channels.size()) : channelCount);
    for (const Channel& c : channels)
    {
        b.le32(uint32_t(c.uv.size() / 2));
        for (float v : c.uv)
            b.f32(v);
        b.le32(uint32_t(c.texFaces.size() / 3));
        for (uint32_t f : c.texFaces)
            b.le32(f);
    }
    return b.le32(materialId);
}

const std::vector<float> kQuad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
// Two triangles that share the corners 0 and 2.
const std::vector<uint32_t> kQuadFaces = {0, 1, 2, 0, 2, 3};
// Same order as the positions, so here each corner's u and v equal its x and y.
const Channel kQuadUv = {{0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3}};

// A 2 x 1 TGA: one red, one green pixel.
Bytes tga()
{
    // An 18-byte header and two 24-bit pixels stored blue first, so 0, 0, 255 is red. 0x20 marks
    // the first row as the top one.
    return Bytes().u8s({0, 0, 2}).zeros(5).zeros(4).le16(2).le16(1).u8s({24, 0x20}).u8s({0, 0, 255, 0, 255, 0});
}

Bytes material(uint32_t id, bool map1, bool map2, uint32_t bitmapId)
{
    Bytes b;
    b.le32(id);
    // Each value is its position times ten, so Values[13] must read 130 if none was skipped.
    for (uint32_t i = 1; i <= 13; ++i)
        b.le32(i * 10);
    // A presence word comes before each map, and the map's fields follow only when it is 1. The
    // maps carry 1 to 5 and 6 to 10, so mixing them up shows.
    b.le32(map1 ? 1 : 0);
    if (map1)
        b.le32(1).le32(2).le32(3).le32(4).le32(5).le32(bitmapId);
    b.le32(map2 ? 1 : 0);
    if (map2)
        b.le32(6).le32(7).le32(8).le32(9).le32(10).le32(bitmapId);
    return b;
}

// Bitmap 7 (a TGA), materials 3 (both maps) and 4 (only the second), then the given objects and
// mesh records.
Bytes section(const std::vector<Bytes>& objects, const Bytes& meshes, uint32_t meshCount)
{
    Bytes b;
    b.le32(1).le32(7).str("skin").le32(uint32_t(tga().size())).bytes(tga());
    b.le32(2).bytes(material(3, true, true, 7)).bytes(material(4, false, true, 7));
    // The count comes first, then each object behind its type word 1, which geomObject itself does
    // not write.
    b.le32(uint32_t(objects.size()));
    for (const Bytes& o : objects)
        b.le32(1).bytes(o);
    // The mesh records arrive already joined, so their number has to be passed in and must match
    // them.
    return b.le32(meshCount).bytes(meshes);
}

void read(CPyroAse& ase, const std::vector<uint8_t>& bytes)
{
    Engine::CMemoryFile file(bytes.data(), int64_t(bytes.size()));
    Engine::CArchive archive(file);
    ase.Deserialize(archive, kVersion);
    // The whole section must be consumed: a field left unread would otherwise go unnoticed when it
    // is the last one.
    EXPECT_EQ(file.Tell(), file.GetSize());
}

// The message of what f throws, prefixed by the kind of exception.
std::string thrown(const std::function<void()>& f)
{
    // Handlers are tried in order, so a graphics exception is reported with its code whatever base
    // classes it has.
    try
    {
        f();
    }
    catch (const PyroParticles::PyroGraphics::CPyroGraphicsException& e)
    {
        return "graphics " + std::to_string(e.GetCode()) + ": " + e.GetMessage();
    }
    catch (const PyroParticles::CPyroException& e)
    {
        return std::string("pyro: ") + e.GetMessage();
    }
    catch (const Engine::CException& e)
    {
        return std::string("archive: ") + e.GetMessage();
    }
    return "(nothing thrown)";
}

// Matches the 24 bytes of a mesh vertex, since the test copies raw buffer bytes into it: position
// at 0, colour at 12, texture coordinates at 16.
struct Vertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
} // namespace

TEST(MeshSection, FourZeroCountsReadAsAnEmptyContainer)
{
    CPyroAse ase;
    // Sixteen zero bytes are the four 32-bit counts of bitmaps, materials, objects and meshes.
    read(ase, Bytes().zeros(16));
    EXPECT_TRUE(ase.GetBitmaps().empty());
    EXPECT_TRUE(ase.GetMaterials().empty());
    EXPECT_TRUE(ase.GetObjects().empty());
    EXPECT_TRUE(ase.GetMeshes().empty());
}

TEST(MeshSection, RecordsReadFieldByFieldAndResolveTheirIds)
{
    CPyroAse ase;
    // The first and third object share the id 11 on purpose, and the object in between has
    // material id 0, which stands for none.
    read(ase, section({geomObject(11, "quad", kQuad, kQuadFaces, {kQuadUv}, 3),
                       geomObject(12, "bare", kQuad, {}, {}, 0), geomObject(11, "second 11", kQuad, {}, {}, 4)},
                      Bytes().le32(21).le32(11).f32(1).f32(2).f32(3), 1));

    ASSERT_EQ(ase.GetBitmaps().size(), 1u);
    const CPyroAse::CMeshBitmap& bitmap = ase.GetBitmaps()[0];
    EXPECT_EQ(bitmap.nId, 7);
    EXPECT_STREQ(bitmap.Name, "skin");
    ASSERT_EQ(bitmap.nImageBytes, int32_t(tga().size()));
    EXPECT_EQ(std::memcmp(bitmap.pImage.get(), tga().data().data(), tga().size()), 0);

    ASSERT_EQ(ase.GetMaterials().size(), 2u);
    const CPyroAse::CMaterial& both = ase.GetMaterials()[0];
    EXPECT_EQ(both.GetId(), 3u);
    EXPECT_EQ(both.Values[13], 130u);
    ASSERT_TRUE(both.pMap1 && both.pMap2);
    EXPECT_EQ(both.pMap1->Values[4], 5u);
    EXPECT_EQ(both.pMap2->Values[0], 6u);
    // A map stores only the bitmap's id; after reading it points at the record inside the
    // container.
    EXPECT_EQ(both.pMap1->pBitmap, &bitmap);
    const CPyroAse::CMaterial& second = ase.GetMaterials()[1];
    EXPECT_FALSE(second.pMap1);
    ASSERT_TRUE(second.pMap2);
    EXPECT_EQ(second.pMap2->Values[4], 10u);

    ASSERT_EQ(ase.GetObjects().size(), 3u);
    auto* quad = static_cast<CPyroAse::CGeomObject*>(ase.GetObjects()[0].get());
    EXPECT_EQ(quad->GetType(), 1);
    EXPECT_EQ(quad->GetId(), 11);
    EXPECT_STREQ(quad->GetName(), "quad");
    // The last of the twelve stored floats, so the matrix is read row by row.
    EXPECT_EQ(quad->GetTransform().m[2][3], 11.5f);
    EXPECT_EQ(quad->GetMesh().Vertices.size(), 4u);
    EXPECT_EQ(quad->GetMesh().Faces[1].c, 3u);
    EXPECT_EQ(quad->GetMesh().Channels[0].TexVertices[2].v, 1.0f);
    // An object has a fixed set of channels, and those not stored in the section stay empty.
    EXPECT_TRUE(quad->GetMesh().Channels[1].TexFaces.empty());
    EXPECT_EQ(quad->GetMaterial(), &both);
    EXPECT_EQ(static_cast<CPyroAse::CGeomObject*>(ase.GetObjects()[1].get())->GetMaterial(), nullptr);

    // Ids resolve to the first record that has them.
    ASSERT_EQ(ase.GetMeshes().size(), 1u);
    const CPyroAse::CMesh& mesh = ase.GetMeshes()[0];
    EXPECT_EQ(mesh.nId, 21u);
    EXPECT_EQ(mesh.Scale[1], 2.0f);
    EXPECT_EQ(mesh.pObject, quad);
    EXPECT_EQ(ase.FindMesh(21), &mesh);
    EXPECT_EQ(ase.FindMesh(22), nullptr);
}

TEST(MeshSection, VertexBuffersTakePositionsAndChannelZeroCoordinatesCornerByCorner)
{
    FakeDevice device;
    CPyroAse ase;
    // Texture vertices in another order than the positions, so corners must follow the texture faces.
    const Channel shuffled = {{9, 9, 0, 1, 1, 1, 1, 0, 0, 0}, {4, 3, 2, 4, 2, 1}};
    read(ase, section({geomObject(11, "quad", kQuad, kQuadFaces, {shuffled}, 3)},
                      Bytes().le32(21).le32(11).f32(1).f32(1).f32(1), 1));
    ase.CreateMeshBuffers(device);

    auto* quad = static_cast<CPyroAse::CGeomObject*>(ase.GetObjects()[0].get());
    auto* buffer = dynamic_cast<PyroParticles::CVertexBuffer_OGL*>(quad->GetMesh().pVertexBuffer.get());
    ASSERT_NE(buffer, nullptr);
    // Two faces give 3 vertices each. Shared corners are repeated, because a corner's position and
    // coordinates are looked up through different indices.
    EXPECT_EQ(buffer->GetNumVertices(), 6);
    EXPECT_EQ(buffer->GetVertexSize(), 24);
    EXPECT_EQ(buffer->GetFormat(), 0x10009u);
    // The colour is opaque white, all bits set, as the section stores none for these vertices.
    const Vertex expected[6] = {{0, 0, 0, ~0u, 0, 0}, {1, 0, 0, ~0u, 1, 0}, {1, 1, 0, ~0u, 1, 1},
                                {0, 0, 0, ~0u, 0, 0}, {1, 1, 0, ~0u, 1, 1}, {0, 1, 0, ~0u, 0, 1}};
    for (int i = 0; i < 6; ++i)
    {
        Vertex got;
        std::memcpy(&got, buffer->GetData() + i * 24, 24);
        EXPECT_TRUE(got.x == expected[i].x && got.y == expected[i].y && got.z == expected[i].z &&
                    got.colour == expected[i].colour && got.u == expected[i].u && got.v == expected[i].v)
            << "vertex " << i << ": " << got.x << " " << got.y << " " << got.z << " " << got.colour << " " << got.u
            << " " << got.v;
    }
}

TEST(MeshSection, AnObjectNamedByTwoMeshesKeepsOnlyItsNewestBuffer)
{
    FakeDevice device;
    // The counter is static and shared by all devices, so the test compares with its value at the
    // start and not with 0.
    const int aliveBefore = FakeDevice::buffersAlive;
    {
        CPyroAse ase;
        // Meshes 21 and 22 both name object 11.
        read(ase, section({geomObject(11, "quad", kQuad, kQuadFaces, {kQuadUv}, 3)},
                          Bytes().le32(21).le32(11).f32(1).f32(1).f32(1).le32(22).le32(11).f32(2).f32(2).f32(2), 2));
        ase.CreateMeshBuffers(device);
        EXPECT_EQ(device.buffersCreated, 2);
        // A buffer is made for each mesh but kept in the object, so the second one replaces and
        // frees the first.
        EXPECT_EQ(FakeDevice::buffersAlive, aliveBefore + 1);
    }
    // The container has gone out of scope by now and must have released the buffer it still held.
    EXPECT_EQ(FakeDevice::buffersAlive, aliveBefore);
}

TEST(MeshSection, ObjectsWriteAndReadBackWithAll128Channels)
{
    CPyroAse ase;
    // One coordinate pair used by all six corners: the number of texture faces matches the
    // object's faces while the number of texture vertices does not match its vertices.
    const Channel second = {{0.25f, 0.75f}, {0, 0, 0, 0, 0, 0}};
    read(ase, section({geomObject(11, "quad", kQuad, kQuadFaces, {kQuadUv, second}, 3)}, Bytes(), 0));
    const auto& original = static_cast<const CPyroAse::CGeomObject&>(*ase.GetObjects()[0]);

    Engine::CMemoryFile written;
    Engine::CArchive archive(written);
    original.Serialize(archive);
    // 128 channels stored: two filled, 126 of two zero counts.
    const size_t expectedSize = geomObject(11, "quad", kQuad, kQuadFaces, {kQuadUv, second}, 3).size() + 126 * 8;
    ASSERT_EQ(size_t(written.GetSize()), expectedSize);
    // Skips the id, the name with its terminator, the matrix, and the vertices and faces with
    // their counts, 137 bytes in all, to reach the channel count: 128 in little-endian order.
    EXPECT_EQ(std::memcmp(written.GetData() + 4 + 5 + 48 + 4 + 48 + 4 + 24, "\x80\0\0\0", 4), 0);

    CPyroAse back;
    // Serialize writes no type word, so its output can take the place of a geomObject, and section
    // puts the type in front.
    read(back, section({Bytes().bytes(std::vector<uint8_t>(written.GetData(), written.GetData() + written.GetSize()))},
                       Bytes(), 0));
    const auto& copy = static_cast<const CPyroAse::CGeomObject&>(*back.GetObjects()[0]);
    EXPECT_EQ(copy.GetId(), 11);
    EXPECT_STREQ(copy.GetName(), "quad");
    EXPECT_EQ(std::memcmp(&copy.GetTransform(), &original.GetTransform(), sizeof(Engine::CMatrix34)), 0);
    ASSERT_EQ(copy.GetMesh().Vertices.size(), 4u);
    EXPECT_EQ(copy.GetMesh().Vertices[2].y, 1.0f);
    ASSERT_EQ(copy.GetMesh().Faces.size(), 2u);
    EXPECT_EQ(copy.GetMesh().Faces[1].b, 2u);
    EXPECT_EQ(copy.GetMesh().Channels[1].TexVertices[0].v, 0.75f);
    EXPECT_EQ(copy.GetMesh().Channels[1].TexFaces.size(), 2u);
    for (int c = 2; c < CPyroAse::kChannels; ++c)
        ASSERT_TRUE(copy.GetMesh().Channels[c].TexVertices.empty() && copy.GetMesh().Channels[c].TexFaces.empty());
    // The material is stored as an id and must resolve again, this time against the materials of
    // the second container.
    ASSERT_NE(copy.GetMaterial(), nullptr);
    EXPECT_EQ(copy.GetMaterial()->GetId(), 3u);
}

TEST(MeshSection, BadRecordsThrowTheLibrarysExceptionsBeforeAnythingOverflows)
{
    Bytes wrongType;
    // No bitmaps, no materials, then one object whose type word is 2.
    wrongType.zeros(8).le32(1).le32(2).bytes(geomObject(11, "x", kQuad, {}, {}, 0)).le32(0);
    Bytes unknownBitmap;
    // Material 3 has only its second map, which names bitmap 8 in a section without bitmaps.
    unknownBitmap.le32(0).le32(1).bytes(material(3, false, true, 8)).zeros(8);
    Bytes hugeCount;
    // 0x20000000 vertices of 12 bytes are 6442450944 bytes, more than 32 bits hold. The message
    // must show the full number, with only the 16 bytes after the count readable.
    hugeCount.le32(0).le32(0).le32(1).le32(1).le32(11).str("x").zeros(48).le32(0x20000000).zeros(16);

    // Several cases sit right at a limit: 129 channels where 128 are allowed, vertex 4 of an
    // object that has 0 to 3, and texture vertex 1 where only 0 exists. The one cut short ends
    // inside its fourth count.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"object type 2", wrongType, "pyro: Unknown mesh object type 2"},
        {"129 channels", section({geomObject(11, "x", kQuad, {}, {}, 0, 129)}, Bytes(), 0),
         "pyro: Mesh object 11 has 129 mapping channels (at most 128)"},
        {"face past the vertices", section({geomObject(11, "x", kQuad, {0, 1, 4}, {}, 0)}, Bytes(), 0),
         "pyro: Mesh object 11: face 0 uses a vertex past its 4 vertices"},
        {"texture face past its vertices",
         section({geomObject(11, "x", kQuad, kQuadFaces, {{{0, 0}, {0, 0, 0, 0, 1, 0}}}, 0)}, Bytes(), 0),
         "pyro: Mesh object 11: texture face 1 of channel 0 uses a texture vertex past its 1"},
        {"unknown material", section({geomObject(11, "x", kQuad, {}, {}, 99)}, Bytes(), 0),
         "pyro: Mesh object 11 refers to unknown material 99"},
        {"unknown map bitmap", unknownBitmap, "pyro: Mesh material map refers to unknown bitmap 8"},
        {"unknown mesh object",
         section({geomObject(11, "x", kQuad, {}, {}, 0)}, Bytes().le32(21).le32(12).zeros(12), 1),
         "pyro: Mesh 21 refers to unknown object 12"},
        {"cut short", Bytes().zeros(12).u8(1), "archive: Archive serialization error: Cannot read 4 bytes, 1 readed"},
        {"vertex count past the bytes", hugeCount,
         "archive: Archive serialization error: Cannot read 6442450944 bytes, 16 readed"},
        {"image past the bytes", Bytes().le32(1).le32(7).str("a").le32(1000).zeros(10),
         "archive: Archive serialization error: Cannot read 1000 bytes, 10 readed"},
    };
    for (const auto& c : cases)
    {
        CPyroAse ase;
        EXPECT_EQ(thrown([&] {
                      Engine::CMemoryFile file(c.bytes.data(), int64_t(c.bytes.size()));
                      Engine::CArchive archive(file);
                      ase.Deserialize(archive, kVersion);
                  }),
                  c.message)
            << c.name;
    }
}

TEST(MeshSection, BufferAndBitmapFailuresThrowWithTheirCodesAndLeaveNothingBehind)
{
    const int aliveBefore = FakeDevice::buffersAlive;
    // A section with one object and one mesh that names it, so that CreateMeshBuffers has a buffer
    // to build.
    const auto withFaces = [](const std::vector<Channel>& channels) {
        return section({geomObject(11, "quad", kQuad, kQuadFaces, channels, 3)},
                       Bytes().le32(21).le32(11).f32(1).f32(1).f32(1), 1);
    };
    // A failure code of 0 lets the device work normally, so the first two cases fail on their data
    // alone.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int failBuffers, failData;
        std::string message;
    } cases[] = {
        {"channel 0 short of faces", withFaces({{{0, 0, 1, 1}, {0, 1, 0}}}), 0, 0,
         "pyro: Mesh object 11 has 2 faces but 1 texture faces in channel 0"},
        {"no channels", withFaces({}), 0, 0, "pyro: Mesh object 11 has 2 faces but 0 texture faces in channel 0"},
        {"buffer refused", withFaces({kQuadUv}), -5, 0, "graphics -5: Unable to create mesh vertex buffer"},
        {"data refused", withFaces({kQuadUv}), 0, -6, "graphics -6: Can't copy buffer data to mesh vertex buffer"},
    };
    for (const auto& c : cases)
    {
        FakeDevice device;
        device.failBuffers = c.failBuffers;
        device.failBufferData = c.failData;
        CPyroAse ase;
        // Reading accepts all of these sections; the mismatch between faces and texture faces is
        // only found when the buffer is built.
        read(ase, c.bytes);
        EXPECT_EQ(thrown([&] { ase.CreateMeshBuffers(device); }), c.message) << c.name;
        // Checked while the container still exists: when the data is refused, the buffer already
        // created must be gone and not kept in the object.
        EXPECT_EQ(FakeDevice::buffersAlive, aliveBefore) << c.name;
    }

    // Mesh bitmaps: decoded into device bitmaps, made again without leaking the old one.
    FakeDevice device;
    CPyroAse ase;
    read(ase, section({}, Bytes(), 0));
    ase.CreateDeviceObjects(device, 0);
    // The second call replaces the device bitmap made by the first.
    ase.CreateDeviceObjects(device, 0);
    const PyroParticles::PyroGraphics::CBitmap* bitmap = ase.GetBitmaps()[0].pDeviceBitmap;
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->nWidth, 2);
    // The blue-first TGA pixels come out as red, green, blue, alpha, with the alpha filled in as
    // 255.
    EXPECT_EQ(std::memcmp(bitmap->pData, "\xFF\0\0\xFF\0\xFF\0\xFF", 8), 0);
    device.failBitmaps = -4;
    EXPECT_EQ(thrown([&] { ase.CreateDeviceObjects(device, 0); }), "graphics -4: Can't create mesh bitmap");

    CPyroAse broken;
    // Three bytes that are no image, then zero counts for materials, objects and meshes. Reading
    // succeeds because the image is not decoded until device objects are made.
    read(broken, Bytes().le32(1).le32(7).str("junk").le32(3).u8s({1, 2, 3}).zeros(12));
    EXPECT_EQ(thrown([&] { broken.CreateDeviceObjects(device, 0); }), "graphics -1: Unable to load bitmap");
}

TEST(MeshRefList, EntriesResolveAgainstTheMeshRecordsAndSumTheirWeights)
{
    CPyroAse ase;
    read(ase, section({geomObject(11, "quad", kQuad, {}, {}, 0)},
                      Bytes().le32(21).le32(11).f32(1).f32(1).f32(1).le32(22).le32(11).f32(1).f32(1).f32(1), 2));
    // Each entry is a mesh id, a weight, a scale and a flag for random rotation. The list names
    // mesh 22 before 21, so entries must be resolved by id and not by position.
    const std::vector<uint8_t> list =
        Bytes().le32(2).le32(22).le32(3).f32(0.5f).le32(1).le32(21).le32(4).f32(2).le32(0);
    Engine::CMemoryFile file(list.data(), int64_t(list.size()));
    Engine::CArchive archive(file);
    PyroParticles::CMeshRefList refs;
    refs.Deserialize(archive, ase);
    ASSERT_EQ(refs.GetEntries().size(), 2u);
    EXPECT_EQ(refs.GetEntries()[0].pMesh, ase.FindMesh(22));
    EXPECT_EQ(refs.GetEntries()[0].fScale, 0.5f);
    EXPECT_TRUE(refs.GetEntries()[0].bRandomRotation);
    EXPECT_EQ(refs.GetEntries()[1].pMesh, ase.FindMesh(21));
    EXPECT_FALSE(refs.GetEntries()[1].bRandomRotation);
    // The weights 3 and 4 added up.
    EXPECT_EQ(refs.GetTotalWeight(), 7u);
    // The list keeps the address of the container it was resolved against, and its entries point
    // at that container's meshes.
    EXPECT_EQ(refs.GetAse(), &ase);

    const std::vector<uint8_t> unknown = Bytes().le32(1).le32(5).le32(1).f32(1).le32(0);
    Engine::CMemoryFile unknownFile(unknown.data(), int64_t(unknown.size()));
    Engine::CArchive unknownArchive(unknownFile);
    EXPECT_EQ(thrown([&] { refs.Deserialize(unknownArchive, ase); }), "pyro: A layer refers to unknown mesh 5");
}
