#pragma once

#include "engine/physics/PhysicsTypes.h"

#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>

#include <cstdint>
#include <vector>

class btCollisionShape;
class btCompoundShape;
class btTriangleIndexVertexArray;
struct btTriangleInfoMap;

namespace Tesk
{

struct eShapeType
{
    enum Enum : int32_t
    {
        Box = 0,
        Sphere = 1,
        Cylinder = 2,
        Capsule = 3,
        Convex = 5,
        Compound = 6,
        StaticConcave = 8,
        Plane = 9,
    };
};

// A collision shape with its mass (kg), physics material and place inside its body. Shapes belong to
// the physics-mesh cache, a vehicle or the actor that built them, and must outlive every body made
// from them. Main thread only.
class BulletShape
{
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    virtual ~BulletShape();
    BulletShape(const BulletShape&) = delete;
    BulletShape& operator=(const BulletShape&) = delete;

    // Stores the local transform and mass and builds the Bullet shape from the kind's parameters
    // (see each kind; null is allowed for kinds that take none).
    virtual void create(const btTransform& local, const float* params, float mass) = 0;
    virtual float getMass() const { return mMass; }

    int32_t getType() const { return mType; }
    int32_t getMaterial() const { return mMaterial; }
    void setMaterial(int32_t material) { mMaterial = material; }
    const btTransform& getLocalTransform() const { return mLocalTransform; }
    // Null until the shape was built (convex and mesh kinds need their points first).
    btCollisionShape* getCollisionShape() const { return mShape; }
    // Hands the Bullet shape to a new owner (a compound); this wrapper forgets it.
    btCollisionShape* releaseCollisionShape();

protected:
    explicit BulletShape(int32_t type) : mType(type) {}
    void store(const btTransform& local, float mass)
    {
        mLocalTransform = local;
        mMass = mass;
    }
    void replaceShape(btCollisionShape* shape);

    float mMass = 0;
    int32_t mType;
    int32_t mMaterial = ePhysicsMaterial::None;
    btTransform mLocalTransform = btTransform::getIdentity();
    btCollisionShape* mShape = nullptr;
};

// params: full edge lengths x, y, z.
class BulletShapeBox : public BulletShape
{
public:
    BulletShapeBox() : BulletShape(eShapeType::Box) {}
    void create(const btTransform& local, const float* params, float mass) override;
    btVector3 getSize() const { return mSize; }

private:
    btVector3 mSize{0, 0, 0};
};

// params: radius.
class BulletShapeSphere : public BulletShape
{
public:
    BulletShapeSphere() : BulletShape(eShapeType::Sphere) {}
    void create(const btTransform& local, const float* params, float mass) override;
    float getRadius() const { return mRadius; }

private:
    float mRadius = 0;
};

// Common part of the round kinds that take (radius, height).
class BulletShapeRadiusHeight : public BulletShape
{
public:
    float getRadius() const { return mRadius; }
    float getHeight() const { return mHeight; }

protected:
    using BulletShape::BulletShape;
    float mRadius = 0;
    float mHeight = 0;
};

// params: radius, full height; the axis is Y.
class BulletShapeCylinder : public BulletShapeRadiusHeight
{
public:
    BulletShapeCylinder() : BulletShapeRadiusHeight(eShapeType::Cylinder) {}
    void create(const btTransform& local, const float* params, float mass) override;
};

// params: radius, height between the hemisphere centres; the axis is Y.
class BulletShapeCapsule : public BulletShapeRadiusHeight
{
public:
    BulletShapeCapsule() : BulletShapeRadiusHeight(eShapeType::Capsule) {}
    void create(const btTransform& local, const float* params, float mass) override;
};

// A convex hull over points given by setPoints (x, y, z and an ignored fourth float, 16 bytes apart).
class BulletShapeConvex : public BulletShape
{
public:
    BulletShapeConvex() : BulletShape(eShapeType::Convex) {}
    void create(const btTransform& local, const float* params, float mass) override;
    // Copies the points and builds the hull; false (no shape) for an empty list.
    bool setPoints(const btVector3* points, int count);
    const btVector3* getPoints(int& count) const;

private:
    btAlignedObjectArray<btVector3> mPoints;
};

// Children are added with addChild at their local transforms; the mass is the sum of the children's
// plus the compound's own.
class BulletShapeCompound : public BulletShape
{
public:
    BulletShapeCompound() : BulletShape(eShapeType::Compound) {}
    ~BulletShapeCompound() override;
    void create(const btTransform& local, const float* params, float mass) override;
    // Takes the child's Bullet shape (the child wrapper is left empty and may be deleted).
    // Ignored for a child without a Bullet shape or before create.
    void addChild(BulletShape* child);

private:
    btCompoundShape* compound() const;
};

// A static triangle mesh with internal-edge information; the mass is always 0.
class BulletShapeStaticConcave : public BulletShape
{
public:
    BulletShapeStaticConcave() : BulletShape(eShapeType::StaticConcave) {}
    ~BulletShapeStaticConcave() override;
    void create(const btTransform& local, const float* params, float mass) override;
    // Copies vertices (16 bytes apart) and indices (three per triangle) and builds the tree. Refuses
    // (logs, builds nothing) a mesh without triangles or with an index outside the vertices.
    bool setMesh(const btVector3* vertices, int vertexCount, const int32_t* indices, int indexCount);
    const int32_t* getIndices(int& count) const;
    const btVector3* getVertices(int& count) const;

private:
    btAlignedObjectArray<btVector3> mVertices;
    std::vector<int32_t> mIndices;
    btTriangleIndexVertexArray* mMeshArray = nullptr;
    btTriangleInfoMap* mTriangleInfo = nullptr;
};

// params: normal x, y, z and plane constant.
class BulletShapePlane : public BulletShape
{
public:
    BulletShapePlane() : BulletShape(eShapeType::Plane) {}
    void create(const btTransform& local, const float* params, float mass) override;

private:
    float mPlane[4] = {0, 1, 0, 0};
};

} // namespace Tesk
