#pragma once

#include "engine/core/cObject.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cViewport3D.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "engine/root/cActorMesh.h"
#include "engine/root/cGameEngine.h"
#include "game/actors/LevelActors.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/levels/cHeightfield.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cNode.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/worlds/cGameWorldRUX.h"
#include "game/worlds/tests/RaceServices.h"
#include "testing/GlContext.h"
#include "testing/OffscreenTarget.h"
#include "testing/TempDir.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace race_test
{

// The GUI alone (960 x 640 unless said) drawn over a clear screen of grey level `clear` (0 black,
// 1 white). The 3D view of the world (the race or the farm) stays out of it.
template <class World> render_test::sImage shootGui(World& race, int W = 960, int H = 640, float clear = 0.0f)
{
    testing_support::OffscreenTarget target(W, H);
    glClearColor(clear, clear, clear, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The 3D view widget draws into the renderer's target, not into this one.
    race.getViewport()->setVisible(false);
    cSingleton<Tesk::cGuiManager>::mSingleton->render();
    race.getViewport()->setVisible(true);
    target.bind();
    render_test::sImage image;
    image.width = W;
    image.height = H;
    image.pixels.assign(size_t(W) * size_t(H) * 4, 0);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    return image;
}

// The whole screen of a world (960 x 640 unless said): the camera's picture with the GUI over it,
// written as a PNG beside the test program.
template <class World> render_test::sImage shootRace(World& race, const std::string& pngName, int W = 960, int H = 640)
{
    const render_test::sImage scene =
        render_test::shootCamera(*cSingleton<Tesk::cRenderRoot>::mSingleton, *race.getCamera(), W, H, "");
    // Each GUI draw blends over what is below it, so a screen pixel is g + k x below with g and k
    // of the GUI alone: drawn over black it shows g, over white g + k. The scene goes below.
    render_test::sImage image = shootGui(race, W, H, 0.0f);
    const render_test::sImage overWhite = shootGui(race, W, H, 1.0f);
    for (size_t i = 0; i + 3 < image.pixels.size() && i + 3 < scene.pixels.size(); i += 4)
    {
        for (size_t c = 0; c < 3; ++c)
        {
            const int g = image.pixels[i + c], k = int(overWhite.pixels[i + c]) - g;
            image.pixels[i + c] = uint8_t(std::clamp(g + int(scene.pixels[i + c]) * k / 255, 0, 255));
        }
        image.pixels[i + 3] = 255;
    }
    testing_support::writePng(pngName, W, H, image.pixels);
    return image;
}

// How far the lowest corner of the chassis' bounding box (in the chassis' own axes) stands above
// the road under it: below 0 the body is in the ground.
inline float lowestChassisCorner(const cGameWorldRUX& race)
{
    const Tesk::BulletVehicle* model = race.getCar() ? race.getCar()->getCarModel() : nullptr;
    if (model == nullptr || model->getChassis() == nullptr)
        return 1e9f;
    const btRigidBody* body = model->getChassis()->getBody();
    btVector3 lo, hi;
    body->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    const btTransform t = model->getChassisWorldTransform();
    float lowest = 1e9f;
    for (int i = 0; i < 8; ++i)
    {
        const btVector3 corner =
            t * btVector3(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
        lowest = std::min(lowest, float(corner.y()) - race.getGroundHeight(float(corner.z())));
    }
    return lowest;
}

// A race whose level is a track file of the build's data, or a profile built in memory.
class cTestRace : public cGameWorldRUX
{
public:
    explicit cTestRace(std::string file, std::vector<float> profile = {}, float spacing = 1.0f)
        : cGameWorldRUX(nullptr), mFile(std::move(file)), mProfile(std::move(profile)), mSpacing(spacing)
    {
        setPipelineName("forward.pipeline");
    }
    void loadLevel() override
    {
        if (!mFile.empty())
        {
            EXPECT_TRUE(mLevel->load(mFile.c_str())) << mFile;
            return;
        }
        auto* ground = new cLevelComponent_Heightmap();
        ground->setHeightfield(std::make_unique<cHeightfield>(mProfile.data(), uint32_t(mProfile.size()), mSpacing));
        if (!mLevel->addComponent(ground))
            delete ground;
    }
    void loadGhost() override {}
    void saveReplay() override {}

    float yawTarget() const { return mCameraYawTarget; }
    void setFarthest(float d) { mFarthestDistance = d; }
    void setPhase(int32_t phase) { mRacePhase = phase; }

private:
    std::string mFile;
    std::vector<float> mProfile;
    float mSpacing;
};

// The race services over the build's data folder, with progress on story track 1 (Haystack Hills)
// and challenge track 0; each test makes its own race.
class RaceWorldTest : public ::testing::Test, protected cRaceServices
{
protected:
    void SetUp() override
    {
        const testing_support::GlContext& context = testing_support::GlContext::get();
        ASSERT_TRUE(context.ok()) << context.error();
        ASSERT_TRUE(openServices(PEXARO_DATA_DIR, mUser.path(), 1));
    }
    void TearDown() override
    {
        mRace.reset();
        closeServices();
        render_test::drainRendererMessages();
    }

    template <class T> T& startRace(T* race)
    {
        mRace.reset(race);
        mRace->start();
        return *race;
    }
    cTestRace& startHaystackHills() { return startRace(new cTestRace("levels/tracks/level2.lvl")); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            mRace->update(1.0f / 60.0f);
    }
    // Puts the car (at rest) with its chassis centre at z, by default high above the pickups, so
    // that it collects none as it passes.
    void moveCarTo(float z, float lift = 30.0f)
    {
        cActorVoxelVehicle* car = mRace->getCar();
        car->placeAt(Tesk::float3{0.0f, mRace->getGroundHeight(z) + lift, z}, btQuaternion::getIdentity());
        car->getCarModel()->getChassis()->stop();
    }
    static bool created(const cNode* node)
    {
        if (const auto* mesh = dynamic_cast<const cNode_Mesh*>(node))
            return mesh->getModel() != nullptr;
        if (const auto* actor = dynamic_cast<const cNode_Actor*>(node))
            return actor->getActor() != nullptr;
        return false;
    }
    std::vector<Tesk::cActorMesh*> meshActors(const char* model) const
    {
        std::vector<Tesk::cActorMesh*> found;
        for (size_t i = 0; i < mRace->getActorCount(); ++i)
        {
            auto* mesh = dynamic_cast<Tesk::cActorMesh*>(mRace->getActor(i));
            if (mesh && mesh->getClass() == Tesk::cActorMesh::sClass && mesh->getRenderModelFilename() == model)
                found.push_back(mesh);
        }
        return found;
    }

    testing_support::TempDir mUser;
    std::unique_ptr<cGameWorldRUX> mRace;
};

} // namespace race_test
