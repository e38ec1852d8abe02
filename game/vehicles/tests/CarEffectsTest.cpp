// The car's sounds and effects, heard and seen through the engine: the engine layers' gains and
// pitches read back from OpenAL, emitters read back from the particle nodes, and screenshots of a
// car driving on bare ground.
#include "engine/core/cObject.h"
#include "engine/horde3d/extensions/Pyro.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "engine/root/cActorParticle.h"
#include "engine/root/cGameEngine.h"
#include "engine/root/cGameWorld.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorVehicle.h"
#include "game/vehicles/cEngineSoundSet.h"
#include "testing/FileText.h"
#include "testing/GlContext.h"
#include "game/vehicles/tests/RaceTestWorld.h"
#include "testing/TempDir.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

const bool gGlContext = testing_support::GlContext::get().ok();

float gainOf(const cSoundSource* source)
{
    float gain = -1;
    alGetSourcef(source->getSourceName(), AL_GAIN, &gain);
    return gain;
}

float pitchOf(const cSoundSource* source)
{
    float pitch = -1;
    alGetSourcef(source->getSourceName(), AL_PITCH, &pitch);
    return pitch;
}

// The build's sounds, effects, car physics and wheels in a data folder of the test's own, with
// the buggy's body baked for the test, a bare ground plane (no actor, as a track's ground) and,
// when a test asks for it, a wall actor across the way.
class CarEffectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gGlContext);
        namespace fs = std::filesystem;
        for (const char* folder : {"sounds", "particles", "engine", "vehicles"})
            fs::copy(fs::path(PEXARO_DATA_DIR) / folder, fs::path(mData.path()) / folder, fs::copy_options::recursive);
        fs::copy(fs::path(PEXARO_CAR_FIXTURE_DIR) / "test", fs::path(mData.path()) / "test",
                 fs::copy_options::recursive);
        mData.write(
            "wall.xml",
            std::string("<Body friction=\"0.9\"><Shape type=\"box\" a=\"20\" b=\"4\" c=\"2\" mass=\"0\"/></Body>"));

        sEngineSetup setup;
        setup.dataFolder = mData.path();
        setup.userFolder = mUser.path();
        mEngine = std::make_unique<cGameEngine>(false, setup);
        // The real catalog, with the buggy's voxel body swapped for its baked model.
        std::string catalog = testing_support::readFileText(std::string(PEXARO_DATA_DIR) + "/vehicles/vehicles.xml");
        const std::string body = "vehicles/buggy/buggy.qb";
        catalog.replace(catalog.find(body), body.size(), "test/buggy_chassis.h3d");
        mGameData = std::make_unique<cGameData>();
        ASSERT_TRUE(mGameData->parseVehicles(catalog.data(), catalog.size()));
        mUserData = std::make_unique<cUserData>();
        mWorld = std::make_unique<RaceTestWorld>();
        mWorld->getPhysicsWorld()->addGroundPlane();
        cActorVehicle::registerClass();
    }
    void TearDown() override
    {
        mCarBase.reset();
        mGround.reset();
        mCamera.reset();
        mSun.reset();
        mCar.reset();
        mWorld.reset();
        mUserData.reset();
        mGameData.reset();
        mEngine.reset();
    }

    cActorVehicle& addCar(int detailLevel = 2, int32_t vehicle = 0)
    {
        mCar = cSmartPtr<cActorVehicle>(static_cast<cActorVehicle*>(createObject("cActorVehicle")));
        mCar->setVehicleInfo(mGameData->getVehicle(vehicle));
        mCar->mDetailLevel = detailLevel;
        mWorld->addActor(mCar.get());
        mCar->placeAt({0, 1.0f, 0}, btQuaternion::getIdentity());
        mCar->wakeUp();
        mCar->setWheelSmokeEffect("particles/smoke.pyro");
        mCar->setWheelDirtEffect("particles/dirtbrown.pyro");
        mWorld->mCar = mCar.get();
        return *mCar;
    }

    void addWall(float z)
    {
        cSmartPtr<cActorMesh> wall(static_cast<cActorMesh*>(createObject("cActorMesh")));
        wall->setPhysicsFilename("wall.xml");
        wall->setPosition(float3{0, 1, z});
        mWorld->addActor(wall.get());
    }

    // One game frame: the world (physics, contacts, actors) and the engine (audio, effects).
    void frame(float dt = 1.0f / 60)
    {
        mWorld->update(dt);
        if (mCarBase && mCar->getCarModel() != nullptr)
            placeBase();
        cAudioEngine::mSingleton->update();
    }
    void run(float seconds, float dt = 1.0f / 60)
    {
        for (float t = 0; t < seconds; t += dt)
            frame(dt);
    }
    float rpm() const { return mCar->getCarModel()->getEngine()->mRpm; }

    // The picture: the buggy's carriage under its body, a sandy ground (or one of the colour given),
    // a sun and a chase camera.
    void setScene(const std::array<float, 3>& ground = {0.86f, 0.72f, 0.5f})
    {
        cRenderWorld* render = mWorld->getRenderWorld();
        cRenderResourceModel base("test/buggy_base.h3d", 0);
        base.loadNow();
        mCarBase = std::make_unique<cRenderNodeModel>(render, base);
        ASSERT_NE(mCarBase->getNode(), 0);
        mGround = std::make_unique<cRenderNodeModel>(render, groundModel(ground));
        mGround->setTransform(0, 0, 0, 0, 0, 0, 1, 1, 1);
        // The plain forward pipeline over a summer sky instead of black.
        mPipeline = std::make_unique<cRenderResourcePipeline>("car_test_sky.pipeline", 0);
        std::string text =
            testing_support::readFileText(std::string(PEXARO_DATA_DIR) + "/engine/horde3d/pipelines/forward.pipeline");
        const std::string black = "col_R=\"0.0\" col_G=\"0.0\" col_B=\"0.0\"";
        ASSERT_NE(text.find(black), std::string::npos);
        text.replace(text.find(black), black.size(), "col_R=\"0.55\" col_G=\"0.72\" col_B=\"0.9\"");
        h3dLoadResource(mPipeline->getHandle(), text.c_str(), int(text.size() + 1));
        mCamera = std::make_unique<cRenderNodeCamera>(render, mPipeline->getHandle(),
                                                      cRenderNodeCamera::kRelativeViewport |
                                                          cRenderNodeCamera::kAspectFromViewport |
                                                          cRenderNodeCamera::kResizePipeline);
        mCamera->setProjection(45.0f, 1.5f, 0.2f, 300.0f, 0, 0);
        mSun = std::make_unique<cRenderNodeLight>(render, 0);
        mSun->setFov(0);
        mSun->setRadius(1, 500);
        mSun->setColor(1.0f, 0.95f, 0.85f);
        mSun->setTransformMatrix(makeLookAtMatrix({30, 60, -20}, {0, 0, 20}, {0, 0, 1}).m);
        if (H3DRes global = h3dFindResourceByName(H3DResTypes::Material, "renderWorldGlobal.material"))
        {
            h3dSetMaterialUniform(global, "ambientCol", 0.55f, 0.55f, 0.6f, 1, true);
            h3dSetMaterialUniform(global, "ambientColGround", 0.35f, 0.3f, 0.25f, 1, true);
        }
    }
    // A flat field of that colour, 60 m wide and 200 m long from z = -40, facing up. Each colour has
    // resources of its own names: the renderer keeps what it loaded from one test to the next.
    cRenderResourceModel groundModel(const std::array<float, 3>& colour)
    {
        const std::string name = "test/ground_" + std::to_string(int(colour[0] * 255)) + "_" +
                                 std::to_string(int(colour[1] * 255)) + "_" + std::to_string(int(colour[2] * 255));
        mData.write(name + ".material", "<Material><Shader source=\"shaders/model.shader\"/>"
                                        "<Uniform name=\"matDiffuseCol\" a=\"" +
                                            std::to_string(colour[0]) + "\" b=\"" + std::to_string(colour[1]) +
                                            "\" c=\"" + std::to_string(colour[2]) + "\" d=\"1\"/></Material>");
        const float p[12] = {-30, 0, -40, 30, 0, -40, 30, 0, 160, -30, 0, 160};
        const int16_t n[12] = {0, 32767, 0, 0, 32767, 0, 0, 32767, 0, 0, 32767, 0};
        const uint32_t idx[6] = {0, 2, 1, 0, 3, 2};
        cRenderResourceGeometry geometry((name + ".geo").c_str(), 0);
        geometry.build(4, 6, p, idx, n, nullptr, nullptr);
        cRenderResourceModel model((name + ".h3d").c_str(), 0);
        const sMeshDesc mesh("ground", (name + ".material").c_str(), 0, 6, 0, 3, 0);
        model.build((name + ".geo").c_str(), &mesh, 1);
        cRenderResourceMaterial material((name + ".material").c_str(), 0);
        material.loadFromFile();
        return model;
    }
    void placeBase()
    {
        const btTransform t = mCar->getCarModel()->getChassisTransform();
        const btQuaternion q = t.getRotation();
        mCarBase->setTransformComponents(float(t.getOrigin().x()), float(t.getOrigin().y()), float(t.getOrigin().z()),
                                         float(q.x()), float(q.y()), float(q.z()), float(q.w()), 1, 1, 1);
    }
    render_test::sImage shoot(const std::string& png, const float3& eyeOffset)
    {
        const float3 at = mCar->getChassisPosition();
        mCamera->setTransformMatrix(makeLookAtMatrix(at + eyeOffset, at + float3{0, 0.3f, 0}, {0, 1, 0}).m);
        return render_test::shootCamera(*cRenderRoot::mSingleton, *mCamera, 480, 320, png);
    }

    testing_support::TempDir mData, mUser;
    std::unique_ptr<cGameEngine> mEngine;
    std::unique_ptr<cGameData> mGameData;
    std::unique_ptr<cUserData> mUserData;
    std::unique_ptr<RaceTestWorld> mWorld;
    cSmartPtr<cActorVehicle> mCar;
    std::unique_ptr<cRenderNodeModel> mCarBase, mGround;
    std::unique_ptr<cRenderResourcePipeline> mPipeline;
    std::unique_ptr<cRenderNodeCamera> mCamera;
    std::unique_ptr<cRenderNodeLight> mSun;
};

