#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/platform/audio/cSoundSource.h"
#include "engine/root/cActorMesh.h"
#include "game/vehicles/cDebrisSpawner.h"
#include "game/vehicles/cVehiclePart.h"
#include "game/vehicles/cEngineSoundSet.h"
#include "game/vehicles/cReplay.h"

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btVector3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class btGeneric6DofConstraint;
class IDriverFigures;
struct sVehicleInfo;

namespace Tesk
{
class BulletShapeBox;
class BulletVehicle;
class cRenderNode;
class cRenderNodeLight;
class cRenderNodeModel;
class cRenderNodePyro;
class cRenderResourceMaterial;
} // namespace Tesk

// A wheel's suspension as it was read from the vehicle definition, so the garage can put it back
// before it shows another car's upgrades.
struct sWheelParams
{
    float restLength = 1.0f;
    float compressionDamping = 3.0f;
    float relaxationDamping = 2.0f;
    float stiffness = 35.0f;
    float radius = 0.35f;
};

using tWheelParamsList = std::vector<std::unique_ptr<sWheelParams>>;

void captureWheelParams(tWheelParamsList& list, const Tesk::BulletVehicle& car);
void applyWheelParams(const tWheelParamsList& list, Tesk::BulletVehicle& car);
void restoreWheelParams(tWheelParamsList& list, Tesk::BulletVehicle& car);

// The player's car in a game world: a mesh actor that owns a ray-cast car model, the render
// models of its body and wheels, its upgrades, nitro, hits and durability. Game rules (crash,
// fuel, distance) belong to the worlds, which read the public state below. Main thread only,
// except postPhysicsUpdate (the physics task).
class cActorVehicle : public Tesk::cActorMesh
{
public:
    static constexpr int kMaxWheels = 8;
    // Contact impulses above this cost durability (one point per 300).
    static constexpr float kDamageImpulse = 400.0f;
    static constexpr float kNitroForce = 1200.0f * 10.0f;
    static constexpr float kRampForce = 1200.0f * 15.0f;

