/*
 * Makes a vehicle out of voxel volumes when its render model's file name contains ".qb", and
 * leaves other files to cActorVehicle. The file's "base" volume becomes the model node, while the
 * body, set beforehand or read from "chassis", gets a model of its own that update moves with the
 * chassis. setVoxelBody changes just the data; rebuildBodyModel or updateBodyModel must follow for
 * the change to show. When the car explodes, the body's colours are reused for flying blocks.
 */
#include "game/vehicles/cActorVoxelVehicle.h"

#include "engine/core/cLogger.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/render/cRenderNode.h"
#include "engine/root/cGameWorld.h"
#include "game/data/cGameData.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/VoxelMesh.h"
#include "game/voxel/cVoxelVolume.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

const char kBlockModel[] = "models/objects/block_debris.h3d";
const char kBlockPhysics[] = "models/objects/block.xml";

float random01()
{
    return float(std::rand()) / 2147483648.0f;
}

// Why a body may not be meshed, or null when it may.
const char* bodyProblem(const cVoxelVolume& body)
{
    const int32_t size[3] = {body.getSizeX(), body.getSizeY(), body.getSizeZ()};
    const int32_t origin[3] = {body.getOriginX(), body.getOriginY(), body.getOriginZ()};
    for (int axis = 0; axis < 3; ++axis)
    {
        // Both limits are inclusive, and a size of 0 passes.
        if (size[axis] < 0 || size[axis] > cActorVoxelVehicle::kMaxBodyAxis)
            return "too large";
        if (origin[axis] < -cActorVoxelVehicle::kMaxBodyOrigin || origin[axis] > cActorVoxelVehicle::kMaxBodyOrigin)
            return "placed too far out";
    }
    // Without a table the words hold no index that needs checking.
    if (body.getColorTable() == nullptr)
        return nullptr;
    const uint32_t* words = body.getVoxels();
    // Words without flag bits are skipped. In the others an index of kColorTableEntries - 1 is the
    // last one accepted, since a higher one would point past the table.
    for (size_t i = 0; i < body.getVoxelCount(); ++i)
        if ((words[i] & kVoxelFlagBits) != 0 && (words[i] & kVoxelTableIndexBits) >= uint32_t(kColorTableEntries))
            return "a colour outside its table";
    return nullptr;
}

bool hasCells(const cVoxelVolume* volume)
{
    return volume != nullptr && volume->getVoxelCount() > 0;
}

} // namespace

cActorVoxelVehicle::cActorVoxelVehicle() = default;

cActorVoxelVehicle::~cActorVoxelVehicle()
{
    mCarriage.reset();
    mVoxelBody.reset();
}

// Keeps a clone, so the caller's volume stays its own. It must not be the volume this car already
// holds, because that one is destroyed before the argument is read. A null or refused body leaves
// the car with none, not with the previous one.
void cActorVoxelVehicle::setVoxelBody(const cVoxelVolume* body)
{
    // The editor's layout was made from the body that goes.
    mEditMesh.reset();
    mVoxelBody.reset();
    if (body == nullptr)
        return;
    if (const char* problem = bodyProblem(*body))
    {
        logMessage(kLogWarning, "Voxel body refused: %s", problem);
        return;
    }
    mVoxelBody.reset(body->clone());
}

std::unique_ptr<cRenderNodeModel> cActorVoxelVehicle::makeModel(const cVoxelVolume& volume, const char* suffix) const
{
    cVoxelDesc* desc = cSingleton<cVoxelDesc>::mSingleton;
    if (desc == nullptr || getWorld() == nullptr)
        return nullptr;
    // Cars of the same file share this name: "car.qb" with "_chassis" gives "car.qb_chassis".
    const std::string name = getRenderModelFilename() + suffix;
    const cRenderResourceModel model = desc->createVoxelModel(&volume, name.c_str(), mVoxelSize * mScale);
    return std::make_unique<cRenderNodeModel>(getWorld()->getRenderWorld(), model);
}

void cActorVoxelVehicle::rebuildBodyModel()
{
    // The plain model does not follow the editor's layout, so the next updateBodyModel has to
    // build that layout afresh.
    mEditMesh.reset();
    if (getWorld() == nullptr)
        return;
    mBodyModel.reset();
    if (mVoxelBody)
        mBodyModel = makeModel(*mVoxelBody, "_chassis");
}

