/*
 * Seats a driver figure in the car and, on request, gives it a rigid body jointed to the chassis
 * so that it can sway. attachDriver makes the figure through mFigures and the body through the
 * physics world, and either can exist without the other. updateDriver then puts the figure's model
 * at the body's pose, or at the seat when there is no body, and runs the timer that turns the
 * driver's look on and off. detachDriver takes both parts away again.
 */
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/render/cRenderNode.h"
#include "engine/root/cGameWorld.h"
#include "game/vehicles/IDriverFigures.h"
#include "game/vehicles/cActorVehicle.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>
#include <LinearMath/btScalar.h>

#include <cstdlib>

using namespace Tesk;

namespace
{
const char kDefaultDriver[] = "models/driver/driver.h3d";
// Bullet's stop CFM parameter.
const int kStopCfm = 4;

float random01()
{
    // Dividing by 2^31 maps a RAND_MAX of 2147483647 onto 0 to 1; the topmost values round to
    // exactly 1 in float.
    return float(std::rand()) / 2147483648.0f;
}
} // namespace

void cActorVehicle::attachDriver(const char* modelFile, bool withBody)
{
    IDriverFigures* figures = mFigures;
    cGameWorld* world = getWorld();
    // A driver already seated stays: a later call with another model file keeps the first figure,
    // though it may still rebuild the body below.
    if (figures != nullptr && mDriver.get() == nullptr && world != nullptr)
    {
        cSmartPtr<cActorMesh> figure =
            figures->create(withBody ? 3 : 0, modelFile != nullptr ? modelFile : kDefaultDriver);
        if (figure)
        {
            mDriver = figure.get();
            world->addActor(figure.get());
            figures->setHeadRates(*figure, 5.0f, 5.0f);
        }
    }

    BulletRigidBody* chassis = mCar ? mCar->getChassis() : nullptr;
    PhysicsWorld* physics = world != nullptr ? world->getPhysicsWorld() : nullptr;
    // The joint's constructor takes both bodies by reference, so the chassis must already have its
    // Bullet body.
    if (withBody && chassis != nullptr && chassis->getBody() != nullptr && physics != nullptr)
    {
        // A second body would leave the first one's joint pulling on the chassis.
        if (mDriverJoint)
        {
            physics->removeConstraint(mDriverJoint.get());
            mDriverJoint.reset();
        }
        // The old body goes before the shape it was made with is replaced.
        mDriverBody.reset();
        mDriverShape = std::make_unique<BulletShapeBox>();
        const float size[3] = {0.35f, 1.0f, 0.35f};
        mDriverShape->create(btTransform::getIdentity(), size, 5.0f);
        // The body's own transform: a car placed this frame has not moved its motion state yet.
        const btTransform c = mCar->getChassisWorldTransform();
        const btVector3 seat(mSeatPosition.x, mSeatPosition.y, mSeatPosition.z);
        // The body starts where the joint will hold it, leaving no gap for the solver to pull
        // shut: an unturned chassis at (10, 1, 0) with a seat at (0, 0.5, 0) gives (10, 1.5, 0).
        mDriverBody.reset(physics->createRigidBody(mDriverShape.get(), btTransform(c.getBasis(), c * seat)));
        mDriverBody->setNoContactResponse();
        mDriverJoint = std::make_unique<btGeneric6DofConstraint>(*chassis->getBody(), *mDriverBody->getBody(),
                                                                 btTransform(btMatrix3x3::getIdentity(), seat),
                                                                 btTransform::getIdentity(), true);
        mDriverJoint->setLinearLowerLimit(btVector3(0, 0, 0));
        mDriverJoint->setLinearUpperLimit(btVector3(0, 0, 0));
        // Equal limits lock an axis, so just the rotation about the chassis's x axis is left, 0.1
        // radian or about 5.7 degrees either way.
        mDriverJoint->setAngularLowerLimit(btVector3(btNormalizeAngle(-0.1f), 0, 0));
        mDriverJoint->setAngularUpperLimit(btVector3(btNormalizeAngle(0.1f), 0, 0));
        physics->addConstraint(mDriverJoint.get());
        // Axis 3 is the first angular one, x; a CFM above zero makes its stops soft instead of
        // rigid.
        mDriverJoint->setParam(kStopCfm, 0.8f, 3);
    }

    cActorMesh* driver = mDriver.get();
    if (figures == nullptr)
        return;
    if (driver != nullptr)
        figures->applyPlayerSkins(*driver);
    figures->setVehicle(mDriver.get(), this);
}

void cActorVehicle::detachDriver()
{
    // The constraint refers to both bodies, so it must leave the physics world before the driver's
    // body is destroyed.
    if (mDriverJoint)
    {
        if (PhysicsWorld* physics = getWorld() != nullptr ? getWorld()->getPhysicsWorld() : nullptr)
            physics->removeConstraint(mDriverJoint.get());
        mDriverJoint.reset();
    }
    mDriverBody.reset();
    mDriverShape.reset();
    cActorMesh* driver = mDriver.get();
    if (driver != nullptr && driver->getWorld() != nullptr && driver->getState() == cActor::eState::InWorld)
        driver->getWorld()->removeActor(driver);
    mDriver.reset();
}

void cActorVehicle::updateDriver(float dt)
{
    cActorMesh* driver = mDriver.get();
    IDriverFigures* figures = mFigures;
    if (mDriverBody)
    {
        // At zero the cycle stands still until the timer is set from elsewhere. State 0 waits 6 to
        // 14 seconds, state 1 looks for 1.5 to 3.5.
        if (mLookTimer > 0)
        {
            mLookTimer -= dt;
            if (mLookTimer <= 0)
            {
                if (mLookState == 1)
                {
                    mLookState = 0;
                    if (driver != nullptr && figures != nullptr)
                        figures->setLook(*driver, mLookTarget, false);
                    mLookTimer = 6 + 8 * random01();
                }
                else
                {
                    mLookState = 1;
                    mLookTimer = 1.5f + 2 * random01();
                }
            }
        }
        // Repeated on every update in state 1, so a target that moves is followed.
        if (mLookState == 1 && driver != nullptr && figures != nullptr)
            figures->setLook(*driver, mLookTarget, true);
    }
    if (driver == nullptr || !mCar)
        return;
    btTransform t;
    if (mDriverBody)
    {
        t = mDriverBody->getTransform();
        driver->setPosition(float3{float(t.getOrigin().x()), float(t.getOrigin().y()), float(t.getOrigin().z())});
    }
    else
    {
        const btTransform c = mCar->getChassisTransform();
        t = btTransform(c.getBasis(), c * btVector3(mSeatPosition.x, mSeatPosition.y, mSeatPosition.z));
    }
    if (cRenderNodeModel* node = driver->getModelNode())
        placeNode(*node, t, 1.0f);
}

void cActorVehicle::showDriverEmote(int32_t emote, float seconds)
{
    if (cActorMesh* driver = mDriver.get(); driver != nullptr && mFigures != nullptr)
        mFigures->showEmote(*driver, emote, seconds);
}
