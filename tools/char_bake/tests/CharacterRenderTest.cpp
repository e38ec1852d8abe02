#include "engine/core/cFileManager.h"
#include "engine/core/cTaskManager.h"
#include "engine/horde3d/resources/AnimationResource.h"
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
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

using render_test::sImage;

const char* const kAnimals[] = {"chicken", "cow", "goat", "penguin", "pig_anim", "pony", "pug", "turkey", "yeti"};

// The characters the build baked, drawn by their own materials from the build's data folder on a
// patch of grass under a sun from the upper left, into a texture written as a PNG.
class CharacterRender : public voxel_test::VoxelSceneTest
{
protected:
    void TearDown() override
    {
        mNodes.clear();
        mAnimations.clear();
        VoxelSceneTest::TearDown();
    }

    // ry: turn about +y in degrees.
    cRenderNodeModel* place(const std::string& name, float x, float y, float z, float ry, float scale = 1.0f)
    {
        return placeFile(name, float3{x, y, z}, ry * 0.0174532925f, scale);
    }
    // Binds the model's animation and shows a frame of it.
    void pose(cRenderNodeModel* node, const std::string& animation, float frame)
    {
        mAnimations.push_back(std::make_unique<cRenderResourceAnimation>(animation.c_str(), 0));
        mRoot->update();
        EXPECT_TRUE(h3dIsResLoaded(mAnimations.back()->getHandle())) << animation;
        node->setupAnimStage(0, *mAnimations.back(), 0, "", false);
        node->setAnimParams(0, frame, 1.0f);
        node->updateAnimation(1);
    }
    // The emote billboard showing an atlas tile, on a copy of its material.
    cRenderNodeModel* emote(float x, float y, float z, int tile, float scale = 1.0f)
    {
        cRenderNodeModel* node = place("models/Resources/emotes.h3d", x, y, z, 0, scale);
        mRoot->update(); // the material, before it is copied
        const std::vector<H3DNodeId> meshes = cRenderNodeModel::collectMeshNodes(node->getNode(), true);
        EXPECT_EQ(meshes.size(), 1u);
        if (meshes.empty())
            return node;
        const H3DRes copy = h3dCloneResource(cRenderNodeModel::getMeshMaterial(meshes[0]), "");
        h3dSetMaterialUniform(copy, "tileIndex", float(tile), 0, 0, 0, true);
        cRenderNodeModel::setMeshMaterial(meshes[0], copy);
        return node;
    }
    void grass()
    {
        cVoxelVolume ground(0, 0, 0, 64, 1, 40);
        for (int z = 0; z < 40; ++z)
            for (int x = 0; x < 64; ++x)
                ground.setVoxel(x, 0, z, kVoxelSolid | ((x + z) % 2 ? 0x3C9A4Au : 0x40A450u));
        ground.updateFaceFlags();
        DataSceneTest::place(mDesc->createVoxelModel(&ground, "character_test_grass", 0.25f), float3{-8, -0.25f, -5});
    }
    void setView(const float3& eye, const float3& target)
    {
        usePipeline(true);
        setCamera(eye, target, 35.0f);
        setSun(target, float3{0.7f, -1.2f, -0.6f});
    }
    sImage shoot(const std::string& pngName, int width = 720, int height = 480)
    {
        return DataSceneTest::shoot(pngName, width, height);
    }

    std::vector<std::unique_ptr<cRenderResourceAnimation>> mAnimations;
};

bool isSky(const std::array<int, 3>& c)
{
    return std::abs(c[0] - 140) < 40 && std::abs(c[1] - 184) < 40 && c[2] > 190;
}

TEST_F(CharacterRender, EveryBakedCharacterLoadsWithItsMaterialsAndAnimation)
{
    std::vector<std::string> models = {"models/driver/player", "models/driver/driver", "models/driver/test_driver",
                                       "models/driver/parashute", "models/Resources/emotes"};
    for (const char* animal : kAnimals)
        models.push_back(std::string("models/animals/") + animal);
    for (const std::string& name : models)
    {
        cRenderNodeModel* node = place(name + ".h3d", 0, 0, 0, 0);
        mRoot->update();
        const std::vector<H3DNodeId> meshes = cRenderNodeModel::collectMeshNodes(node->getNode(), true);
        EXPECT_FALSE(meshes.empty()) << name;
        for (H3DNodeId mesh : meshes)
        {
            const H3DRes material = cRenderNodeModel::getMeshMaterial(mesh);
            EXPECT_TRUE(h3dIsResLoaded(material)) << name << " " << cRenderNodeModel::getNodeName(mesh);
        }
        const bool animated = name.find("animals/") != std::string::npos || name == "models/driver/player";
        if (animated)
        {
            pose(node, name + ".anim", 45);
            EXPECT_EQ(h3dGetResParamI(mAnimations.back()->getHandle(), Horde3D::AnimationResData::EntityElem, 0,
                                      Horde3D::AnimationResData::EntFrameCountI),
                      121)
                << name;
        }
    }
    // The drivers carry the meshes the skins and the head turning look for.
    cRenderNodeModel* driver = place("models/driver/driver.h3d", 0, 0, 0, 0);
    std::vector<std::string> names;
    for (H3DNodeId mesh : cRenderNodeModel::collectMeshNodes(driver->getNode(), false))
        names.push_back(cRenderNodeModel::getNodeName(mesh));
    EXPECT_EQ(names, (std::vector<std::string>{"body", "r_arm", "l_arm", "r_leg", "l_leg", "head"}));
    for (int skin = 1; skin <= 16; ++skin)
    {
        char path[64];
        std::snprintf(path, sizeof(path), "models/driver/driver%02d.png", skin);
        cRenderResourceTexture texture(path, 0);
        mRoot->update();
        EXPECT_TRUE(texture.isLoaded()) << path;
    }
}

