/*
 * Wraps Bullet's collision shapes, one class per kind, and settles who frees them. Each create
 * first records local transform and mass; the simple kinds then build their Bullet shape at once,
 * while the convex and mesh kinds wait for setPoints or setMesh. The shared mShape pointer owns
 * the result until addChild moves it into a compound, which then answers for it. Kinds with more
 * to free do so in their own destructors, before the base one runs.
 */
#include "engine/physics/BulletShape.h"

#include "engine/core/cLogger.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

namespace Tesk
{

BulletShape::~BulletShape()
{
    // Null here when releaseCollisionShape gave the shape away or a derived destructor already
    // freed it; deleting null does nothing.
    delete mShape;
}

btCollisionShape* BulletShape::releaseCollisionShape()
{
    btCollisionShape* shape = mShape;
    // Clearing the pointer keeps the destructor and replaceShape from deleting a shape that now
    // has another owner.
    mShape = nullptr;
    return shape;
}

// A kind may be created again (the garage rebuilds shapes); the old Bullet shape goes first.
void BulletShape::replaceShape(btCollisionShape* shape)
{
    // Bullet bodies keep a plain pointer to their shape, so no body may still use the old one
    // here.
    delete mShape;
    mShape = shape;
}

void BulletShapeBox::create(const btTransform& local, const float* params, float mass)
{
    store(local, mass);
    mSize = params ? btVector3(params[0], params[1], params[2]) : btVector3(0, 0, 0);
    // btBoxShape takes half extents: edges of 2, 1 and 4 become 1, 0.5 and 2.
    replaceShape(new btBoxShape(mSize * 0.5f));
}

void BulletShapeSphere::create(const btTransform& local, const float* params, float mass)
{
    store(local, mass);
    mRadius = params ? params[0] : 0.0f;
    replaceShape(new btSphereShape(mRadius));
}

void BulletShapeCylinder::create(const btTransform& local, const float* params, float mass)
{
    store(local, mass);
    mRadius = params ? params[0] : 0.0f;
    mHeight = params ? params[1] : 0.0f;
    // Half extents again: radius 0.3 and height 0.2 give (0.3, 0.1, 0.3).
    replaceShape(new btCylinderShape(btVector3(mRadius, mHeight * 0.5f, mRadius)));
}

void BulletShapeCapsule::create(const btTransform& local, const float* params, float mass)
{
    store(local, mass);
    mRadius = params ? params[0] : 0.0f;
    mHeight = params ? params[1] : 0.0f;
    // Bullet's height leaves out the caps, so radius 0.5 and height 1 make a capsule 2 tall
    // overall.
    replaceShape(new btCapsuleShape(mRadius, mHeight));
}

void BulletShapeConvex::create(const btTransform& local, const float*, float mass)
{
    store(local, mass);
}

bool BulletShapeConvex::setPoints(const btVector3* points, int count)
{
    if (!points || count <= 0)
        return false;
    mPoints.resize(count);
    for (int i = 0; i < count; ++i)
        mPoints[i] = points[i];
    // The stride of a whole btVector3 steps over the fourth float. The hull keeps its own copy of
    // the points; mPoints serves getPoints.
    replaceShape(new btConvexHullShape(&mPoints[0].x(), count, sizeof(btVector3)));
    return true;
}

const btVector3* BulletShapeConvex::getPoints(int& count) const
{
    count = mPoints.size();
    return count ? &mPoints[0] : nullptr;
}

BulletShapeCompound::~BulletShapeCompound()
{
    // The compound owns its children's Bullet shapes.
    if (btCompoundShape* c = compound())
    {
        // Taking the last child each time avoids the swap Bullet does when an inner one is
        // removed. The compound itself is deleted afterwards by the base destructor.
        while (c->getNumChildShapes() > 0)
        {
            btCollisionShape* child = c->getChildShape(c->getNumChildShapes() - 1);
            c->removeChildShapeByIndex(c->getNumChildShapes() - 1);
            delete child;
        }
    }
}

btCompoundShape* BulletShapeCompound::compound() const
{
    return static_cast<btCompoundShape*>(mShape);
}

void BulletShapeCompound::create(const btTransform& local, const float*, float mass)
{
    // Must come before addChild, because store sets mMass and addChild adds to it: 100 here and
    // children of 20 and 30 end at 150.
    store(local, mass);
    if (!mShape)
        mShape = new btCompoundShape(true);
}

void BulletShapeCompound::addChild(BulletShape* child)
{
    if (!child || !child->getCollisionShape() || !compound())
        return;
    mMass += child->getMass();
    const btTransform at = child->getLocalTransform();
    compound()->addChildShape(at, child->releaseCollisionShape());
}

BulletShapeStaticConcave::~BulletShapeStaticConcave()
{
    // The mesh shape refers to the array and the edge info without owning them, so it goes first.
    // The null stops the base destructor from deleting it again.
    delete mShape;
    mShape = nullptr;
    delete mMeshArray;
    delete mTriangleInfo;
}

void BulletShapeStaticConcave::create(const btTransform& local, const float*, float)
{
    store(local, 0.0f);
}

bool BulletShapeStaticConcave::setMesh(const btVector3* vertices, int vertexCount, const int32_t* indices,
                                       int indexCount)
{
    if (!vertices || !indices || vertexCount <= 0 || indexCount < 3)
    {
        logMessage(kLogWarning, "Triangle mesh without triangles (%d vertices, %d indices)", vertexCount, indexCount);
        return false;
    }
    // All indices are checked before anything is freed, so a refused mesh leaves the previous one
    // in place.
    for (int i = 0; i < indexCount; ++i)
    {
        if (indices[i] < 0 || indices[i] >= vertexCount)
        {
            logMessage(kLogWarning, "Triangle mesh index %d out of range (%d vertices)", indices[i], vertexCount);
            return false;
        }
    }
    delete mShape;
    mShape = nullptr;
    delete mMeshArray;
    delete mTriangleInfo;

    mVertices.resize(vertexCount);
    for (int i = 0; i < vertexCount; ++i)
        mVertices[i] = vertices[i];
    mIndices.assign(indices, indices + indexCount);
    // The array holds only pointers into mIndices and mVertices, so neither may be resized while
    // the shape lives. Seven indices give 7 / 3 = 2 triangles and the last index goes unused.
    mMeshArray = new btTriangleIndexVertexArray(indexCount / 3, mIndices.data(), 3 * sizeof(int32_t), vertexCount,
                                                mVertices[0].m_floats, sizeof(btVector3));
    auto* mesh = new btBvhTriangleMeshShape(mMeshArray, true, true);
    mTriangleInfo = new btTriangleInfoMap();
    btGenerateInternalEdgeInfo(mesh, mTriangleInfo);
    mShape = mesh;
    return true;
}

const int32_t* BulletShapeStaticConcave::getIndices(int& count) const
{
    count = int(mIndices.size());
    return mIndices.empty() ? nullptr : mIndices.data();
}

const btVector3* BulletShapeStaticConcave::getVertices(int& count) const
{
    count = mVertices.size();
    return count ? &mVertices[0] : nullptr;
}

void BulletShapePlane::create(const btTransform& local, const float* params, float mass)
{
    store(local, mass);
    if (params)
        for (int i = 0; i < 4; ++i)
            mPlane[i] = params[i];
    // Without params mPlane keeps its values, at first the plane y = 0 facing up.
    replaceShape(new btStaticPlaneShape(btVector3(mPlane[0], mPlane[1], mPlane[2]), mPlane[3]));
}

} // namespace Tesk
