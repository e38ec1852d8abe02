/*
 * Checks the geometry bytes and model text that the builders write, then how resource wrappers
 * share one renderer resource. The builder tests compare the output of plain functions and need no
 * render root. The wrapper test runs on the root and follows reference counts through recording
 * resources.
 */
#include "engine/render/cRenderResources.h"
#include "engine/render/tests/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Tesk;

namespace
{

// Copies the bytes out, so the offset needs no alignment. The caller must make sure that four
// bytes are left at the offset.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

TEST(BuiltGeometry, WritesTheStreamsGivenWithExactSize)
{
    // A unit square of four vertices, drawn as two triangles.
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const int16_t normals[12] = {0, 0, 32767, 0, 0, 32767, 0, 0, 32767, 0, 0, 32767};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};

    std::vector<uint8_t> file = writeBuiltGeometry(4, 6, positions, indices, nullptr, uv, nullptr);
    // 20 bytes of header, 8 + 48 for positions, 8 + 32 for texture coordinates, 4 + 24 for the
    // indices and 4 for the morph count make 148.
    ASSERT_EQ(file.size(), 148u);
    EXPECT_EQ(std::memcmp(file.data(), "H3DG", 4), 0);
    EXPECT_EQ(u32At(file, 4), 5u);  // version
    EXPECT_EQ(u32At(file, 8), 0u);  // joints
    EXPECT_EQ(u32At(file, 12), 2u); // streams
    EXPECT_EQ(u32At(file, 16), 4u); // vertices
    // Each stream starts with its id and the bytes per vertex: id 0 with 12 bytes for three floats
    // here, id 6 with 8 bytes for two floats at offset 76.
    EXPECT_EQ(u32At(file, 20), 0u);
    EXPECT_EQ(u32At(file, 24), 12u);
    EXPECT_EQ(u32At(file, 76), 6u); // texture coordinates follow the 48 position bytes
    EXPECT_EQ(u32At(file, 80), 8u);
    EXPECT_EQ(u32At(file, 116), 6u); // index count
    // The indices start at 120, so the sixth is at 120 + 5 * 4 = 140.
    EXPECT_EQ(u32At(file, 140), 3u); // last index
    EXPECT_EQ(u32At(file, 144), 0u); // morph targets

    struct Case
    {
        const float* positions;
        const int16_t* normals;
        const float* uv1;
        const float* uv2;
        size_t size;
        // Positions count as a stream even when they are null, hence 1 in the first case.
        uint32_t streams;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 20 + 8 + 48 + 4 + 24 + 4, 1},
        {positions, normals, uv, uv, 20 + 8 + 48 + 8 + 24 + 8 + 32 + 8 + 32 + 4 + 24 + 4, 4},
    };
    for (const Case& c : cases)
    {
        file = writeBuiltGeometry(4, 6, c.positions, indices, c.normals, c.uv1, c.uv2);
        ASSERT_EQ(file.size(), c.size);
        EXPECT_EQ(u32At(file, 12), c.streams);
    }
    // Positions left out are written as zeros.
    file = writeBuiltGeometry(4, 6, nullptr, indices, nullptr, nullptr, nullptr);
    // Offset 28 is the first position value, after the header's 20 bytes and the stream's 8.
    EXPECT_EQ(u32At(file, 28), 0u);

    // Without vertices or without indices there is no file at all, not a bare header.
    EXPECT_TRUE(writeBuiltGeometry(0, 6, positions, indices, nullptr, nullptr, nullptr).empty());
    EXPECT_TRUE(writeBuiltGeometry(4, 0, positions, indices, nullptr, nullptr, nullptr).empty());
}

TEST(BuiltModel, NamesTheGeometryAndEveryMesh)
{
    // The last argument comes out as primType. Vertex ranges include their end: body uses 0 to 23
    // and wheel goes on at 24.
    const sMeshDesc meshes[] = {sMeshDesc("body", "car.material", 0, 36, 0, 23, 0),
                                sMeshDesc("wheel", "wheel.material", 36, 12, 24, 31, 1)};
    EXPECT_EQ(writeBuiltModel("car.h3d", "car_geo", meshes, 2),
              "<Model name=\"car.h3d\" geometry=\"car_geo\">"
              "<Mesh name=\"body\" primType=\"0\" material=\"car.material\" batchStart=\"0\" batchCount=\"36\" "
              "vertRStart=\"0\" vertREnd=\"23\"/>"
              "<Mesh name=\"wheel\" primType=\"1\" material=\"wheel.material\" batchStart=\"36\" batchCount=\"12\" "
              "vertRStart=\"24\" vertREnd=\"31\"/>"
              "</Model>");
    // No length limit on names.
    const std::string longName(1000, 'n');
    const sMeshDesc one(longName, "m", 0, 3, 0, 2, 0);
    EXPECT_NE(writeBuiltModel("m", "g", &one, 1).find(longName), std::string::npos);
}

class RenderResourcesTest : public render_test::RenderRootTest
{};

TEST_F(RenderResourcesTest, WrappersOfOneNameShareOneResource)
{
    // Must stand before the first material is declared, so that the material is made as a
    // recording one.
    render_test::RecordingTypes recording({H3DResTypes::Material});
    H3DRes handle = 0;
    {
        cRenderResourceMaterial a("shared.material", 0);
        {
            cRenderResourceMaterial b("shared.material", 0);
            EXPECT_EQ(a.getHandle(), b.getHandle());
            handle = a.getHandle();
            EXPECT_EQ(render_test::recorded(handle)->getUserRefCount(), 2u);
        }
        EXPECT_EQ(render_test::recorded(a.getHandle())->getUserRefCount(), 1u);
        EXPECT_EQ(a.getName(), "shared.material");
    }
    // The handle outlives both wrappers: at count 0 the resource stays until something purges it.
    EXPECT_EQ(render_test::recorded(handle)->getUserRefCount(), 0u);

    // Handle 0: every operation is neutral.
    cRenderResourceTexture none(H3DRes(0));
    EXPECT_EQ(none.getWidth(0), 0);
    EXPECT_EQ(none.mapPixels(0), nullptr);
    cRenderResourceMaterial noMaterial(H3DRes(0));
    EXPECT_EQ(noMaterial.getSamplerTexture("albedoMap"), 0);
    float x = 7;
    EXPECT_FALSE(noMaterial.getUniform("c", &x, nullptr, nullptr, nullptr));
    // A failed read leaves the caller's value untouched.
    EXPECT_EQ(x, 7);
}

} // namespace
