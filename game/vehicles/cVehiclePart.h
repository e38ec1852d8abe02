#pragma once

#include <LinearMath/btTransform.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tesk
{
class BulletRigidBody;
class BulletShapeBox;
class PhysicsWorld;
} // namespace Tesk

// One mesh node of a car's body model. Attached, it follows the chassis at its place in the
// model; detached, it is a box-shaped body of its own that tumbles through the world and carries
// the mesh with it. Only parts whose node name contains "fallpart" ever come off. Owned by the
// car; main thread only.
class cVehiclePart
{
public:
    // Holds a Bullet transform.
    BT_DECLARE_ALIGNED_ALLOCATOR();

    static constexpr float kMass = 5.0f;
    // A loose part meets default bodies and static level geometry, not cars, wheel rays or debris.
    static constexpr int kGroup = 2;
    static constexpr int kMask = 17;

    enum eState : int32_t
    {
        Attached = 0,
        Detached = 1,
    };

    cVehiclePart(int32_t nodeId, bool detachable, const std::string& name);
    ~cVehiclePart();
    cVehiclePart(const cVehiclePart&) = delete;
    cVehiclePart& operator=(const cVehiclePart&) = delete;

    void setBounds(const btVector3& minimum, const btVector3& maximum);
    // Rotation and origin of a column-major 4 x 4 matrix; its last row is ignored.
    void setLocalTransform(const float* matrix);

    int32_t getNodeId() const { return mNodeId; }
    bool isDetachable() const { return mDetachable; }
    int32_t getState() const { return mState; }
    const std::string& getName() const { return mName; }
    const btTransform& getLocalTransform() const { return mLocalTransform; }
    // The loose body's transform; the identity while attached.
    btTransform getTransform() const;
    Tesk::BulletRigidBody* getBody() const { return mBody.get(); }
    Tesk::BulletShapeBox* getShape() const { return mShape.get(); }

    // Comes off as a box of the part's full bounds and mass 5 at chassis x local transform; a part
    // that is loose already or never comes off stays as it is.
    void detach(Tesk::PhysicsWorld* world, const btTransform& chassis);
    void setVelocities(const btVector3& linear, const btVector3& angular);
    // Back onto the chassis: the loose body and its box go.
    void reattach();

private:
    int32_t mNodeId;
    bool mDetachable;
    btTransform mLocalTransform = btTransform::getIdentity();
    std::unique_ptr<Tesk::BulletRigidBody> mBody;
    std::unique_ptr<Tesk::BulletShapeBox> mShape;
    btVector3 mBoundsMin{-0.5f, -0.5f, -0.5f};
    btVector3 mBoundsMax{0.5f, 0.5f, 0.5f};
    int32_t mState = Attached;
    std::string mName;
};