    cActorVehicle();
    ~cActorVehicle() override;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorVehicle(); }
    // Registers "cActorVehicle" (base "cActorMesh") once; later calls do nothing.
    static void registerClass();

    void postPhysicsUpdate(float dt) override;
    void update(float dt) override;
    void reset() override;
    void onContact(const btManifoldPoint& contact, Tesk::cActor* other) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;
    // The car places its own models in update.
    void syncRenderTransform() override {}
    virtual Tesk::float3 getChassisPosition() const;
    // Blows the car apart: loose body parts fly off, every wheel comes off, the chassis is thrown
    // up and spun, and the explosion sounds.
    virtual void explode();

    // Set-up before the car joins a world; null does nothing.
    void setVehicleInfo(const sVehicleInfo* info);

    // Controls; these need the car model (the car is in a world).
    void setThrottle(float value);
    void setBrake(float value);
    void setSteering(int steer, float angle);
    void setWheelsLocked(bool locked);
    void setSmoothSuspension(bool smooth);
    void resetWheelGrip();
    // The burn starts at the next update and lasts the given seconds.
    void startNitro(bool blue, float seconds);
    void placeAt(const Tesk::float3& position, const btQuaternion& orientation);
    void wakeUp();
    void resetEngine();
    // The upgrade levels of the player's car that drives this record's vehicle.
    void applyTuning(const sVehicleInfo& info);

    // Contact handling for one contact point: impulse and the world position on the manifold's
    // first body (the race world walks its manifolds and calls this for both actors).
    void onContactImpulse(float impulse, const btVector3& position);

    // The pushes of one frame, public for the worlds' tests of them.
    void updateNitro(float dt);
    void applySpeedRamps(float dt);
    void applyBalance(float dt);

    // Takes a wheel off (health 0, model hidden, a wheel piece thrown, statistic 4 counted); a
    // wheel that is off already stays as it is. reset puts it back.
    void detachWheel(int index);

    // The figure maker the car seats its drivers with, handed down by the world that owns the car
    // (it outlives the car's updates); null, the default, seats no figure.
    void setDriverFigures(IDriverFigures* figures) { mFigures = figures; }
    IDriverFigures* getDriverFigures() const { return mFigures; }
    // The driver figure (made through the figure maker): with a body it hangs on a small box joined
    // to the chassis, rocking at most 0.1 rad about the car's x axis; without one it follows the
    // seat. A model file of null seats "models/driver/driver.h3d".
    void attachDriver(const char* modelFile, bool withBody);
    void detachDriver();
    void updateDriver(float dt);
    void setDriverLookTarget(const Tesk::float3& target) { mLookTarget = target; }
    void showDriverEmote(int32_t emote, float seconds);
    Tesk::cActorMesh* getDriver() const { return mDriver.get(); }
    Tesk::BulletRigidBody* getDriverBody() const { return mDriverBody.get(); }
    btGeneric6DofConstraint* getDriverJoint() const { return mDriverJoint.get(); }

    // The body model's mesh nodes as parts, placed every update: attached ones at chassis x their
    // place in the model, loose ones where their bodies are.
    void collectBodyParts();
    void updateBodyParts(const btTransform& chassis);
    void reattachBodyParts();
    void destroyBodyParts();
    const std::vector<std::unique_ptr<cVehiclePart>>& getBodyParts() const { return mBodyParts; }
    cDebrisSpawner* getDebris() const { return mDebris.get(); }
    // Sounds and effects. The race modes give the wheels their theme's smoke and dirt effects.
    void setWheelSmokeEffect(const char* effectFile);
    void setWheelDirtEffect(const char* effectFile);
    void setSuspensionSoundsMuted(bool muted) { mSuspensionSoundsMuted = muted; }
    void pauseEngineSound();
    // The run's recording: every start begins a new one at time 0 (a restart mid-run included),
    // stop keeps its frames for saveReplay, and update records the chassis while it runs.
    void startReplayRecording();
    void stopReplayRecording();
    // False when the car has no recording or it could not be stored.
    bool saveReplay(const char* fileName, int32_t replayId);
    cReplay* getReplay() const { return mReplay.get(); }
    // Hands every wheel's ground actor its wheel contact (the race world calls it once a frame).
    void dispatchWheelContacts();

    // A badly damaged engine smokes: durability at most 29 and below a fifth of the maximum (a
    // maximum of 0 or less counts as no health left).
    bool isEngineSmoking() const;

    Tesk::BulletVehicle* getCarModel() const { return mCar.get(); }
    // Why the car model could not be built from the vehicle definition (PhysicsFilename), "" when
    // it was: without a whole definition (a chassis with wheels) the car has no model.
    const std::string& getBuildError() const { return mBuildError; }
    tWheelParamsList& getSavedWheelParams() { return mSavedWheelParams; }
    Tesk::cRenderNodeModel* getWheelModel(int i) const
    {
        return i >= 0 && i < kMaxWheels ? mWheelModels[i].get() : nullptr;
    }
    float getWheelModelScale(int i) const { return i >= 0 && i < kMaxWheels ? mWheelModelScales[i] : 1.0f; }
    const cEngineSoundSet& getEngineSounds() const { return mEngineSounds; }
    Tesk::cSoundSource* getRollingSound() const { return mRollingSound.get(); }
    Tesk::cSoundSource* getSkidSound() const { return mSkidSound.get(); }
    Tesk::cSoundSource* getNitroLoopSound() const { return mNitroLoopSound.get(); }
    Tesk::cSoundSource* getBrakeOnSound() const { return mBrakeOnSound.get(); }
    Tesk::cSoundSource* getBrakeOffSound() const { return mBrakeOffSound.get(); }
    Tesk::cRenderNodePyro* getWheelSmoke(int i) const;
    Tesk::cRenderNodePyro* getWheelDirt(int i) const;
    Tesk::cRenderNodePyro* getEngineSmoke() const { return mEngineSmoke.get(); }
    Tesk::cRenderNodeModel* getNitroFlame() const { return mNitroFlame.get(); }
    Tesk::cRenderNodeLight* getBlobShadow() const { return mBlobShadowLight.get(); }

    // State the worlds read and set directly.
    bool mTouched = false;
    int32_t mVehicleId = 0;
    float mLargestImpulse = 0;
    int32_t mDurability = 100;
    int32_t mMaxDurability = 100;
    int32_t mWheelStrength = 100;
    int32_t mWheelHealth[kMaxWheels] = {100, 100, 100, 100, 100, 100, 100, 100};
    float mDamageCooldown = 0;
    bool mBrakeHeld = false;
    bool mNitroBurning = false;
    bool mNitroBlue = false;
    float mNitroTime = 0;
    float mBoostStrength = 1.0f;
    float mLiftFactor = 1.0f;
    int32_t mLowDetailSmoke = 0;
    float mFuelRate = 0;
    float mBalanceForce = 750.0f;
    Tesk::float3 mSeatPosition;
    Tesk::float3 mEnginePosition;
    float mWheelWidth = 0.2f;
    Tesk::float3 mChassisSize{1, 1, 2};
    // The application's graphics detail (0-2); the worlds set it before adding the car. At 1 or
    // below the car casts a blob shadow and its models carry render flag 8.
    int32_t mDetailLevel = 2;
    float mSuspensionSoundCooldown = 0;
    float mHitSoundCooldown = 0;
    bool mSuspensionSoundsMuted = false;
    IDriverFigures* mFigures = nullptr;
    // The driver figure; empty until one is attached, and again once it is gone.
    Tesk::cWeakPtr<Tesk::cActorMesh> mDriver;
    float mLookTimer = 2.0f;
    int32_t mLookState = 0;
    Tesk::float3 mLookTarget;