// Layer pitches: p0 = 0.6 rpm / max + 0.5 while chosen, p1 = 0.99 rpm / max + 0.5 while fading.
TEST_F(CarEffectsTest, EngineLayersFadeAndFollowTheRpm)
{
    cEngineSoundSet set;
    set.load("sounds/engines/buggy_idle.wav", "sounds/engines/buggy_onload.wav", "sounds/engines/buggy_offload.wav");
    set.setRpmRange(1000, 7500);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(set.getLayer(i).source.get(), nullptr);
        EXPECT_FALSE(set.getLayer(i).source->isPlaying());
        EXPECT_EQ(set.getLayer(i).source->getFlags() & kSoundLoop, kSoundLoop);
    }
    const cSoundSource* idle = set.getLayer(cEngineSoundSet::kIdle).source.get();
    const cSoundSource* onLoad = set.getLayer(cEngineSoundSet::kOnLoad).source.get();

    // At the idle rpm: the idle layer at 0.6 at once, pitch 0.6 * 1000 / 7500 + 0.5 = 0.58.
    set.update(0.01f, 1000);
    EXPECT_TRUE(idle->isPlaying());
    EXPECT_FLOAT_EQ(gainOf(idle), 0.6f);
    EXPECT_NEAR(pitchOf(idle), 0.58f, 1e-5f);
    // The next update sets 0.35 in its first step and 0.6 again at its end.
    set.update(0.01f, 1000);
    EXPECT_FLOAT_EQ(gainOf(idle), 0.6f);
    EXPECT_EQ(set.getLayer(cEngineSoundSet::kIdle).state, cEngineSoundSet::kFadingIn);

    // Off idle the on-load layer rises by 10 x dt a frame to 0.35 at 0.6 * 4500 / 7500 + 0.5 = 0.86,
    // while the idle layer fades at 1 a second with 0.99 * 4500 / 7500 + 0.5 = 1.094.
    set.update(0.01f, 4500);
    EXPECT_TRUE(onLoad->isPlaying());
    set.update(0.01f, 4500);
    EXPECT_NEAR(gainOf(onLoad), 0.1f, 1e-5f);
    EXPECT_NEAR(pitchOf(onLoad), 0.86f, 1e-5f);
    EXPECT_NEAR(gainOf(idle), 0.35f - 0.01f, 1e-5f);
    EXPECT_NEAR(pitchOf(idle), 1.094f, 1e-5f);
    for (int i = 0; i < 10; ++i)
        set.update(0.01f, 4500);
    EXPECT_FLOAT_EQ(gainOf(onLoad), 0.35f);
    EXPECT_FALSE(set.getLayer(cEngineSoundSet::kOffLoad).source->isPlaying());

    // Engine off: the layer chosen last is raised (capped at 0.35) before it is let go; from then on
    // every layer fades at 1 a second and pauses at 0.
    set.update(0.1f, 0);
    EXPECT_FLOAT_EQ(gainOf(onLoad), 0.35f);
    set.update(0.1f, 0);
    EXPECT_NEAR(gainOf(onLoad), 0.25f, 1e-5f);
    for (int i = 0; i < 3; ++i)
        set.update(0.1f, 0);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(set.getLayer(i).state, cEngineSoundSet::kStopped) << i;
        EXPECT_FALSE(set.getLayer(i).source->isPlaying()) << i;
    }
    EXPECT_FLOAT_EQ(gainOf(onLoad), 0.0f);

    // A missing name leaves its layer silent; an engine without a top rpm keeps the base pitch.
    cEngineSoundSet partial;
    partial.load("", "sounds/engines/buggy_onload.wav", nullptr);
    partial.setRpmRange(1000, 0);
    partial.update(0.01f, 3000);
    partial.update(0.01f, 3000);
    EXPECT_EQ(partial.getLayer(cEngineSoundSet::kIdle).source.get(), nullptr);
    EXPECT_NEAR(pitchOf(partial.getLayer(cEngineSoundSet::kOnLoad).source.get()), 0.5f, 1e-6f);
}

