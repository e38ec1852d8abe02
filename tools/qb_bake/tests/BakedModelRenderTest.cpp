#include "engine/core/cFileManager.h"
#include "engine/core/cTaskManager.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/cRenderWorld.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "game/voxel/tests/VoxelSceneTest.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

using render_test::sImage;

// Models the build baked with qb_bake, drawn by their own materials from the build's data folder.
// The plain forward pipeline keeps pixels the shaders' sums (no grading), so blends can be worked
// out by hand; the camera looks along +x as the race camera does, so +z is to the right.
class BakedModelRender : public voxel_test::VoxelSceneTest
{
protected:
    void TearDown() override
    {
        setGlobal("ambientCol", 0.25f, 0.25f, 0.25f, 1.0f);
        setGlobal("lightAmbientTop", 0.25f, 0.25f, 0.25f, 0.0f);
        setGlobal("lightAmbientBottom", 0.25f, 0.25f, 0.25f, 0.0f);
        VoxelSceneTest::TearDown();
    }

    // A solid block of one plain colour from lo to hi (voxels of 0.25).
    cRenderNodeModel* block(const char* name, uint32_t bgr, float3 lo, int sx, int sy, int sz)
    {
        cVoxelVolume volume(0, 0, 0, sx, sy, sz);
        for (size_t i = 0; i < volume.getVoxelCount(); ++i)
            volume.getVoxels()[i] = kVoxelSolid | bgr;
        volume.updateFaceFlags();
        return place(mDesc->createVoxelModel(&volume, name, 0.25f), lo);
    }
    void setGlobal(const char* name, float a, float b, float c, float d)
    {
        if (H3DRes global = h3dFindResourceByName(H3DResTypes::Material, "renderWorldGlobal.material"))
            h3dSetMaterialUniform(global, name, a, b, c, d, true);
    }
    // Full white ambient light and no sun: an opaque plain block shows its own colour.
    void setView(const float3& eye, const float3& target)
    {
        usePipeline(false);
        setGlobal("ambientCol", 1, 1, 1, 1);
        setGlobal("lightAmbientTop", 1, 1, 1, 0);
        setGlobal("lightAmbientBottom", 1, 1, 1, 0);
        setCamera(eye, target, 35.0f);
    }
    sImage shoot(const std::string& pngName) { return DataSceneTest::shoot(pngName, 480, 320); }
    std::array<int, 3> pixel(const sImage& shot, const float3& p) const
    {
        const std::array<float, 2> s = screen(p);
        return shot.at(s[0], s[1]);
    }
};

int sum(const std::array<int, 3>& c)
{
    return c[0] + c[1] + c[2];
}

// The centre of the -x face (the one the track camera sees) of a coin cell at 0.08 per voxel.
float3 coinCell(float3 coin, int y, int z)
{
    return coin + float3{-0.081f, (float(y) + 0.5f) * 0.08f, (float(z) + 0.5f) * 0.08f};
}

TEST_F(BakedModelRender, RisingCoinCopiesShowTheAmountInTheirPickupsMetal)
{
    struct sCoin
    {
        const char* model;
        float z;              // where it stands
        int figureY, figureZ; // a cell of the stamped figure
        int faceY, faceZ;     // a cell of bare face beside it
        int metal;            // 0 bronze (red over blue), 1 silver (grey), 2 gold (red and green over blue)
    };
    // Figure cells read off the rows of "1", "5" and "20" (y 2 at the top, z to the right).
    const sCoin coins[] = {
        {"models/Resources/coin_1.h3d", -1.3f, 0, 0, 0, -1, 0},
        {"models/Resources/coin_5.h3d", 0.0f, 0, 0, 1, 0, 1},
        {"models/Resources/coin_20.h3d", 1.3f, 1, -1, 0, 0, 2},
    };
    for (const sCoin& c : coins)
        placeFile(c.model, float3{0, 0, c.z});
    setView(float3{-4, 0, 0}, float3{0, 0, 0});
    const sImage shot = shoot("BakedModelRender.CoinCopies.png");

    for (const sCoin& c : coins)
    {
        SCOPED_TRACE(c.model);
        const std::array<int, 3> figure = pixel(shot, coinCell(float3{0, 0, c.z}, c.figureY, c.figureZ));
        const std::array<int, 3> face = pixel(shot, coinCell(float3{0, 0, c.z}, c.faceY, c.faceZ));
        EXPECT_LT(sum(figure) + 90, sum(face)) << "figure " << figure[0] << "," << figure[1] << "," << figure[2]
                                               << " face " << face[0] << "," << face[1] << "," << face[2];
        switch (c.metal)
        {
        case 0:
            EXPECT_GT(face[0], face[2] + 60);
            EXPECT_GT(face[0], face[1] + 30);
            break;
        case 1:
            EXPECT_LT(std::abs(face[0] - face[2]), 30);
            EXPECT_GT(sum(face), 450);
            break;
        default:
            EXPECT_GT(face[0], face[2] + 100);
            EXPECT_GT(face[1], face[2] + 80);
            break;
        }
    }
}

