/*
 * Scenery models driven by animation. A living object runs a small random state machine that
 * changes its own matrix, mTransform, and hands it to the model node each update, while the
 * actor's position remains the centre of the allowed rectangle. An animated object only advances a
 * frame counter and loops it. Both bind their animation to stage 0 through bindAnimation, after
 * the base class has handled onAddedToWorld.
 */
#include "game/actors/LivingObjects.h"

#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "game/actors/ActorSupport.h"

#include <cmath>

using namespace Tesk;

void bindAnimation(cRenderNodeModel* node, const std::string& name, std::unique_ptr<cRenderResourceAnimation>& keep)
{
    if (node == nullptr || name.empty())
        return;
    const std::string file = dataFileName(name, "AnimationName");
    if (file.empty())
        return;
    // Reached only with a node and a usable file name; on the early returns above, `keep` retains
    // what it held before.
    keep = std::make_unique<cRenderResourceAnimation>(file.c_str(), 0);
    keep->loadFromFile();
    node->setupAnimStage(0, *keep, 0, "", false);
}

sClassInfo* cActorLivingObject::sClass = nullptr;

void cActorLivingObject::registerClass()
{
    sClass = Tesk::registerClass("cActorLivingObject", "cActorRuxMesh", &newInstance);
    sClass->properties.push_back(
        new cProperty_float("RectWidth", 0, "", &cActorLivingObject::getRectWidth, &cActorLivingObject::setRectWidth));
    sClass->properties.push_back(new cProperty_float("RectHeight", 0, "", &cActorLivingObject::getRectHeight,
                                                     &cActorLivingObject::setRectHeight));
    sClass->properties.push_back(new cProperty_string("AnimationName", 0, "", &cActorLivingObject::getAnimationName,
                                                      &cActorLivingObject::setAnimationName));
}

cActorLivingObject::cActorLivingObject() = default;
cActorLivingObject::~cActorLivingObject() = default;

// Restarts the creature's matrix from where the model node stands. Without a node or a matrix the
// old values stay.
void cActorLivingObject::takeModelTransform()
{
    if (cRenderNodeModel* node = getModelNode())
    {
        const float* absolute = nullptr;
        node->getTransformMatrices(nullptr, &absolute);
        if (absolute != nullptr)
            std::copy(absolute, absolute + 16, mTransform.m);
    }
}

void cActorLivingObject::onAddedToWorld(cGameWorld* world)
{
    cActorRuxMesh::onAddedToWorld(world);
    takeModelTransform();
    bindAnimation(getModelNode(), mAnimationName, mAnimation);
}

void cActorLivingObject::onRemovedFromWorld()
{
    cActorRuxMesh::onRemovedFromWorld();
}

// Moving the actor moves the rectangle's centre and also takes the creature back to the node's
// transform. Orientation and scale changes refresh the matrix in the same way.
void cActorLivingObject::setPosition(const float3& position)
{
    cActorRuxMesh::setPosition(position);
    takeModelTransform();
}

void cActorLivingObject::setOrientation(const float4& orientation)
{
    cActorRuxMesh::setOrientation(orientation);
    takeModelTransform();
}

void cActorLivingObject::setScale(float scale)
{
    cActorRuxMesh::setScale(scale);
    takeModelTransform();
}

// The three states are equally likely and the current one may be drawn again. Idle lasts 0.5 to
// 1.5 s, Turn and Walk 1.5 to 3.5 s.
void cActorLivingObject::chooseNextState()
{
    const int s = rand() % 3;
    if (s == Idle)
        mStateTimer = 0.5f + randomUnit();
    else if (s == Turn)
    {
        mStateTimer = 1.5f + 2.0f * randomUnit();
        // theta is half the heading, as quaternions store half angles, so 0 to 3.14 covers a full
        // circle about y. A theta of 0.785 faces about 90 degrees.
        const float theta = 3.14f * randomUnit();
        mTurnTarget = float4{0, std::sin(theta), 0, std::cos(theta)};
        mTurnProgress = 0;
        mTurnStart = mRotation;
    }
    else
        mStateTimer = 1.5f + 2.0f * randomUnit();
    mState = s;
}