TEST_F(CarEffectsTest, DrivingCarSoundsSmokesAndTakesItsHits)
{
    cActorVehicle& car = addCar();
    const cEngineSoundSet& engine = car.getEngineSounds();
    ASSERT_NE(engine.getLayer(cEngineSoundSet::kOnLoad).source.get(), nullptr);
    EXPECT_FLOAT_EQ(engine.getMaxRpm(), car.getCarModel()->getEngine()->getMaxRpm());
    ASSERT_NE(car.getRollingSound(), nullptr);
    ASSERT_NE(car.getEngineSmoke(), nullptr);
    ASSERT_NE(car.getNitroFlame(), nullptr);
    EXPECT_EQ(car.getBlobShadow(), nullptr);
    const size_t wheels = car.getCarModel()->getWheels().size();
    for (size_t i = 0; i < wheels; ++i)
    {
        ASSERT_NE(car.getWheelSmoke(int(i)), nullptr);
        ASSERT_NE(car.getWheelDirt(int(i)), nullptr);
    }

    // Standing at idle: no rolling, no skid, no wheel effects.
    run(1.0f);
    EXPECT_FALSE(car.getRollingSound()->isPlaying());
    EXPECT_FALSE(car.getSkidSound()->isPlaying());
    for (size_t i = 0; i < wheels; ++i)
        EXPECT_FALSE(car.getWheelSmoke(int(i))->hasParticles()) << i;

    // Full throttle from rest: the rear wheels spin up and throw smoke and dirt.
    car.setThrottle(1.0f);
    bool smoke = false, dirt = false, skid = false;
    float lastRpm = 0;
    for (int f = 0; f < 90; ++f)
    {
        const bool wasChosen = engine.getLayer(cEngineSoundSet::kOnLoad).state == cEngineSoundSet::kFadingIn;
        frame();
        for (size_t i = 0; i < wheels; ++i)
        {
            smoke = smoke || car.getWheelSmoke(int(i))->hasParticles();
            dirt = dirt || car.getWheelDirt(int(i))->hasParticles();
        }
        skid = skid || car.getSkidSound()->isPlaying();
        lastRpm = rpm();
        // A layer chosen in the last frame too is raised with the pitch of this frame's rpm.
        const cSoundSource* onLoad = engine.getLayer(cEngineSoundSet::kOnLoad).source.get();
        if (std::fabs(lastRpm - engine.getIdleRpm()) >= 10 && wasChosen)
            ASSERT_NEAR(pitchOf(onLoad), 0.6f * lastRpm / engine.getMaxRpm() + 0.5f, 1e-4f) << f;
    }
    EXPECT_GT(car.getCarModel()->getForwardSpeed(), 5.0f);
    EXPECT_GT(lastRpm, engine.getIdleRpm() + 500);
    EXPECT_TRUE(smoke);
    EXPECT_TRUE(dirt);
    EXPECT_TRUE(skid);
    // Under way: the on-load layer carries the engine at 0.35, idle has faded, the tyres roll at
    // their cap of 0.2.
    EXPECT_FLOAT_EQ(gainOf(engine.getLayer(cEngineSoundSet::kOnLoad).source.get()), 0.35f);
    EXPECT_FALSE(engine.getLayer(cEngineSoundSet::kIdle).source->isPlaying());
    EXPECT_TRUE(car.getRollingSound()->isPlaying());
    EXPECT_FLOAT_EQ(gainOf(car.getRollingSound()), 0.2f);

    // Into the wall: the hit comes through the contact dispatch and costs durability.
    addWall(car.getChassisPosition().z + 25);
    const int32_t before = car.mDurability;
    ASSERT_GT(before, 0);
    const size_t actors = mWorld->getActorCount();
    bool sparks = false;
    for (int f = 0; f < 240 && car.mDurability == before; ++f)
    {
        frame();
        for (size_t i = actors; i < mWorld->getActorCount(); ++i)
            sparks = sparks || mWorld->getActor(i)->getClass() == findClass("cActorParticle");
    }
    EXPECT_LT(car.mDurability, before);
    EXPECT_TRUE(car.mTouched);
    EXPECT_TRUE(sparks);
    // The frame that scored the hit has counted its own time off the cool-down.
    EXPECT_FLOAT_EQ(car.mDamageCooldown, 1.0f - 1.0f / 60);

    // Switched off, everything goes quiet.
    car.pauseEngineSound();
    EXPECT_FALSE(car.getRollingSound()->isPlaying());
    for (int i = 0; i < 3; ++i)
        if (engine.getLayer(i).source)
            EXPECT_FALSE(engine.getLayer(i).source->isPlaying()) << i;
}

