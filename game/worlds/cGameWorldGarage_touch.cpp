// The farm world's input: touches (and the mouse, which the shell turns into touch 0) on its view,
// the mouse wheel and the arrow keys.
#include "game/worlds/cGameWorldGarage.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/sGuiEvent.h"
#include "engine/render/cRenderNode.h"
#include "game/actors/cActorAnimal.h"
#include "game/data/cUserData.h"

#include <algorithm>
#include <cmath>

namespace
{
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

// Feature flags of the progress that open hot spots.
constexpr uint32_t kChallengeUnlocked = 0x02;
constexpr uint32_t kRaceStarted = 0x04;
// A tap ends at this many GUI density units of movement (0.2 squared).
constexpr float kDragThresholdSquared = 0.04f;
// The overview's narrowest field of view (its widest is the overview's own), in degrees, and how
// much a pinch narrows it per density unit the fingers spread.
constexpr float kNarrowestFov = 10.0f;
constexpr float kPinchFovPerUnit = 20.0f;
// A wheel step zooms as a quarter unit of pinch: a few steps go from the widest view to the narrowest.
constexpr float kWheelFovPerStep = kPinchFovPerUnit * 0.25f;
// A tap collects the pickups within this distance of its ray; a hungry animal within its radius
// times this.
constexpr float kPickupReach = 1.5f;
constexpr float kAnimalReach = 1.35f;

Tesk::sGuiVec2 guiSize()
{
    const Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    return gui ? gui->getSize() : Tesk::sGuiVec2(960.0f, 640.0f);
}

float distance(const Tesk::sGuiVec2& a, const Tesk::sGuiVec2& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}
} // namespace

bool cGameWorldGarage::rayThrough(const Tesk::sGuiVec2& point, Tesk::float3& origin, Tesk::float3& direction) const
{
    const Tesk::sGuiVec2 size = guiSize();
    if (!mCamera || size.x <= 0.0f || size.y <= 0.0f)
        return false;
    mCamera->screenToRay(point.x / size.x, point.y / size.y, origin.x, origin.y, origin.z, direction.x, direction.y,
                         direction.z);
    const float length = Tesk::length(direction);
    if (!(length > 0.0f))
        return false;
    direction = direction * (1.0f / length);
    return true;
}

int32_t cGameWorldGarage::pickHotSpot(const Tesk::float3& origin, const Tesk::float3& direction) const
{
    const cUserData* progress = service<cUserData>();
    const auto unlocked = [progress](uint32_t feature) { return progress && progress->hasFeature(feature); };
    int32_t found = 0;
    float best = 1e30f;
    for (const sHotSpot& spot : kHotSpots)
    {
        const float d = Tesk::distancePointToRay(origin, direction, spot.centre);
        if (!(d < spot.radius && d < best))
            continue;
        // A spot not open yet ends the search: a nearer spot behind it never opens through it.
        if (((spot.kind == kSpotCarSelect || spot.kind == kSpotAvatar) && !unlocked(kRaceStarted)) ||
            (spot.kind == kSpotChallengeBoard && !unlocked(kChallengeUnlocked)))
            break;
        best = d;
        found = spot.kind;
    }
    return found;
}

bool cGameWorldGarage::onViewportTouch(Tesk::cWidget*, Tesk::sGuiEvent& event)
{
    using Type = Tesk::eGuiEventType;
    if (event.type == Type::KeyDown || event.type == Type::KeyUp)
    {
        const int32_t key = event.getKeyCode();
        const int32_t turn = key == Tesk::eGuiKey::Gas ? 1 : key == Tesk::eGuiKey::Brake ? -1 : 0;
        if (turn == 0)
            return false;
        if (event.type == Type::KeyDown)
            mKeyTurn = turn;
        else if (mKeyTurn == turn)
            mKeyTurn = 0;
        return true;
    }
    if (event.type == Type::Wheel)
    {
        // The overview zooms as under a pinch (during one, the fingers have it).
        if (mFocusSpot >= 1)
            return false;
        const float steps = event.getWheelSteps();
        if (!mTouches.pinch && std::isfinite(steps))
        {
            sCameraPose& pose = mBlender.getCurrent();
            pose.fov = std::clamp(pose.fov - steps * kWheelFovPerStep, kNarrowestFov, overviewFov());
            clampOverviewTarget();
        }
        return true;
    }
    if (!event.isTouch())
        return true;
    if (mFocusSpot == kSpotCarEditor)
    {
        // Touches during the glide to the close-up are dropped.
        if (isCameraSettled())
            onEditTouch(event);
        return true;
    }
    if (mFocusSpot < 1)
    {
        onOverviewTouch(event);
        return true;
    }
    if (event.getTouchId() != 0)
        return true;
    const Tesk::sGuiVec2 point = event.getPoint();
    switch (event.type)
    {
    case Type::TouchBegan:
        mTouching = true;
        mCameraYawVelocity = 0.0f;
        mLastTouch = point;
        break;
    case Type::TouchMoved:
        if (!mTouching)
            break;
        if (mFocusSpot == kSpotCarSelect)
        {
            mCarYaw += (point.x - mLastTouch.x) * 0.2f;
            sCameraPose& pose = mBlender.getCurrent();
            pose.pitch = std::clamp(pose.pitch - (point.y - mLastTouch.y) * 0.2f, 15.0f, 90.0f);
        }
        mLastTouch = point;
        break;
    case Type::TouchEnded:
        mTouching = false;
        break;
    default:
        break;
    }
    return true;
}

