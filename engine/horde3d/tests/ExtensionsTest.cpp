/*
 * Checks that engine start-up installs the extensions and that a hand-built terrain node draws the
 * expected number of batches and triangles, in the expected place. TestTerrain creates its own
 * height data and GPU buffers, joins the culling index on attach and gives it a fixed world box on
 * update. The drawing test adds that node to the scene, renders it through the fixture's camera,
 * then reads the counters and the pixels back.
 */
#include "engine/horde3d/extensions/Extensions.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/extensions/CGraphics_H3D.h"
#include "engine/horde3d/extensions/Pyro.h"
#include "engine/horde3d/extensions/Terrain.h"
#include "engine/horde3d/tests/EngineFixture.h"

#include <cmath>

using namespace Horde3D;
using namespace horde3d_test;

namespace
{

// Used for both sides of the frame, so the frame buffer has to be square, as the 64 x 64 one is.
const int Size = testing_support::GlContext::kWidth;

// A flat terrain of N = 4 on a 4 x 4 heightmap, one block, standing upright 10 units in front of
// a camera at the origin: local x maps to world x, local z to world y, each over [-2, 2].
class TestTerrain : public Horde3DTerrain::TerrainNode
{
public:
    TestTerrain()
    {
        blockSize = 4;
        hmapSize = 4;
        // 25 is (4 + 1)^2 height samples; 36 is (4 + 2)^2, one height for each vertex of the 6 x 6
        // grid built below.
        heightData.assign(25, 0);
        heightArray.assign(36, 0.0f);
        blockTable = {{0, 0, 0}};
        GpuDevice& device = Modules::device();
        std::vector<float> verts;
        // Maps 0..5 to 0, 0, 1/3, 2/3, 1, 1. The outer ring of vertices repeats the border
        // positions, so on flat ground its cells have no area.
        auto param = [](uint32_t k) { return k == 0 ? 0.0f : (k == 5 ? 1.0f : float(k - 1) / 3.0f); };
        for (uint32_t i = 0; i < 6; ++i)
            for (uint32_t j = 0; j < 6; ++j)
                verts.insert(verts.end(), {param(j), 0.0f, param(i)});
        // 36 positions take 108 floats; with the 36 heights after them the buffer holds 144
        // floats, or 576 bytes.
        verts.resize(verts.size() + 36, 0.0f); // the heights behind the positions
        vertexBuffer = device.createVertexBuffer(uint32_t(verts.size() * sizeof(float)), verts.data());
        std::vector<uint16_t> strip;
        for (uint16_t r = 0; r < 5; ++r)
        {
            for (uint16_t c = 0; c < 6; ++c)
                strip.insert(strip.end(), {uint16_t((r + 1) * 6 + c), uint16_t(r * 6 + c)});
            strip.push_back(strip.back());
        }
        indexBuffer = device.createIndexBuffer(uint32_t(strip.size() * sizeof(uint16_t)), strip.data());
        // Stored column by column: world x = 4x - 2, y = 4z - 2, z = -y - 10. Local corner (1, 0,
        // 1) lands at (2, 2, -10).
        const float m[16] = {4, 0, 0, 0, 0, 0, -1, 0, 0, 4, 0, 0, -2, -2, -10, 1};
        std::copy(m, m + 16, _absTrans.x);
    }
    ~TestTerrain() override
    {
        Modules::device().destroyBuffer(vertexBuffer);
        Modules::device().destroyBuffer(indexBuffer);
    }
    // The slot returned here is what the update and the removal use, so attaching has to come
    // first.
    void onAttach(SceneNode*) override { mSlot = Modules::cullingIndex().addNode(this); }
    void onDetach() override { Modules::cullingIndex().removeNode(mSlot); }
    // The box is fixed and not derived from the node's transform, so it must be changed together
    // with the matrix in the constructor. It is 0.02 deep around z = -10 because the terrain is
    // flat.
    void onPostUpdate() override
    {
        BoundingBox box;
        box.min = Vec3(-2, -2, -10.01f);
        box.max = Vec3(2, 2, -9.99f);
        Modules::cullingIndex().updateNode(mSlot, box);
    }

private:
    int mSlot = 0;
};

class ExtensionsTest : public EngineTest
{};

} // namespace