// Every catalogued car stands on its wheels and drives off on its engine.
TEST_F(CarEffectsTest, EveryCatalogCarStandsAndDrives)
{
    for (int32_t i = 0; i < mGameData->getVehicleCount(); ++i)
    {
        const sVehicleInfo& info = *mGameData->getVehicleAt(i);
        SCOPED_TRACE(info.getName());
        cActorVehicle& car = addCar(2, info.id);
        ASSERT_NE(car.getCarModel(), nullptr);
        ASSERT_EQ(car.getCarModel()->getWheels().size(), 4u);
        ASSERT_NE(car.getCarModel()->getEngine(), nullptr);
        run(1.5f);
        EXPECT_EQ(car.getCarModel()->getNumWheelsInContact(), 4);
        // Resting on its springs: the chassis above its wheels' radius, not on the ground.
        EXPECT_GT(car.getChassisPosition().y, info.wheelRadius);
        car.setThrottle(1.0f);
        run(2.0f);
        EXPECT_GT(car.getCarModel()->getForwardSpeed(), 4.0f);
        mWorld->mCar = nullptr;
        mWorld->removeActor(&car);
        mCar.reset();
        frame();
    }
}

TEST_F(CarEffectsTest, NitroSoundsAndFlameComeAndGoWithTheBurn)
{
    cActorVehicle& car = addCar();
    run(0.5f);
    const size_t before = cAudioEngine::mSingleton->getSourceCount();
    car.startNitro(true, 0.5f);
    EXPECT_EQ(car.getNitroLoopSound(), nullptr);
    frame();
    ASSERT_TRUE(car.mNitroBurning);
    ASSERT_NE(car.getNitroLoopSound(), nullptr);
    EXPECT_TRUE(car.getNitroLoopSound()->isPlaying() || car.getNitroLoopSound()->isStartPending());
    EXPECT_FLOAT_EQ(gainOf(car.getNitroLoopSound()), 0.15f);
    EXPECT_GE(cAudioEngine::mSingleton->getSourceCount(), before + 1);

    // Blue flame: every mesh of the flame model takes the blue tint.
    const std::vector<H3DNodeId> meshes = cRenderNodeModel::collectMeshNodes(car.getNitroFlame()->getNode(), true);
    ASSERT_FALSE(meshes.empty());
    float r = 0, g = 0, b = 0, a = 0;
    cRenderResourceMaterial flame(cRenderNodeModel::getMeshMaterial(meshes[0]));
    ASSERT_TRUE(flame.getUniform("diffuseColor", &r, &g, &b, &a));
    EXPECT_FLOAT_EQ(r, 0.63529414f);
    EXPECT_FLOAT_EQ(b, 1.0f);
    // The flame is placed before the burn is lit in a frame: it shows from the next one.
    EXPECT_EQ(h3dGetNodeFlags(car.getNitroFlame()->getNode()), 15);
    frame();
    EXPECT_EQ(h3dGetNodeFlags(car.getNitroFlame()->getNode()), 0);

    run(0.6f);
    EXPECT_FALSE(car.mNitroBurning);
    EXPECT_FALSE(car.getNitroLoopSound()->isPlaying());
    EXPECT_EQ(h3dGetNodeFlags(car.getNitroFlame()->getNode()), 15);

    // A second burn plays the same loop again.
    cSoundSource* loop = car.getNitroLoopSound();
    car.startNitro(false, 1.0f);
    frame();
    EXPECT_EQ(car.getNitroLoopSound(), loop);
    EXPECT_TRUE(loop->isPlaying());
    ASSERT_TRUE(flame.getUniform("diffuseColor", &r, &g, &b, &a));
    EXPECT_FLOAT_EQ(g, 0.45882353f);
    car.reset();
    EXPECT_FALSE(loop->isPlaying());
}

