// The car's sounds and effects: engine layers, rolling, skid, suspension, hits, brakes and nitro;
// engine smoke, wheel smoke and dirt, the nitro flame and the blob shadow.
#include "game/vehicles/cActorVehicle.h"

#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cGameWorld.h"
#include "game/data/cGameData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Tesk;

namespace
{

const char* const kSuspensionSounds[] = {"sounds/suspsoft0.wav", "sounds/suspsoft1.wav", "sounds/suspsoft2.wav"};
const char* const kHitSounds[] = {"sounds/hit0.wav", "sounds/hit1.wav", "sounds/hit2.wav"};
const char kParticleMaterial[] = "particle.material";
// The renderer's light parameters naming the shader context the light is drawn in, one axis of its
// range, and whether its volume is a box reaching below it.
constexpr int kLightingContextParam = 509;
constexpr int kLightRangeAxisParam = 502;
constexpr int kLightBoxVolumeParam = 512;
// How far below the chassis the blob shadow reaches (utilityLib/blobShadow.glsl fades it out there)
// and how far beyond a half size of the car it spreads.
constexpr float kBlobDepth = 4.0f;
constexpr float kBlobSpread = 1.6f;
constexpr int kNodeNameParam = 2;

// Below this a cool-down counts as over.
constexpr float kCooldownDone = 0.000001f;
constexpr float kHardHit = 600.0f;
constexpr float kSuspensionSlam = -2.5f;

float random01()
{
    return float(rand()) / 2147483648.0f;
}

void playOnce(const char* file, float volume)
{
    if (cAudioEngine* audio = cAudioEngine::mSingleton)
        audio->createSound(file, 0)->setVolume(volume);
}

// A source that exists plays on when the volume is audible and pauses below 0.05.
void driveLoop(cSoundSource* source, float volume)
{
    if (source == nullptr)
        return;
    if (volume < 0.05f)
    {
        source->pause();
        volume = 0;
    }
    else if (!source->isPlaying())
        source->play();
    source->setVolume(volume);
}

std::unique_ptr<cRenderNodePyro> makeEmitter(cRenderWorld* world, const char* effectFile)
{
    cRenderResourceMaterial material(kParticleMaterial, 0);
    material.loadFromFile();
    cRenderResourcePyro effect(effectFile, 0);
    effect.loadFromFile();
    auto node = std::make_unique<cRenderNodePyro>(world, effect.getHandle(), "", material.getHandle());
    node->setEmitting(false);
    // The effects are made to point up; say so rather than rely on the node's default.
    node->setEmitterDirection(0, 1, 0);
    return node;
}

} // namespace

cRenderNodePyro* cActorVehicle::getWheelSmoke(int i) const
{
    return i >= 0 && i < kMaxWheels ? mWheelSmoke[i].get() : nullptr;
}

cRenderNodePyro* cActorVehicle::getWheelDirt(int i) const
{
    return i >= 0 && i < kMaxWheels ? mWheelDirt[i].get() : nullptr;
}

void cActorVehicle::createSounds(const sVehicleInfo& info)
{
    cAudioEngine* audio = cAudioEngine::mSingleton;
    if (audio == nullptr)
        return;
    mRollingSound = audio->createSound("sounds/rolling_tarmac.wav", kSoundLoop);
    mRollingSound->setVolume(0.25f);
    mRollingSound->pause();
    mSkidSound = audio->createSound("sounds/accel0.wav", kSoundLoop);
    mSkidSound->setVolume(0.25f);
    mSkidSound->pause();
    mEngineSounds.load(info.idleSound.c_str(), info.onloadSound.c_str(), info.offloadSound.c_str());
    if (const BulletVehicleEngine* engine = mCar ? mCar->getEngine() : nullptr)
        mEngineSounds.setRpmRange(engine->getIdleRpm(), engine->getMaxRpm());
    auto brakeSound = [audio](const std::string& name) {
        cSmartPtr<cSoundSource> source;
        if (name.empty())
            return source;
        source = audio->createSound(name.c_str(), 0);
        source->setVolume(0.7f);
        source->stop();
        return source;
    };
    mBrakeOnSound = brakeSound(info.brakeOnSound);
    mBrakeOffSound = brakeSound(info.brakeOffSound);
}