// The treasure chest seen from the track camera's side: a gold lock standing out of its front, an
// iron band and brown planks, each in its own colour (cells at 0.08 a voxel, the lock one block
// proud of the box's front at x = -0.4).
TEST_F(BakedModelRender, TheChestShowsItsLockBandsAndPlanksToTheTrack)
{
    placeFile("models/Resources/chest.h3d", float3{0, 0, 0});
    setView(float3{-4, 0, 0}, float3{0, 0, 0});
    const sImage shot = shoot("BakedModelRender.Chest.png");
    auto cell = [](float x, int y, int z) { return float3{x, (float(y) + 0.5f) * 0.08f, (float(z) + 0.5f) * 0.08f}; };
    const std::array<int, 3> lock = pixel(shot, cell(-0.481f, -3, -1));
    const std::array<int, 3> band = pixel(shot, cell(-0.401f, -4, -6));
    const std::array<int, 3> plank = pixel(shot, cell(-0.401f, -5, 2));
    EXPECT_GT(lock[0], lock[2] + 100) << "gold " << lock[0] << "," << lock[1] << "," << lock[2];
    EXPECT_GT(lock[1], lock[2] + 60);
    EXPECT_LT(std::abs(band[0] - band[2]), 30) << "iron " << band[0] << "," << band[1] << "," << band[2];
    EXPECT_LT(sum(band), sum(lock) - 150);
    EXPECT_GT(plank[0], plank[2] + 50) << "wood " << plank[0] << "," << plank[1] << "," << plank[2];
    EXPECT_GT(plank[0], plank[1] + 25);
    EXPECT_LT(sum(plank), sum(lock));
    // It is 1.36 long (z -0.64 to 0.72): just past its ends the background shows, as in the
    // picture's corner.
    const std::array<int, 3> background = shot.at(2, 2);
    EXPECT_EQ(pixel(shot, cell(-0.401f, -4, 9)), background);
    EXPECT_EQ(pixel(shot, cell(-0.401f, -4, -9)), background);
    EXPECT_NE(pixel(shot, cell(-0.401f, -4, 8)), background);
    EXPECT_NE(pixel(shot, cell(-0.401f, -4, -8)), background);
}