TEST_F(CarEffectsTest, HardHitsAndSlamsPlayOncePerCoolDown)
{
    cActorVehicle& car = addCar();
    run(0.5f);
    const size_t quiet = cAudioEngine::mSingleton->getSourceCount();
    // 700 plays a hit; another 700 within the second plays none but still clears the impulse.
    car.mLargestImpulse = 700;
    frame();
    EXPECT_EQ(cAudioEngine::mSingleton->getSourceCount(), quiet + 1);
    EXPECT_NEAR(car.mHitSoundCooldown, 1.0f - 1.0f / 60, 1e-5f);
    car.mLargestImpulse = 700;
    car.update(0.0f);
    EXPECT_EQ(car.mLargestImpulse, 0);
    cAudioEngine::mSingleton->update();
    EXPECT_EQ(cAudioEngine::mSingleton->getSourceCount(), quiet + 1);

    // Four wheels slamming down together give one thump; muted suspensions give none.
    for (const auto& wheel : car.getCarModel()->getWheels())
        wheel->mLastSuspensionVelocity = -3.0f;
    car.update(0.0f);
    EXPECT_FLOAT_EQ(car.mSuspensionSoundCooldown, 0.8f);
    car.mSuspensionSoundCooldown = 0;
    car.setSuspensionSoundsMuted(true);
    car.update(0.0f);
    EXPECT_FLOAT_EQ(car.mSuspensionSoundCooldown, 0.0f);
    cAudioEngine::mSingleton->update();
    EXPECT_EQ(cAudioEngine::mSingleton->getSourceCount(), quiet + 2);
}