void cActorVehicle::setBrake(float value)
{
    if (mCar)
        mCar->setBrake(value);
    if (value > 0.99f && !mBrakeHeld)
    {
        mBrakeHeld = true;
        if (mBrakeOnSound)
            mBrakeOnSound->play();
    }
    else if (value < 0.001f && mBrakeHeld)
    {
        mBrakeHeld = false;
        if (random01() > 0.7f && mBrakeOffSound)
            mBrakeOffSound->play();
    }
}

void cActorVehicle::pauseEngineSound()
{
    if (mRollingSound)
        mRollingSound->pause();
    mEngineSounds.stop();
}

void cActorVehicle::updateSounds(float dt)
{
    if (mLargestImpulse > kHardHit)
    {
        mLargestImpulse = 0;
        if (mHitSoundCooldown < kCooldownDone)
        {
            mHitSoundCooldown = 1.0f;
            playOnce(kHitSounds[rand() % 3], 0.95f);
        }
    }

    const auto& wheels = mCar->getWheels();
    const bool grounded = mCar->getNumWheelsInContact() >= 2;
    int driven = 0;
    const float spin = mCar->getDrivenWheelSpin(driven);
    driveLoop(mRollingSound.get(), grounded ? std::min(std::fabs(spin) / 25.0f, 0.2f) : 0.0f);

    float slip = 0;
    for (const auto& wheel : wheels)
        if (wheel->mDriveRatio > 0)
            slip = std::max(slip, wheel->mSlip);
    driveLoop(mSkidSound.get(), grounded ? std::min(std::fabs(slip) / 30.0f, 0.45f) : 0.0f);

    if (!mSuspensionSoundsMuted)
        for (const auto& wheel : wheels)
            if (wheel->mLastSuspensionVelocity < kSuspensionSlam && mSuspensionSoundCooldown < kCooldownDone)
            {
                mSuspensionSoundCooldown = 0.8f;
                playOnce(kSuspensionSounds[rand() % 3], 0.95f);
            }

    mSuspensionSoundCooldown = std::max(0.0f, mSuspensionSoundCooldown - dt);
    mHitSoundCooldown = std::max(0.0f, mHitSoundCooldown - dt);
}

void cActorVehicle::playNitroStart()
{
    playOnce("sounds/common/nitrostart.wav", 0.15f);
    if (mNitroLoopSound)
        mNitroLoopSound->play();
    else if (cAudioEngine* audio = cAudioEngine::mSingleton)
    {
        mNitroLoopSound = audio->createSound("sounds/common/nitroloop.wav", kSoundLoop);
        mNitroLoopSound->setVolume(0.15f);
    }
}

void cActorVehicle::playNitroEnd()
{
    playOnce("sounds/common/nitroend.wav", 0.15f);
    if (mNitroLoopSound)
        mNitroLoopSound->stop();
}

void cActorVehicle::createEngineSmoke()
{
    cRenderWorld* render = getWorld() != nullptr ? getWorld()->getRenderWorld() : nullptr;
    mEngineSmoke =
        makeEmitter(render, mLowDetailSmoke > 0 ? "particles/enginesmoke_low.pyro" : "particles/enginesmoke.pyro");
    // Loaded now so the first nitro pickup finds it in the cache.
    cRenderResourcePyro nitro("particles/nitro.pyro", 0);
    nitro.loadFromFile();
}

void cActorVehicle::updateEngineSmoke()
{
    if (!mEngineSmoke)
        return;
    const btVector3 at =
        mCar->getChassisTransform() * btVector3(mEnginePosition.x, mEnginePosition.y, mEnginePosition.z);
    // No rotation: the smoke rises straight up whichever way the car points.
    mEngineSmoke->setTransform(float(at.x()), float(at.y()), float(at.z()), 0, 0, 0, 1, 1, 1);
}

