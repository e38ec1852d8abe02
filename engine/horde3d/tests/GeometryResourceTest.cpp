/*
 * Writes geometry files in memory, loads them as resources and checks the counts, streams,
 * messages and drawn pixels. leftHalf() supplies the source quad, bytesOf() turns it into file
 * bytes, and drawPositions() draws the loaded buffers onto a Canvas. Positions are used directly
 * as clip coordinates, so pixel (3, 8) shows whether the left half is covered and (12, 8) the
 * right half. A resource has a client copy and a GPU copy of its vertices: data() shows the first,
 * the pixels show the second, and several tests depend on the two differing.
 */
#include "engine/horde3d/resources/GeometryResource.h"

#include "engine/horde3d/tests/ResourceFixture.h"

using namespace Horde3D;
using namespace horde3d_test;

namespace
{

// A quad over the left half of the target (x from -1 to 0), counter-clockwise.
GeometrySource leftHalf(int version = 5)
{
    GeometrySource src;
    src.version = version;
    src.positions = {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0}};
    // Both triangles share the diagonal from vertex 0 to vertex 2, which gives 6 indices for 4
    // vertices.
    src.indices = {0, 1, 2, 0, 2, 3};
    return src;
}

std::vector<uint8_t> bytesOf(const GeometrySource& src)
{
    std::vector<uint8_t> out;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a writer error the test is marked failed but goes on with whatever bytes were written.
    EXPECT_TRUE(writeGeometryFile(src, out, error)) << error;
    return out;
}

// Draws the geometry's triangles in red through its position buffer.
void drawPositions(GeometryResource& geo)
{
    GpuDevice& device = Modules::device();
    // The layout and shader are created on the first call and reused by later tests, so their ids
    // rely on the same device staying alive between tests.
    static const uint32_t layout = positionLayout();
    static const uint32_t shader =
        Modules::device().createShader("attribute vec3 vertPos;\nvoid main() { gl_Position = vec4(vertPos, 1.0); }\n",
                                       "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    // A failed ASSERT leaves only this helper; the calling test carries on and reads a canvas
    // without the quad.
    ASSERT_NE(layout, 0u);
    ASSERT_NE(shader, 0u);
    device.bindShader(shader);
    device.setVertexLayout(layout);
    // The stride of 12 bytes is three tightly packed floats per position.
    device.setVertexBuffer(0, geo.getPosVertBuffer(), 0, 12);
    device.setIndexBuffer(geo.getIndexBuffer(), geo.uses16BitIndices() ? IndexFormat::U16 : IndexFormat::U32);
    device.drawIndexed(PrimitiveType::TriangleList, 0, geo.getIndexCount(), 0, geo.getVertCount());
    // Back to 0, so that later drawing does not inherit this layout and shader.
    device.setVertexLayout(0);
    device.bindShader(0);
}

class GeometryResourceTest : public ResourceTest
{};

} // namespace