TEST_F(CharacterRender, FarmAnimalsAndTheFarmerStandOnTheGrass)
{
    grass();
    struct sSpot
    {
        const char* name;
        float x, z, ry, scale, height; // height: a point on the body to look for
    } spots[] = {
        {"pug", -5.6f, 0.5f, 35, 1, 0.4f},        {"chicken", -4.3f, 0.6f, 30, 1, 0.4f},
        {"pig_anim", -2.9f, 0.2f, 40, 1, 0.5f},   {"goat", -1.2f, 0.0f, 30, 1, 0.65f},
        {"cow", 1.1f, -0.6f, 35, 1, 1.0f},        {"pony", 3.6f, -0.3f, 30, 1, 1.0f},
        {"yeti", 5.7f, -0.4f, 20, 1, 1.2f},       {"turkey", -2.3f, 2.2f, 25, 1, 0.5f},
        {"penguin", -0.9f, 2.4f, 10, 0.5f, 0.3f},
    };
    for (const sSpot& s : spots)
    {
        cRenderNodeModel* node = place(std::string("models/animals/") + s.name + ".h3d", s.x, 0, s.z, s.ry, s.scale);
        pose(node, std::string("models/animals/") + s.name + ".anim", 30);
    }
    cRenderNodeModel* player = place("models/driver/player.h3d", 1.4f, 0.5f, 2.2f, -25);
    pose(player, "models/driver/player.anim", 45);
    emote(-2.9f, 1.45f, 0.2f, 5);   // a hungry pig
    emote(1.1f, 2.2f, -0.6f, 2);    // a fed cow
    emote(-1.6f, 0.3f, 1.6f, 6, 2); // a reward on the grass
    setView(float3{0, 3.6f, 12.5f}, float3{0, 0.7f, 0});
    const sImage shot = shoot("CharacterRender.Farm.png");

    for (const sSpot& s : spots)
    {
        const std::array<float, 2> at = screen(float3{s.x, s.height * s.scale, s.z});
        EXPECT_FALSE(isSky(shot.at(at[0], at[1]))) << s.name;
    }
    // The love emote's heart is red (tile 2 of the atlas's top row; the flipped row would be an
    // empty tile, cut away to the sky), the hungry emote's corn yellow.
    const std::array<float, 2> heart = screen(float3{1.1f, 2.2f, -0.6f});
    const std::array<int, 3> red = shot.at(heart[0], heart[1]);
    EXPECT_GT(red[0], red[1] + 60);
    EXPECT_GT(red[0], red[2] + 40);
    const std::array<float, 2> corn = screen(float3{-2.9f, 1.45f, 0.2f});
    const std::array<int, 3> yellow = shot.at(corn[0], corn[1]);
    EXPECT_GT(yellow[1], yellow[2] + 60);
}

TEST_F(CharacterRender, TheFarmerWalksAndTheDriverSits)
{
    grass();
    cRenderNodeModel* standing = place("models/driver/player.h3d", -1.2f, 0.5f, 0, 20);
    pose(standing, "models/driver/player.anim", 30);
    cRenderNodeModel* walking = place("models/driver/player.h3d", 0.2f, 0.5f, 0, 20);
    pose(walking, "models/driver/player.anim", 45);
    place("models/driver/driver.h3d", 1.8f, 0.5f, 0, 20);
    place("models/driver/test_driver.h3d", 3.4f, 0.9f, -0.5f, -20);
    place("models/driver/parashute.h3d", 3.4f, 0.9f, -0.5f, 0);
    setView(float3{1, 1.8f, 6.5f}, float3{1, 0.9f, 0});
    const sImage shot = shoot("CharacterRender.Farmer.png");

    // Standing, the feet are together under the hips; striding (frame 45, the legs 32 degrees
    // apart each way) a foot is half a unit x sin 32 ~ 0.26 ahead: the walker's foot shows where the
    // stander's ground is bare.
    const std::array<float, 2> standFoot = screen(float3{-1.2f + 0.1f, 0.05f, 0.0f});
    EXPECT_FALSE(isSky(shot.at(standFoot[0], standFoot[1])));
    // The seated driver's knees stick out in front of its hips at hip height.
    const std::array<float, 2> knees = screen(float3{1.8f, 0.45f, 0.35f});
    EXPECT_FALSE(isSky(shot.at(knees[0], knees[1])));
    const std::array<float, 2> canopy = screen(float3{3.4f, 0.9f + 2.5f, -0.5f});
    const std::array<int, 3> cloth = shot.at(canopy[0], canopy[1]);
    EXPECT_FALSE(isSky(cloth));
}

} // namespace
