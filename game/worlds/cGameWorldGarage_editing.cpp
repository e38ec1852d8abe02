// The car editor's block editing (focus spot 3): the voxel under the finger, the tools, the undo
// stack, the reset, and the camera's turn, zoom and pan around the car while the editor is open.
#include "game/worlds/cGameWorldGarage.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/sGuiEvent.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "game/actors/ActorSupport.h"
#include "game/data/CatalogBody.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IChassisEditorDelegate.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/voxel/cVoxelVolume.h"

#include <algorithm>
#include <cmath>

namespace
{
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

// A finger that moves more than this many GUI density units before it lifts turns the car instead
// of editing.
constexpr float kEditSlop = 0.1f;
// Degrees of car yaw and camera pitch per GUI unit a finger moves.
constexpr float kTurnRate = 0.2f;
// The camera's pitch, field of view and target stay within these around the car.
constexpr float kMinPitch = 7.0f;
constexpr float kMaxPitch = 90.0f;
constexpr float kMinFov = 5.0f;
constexpr float kMaxFov = 60.0f;
constexpr float kTargetReach = 2.0f;
constexpr float kTargetLow = 0.1f;
constexpr float kTargetHigh = 3.0f;
constexpr float kSprayVolume = 0.3f;
constexpr float kDegrees = 3.14159265f / 180.0f;
// The tools that change voxels, by number, as the log names them.
const char* const kToolNames[4] = {"add block", "eraser", "brush", "fill"};

// The chassis transform as a column-major 4 x 4 matrix.
Tesk::float4x4 chassisMatrix(const Tesk::BulletVehicle& car)
{
    const btTransform t = car.getChassisTransform();
    Tesk::float4x4 m;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m.m[c * 4 + r] = float(t.getBasis()[r][c]);
    m.m[3] = m.m[7] = m.m[11] = 0.0f;
    m.m[12] = float(t.getOrigin().x());
    m.m[13] = float(t.getOrigin().y());
    m.m[14] = float(t.getOrigin().z());
    m.m[15] = 1.0f;
    return m;
}
} // namespace

void cGameWorldGarage::setBrushColor(uint32_t value, float red, float green, float blue)
{
    mBrushValue = value;
    mBrushColor = {red, green, blue};
}

void cGameWorldGarage::hideCursor()
{
    if (mCursorBox)
        mCursorBox->setFlags(15, true);
}

float cGameWorldGarage::voxelSize() const
{
    return mCar ? mCar->mVoxelSize * mCar->getScale() : 0.125f;
}

bool cGameWorldGarage::carMatrix(Tesk::float4x4& m) const
{
    const Tesk::BulletVehicle* model = mCar ? mCar->getCarModel() : nullptr;
    if (model == nullptr)
        return false;
    m = chassisMatrix(*model);
    return true;
}

void cGameWorldGarage::findVoxelUnder(const Tesk::sGuiVec2& point)
{
    mHitVolume = -1;
    Tesk::float3 origin, direction;
    cVoxelVolume* body = mCar ? mCar->getVoxelBody() : nullptr;
    Tesk::float4x4 m;
    if (body == nullptr || !rayThrough(point, origin, direction) || !carMatrix(m))
        return;
    const Tesk::float4x4 inverse = m.inverse();
    Tesk::float4x4 turn = inverse;
    turn.m[12] = turn.m[13] = turn.m[14] = 0.0f;
    const float size = voxelSize();
    const Tesk::float3 voxelOrigin = Tesk::transformCoord(inverse, origin) * (1.0f / size);
    Tesk::float3 voxelDirection = Tesk::transformCoord(turn, direction);
    const float length = Tesk::length(voxelDirection);
    if (!(length > 0.0f))
        return;
    voxelDirection = voxelDirection * (1.0f / length);
    // A body hit counts as index 1 also on a car without carriage (a null entry is skipped).
    const std::vector<cVoxelVolume*> volumes = {const_cast<cVoxelVolume*>(mCar->getCarriage()), body};
    mHitVolume = rayCastVoxelVolumes(volumes, voxelOrigin, voxelDirection, mHit, 1e10f);
    if (mEditTool != eVoxelTool::AddBlock || mHitVolume < 0 || !mCursorBox)
        return;
    const int32_t x = mHit.cellX + mHit.normalX, y = mHit.cellY + mHit.normalY, z = mHit.cellZ + mHit.normalZ;
    if (!body->contains(x, y, z))
        return;
    const Tesk::float3 centre =
        Tesk::transformCoord(m, Tesk::float3{float(x) + 0.5f, float(y) + 0.5f, float(z) + 0.5f} * size);
    mCursorBox->setTransform(centre.x, centre.y, centre.z, 0.0f, mCarYaw * kDegrees, 0.0f, 1.0f, 1.0f, 1.0f);
    mCursorBox->setFlags(0, true);
    // The box's material leaves the tint to the shader's default: its own copy gets the uniform.
    if (mCursorMaterial)
        mCursorMaterial->setUniform("diffuseColor", true, mBrushColor.x, mBrushColor.y, mBrushColor.z, 1.0f);
}