TEST_F(GeometryResourceTest, LoadsAndDrawsWhatTheWriterWrote)
{
    for (int version : {5, 6})
    {
        // The version is part of the name, so each pass loads a resource of its own.
        H3DRes res = declare(GeometryResource::Type, "quad" + std::to_string(version) + ".geo");
        ASSERT_TRUE(load(res, bytesOf(leftHalf(version))));
        EXPECT_EQ(h3dGetResElemCount(res, GeometryResData::GeometryElem), 1);
        EXPECT_EQ(h3dGetResParamI(res, 200, 0, GeometryResData::GeoIndexCountI), 6);
        EXPECT_EQ(h3dGetResParamI(res, 200, 0, GeometryResData::GeoVertexCountI), 4);
        EXPECT_EQ(h3dGetResParamI(res, 200, 0, GeometryResData::GeoIndices16I), 1);

        Canvas canvas;
        ASSERT_TRUE(canvas.ok());
        drawPositions(*get<GeometryResource>(res));
        canvas.read();
        EXPECT_EQ(canvas.at(3, 8), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(canvas.at(12, 8), (Rgba{0, 0, 0, 255}));
    }
}

TEST_F(GeometryResourceTest, MappedPositionsReachTheGpuOnlyWhenWritten)
{
    H3DRes res = declare(GeometryResource::Type, "mapped.geo");
    ASSERT_TRUE(load(res, bytesOf(leftHalf())));
    GeometryResource& geo = *get<GeometryResource>(res);

    // Read-only mapping: changes stay in the client copy.
    auto* pos = static_cast<float*>(h3dMapResStream(res, 200, 0, GeometryResData::GeoVertPosStream, true, false));
    ASSERT_NE(pos, nullptr);
    // Adding 1 to each x would move the quad from [-1, 0] to [0, 1]. The left pixel staying red
    // below shows that the GPU copy did not follow.
    for (int v = 0; v < 4; ++v)
        pos[v * 3] += 1.0f;
    h3dUnmapResStream(res);
    {
        Canvas canvas;
        drawPositions(geo);
        canvas.read();
        EXPECT_EQ(canvas.at(3, 8), (Rgba{255, 0, 0, 255}));
    }
    // Write mapping: the whole array is uploaded at unmap, so the quad now covers the right half.
    pos = static_cast<float*>(h3dMapResStream(res, 200, 0, GeometryResData::GeoVertPosStream, false, true));
    // Nothing is written through this pointer. The shift made under the read mapping is still in
    // the client copy, and unmapping uploads it.
    ASSERT_NE(pos, nullptr);
    h3dUnmapResStream(res);
    {
        Canvas canvas;
        drawPositions(geo);
        canvas.read();
        EXPECT_EQ(canvas.at(3, 8), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(canvas.at(12, 8), (Rgba{255, 0, 0, 255}));
    }
    EXPECT_EQ(h3dMapResStream(res, 200, 0, 208, true, true), nullptr);
    EXPECT_EQ(h3dMapResStream(res, 200, 0, GeometryResData::GeoVertPosStream, false, false), nullptr);
    // The two calls above fail for different reasons, a stream number that is refused and a
    // mapping for neither reading nor writing, and each leaves one message.
    int invalid = 0;
    for (const Message& m : popMessages())
        invalid += m.text == "Invalid operation in h3dMapResStream" ? 1 : 0;
    EXPECT_EQ(invalid, 2);
}

TEST_F(GeometryResourceTest, AnUpdatedVertexRangeReachesTheGpuAlone)
{
    // The left-half quad, and a second one folded to a point (drawing nothing).
    GeometrySource src = leftHalf();
    for (int v = 0; v < 4; ++v)
        src.positions.push_back({0.5f, 0.5f, 0});
    // The first quad's index pattern with 4 added.
    for (uint32_t i : {4u, 5u, 6u, 4u, 6u, 7u})
        src.indices.push_back(i);
    // One entry for each of the eight vertices.
    src.normals.assign(8, {0, 0, 1});
    src.texCoords1.assign(8, {0, 0});
    src.texCoords2.assign(8, {0, 0});
    H3DRes res = declare(GeometryResource::Type, "ranges.geo");
    ASSERT_TRUE(load(res, bytesOf(src)));
    GeometryResource& geo = *get<GeometryResource>(res);

    // A client-side change of the first quad (a read mapping uploads nothing) must stay there.
    auto* pos = static_cast<float*>(h3dMapResStream(res, 200, 0, GeometryResData::GeoVertPosStream, true, false));
    ASSERT_NE(pos, nullptr);
    // Moves a corner of the first quad from x = -1 to 0.75 in the client copy only. If the update
    // below sent the whole array, that corner would show in the picture.
    pos[0] = 0.75f;
    h3dUnmapResStream(res);

    // Vertices 4-7 become the right-half quad.
    const float right[12] = {0, -1, 0, 1, -1, 0, 1, 1, 0, 0, 1, 0};
    // Normals arrive as signed 16-bit values; 32767 stands for 1.0, so each one becomes (1, 0, 0).
    const int16_t normals[12] = {32767, 0, 0, 32767, 0, 0, 32767, 0, 0, 32767, 0, 0};
    const float uv1[8] = {0.25f, 0.5f, 1, 2, 3, 4, 5, 6}, uv2[8] = {7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_TRUE(h3dUpdateGeometryVertices(res, 4, 4, right, normals, uv1, uv2));
    // A reference, so the checks after the later updates see the current client data.
    const GeometryData& data = geo.data();
    // The input arrays start at the first updated vertex: vertex 5 takes right[3] = 1, and vertex
    // 7 takes uv2[6] = 13 as its u1.
    EXPECT_FLOAT_EQ(data.positions[5][0], 1.0f);
    EXPECT_FLOAT_EQ(data.tangents[6].normal[0], 1.0f);
    EXPECT_FLOAT_EQ(data.tangents[6].normal[2], 0.0f);
    EXPECT_FLOAT_EQ(data.statics[4].u0, 0.25f);
    EXPECT_FLOAT_EQ(data.statics[4].v0, 0.5f);
    EXPECT_FLOAT_EQ(data.statics[7].u1, 13.0f);
    EXPECT_EQ(data.statics[7].weightVec[0], 255) << "the rest of the record stays";
    {
        Canvas canvas;
        drawPositions(geo);
        canvas.read();
        EXPECT_EQ(canvas.at(3, 8), (Rgba{255, 0, 0, 255})) << "the first quad as uploaded at load";
        EXPECT_EQ(canvas.at(12, 8), (Rgba{255, 0, 0, 255}));
    }

    // Null arrays keep their streams; a range past the end changes nothing.
    EXPECT_TRUE(h3dUpdateGeometryVertices(res, 7, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FLOAT_EQ(data.statics[7].u1, 13.0f);
    EXPECT_FALSE(h3dUpdateGeometryVertices(res, 6, 3, right, normals, uv1, uv2));
    EXPECT_FALSE(h3dUpdateGeometryVertices(res, -1, 1, right, normals, uv1, uv2));
    // The range 6 to 8 passes the last vertex, 7, and is refused as a whole. Writing its valid
    // part would have set this x to right[0] = 0.
    EXPECT_FLOAT_EQ(data.positions[6][0], 1.0f);
}

TEST_F(GeometryResourceTest, FailedLoadsKeepTheDefaultAndReport)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        std::string message;
    };
    auto truncated = bytesOf(leftHalf());
    truncated.resize(truncated.size() - 3);
    // Each case gets one step further than the one before: wrong tag, right tag with a refused
    // version, then a valid start whose last 3 bytes are gone.
    const Case cases[] = {
        {{'n', 'o', 'p', 'e', 5, 0, 0, 0}, "Geometry resource 'bad.geo': Invalid geometry resource"},
        {{'H', '3', 'D', 'G', 4, 0, 0, 0}, "Geometry resource 'bad.geo': Unsupported version of geometry file"},
        {truncated, "Geometry resource 'bad.geo': Unexpected end of geometry data"},
    };
    for (const Case& c : cases)
    {
        H3DRes res = declare(GeometryResource::Type, "bad.geo");
        EXPECT_FALSE(load(res, c.bytes));
        auto messages = popMessages();
        EXPECT_TRUE(hasMessage(messages, c.message, 1)) << c.message;
        EXPECT_TRUE(h3dIsResLoaded(res)) << "a failed load is not queued again";
        EXPECT_EQ(h3dGetResParamI(res, 200, 0, GeometryResData::GeoVertexCountI), 0);
        EXPECT_EQ(get<GeometryResource>(res)->data().joints.size(), 0u);
        // The failed load left the resource marked as loaded, and the next case uses the same
        // name, so it is unloaded first.
        h3dUnloadResource(res);
    }
}

TEST_F(GeometryResourceTest, WarningsAndIndexWidthReports)
{
    GeometrySource many = leftHalf();
    // 16 is the smallest count that triggers the warning; the load itself still succeeds.
    many.joints.assign(16, Mat4::identity());
    H3DRes res = declare(GeometryResource::Type, "joints.geo");
    ASSERT_TRUE(load(res, bytesOf(many)));
    EXPECT_TRUE(hasMessage(
        popMessages(),
        "Geometry resource 'joints.geo': Model has more than 15 joints; this may cause defective behavior", 2));

    GeometrySource big;
    big.positions.assign(70000, {0, 0, 0});
    // Index 69999 is above 65535, the largest 16-bit value, so these indices need 32 bits. The
    // load returns true even though a message is reported.
    big.indices = {0, 69999, 1};
    H3DRes wide = declare(GeometryResource::Type, "wide.geo");
    ASSERT_TRUE(load(wide, bytesOf(big)));
    EXPECT_TRUE(hasMessage(popMessages(), "32bit indices not supported : wide.geo", 1));
    EXPECT_EQ(h3dGetResParamI(wide, 200, 0, GeometryResData::GeoIndices16I), 0);

    // Vertices without indices keep the shared empty buffers.
    GeometrySource noIndices = leftHalf();
    noIndices.indices.clear();
    H3DRes empty = declare(GeometryResource::Type, "noindex.geo");
    // Taken after declaring, so the comparison covers the load alone; an unchanged total means no
    // buffers were created.
    uint32_t bufferMem = Modules::device().getBufferMemory();
    ASSERT_TRUE(load(empty, bytesOf(noIndices)));
    EXPECT_EQ(Modules::device().getBufferMemory(), bufferMem);
}

TEST_F(GeometryResourceTest, ClonesAreIndependent)
{
    H3DRes res = declare(GeometryResource::Type, "source.geo");
    ASSERT_TRUE(load(res, bytesOf(leftHalf())));
    H3DRes copy = h3dCloneResource(res, "copy.geo");
    // The clone did not come from declare(), so it is added to the fixture's list by hand.
    mDeclared.push_back(copy);
    ASSERT_NE(copy, 0);
    GeometryResource& clone = *get<GeometryResource>(copy);
    EXPECT_NE(clone.getPosVertBuffer(), get<GeometryResource>(res)->getPosVertBuffer());
    // Changes the clone's client copy without an upload: the source must keep -1, and the clone
    // must still draw the left half from its own buffer.
    clone.positions()[0][0] = 5.0f;
    EXPECT_EQ(get<GeometryResource>(res)->data().positions[0][0], -1.0f);
    Canvas canvas;
    drawPositions(clone);
    canvas.read();
    EXPECT_EQ(canvas.at(3, 8), (Rgba{255, 0, 0, 255}));
}