TEST_F(CarEffectsTest, BrakeSoundsOnAFullPressAndOnAboutThreeReleasesInTen)
{
    cActorVehicle& car = addCar();
    cSoundSource* on = car.getBrakeOnSound();
    cSoundSource* off = car.getBrakeOffSound();
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(on->isPlaying());
    // Half a press is no press; a full one sounds once, however long it is held.
    car.setBrake(0.5f);
    EXPECT_FALSE(on->isPlaying());
    car.setBrake(1.0f);
    EXPECT_TRUE(on->isPlaying());
    on->stop();
    car.setBrake(1.0f);
    EXPECT_FALSE(on->isPlaying());

    // Each release draws once: rand() / 2^31 above 0.7 sounds it.
    srand(11);
    std::vector<bool> expected;
    for (int i = 0; i < 300; ++i)
        expected.push_back(float(rand()) / 2147483648.0f > 0.7f);
    srand(11);
    int sounded = 0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        car.setBrake(1.0f);
        car.setBrake(0.0f);
        EXPECT_EQ(off->isPlaying(), expected[i]) << i;
        sounded += off->isPlaying() ? 1 : 0;
        off->stop();
    }
    EXPECT_GT(sounded, 60);
    EXPECT_LT(sounded, 120);
    // A release without a full press before it sounds nothing.
    car.setBrake(0.0f);
    EXPECT_FALSE(off->isPlaying());
}

TEST_F(CarEffectsTest, DetailLevelOneCastsABlobShadowAndFlagsTheModels)
{
    cActorVehicle& car = addCar(1);
    ASSERT_NE(car.getBlobShadow(), nullptr);
    EXPECT_EQ(h3dGetNodeFlags(car.getModelNode()->getNode()) & 8, 8);
    EXPECT_EQ(h3dGetNodeFlags(car.getWheelModel(0)->getNode()) & 8, 8);
    frame();
    H3DRes material = h3dFindResourceByName(H3DResTypes::Material, "blobShadow.material");
    ASSERT_NE(material, 0);
    // Standing straight: blobU along world x with half the chassis width, blobV along z.
    float u[4] = {}, v[4] = {};
    cRenderResourceMaterial blob(material);
    ASSERT_TRUE(blob.getUniform("blobU", &u[0], &u[1], &u[2], &u[3]));
    ASSERT_TRUE(blob.getUniform("blobV", &v[0], &v[1], &v[2], &v[3]));
    EXPECT_NEAR(u[0], 1.0f, 1e-3f);
    EXPECT_NEAR(v[2], 1.0f, 1e-3f);
    EXPECT_NEAR(u[3], car.mChassisSize.x * 0.5f, 1e-5f);
    EXPECT_NEAR(v[3], car.mChassisSize.z * 0.5f, 1e-5f);
    // Drawn: the sand just ahead of the nose is darker with the blob light than without it, and
    // sand two car lengths away is not.
    setScene();
    run(0.5f);
    const float3 at = car.getChassisPosition();
    const float3 ahead{at.x, 0.0f, at.z + car.mChassisSize.z * 0.5f + 0.25f};
    const float3 away{at.x + 4.0f, 0.0f, at.z + 4.0f};
    const float3 eye{2.0f, 6.0f, 7.0f};
    const render_test::sImage shaded = shoot("CarEffects.blobShadow.png", eye);
    float sx = 0, sy = 0, fx = 0, fy = 0;
    ASSERT_TRUE(mCamera->worldToScreen(ahead, sx, sy));
    ASSERT_TRUE(mCamera->worldToScreen(away, fx, fy));
    car.getBlobShadow()->setFlags(15, false);
    const render_test::sImage bare = shoot("", eye);
    EXPECT_LT(shaded.brightness(sx, sy) + 60, bare.brightness(sx, sy)) << sx << ", " << sy;
    EXPECT_NEAR(shaded.brightness(fx, fy), bare.brightness(fx, fy), 3);
    car.getBlobShadow()->setFlags(0, false);
    // A wheel shown again after a reset keeps the low-detail flag.
    car.getWheelModel(0)->setFlags(15, true);
    car.reset();
    EXPECT_EQ(h3dGetNodeFlags(car.getWheelModel(0)->getNode()), 8);
}