void cActorVehicle::createWheelEffects(const char* effectFile, std::unique_ptr<cRenderNodePyro> (&emitters)[kMaxWheels])
{
    if (!mCar || effectFile == nullptr)
        return;
    cRenderWorld* render = getWorld() != nullptr ? getWorld()->getRenderWorld() : nullptr;
    const size_t wheels = std::min(mCar->getWheels().size(), size_t(kMaxWheels));
    for (size_t i = 0; i < wheels; ++i)
        emitters[i] = makeEmitter(render, effectFile);
}

void cActorVehicle::setWheelSmokeEffect(const char* effectFile)
{
    createWheelEffects(effectFile, mWheelSmoke);
}

void cActorVehicle::setWheelDirtEffect(const char* effectFile)
{
    createWheelEffects(effectFile, mWheelDirt);
}

void cActorVehicle::updateWheelEffects(float dt)
{
    const auto& wheels = mCar->getWheels();
    const btTransform chassis = mCar->getChassisTransform();
    const btVector3 side = chassis.getBasis().getColumn(0);
    const btVector3 up = chassis.getBasis().getColumn(1);
    for (size_t i = 0; i < wheels.size() && i < size_t(kMaxWheels); ++i)
    {
        const BulletWheel& wheel = *wheels[i];
        if (cRenderNodePyro* smoke = mWheelSmoke[i].get())
        {
            const bool on = wheel.mInContact && std::fabs(wheel.mSpin) > 8.0f && wheel.mEnabled;
            if (on)
            {
                btTransform t = wheel.getTransform();
                t.setOrigin(wheel.mContactPoint + btVector3(0, 0.33f, 0));
                placeNode(*smoke, t, 1.0f);
            }
            smoke->setEmitting(on);
            smoke->advance(dt);
        }
        if (cRenderNodePyro* dirt = mWheelDirt[i].get())
        {
            const btRigidBody* ground = wheel.mGroundBody;
            const bool bare = ground == nullptr || ground->getUserPointer() == nullptr;
            const bool on = wheel.mInContact && bare && wheel.mSlip > 0.3f && std::fabs(wheel.mSpin) > 3.0f;
            if (on)
            {
                const float offset = mWheelWidth * 0.5f * (i % 2 == 0 ? -1.0f : 1.0f);
                btTransform t(chassis.getBasis() * btMatrix3x3(btQuaternion(btVector3(0, 1, 0), 1.5f)),
                              wheel.mContactPoint + side * offset);
                placeNode(*dirt, t, 1.0f);
                // The renderer's effects take their direction from the emitter, not the node: the
                // turned frame's x axis points back along the car, lifted so the clods arc.
                const btVector3 back = (t.getBasis().getColumn(0) + up * 0.6f).normalized();
                dirt->setEmitterDirection(float(back.x()), float(back.y()), float(back.z()));
            }
            dirt->setEmitting(on);
            dirt->advance(dt);
        }
    }
}

void cActorVehicle::createNitroFlame()
{
    if (mNitroFlame)
        return;
    cRenderResourceModel model("vehicles/Common/nitro.h3d", 0);
    model.loadNow();
    mNitroFlame =
        std::make_unique<cRenderNodeModel>(getWorld() != nullptr ? getWorld()->getRenderWorld() : nullptr, model);
    if (mNitroFlame->getNode() == 0)
    {
        mNitroFlame.reset();
        return;
    }
    // A glow added to the scene must come after the ground and the car: the pipelines draw that
    // class of meshes last.
    for (H3DNodeId mesh : cRenderNodeModel::collectMeshNodes(mNitroFlame->getNode(), true))
        h3dSetNodeParamStr(mesh, kNodeNameParam, "Translucent.nitro");
    mNitroFlame->setFlags(15, true);
}

void cActorVehicle::startNitro(bool blue, float seconds)
{
    mNitroTime = seconds;
    mNitroBlue = blue;
    if (!mNitroFlame)
        return;
    const float r = blue ? 0.63529414f : 1.0f;
    const float g = blue ? 0.78039217f : 0.45882353f;
    const float b = blue ? 1.0f : 0.21960784f;
    // The flame's shared material changes in place: every flame in the world takes the colour.
    for (H3DNodeId mesh : cRenderNodeModel::collectMeshNodes(mNitroFlame->getNode(), true))
    {
        cRenderResourceMaterial material(cRenderNodeModel::getMeshMaterial(mesh));
        material.setUniform("diffuseColor", true, r, g, b, 1.0f);
    }
}