void cGameWorldGarage::onOverviewTouch(const Tesk::sGuiEvent& event)
{
    using Type = Tesk::eGuiEventType;
    const int32_t id = event.getTouchId();
    const Tesk::sGuiVec2 point = event.getPoint();
    sTouchTracker& t = mTouches;

    // 1. A tap: pickups first, then hungry animals, then the hot spots.
    if (event.type == Type::TouchEnded && mHotSpotsEnabled && !t.pinch && !t.dragged)
    {
        Tesk::float3 origin;
        Tesk::float3 direction;
        if (rayThrough(point, origin, direction))
        {
            bool collected = false;
            for (size_t i = 0; i < mPickups.size();)
            {
                cActorAnimalReward* pickup = mPickups[i].get();
                if (pickup && Tesk::distancePointToRay(origin, direction, pickup->getPosition()) < kPickupReach)
                {
                    collectPickup(pickup);
                    removeActor(pickup);
                    mPickups.erase(mPickups.begin() + std::ptrdiff_t(i));
                    collected = true;
                    continue;
                }
                ++i;
            }
            cActorAnimal* hungry = nullptr;
            if (!collected)
                for (const Tesk::cWeakPtr<cActorAnimal>& animal : mAnimals)
                    if (animal && animal->isHungry() &&
                        Tesk::distancePointToRay(origin, direction, animal->getPosition()) <
                            kAnimalReach * animal->getRadius())
                    {
                        hungry = animal.get();
                        break;
                    }
            if (hungry)
                feedAnimal(hungry);
            else if (!collected)
            {
                if (const int32_t spot = pickHotSpot(origin, direction))
                    focusSpot(spot, true);
                else
                    mEmptyTapEvent.fire();
            }
        }
    }

    // 2. The fingers.
    switch (event.type)
    {
    case Type::TouchEnded:
    case Type::TouchCancelled:
        mTouching = false;
        if (id == t.firstId)
        {
            t.firstId = -1;
            t.firstCurrent = point;
        }
        else if (id == t.secondId)
            t.secondId = -1;
        if (t.firstId < 0 && t.secondId < 0)
            t.pinch = false;
        break;
    case Type::TouchMoved:
        if (id == t.firstId && !t.pinch)
        {
            const float d = density();
            const float dx = (point.x - t.firstStart.x) / d;
            const float dy = (point.y - t.firstStart.y) / d;
            if (dx * dx + dy * dy > kDragThresholdSquared)
                t.dragged = true;
            const Tesk::sGuiVec2 delta(point.x - t.firstCurrent.x, point.y - t.firstCurrent.y);
            t.firstCurrent = point;
            Tesk::float3 right, up;
            const Tesk::sGuiVec2 size = guiSize();
            if (cameraAxes(right, up) && size.x > 0.0f && size.y > 0.0f)
            {
                const float px = delta.x / (size.x * 0.1f);
                const float py = delta.y / (size.y * 0.1f);
                sCameraPose& pose = mBlender.getCurrent();
                pose.position = pose.position - (right * px + up * py);
            }
        }
        else if (t.pinch && (id == t.firstId || id == t.secondId))
        {
            (id == t.firstId ? t.firstCurrent : t.secondCurrent) = point;
            mBlender.getCurrent().fov =
                std::clamp(t.pinchFov + pinchChange() * kPinchFovPerUnit, kNarrowestFov, overviewFov());
        }
        break;
    case Type::TouchBegan:
        if (t.firstId < 0)
        {
            t.firstId = id;
            t.firstStart = t.firstCurrent = point;
            t.dragged = false;
            mTouching = true;
        }
        else if (t.secondId < 0)
        {
            t.secondId = id;
            t.secondStart = t.secondCurrent = point;
            // The pinch is measured from where both fingers are when it begins.
            t.firstStart = t.firstCurrent;
            mCameraYawVelocity = 0.0f;
            mTouching = true;
            t.pinch = true;
            t.pinchFov = mBlender.getCurrent().fov;
            t.pinchTarget = mBlender.getCurrent().position;
        }
        break;
    default:
        break;
    }

    // 3, 4.
    clampOverviewTarget();
    mTouching = t.firstId >= 0 || t.secondId >= 0;
}

bool cGameWorldGarage::cameraAxes(Tesk::float3& right, Tesk::float3& up) const
{
    const float* m = nullptr;
    if (mCamera)
        mCamera->getTransformMatrices(nullptr, &m);
    if (!m)
        return false;
    right = {m[0], m[1], m[2]};
    up = {m[4], m[5], m[6]};
    return true;
}

float cGameWorldGarage::pinchChange() const
{
    const sTouchTracker& t = mTouches;
    return (distance(t.firstStart, t.secondStart) - distance(t.firstCurrent, t.secondCurrent)) / density();
}

void cGameWorldGarage::clampOverviewTarget()
{
    Tesk::float3 right, up;
    if (!cameraAxes(right, up))
        return;
    sCameraPose& pose = mBlender.getCurrent();
    const Tesk::float3 offset = pose.position - kOverviewTarget;
    const float widest = overviewFov();
    // Zoomed in the target may wander; at the widest view it stays on the overview target.
    const float zoom = widest > kNarrowestFov
                           ? std::clamp(1.0f - (pose.fov - kNarrowestFov) / (widest - kNarrowestFov), 0.0f, 1.0f)
                           : 0.0f;
    const float a = std::clamp(Tesk::dot(right, offset), -14.2f * zoom, 14.2f * zoom);
    const float b = std::clamp(Tesk::dot(up, offset), -5.0f * zoom, 4.0f * zoom);
    pose.position = kOverviewTarget + right * a + up * b;
}