protected:
    // Everything after the body model: the car model, wheels, debris, catalog values, body parts.
    void buildCar(Tesk::cGameWorld* world);
    virtual void addDebrisTemplates(const sVehicleInfo& record);
    // The chassis thrown up and spun by an explosion; the voxel car throws it the same way.
    void throwChassis();
    void playExplosionSound();
    // The node's relative matrix from a transform whose basis is scaled uniformly.
    static void placeNode(Tesk::cRenderNode& node, const btTransform& t, float scale);

    std::unique_ptr<cDebrisSpawner> mDebris;

private:
    void createSounds(const sVehicleInfo& info);
    void createEngineSmoke();
    void createNitroFlame();
    void createBlobShadow();
    void updateSounds(float dt);
    void updateEngineSmoke();
    void updateWheelEffects(float dt);
    void updateNitroFlame();
    void updateBlobShadow();
    void playNitroStart();
    void playNitroEnd();
    // Render flag 8 on the car's models at low detail, else 0.
    int32_t modelFlags() const { return mDetailLevel <= 1 ? 8 : 0; }
    void createWheelEffects(const char* effectFile, std::unique_ptr<Tesk::cRenderNodePyro> (&emitters)[kMaxWheels]);
    void createWheelModels();
    // Places the wheel models and advances the engine smoke once per wheel.
    void placeWheelModels(float dt);
    // The chassis's forward axis in world coordinates.
    btVector3 forwardAxis() const;
    void pushForward(float force, float dt);

    std::string mWheelModelFile;
    std::string mBuildError;
    std::string mRightWheelModelFile = "none";
    bool mHasRightWheelModel = false;
    std::unique_ptr<Tesk::cRenderNodeModel> mWheelModels[kMaxWheels];
    float mWheelModelScales[kMaxWheels] = {1, 1, 1, 1, 1, 1, 1, 1};
    std::unique_ptr<Tesk::BulletVehicle> mCar;
    tWheelParamsList mSavedWheelParams;
    std::vector<std::unique_ptr<cVehiclePart>> mBodyParts;

    Tesk::cSmartPtr<Tesk::cSoundSource> mRollingSound, mSkidSound, mBrakeOnSound, mBrakeOffSound;
    Tesk::cSmartPtr<Tesk::cSoundSource> mNitroLoopSound;
    cEngineSoundSet mEngineSounds;
    std::unique_ptr<Tesk::cRenderNodePyro> mWheelSmoke[kMaxWheels];
    std::unique_ptr<Tesk::cRenderNodePyro> mWheelDirt[kMaxWheels];
    std::unique_ptr<Tesk::cRenderNodePyro> mEngineSmoke;
    std::unique_ptr<Tesk::cRenderNodeModel> mNitroFlame;
    std::unique_ptr<Tesk::cRenderResourceMaterial> mBlobShadowMaterial;
    std::unique_ptr<Tesk::cRenderNodeLight> mBlobShadowLight;
    std::unique_ptr<btGeneric6DofConstraint> mDriverJoint;
    std::unique_ptr<Tesk::BulletRigidBody> mDriverBody;
    std::unique_ptr<Tesk::BulletShapeBox> mDriverShape;
    std::unique_ptr<cReplay> mReplay;
};