void cActorVoxelVehicle::updateBodyModel(const sVoxelCellBox& changed)
{
    cVoxelDesc* desc = cSingleton<cVoxelDesc>::mSingleton;
    if (getWorld() == nullptr || desc == nullptr || !mVoxelBody)
    {
        rebuildBodyModel();
        return;
    }
    const float scale = mVoxelSize * mScale;
    // A name of its own: no other car's rebuild reuses the geometry this one updates in place.
    const std::string name = getRenderModelFilename() + "_chassis_edit";
    std::vector<sVoxelVertexRange> ranges;
    // The order matters: update fills the ranges that updateVoxelModel then uploads. If one test
    // fails, the whole body is laid out again below, which is also what the first edit after
    // rebuildBodyModel or setVoxelBody gets.
    if (mBodyModel && mEditMesh && mEditMesh->fits(*mVoxelBody, scale) &&
        mEditMesh->update(*mVoxelBody, changed, ranges) &&
        desc->updateVoxelModel(*mVoxelBody, name.c_str(), mEditMesh->mesh(), ranges))
        return;
    mBodyModel.reset();
    mEditMesh = std::make_unique<cVoxelEditMesh>();
    if (!mEditMesh->build(*mVoxelBody, scale))
    {
        // A body the layout refuses gets what the plain build makes of it.
        rebuildBodyModel();
        return;
    }
    const cRenderResourceModel model = desc->createVoxelModel(*mVoxelBody, name.c_str(), mEditMesh->mesh());
    mBodyModel = std::make_unique<cRenderNodeModel>(getWorld()->getRenderWorld(), model);
}

void cActorVoxelVehicle::onAddedToWorld(cGameWorld* world)
{
    const std::string file = getRenderModelFilename();
    if (file.find(".qb") == std::string::npos)
    {
        cActorVehicle::onAddedToWorld(world);
        return;
    }
    // Goes past cActorVehicle's version, so the models and buildCar are handled here.
    cActor::onAddedToWorld(world);
    cVoxelDesc* desc = cSingleton<cVoxelDesc>::mSingleton;
    const cVoxelVolume* base = desc != nullptr ? desc->loadQubicle(file.c_str(), "base", false, false) : nullptr;
    mCarriage.reset(hasCells(base) ? base->clone() : nullptr);
    // A body set before the car enters the world wins over the file's own chassis.
    if (!mVoxelBody && desc != nullptr)
    {
        const cVoxelVolume* chassis = desc->loadQubicle(file.c_str(), "chassis", false, true);
        if (hasCells(chassis))
            setVoxelBody(chassis);
    }
    if (mCarriage)
    {
        setModelNode(makeModel(*mCarriage, "_carriage"));
        rebuildBodyModel();
    }
    else
    {
        // A missing base costs the car both its models, but the physics car is still built.
        setModelNode(nullptr);
        logMessage(kLogWarning, "error creating voxel %s", file.c_str());
    }
    buildCar(world);
    // Has to follow buildCar, as the setting belongs to the car model fetched here.
    if (BulletVehicle* car = getCarModel())
        car->setLowSpinSlipWindow(3.0f);
}

void cActorVoxelVehicle::addDebrisTemplates(const sVehicleInfo& record)
{
    cActorVehicle::addDebrisTemplates(record);
    // explode spawns its blocks under this type. mDebris must be set by the time the base call
    // returns.
    mDebris->addTemplate(kBlockType, kBlockModel, kBlockPhysics, kBlockScale);
}

void cActorVoxelVehicle::update(float dt)
{
    cActorVehicle::update(dt);
    BulletVehicle* car = getCarModel();
    if (car == nullptr || !mBodyModel)
        return;
    placeNode(*mBodyModel, car->getChassisTransform(), 1.0f);
}

void cActorVoxelVehicle::onRemovedFromWorld()
{
    cActorVehicle::onRemovedFromWorld();
    // The node was made in this world's render world. mVoxelBody stays, so a car added again keeps
    // its body.
    mBodyModel.reset();
}

void cActorVoxelVehicle::explode()
{
    BulletVehicle* car = getCarModel();
    if (car == nullptr)
        return;
    throwChassis();
    for (int i = 0; i < int(car->getWheels().size()); ++i)
        detachWheel(i);
    playExplosionSound();
    detachDriver();

    // Without a body to take colours from, the car still comes apart but throws no blocks.
    if (!mVoxelBody || !mDebris || car->getChassis() == nullptr)
        return;
    const btVector3 o = car->getChassis()->getTransform().getOrigin();
    std::vector<float3> colors;
    mVoxelBody->pickRandomColors(colors, kExplosionBlocks);
    for (const float3& color : colors)
    {
        // Offsets follow the world's axes, not the car's heading: x within 2.5 and z within 3 of
        // the chassis. A random value of 0.5 throughout gives x 0, z 0, up 5.5 and forward 0.
        const float x = 5 * random01() - 2.5f;
        const float z = 6 * random01() - 3;
        const float up = 3 + 5 * random01();
        const float forward = 8 * random01() - 4;
        mDebris->spawnColored(kBlockType, float3{float(o.x()) + x, float(o.y()) + 0.35f, float(o.z()) + z},
                              float3{0, up, forward}, float3{0, 0, 0}, color, 15.0f);
    }
}