namespace
{
// Spherical interpolation along the shorter arc; parallel ends give the start.
float4 slerp(float4 a, float4 b, float t)
{
    float d = dot(a, b);
    // A quaternion and its negation are the same rotation; flipping one makes the blend take the
    // shorter way round.
    if (d < 0)
    {
        b = float4{-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Here the angle is almost 0, and dividing by its sine below would blow up.
    if (d >= 1.0f - 1e-6f)
        return a;
    const float angle = std::acos(d);
    const float wa = std::sin((1 - t) * angle) / std::sin(angle);
    const float wb = std::sin(t * angle) / std::sin(angle);
    return float4{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}
} // namespace

void cActorLivingObject::update(float dt)
{
    mStateTimer -= dt;
    if (mState == Idle)
    {
        if (mStateTimer <= 0)
            chooseNextState();
    }
    else if (mState == Walk)
    {
        bool moved = false;
        if (mStateTimer > 0)
        {
            // The third column is the model's local z axis. It carries the scale, so a creature of
            // scale 1 walks 2 units a second and one of scale 0.5 walks 1.
            const float3 forward{mTransform[8], mTransform[9], mTransform[10]};
            const float3 candidate = float3{mTransform[12], mTransform[13], mTransform[14]} + forward * (2.0f * dt);
            // A step that would leave the rectangle is dropped whole, which ends the walk. With
            // the centre at x = 10 and RectHeight 2, x may run from 9 to 11.
            if (candidate.x >= mPosition.x - mRectHeight / 2 && candidate.x <= mPosition.x + mRectHeight / 2 &&
                candidate.z >= mPosition.z - mRectWidth / 2 && candidate.z <= mPosition.z + mRectWidth / 2)
            {
                mTransform[12] = candidate.x;
                mTransform[13] = candidate.y;
                mTransform[14] = candidate.z;
                moved = true;
            }
        }
        if (!moved)
            chooseNextState();
    }
    else if (mStateTimer <= 0)
        chooseNextState();
    else
    {
        // The blend takes one second and the shortest turn timer is 1.5 s, so at ordinary frame
        // times the target is reached before the state changes.
        mTurnProgress = std::min(mTurnProgress + dt, 1.0f);
        mRotation = slerp(mTurnStart, mTurnTarget, mTurnProgress);
        const float4x4 r = composeMatrix(mRotation, float3{}, float3{mScale, mScale, mScale});
        // Only the rotation and scale part is replaced; elements 12 to 14 hold the walked position
        // and must survive the turn.
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                mTransform[c * 4 + row] = r[c * 4 + row];
    }

    cRenderNodeModel* node = getModelNode();
    if (node == nullptr)
        return;
    node->setTransformMatrix(mTransform.m);
    if (mState == Walk)
        mAnimTime += 45.0f * dt;
    else if (mState == Turn)
        mAnimTime += 20.0f * dt;
    if (mState == Idle)
    {
        // Idle holds frame 30 and clears the time, so the next walk or turn starts its animation
        // from the beginning.
        node->setAnimParams(0, 30.0f, 1.0f);
        mAnimTime = 0;
    }
    else
        node->setAnimParams(0, mAnimTime, 1.0f);
    node->updateAnimation(1);
}

sClassInfo* cActorAnimated::sClass = nullptr;

void cActorAnimated::registerClass()
{
    sClass = Tesk::registerClass("cActorAnimated", "cActorRuxMesh", &newInstance);
    sClass->properties.push_back(
        new cProperty_float("AnimStart", 0, "", &cActorAnimated::getAnimStart, &cActorAnimated::setAnimStart));
    sClass->properties.push_back(
        new cProperty_float("AnimEnd", 0, "", &cActorAnimated::getAnimEnd, &cActorAnimated::setAnimEnd));
    sClass->properties.push_back(
        new cProperty_float("AnimSpeed", 0, "", &cActorAnimated::getAnimSpeed, &cActorAnimated::setAnimSpeed));
    sClass->properties.push_back(new cProperty_string("AnimationName", 0, "", &cActorAnimated::getAnimationName,
                                                      &cActorAnimated::setAnimationName));
}

cActorAnimated::cActorAnimated() = default;
cActorAnimated::~cActorAnimated() = default;

void cActorAnimated::onAddedToWorld(cGameWorld* world)
{
    cActorRuxMesh::onAddedToWorld(world);
    bindAnimation(getModelNode(), mAnimationName, mAnimation);
    mFrame = mAnimStart;
}

void cActorAnimated::update(float dt)
{
    cActorRuxMesh::update(dt);
    mFrame += mAnimSpeed * dt;
    // The overshoot is not carried over: with a range of 0 to 30, frame 30.4 becomes 0, not 0.4.
    if (mFrame > mAnimEnd)
        mFrame = mAnimStart;
    if (cRenderNodeModel* node = getModelNode())
    {
        node->setAnimParams(0, mFrame, 1.0f);
        node->updateAnimation(1);
    }
}