TEST_F(ExtensionsTest, StartUpInstallsTerrainAndParticlesOnce)
{
    ExtensionRegistry& registry = Modules::extensions();
    ASSERT_NE(registry.findExtension("Terrain"), nullptr);
    ASSERT_NE(registry.findExtension("Pyro"), nullptr);
    EXPECT_EQ(registry.findExtension("pyro"), nullptr);
    // SetUp has already started the engine; a second h3dInit must succeed without registering the
    // extensions again.
    size_t count = registry.count();
    EXPECT_TRUE(h3dInit());
    EXPECT_EQ(registry.count(), count);
    h3dSetPyroNoMipmaps(true);
    EXPECT_TRUE(static_cast<Horde3DPyro::ExtPyro*>(registry.findExtension("Pyro"))->getDevice()->noMipmaps);
    h3dSetPyroNoMipmaps(false);

    // The default textures hold an engine reference, so no purge takes them.
    h3dPurgeUnusedResources(0);
    EXPECT_NE(h3dFindResourceByName(H3DResTypes::Texture, "$Tex2D"), 0);
    EXPECT_NE(h3dFindResourceByName(H3DResTypes::Texture, "$TexCube"), 0);
    EXPECT_EQ(h3dFindResourceByName(H3DResTypes::Texture, "$Tex3D") != 0, Modules::device().getCaps().tex3D);
}

TEST_F(ExtensionsTest, TerrainDrawsItsBlocksInTheDebugView)
{
    // The pipeline has no commands, so the batch counted below can only come from the debug view.
    int cam = addCamera(loadPipeline("<Pipeline/>"));
    int terrain = Modules::sceneGraph().addNode(new TestTerrain(), nullptr);
    ASSERT_NE(terrain, 0);

    // Reading with true also resets the counter, so these two reads discard whatever was counted
    // earlier.
    h3dGetStat(H3DStats::BatchCount, true);
    h3dGetStat(H3DStats::TriCount, true);
    h3dSetOption(H3DOptions::DebugViewMode, 1);
    h3dRender(cam);
    h3dSetOption(H3DOptions::DebugViewMode, 0);
    EXPECT_EQ(h3dGetStat(H3DStats::BatchCount, true), 1.0f);
    // 6 x 6 vertices make 5 x 5 cells of two triangles each: 50.
    EXPECT_EQ(h3dGetStat(H3DStats::TriCount, true), 50.0f);

    GpuDevice& device = Modules::device();
    device.setViewport(0, 0, Size, Size);
    std::vector<uint8_t> frame(Size * Size * 4);
    int w = 0, h = 0;
    ASSERT_TRUE(device.getRenderBufferData(0, 0, &w, &h, nullptr, frame.data(), int(frame.size())));
    testing_support::writePng("ExtensionsTest.TerrainDrawsItsBlocksInTheDebugView.png", w, h, frame);
    // The terrain covers [-2, 2]^2 at distance 10: the middle fifth of the picture.
    const uint8_t* centre = &frame[size_t((32 * Size + 32) * 4)];
    EXPECT_NEAR(centre[0], 128, 2);
    EXPECT_NEAR(centre[1], 191, 2);
    EXPECT_EQ(centre[2], 255);
    // At distance 10 the view is 20 units wide over 64 pixels, so the terrain spans columns 25.6
    // to 38.4; column 4 is well outside.
    const uint8_t* outside = &frame[size_t((32 * Size + 4) * 4)];
    EXPECT_EQ(outside[2], 0);

    // Outside the debug view the terrain needs its material to bind: without one it draws nothing.
    H3DRes drawPipe = loadPipeline(R"(<Pipeline><CommandQueue><Stage id="S">
        <DrawGeometry context="TERRAIN"/></Stage></CommandQueue></Pipeline>)");
    h3dSetNodeParamI(cam, 600, drawPipe);
    h3dRender(cam);
    EXPECT_EQ(h3dGetStat(H3DStats::BatchCount, true), 0.0f);
}