// What a chest found before leaves on the track: green notes with white bands and a gold coin on
// top, seen from the track camera's side (the notes' face at x = -0.24).
TEST_F(BakedModelRender, TheCashShowsGreenNotesAndWhiteBands)
{
    placeFile("models/Resources/cash.h3d", float3{0, 0, 0});
    setView(float3{-4, 0, 0}, float3{0, 0, 0});
    const sImage shot = shoot("BakedModelRender.Cash.png");
    auto cell = [](int y, int z) { return float3{-0.241f, (float(y) + 0.5f) * 0.08f, (float(z) + 0.5f) * 0.08f}; };
    const std::array<int, 3> note = pixel(shot, cell(-3, -3));
    const std::array<int, 3> band = pixel(shot, cell(-3, -4));
    EXPECT_GT(note[1], note[0] + 40) << "green " << note[0] << "," << note[1] << "," << note[2];
    EXPECT_GT(note[1], note[2] + 40);
    EXPECT_GT(std::min({band[0], band[1], band[2]}), 150) << "white " << band[0] << "," << band[1] << "," << band[2];
    EXPECT_GT(sum(band), sum(note) + 200);
    // The top bundle lies across the middle, above the gap between the lower two.
    EXPECT_GT(pixel(shot, cell(1, -1))[1], pixel(shot, cell(1, -1))[0] + 40);
    EXPECT_EQ(pixel(shot, cell(1, -6)), shot.at(2, 2)) << "nothing above the lower bundles' ends";
    // The gold coin standing on top, its face 0.08 in from the notes'.
    const std::array<int, 3> coin = pixel(shot, float3{-0.081f, 7.5f * 0.08f, 0.04f});
    EXPECT_GT(coin[0], coin[2] + 100) << "gold " << coin[0] << "," << coin[1] << "," << coin[2];
    EXPECT_GT(coin[1], coin[2] + 60);
}

TEST_F(BakedModelRender, GhostCarBlendsOverTheSceneByItsMaterialsAlpha)
{
    // Placed out of sight for a first shot of the scene without it.
    cRenderNodeModel* ghost = placeFile("vehicles/ghosts/ghost.h3d", float3{0, 0, 500});
    const std::vector<H3DNodeId> meshes = cRenderNodeModel::collectMeshNodes(ghost->getNode(), true);
    ASSERT_EQ(meshes.size(), 1u) << "one mesh, so the opacity of its material covers the whole car";
    EXPECT_EQ(cRenderNodeModel::getNodeName(meshes[0]), "Translucent.ghost");
    const H3DRes material = cRenderNodeModel::getMeshMaterial(meshes[0]);

    // An orange wall behind the ghost, and a green post between the camera and the ghost's tail.
    block("ghost_test_wall", 0x1E7AF0u, float3{2, -2, -4}, 1, 16, 32);
    block("ghost_test_post", 0x30C040u, float3{-3, -2, -1.75f}, 1, 16, 2);
    setView(float3{-9, 0.5f, 0}, float3{0, 0, 0});

    // A point low on the tub's side (x -0.75 at 0.125 a voxel, below the open cockpit, so only one
    // face of the ghost lies on the ray), one on the post in front of the tail.
    const float3 side{-0.76f, -0.06f, 0.56f}, post{-3.01f, 0.06f, -1.5f};
    const sImage without = shoot("");
    const std::array<int, 3> wall = pixel(without, side), postColour = pixel(without, post);
    EXPECT_GT(wall[0], wall[2] + 100) << "the orange wall";
    EXPECT_GT(postColour[1], postColour[0] + 60) << "the green post";

    ghost->setTransform(0, 0, 0, 0, 0, 0, 1, 1, 1);
    std::array<int, 3> at[3];
    const float alphas[] = {0.0f, 1.0f, 0.5f};
    for (int i = 0; i < 3; ++i)
    {
        // The race writes the alpha without adding the uniform: the material must have it.
        ASSERT_TRUE(h3dSetMaterialUniform(material, "diffuseColor", 1, 1, 1, alphas[i], false));
        const sImage shot = shoot("BakedModelRender.Ghost" + std::to_string(int(alphas[i] * 100)) + ".png");
        at[i] = pixel(shot, side);
        // The post in front of the car never changes: the ghost is depth-tested against it.
        EXPECT_EQ(pixel(shot, post), postColour) << "alpha " << alphas[i];
    }
    // Without opacity the ghost leaves the wall as it is; fully opaque it is pale blue, from the
    // cool body colours and the rim light; half way each channel is the mean of the two.
    EXPECT_EQ(at[0], wall);
    EXPECT_GT(at[1][2], at[1][0] + 20) << at[1][0] << "," << at[1][1] << "," << at[1][2];
    EXPECT_GT(sum(at[1]), 300);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(at[2][k], (wall[k] + at[1][k]) / 2, 3) << "channel " << k;
}

} // namespace