TEST_F(CarEffectsTest, ScreenshotsOfTheCarDrivingWithItsEffects)
{
    cActorVehicle& car = addCar();
    setScene();
    car.mDurability = 1;
    car.setThrottle(1.0f);
    run(0.6f);
    const render_test::sImage launch = shoot("CarEffects.launch.png", {-5.5f, 2.2f, -6.0f});
    car.startNitro(false, 3.0f);
    car.mDurability = car.mMaxDurability;
    run(1.0f);
    const render_test::sImage nitro = shoot("CarEffects.nitro.png", {4.5f, 1.8f, -7.0f});
    // The flame behind the car is bright against the sand; the smoke above the engine is grey.
    float sx = 0, sy = 0;
    const btTransform t = car.getCarModel()->getChassisTransform();
    const btVector3 tail = t * btVector3(0, 0.3f, -car.mChassisSize.z * 0.5f - 0.6f);
    ASSERT_TRUE(mCamera->worldToScreen(float3{float(tail.x()), float(tail.y()), float(tail.z())}, sx, sy));
    const std::array<int, 3> flame = nitro.at(sx, sy);
    EXPECT_GT(flame[0], 200) << "flame at " << sx << ", " << sy;
    EXPECT_GT(flame[0], flame[2] + 60);
    EXPECT_GT(launch.width, 0);
}

// The warm pixels of a picture of sparks, grouped into pieces that touch (8 neighbours), with each
// piece's elongation: the ratio of the long to the short axis of its spread (its second moments),
// 1 for a round glint, large for a streak.
struct sWarmPieces
{
    int pixels = 0;
    int inStreaks = 0; // pixels of pieces at least 2.5 times as long as they are wide
    int streaks = 0;   // such pieces of 12 pixels or more
};

sWarmPieces warmPieces(const std::vector<uint8_t>& warm, int width, int height)
{
    sWarmPieces result;
    std::vector<uint8_t> seen(warm.size(), 0);
    std::vector<int> stack;
    for (int start = 0; start < width * height; ++start)
    {
        if (!warm[size_t(start)] || seen[size_t(start)])
            continue;
        double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        stack.assign(1, start);
        seen[size_t(start)] = 1;
        while (!stack.empty())
        {
            const int i = stack.back();
            stack.pop_back();
            const double x = i % width, y = i / width;
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            syy += y * y;
            sxy += x * y;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = i % width + dx, ny = i / width + dy;
                    const size_t j = size_t(ny) * size_t(width) + size_t(nx);
                    if (nx >= 0 && ny >= 0 && nx < width && ny < height && warm[j] && !seen[j])
                    {
                        seen[j] = 1;
                        stack.push_back(int(j));
                    }
                }
        }
        // Covariance of the piece (a single pixel counts as a unit square).
        const double mx = sx / n, my = sy / n;
        const double cxx = sxx / n - mx * mx + 1.0 / 12, cyy = syy / n - my * my + 1.0 / 12, cxy = sxy / n - mx * my;
        const double mid = (cxx + cyy) / 2, spread = std::sqrt((cxx - cyy) * (cxx - cyy) / 4 + cxy * cxy);
        const double elongation = std::sqrt((mid + spread) / std::max(mid - spread, 1e-6));
        result.pixels += int(n);
        result.inStreaks += elongation >= 2.5 ? int(n) : 0;
        result.streaks += elongation >= 2.5 && n >= 12 ? 1 : 0;
    }
    return result;
}