void cGameWorldGarage::onEditTouch(const Tesk::sGuiEvent& event)
{
    using Type = Tesk::eGuiEventType;
    const int32_t id = event.getTouchId();
    const Tesk::sGuiVec2 point = event.getPoint();
    sTouchTracker& t = mTouches;
    sCameraPose& pose = mBlender.getCurrent();

    if (id == Tesk::eGuiTouch::RightButton)
        turnWithRightButton(event);
    else
        switch (event.type)
        {
        case Type::TouchBegan:
            if (t.firstId < 0)
            {
                mCameraYawVelocity = 0.0f;
                mTouching = true;
                t.firstId = id;
                t.firstStart = t.firstCurrent = point;
                t.dragged = false;
                findVoxelUnder(point);
            }
            else if (t.secondId < 0)
            {
                hideCursor();
                mCameraYawVelocity = 0.0f;
                mTouching = true;
                t.secondId = id;
                t.secondStart = t.secondCurrent = point;
                // The pinch is measured from where both fingers are when it begins.
                t.firstStart = t.firstCurrent;
                t.pinch = true;
                mHitVolume = -1;
                t.pinchFov = pose.fov;
                t.pinchTarget = pose.position;
            }
            break;
        case Type::TouchMoved:
            if (id == t.firstId && !t.pinch)
            {
                mCarYaw += (point.x - t.firstCurrent.x) * kTurnRate;
                pose.pitch = std::clamp(pose.pitch - (point.y - t.firstCurrent.y) * kTurnRate, kMinPitch, kMaxPitch);
                t.firstCurrent = point;
                if (std::hypot(point.x - t.firstStart.x, point.y - t.firstStart.y) > density() * kEditSlop)
                {
                    hideCursor();
                    mHitVolume = -1;
                    t.dragged = true;
                }
            }
            else if (t.pinch && (id == t.firstId || id == t.secondId))
                pinchEditCamera(id, point);
            break;
        case Type::TouchEnded:
        case Type::TouchCancelled:
            mTouching = false;
            if (id == t.firstId)
            {
                t.firstId = -1;
                t.firstCurrent = point;
                // A touch the system took away edits nothing, as it presses no button.
                if (event.type == Type::TouchEnded && t.secondId < 0 && mHitVolume >= 0)
                    applyEditTool();
                hideCursor();
                mHitVolume = -1;
            }
            else if (id == t.secondId)
                t.secondId = -1;
            if (t.firstId < 0 && t.secondId < 0)
                t.pinch = false;
            break;
        default:
            break;
        }
    clampEditTarget();
    mTouching = t.firstId >= 0 || t.secondId >= 0 || mRightButtonDown;
}

void cGameWorldGarage::pinchEditCamera(int32_t id, const Tesk::sGuiVec2& point)
{
    sTouchTracker& t = mTouches;
    (id == t.firstId ? t.firstCurrent : t.secondCurrent) = point;
    const float d = density();
    sCameraPose& pose = mBlender.getCurrent();
    pose.fov = std::clamp(t.pinchFov + pinchChange() * 20.0f, kMinFov, kMaxFov);
    // The pan follows what both fingers moved alike on each axis.
    auto common = [](float start, float current, float d1, float d2) {
        return start < current ? std::max(std::min(d1, d2), 0.0f) : std::min(std::max(d1, d2), 0.0f);
    };
    const float px = common(t.firstStart.x, t.firstCurrent.x, t.firstCurrent.x - t.firstStart.x,
                            t.secondCurrent.x - t.secondStart.x) /
                     d;
    const float py = common(t.firstStart.y, t.firstCurrent.y, t.firstCurrent.y - t.firstStart.y,
                            t.secondCurrent.y - t.secondStart.y) /
                     d;
    Tesk::float3 right, up;
    if (cameraAxes(right, up))
        pose.position = t.pinchTarget - right * px - up * py;
}

void cGameWorldGarage::turnWithRightButton(const Tesk::sGuiEvent& event)
{
    // The desktop's right button: across turns the car, up and down zooms; it never edits.
    using Type = Tesk::eGuiEventType;
    const Tesk::sGuiVec2 point = event.getPoint();
    switch (event.type)
    {
    case Type::TouchBegan:
        mRightButtonDown = true;
        mRightButtonLast = point;
        mCameraYawVelocity = 0.0f;
        break;
    case Type::TouchMoved:
        if (!mRightButtonDown)
            break;
        mCarYaw += (point.x - mRightButtonLast.x) * kTurnRate;
        mBlender.getCurrent().fov = std::clamp(
            mBlender.getCurrent().fov - (point.y - mRightButtonLast.y) / density() * 20.0f, kMinFov, kMaxFov);
        mRightButtonLast = point;
        break;
    case Type::TouchEnded:
    case Type::TouchCancelled:
        mRightButtonDown = false;
        break;
    default:
        break;
    }
}