void cActorVehicle::updateNitroFlame()
{
    if (!mNitroFlame)
        return;
    if (!mNitroBurning)
    {
        mNitroFlame->setFlags(15, true);
        return;
    }
    const btTransform chassis = mCar->getChassisTransform();
    const btVector3 forward = chassis.getBasis().getColumn(2);
    const btTransform t(chassis.getBasis(), chassis.getOrigin() - forward * (mChassisSize.z * 0.5f));
    placeNode(*mNitroFlame, t, 0.8f + 0.2f * random01());
    mNitroFlame->setFlags(0, true);
}

void cActorVehicle::createBlobShadow()
{
    if (!mBlobShadowMaterial)
    {
        mBlobShadowMaterial = std::make_unique<cRenderResourceMaterial>("blobShadow.material", 0);
        mBlobShadowMaterial->loadFromFile();
    }
    cRenderWorld* render = getWorld() != nullptr ? getWorld()->getRenderWorld() : nullptr;
    mBlobShadowLight = std::make_unique<cRenderNodeLight>(render, mBlobShadowMaterial->getHandle());
    // The ground's shaders draw the blob in this context; the car's own models (flag 8) stay out.
    if (mBlobShadowLight->getNode() != 0)
        h3dSetNodeParamStr(mBlobShadowLight->getNode(), kLightingContextParam, "BLOBSHADOW");
    mBlobShadowLight->setTransform(0, 1, 0, 0, 0, 0, 1, 1, 1);
    mBlobShadowLight->setRadius(0, 5);
    mBlobShadowLight->setFov(180);
    if (cRenderNodeModel* body = getModelNode())
        body->setFlags(8, true);
    if (cActorMesh* driver = mDriver.get(); driver != nullptr && driver->getModelNode() != nullptr)
        driver->getModelNode()->setFlags(8, true);
    for (auto& wheel : mWheelModels)
        if (wheel)
            wheel->setFlags(8, true);
}

void cActorVehicle::updateBlobShadow()
{
    if (!mCar || !mBlobShadowLight || mDetailLevel > 1)
        return;
    const btTransform chassis = mCar->getChassisTransform();
    const btVector3 x = chassis.getBasis().getColumn(0);
    const btVector3 z = chassis.getBasis().getColumn(2);
    mBlobShadowMaterial->setUniform("blobU", false, float(x.x()), float(x.y()), float(x.z()), mChassisSize.x * 0.5f);
    mBlobShadowMaterial->setUniform("blobV", false, float(z.x()), float(z.y()), float(z.z()), mChassisSize.z * 0.5f);
    const btVector3& o = chassis.getOrigin();
    mBlobShadowLight->setTransform(float(o.x()), float(o.y()), float(o.z()), float(M_PI / 180.0), 0, 0, 1, 1, 1);
    // The blob's pass covers a box under the car as large as the blob can be however the car
    // turns, not the 10-unit cube of the light's range: on a software rasteriser every pixel of
    // that cube's screen rectangle was a costly one.
    if (const H3DNodeId node = mBlobShadowLight->getNode(); node != 0)
    {
        const float reach = kBlobSpread * 0.5f * std::max(mChassisSize.x, mChassisSize.z);
        h3dSetNodeParamI(node, kLightBoxVolumeParam, 1);
        h3dSetNodeParamF(node, kLightRangeAxisParam, 0, reach);
        h3dSetNodeParamF(node, kLightRangeAxisParam, 1, kBlobDepth);
        h3dSetNodeParamF(node, kLightRangeAxisParam, 2, reach);
    }
}

void cActorVehicle::dispatchWheelContacts()
{
    if (!mCar)
        return;
    for (const auto& wheel : mCar->getWheels())
    {
        const btRigidBody* ground = wheel->mGroundBody;
        if (auto* owner = ground != nullptr ? static_cast<cActor*>(ground->getUserPointer()) : nullptr)
            owner->onWheelContact(wheel->mSuspensionForce);
    }
}