// A hard knock throws sparks from the point of impact: streaks of yellow-white, not round glints,
// that stay warm in colour over green grass (light added to the grass would turn a yellow spark
// green). Seen from 5 m away, 3 m out beside the impact and 4 m up, looking at the point of impact
// with a 45-degree field on a 320-row picture, a quarter second after the knock: the point is the
// picture's centre, and 1 m around it spans 160 / (5 tan 22.5) = 77 rows. The picture with the sparks is compared with
// the same frame with their effect hidden.
TEST_F(CarEffectsTest, HardHitsThrowSparksThatStreakAndStayWarmOverGrass)
{
    // The particle generator seeds itself from the process's CPU clock, which differs from run to
    // run (more so on a loaded machine): fix the sparks' directions so the picture is the same.
    h3dSeedPyroRandom(1);
    std::srand(1);
    cActorVehicle& car = addCar();
    setScene({0.3f, 0.62f, 0.22f});
    car.setThrottle(1.0f);
    run(0.8f);
    addWall(car.getChassisPosition().z + 6);
    cActorParticle* sparks = nullptr;
    const size_t actors = mWorld->getActorCount();
    for (int f = 0; f < 240 && sparks == nullptr; ++f)
    {
        frame();
        for (size_t i = actors; i < mWorld->getActorCount(); ++i)
            if (mWorld->getActor(i)->getClass() == findClass("cActorParticle"))
                sparks = static_cast<cActorParticle*>(mWorld->getActor(i));
    }
    ASSERT_NE(sparks, nullptr);
    ASSERT_EQ(sparks->getEffectFilename(), "particles/collide.pyro");
    car.setThrottle(0.0f);
    run(0.25f);
    ASSERT_NE(sparks->getEffectNode(), nullptr);
    ASSERT_TRUE(sparks->getEffectNode()->hasParticles());

    const float3 at = sparks->getPosition();
    mCamera->setTransformMatrix(makeLookAtMatrix(at + float3{-3.0f, 4.0f, 0.0f}, at, {0, 1, 0}).m);
    const int w = 480, h = 320;
    const render_test::sImage with =
        render_test::shootCamera(*cRenderRoot::mSingleton, *mCamera, w, h, "CarEffects.sparks.png");
    sparks->getEffectNode()->setFlags(15, false);
    const render_test::sImage without = render_test::shootCamera(*cRenderRoot::mSingleton, *mCamera, w, h, "");
    sparks->getEffectNode()->setFlags(0, false);

    const float metre = 160.0f / (5.0f * std::tan(22.5f * 3.14159265f / 180.0f));
    int changedFar = 0, lit = 0, greenish = 0;
    std::vector<uint8_t> warm(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
            const int r = with.pixels[i], g = with.pixels[i + 1], b = with.pixels[i + 2];
            const int before = without.pixels[i] + without.pixels[i + 1] + without.pixels[i + 2];
            const int change = std::abs(r + g + b - before);
            const float d = std::hypot(float(x) + 0.5f - float(w) / 2, float(y) + 0.5f - float(h) / 2) / metre;
            if (d > 2.5f)
            {
                changedFar += change > 45 ? 1 : 0;
                continue;
            }
            if (r + g + b < before + 90 || r + g + b < 540)
                continue; // not lit by the sparks (the grey dust darkens or barely brightens the grass)
            ++lit;
            greenish += g > r + 12 ? 1 : 0;
            warm[size_t(y) * size_t(w) + size_t(x)] = r > 180 && r >= g && r > b + 40 ? 1 : 0;
        }
    const sWarmPieces pieces = warmPieces(warm, w, h);
    EXPECT_GT(pieces.pixels, 80) << "warm spark pixels around the point of impact";
    // Where they fly apart the sparks are streaks (where they cross or start together they merge).
    EXPECT_GE(pieces.streaks, 3);
    EXPECT_GT(pieces.inStreaks * 4, pieces.pixels)
        << pieces.inStreaks << " of " << pieces.pixels << " warm pixels lie in streaks";
    EXPECT_GT(lit, 80);
    // Only the soft rims mix with the grass; light added to it would turn whole sparks lime.
    EXPECT_LE(greenish * 10, lit) << greenish << " of " << lit << " bright pixels turn green";
    EXPECT_LT(changedFar, 20) << "pixels changed more than 2.5 m from the point of impact";
}

} // namespace