void cGameWorldGarage::clampEditTarget()
{
    Tesk::float3 right, up;
    if (!cameraAxes(right, up))
        return;
    sCameraPose& pose = mBlender.getCurrent();
    const Tesk::float3 offset = pose.position - kCarSpot;
    const float a = std::clamp(Tesk::dot(right, offset), -kTargetReach, kTargetReach);
    const float b = std::clamp(Tesk::dot(up, offset), -kTargetReach, kTargetReach);
    pose.position = kCarSpot + right * a + up * b;
    pose.position.y = std::clamp(pose.position.y, kTargetLow, kTargetHigh);
}

void cGameWorldGarage::applyEditTool()
{
    cVoxelVolume* body = mCar ? mCar->getVoxelBody() : nullptr;
    if (body == nullptr)
        return;
    hideCursor();
    if (mEditTool == eVoxelTool::Picker)
    {
        IChassisEditorDelegate* editor = getEditorDelegate();
        if (editor == nullptr)
            return;
        uint32_t word = 0;
        Tesk::float3 colour;
        const cVoxelVolume* carriage = mCar->getCarriage();
        if (mHitVolume == eVoxelHitVolume::Body && body->getVoxel(mHit.cellX, mHit.cellY, mHit.cellZ, word))
            editor->onVoxelPicked(word);
        else if (mHitVolume == eVoxelHitVolume::Carriage && carriage &&
                 carriage->getColor(mHit.cellX, mHit.cellY, mHit.cellZ, colour))
            editor->onColorPicked(colour.x, colour.y, colour.z);
        return;
    }
    sVoxelUndoEntry entry;
    sVoxelCellBox changed;
    if (applyVoxelTool(*body, mEditTool, mHitVolume, mHit, mBrushValue, entry))
    {
        changed = entry.cells(*body);
        logEdit(kToolNames[std::clamp(mEditTool, 0, 3)], *body, entry);
        pushUndo(std::move(entry));
        if (mEditTool == eVoxelTool::AddBlock || mEditTool == eVoxelTool::Eraser)
            playSound("sounds/boxadd.wav", 1.0f);
        else
            playSound("sounds/spray.wav", kSprayVolume);
    }
    // Stored and rebuilt after every lift with a hit, also when the tool changed nothing (the colour
    // table may have changed).
    storeEditedBody(changed);
}

void cGameWorldGarage::logEdit(const char* what, const cVoxelVolume& body, const sVoxelUndoEntry& entry)
{
    // The cell an edit changed (a fill's seed) and its word now, without face bits: what a run's
    // check compares with the saved body.
    uint32_t word = 0;
    body.getVoxel(entry.x, entry.y, entry.z, word);
    Tesk::logMessage(Tesk::kLogInfo, "Editor: %s at %d %d %d -> 0x%08x%s", what, int(entry.x), int(entry.y),
                     int(entry.z), unsigned(word & ~kVoxelFaceBits), entry.isRegion() ? " (a region)" : "");
}

void cGameWorldGarage::storeEditedBody(const sVoxelCellBox& changed)
{
    cVoxelVolume* body = mCar ? mCar->getVoxelBody() : nullptr;
    if (body == nullptr)
        return;
    // A face depends on its cell and the one in front of it, so the face bits change at most one
    // cell beyond the words that changed; the model rebuilds what the change can show in.
    const sVoxelCellBox faces = changed.grown(1);
    body->updateFaceFlags(faces);
    // The first store of a visit copies the whole body, so the progress holds exactly the body
    // edited whatever it held before.
    if (cUserData* progress = service<cUserData>())
        progress->setCarBody(progress->getCurrentCar(), body, mEditStoredWhole ? faces : body->cellBox());
    mEditStoredWhole = true;
    mCar->updateBodyModel(changed);
}

void cGameWorldGarage::pushUndo(sVoxelUndoEntry entry)
{
    mUndo.push(std::move(entry));
    if (IChassisEditorDelegate* editor = getEditorDelegate())
        editor->onUndoStackChanged(false);
}

void cGameWorldGarage::undoEdit()
{
    cVoxelVolume* body = mCar ? mCar->getVoxelBody() : nullptr;
    if (mUndo.empty() || body == nullptr)
        return;
    const sVoxelUndoEntry entry = mUndo.newest();
    mUndo.undo(*body);
    logEdit("undo", *body, entry);
    storeEditedBody(entry.cells(*body));
    if (IChassisEditorDelegate* editor = getEditorDelegate())
        editor->onUndoStackChanged(mUndo.empty());
}

void cGameWorldGarage::resetCarBody()
{
    cUserData* progress = service<cUserData>();
    const cGameData* data = service<cGameData>();
    const int32_t car = progress ? progress->getCurrentCar() : -1;
    const sVehicleInfo* info = progress && data ? data->getVehicle(progress->getCarVehicle(car)) : nullptr;
    if (info == nullptr)
        return;
    mUndo.clear();
    if (IChassisEditorDelegate* editor = getEditorDelegate())
        editor->onUndoStackChanged(true);
    std::unique_ptr<cVoxelVolume> body = makeCatalogBody(*info, progress->getCarKind(car));
    if (!body || mCar == nullptr)
        return;
    mCar->setVoxelBody(body.get());
    if (const cVoxelVolume* taken = mCar->getVoxelBody())
        storeEditedBody(taken->cellBox());
}
