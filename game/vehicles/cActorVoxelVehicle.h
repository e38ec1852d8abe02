#pragma once

#include "game/vehicles/cActorVehicle.h"

#include <memory>

class cVoxelEditMesh;
class cVoxelVolume;
struct sVoxelCellBox;

// A car whose looks come from a voxel model file: its "base" matrix is the carriage (the body
// model, with the car's parts), its "chassis" matrix or the player's own body a second model that
// follows the chassis. When it explodes it throws blocks in its body's colours. A model file that
// is no ".qb" gives a plain car. Answers the class of "cActorVehicle". Main thread only.
class cActorVoxelVehicle : public cActorVehicle
{
public:
    // Bodies come from other players too: these bound what is meshed (the car-body store's own
    // limits).
    static constexpr int32_t kMaxBodyAxis = 200;
    static constexpr int32_t kMaxBodyOrigin = 100;
    static constexpr int kBlockType = 4;
    static constexpr float kBlockScale = 0.65f;
    static constexpr int kExplosionBlocks = 10;

    cActorVoxelVehicle();
    ~cActorVoxelVehicle() override;

    void update(float dt) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;
    void explode() override;

    // A deep copy of the body, or none. A body beyond the bounds above, or whose blocks name
    // colour-table entries past the table, is refused (logged) and the car keeps no body. The body
    // model is rebuilt only by rebuildBodyModel (or when the car joins a world).
    void setVoxelBody(const cVoxelVolume* body);
    // In a world: the body model anew from the current body (none without one).
    void rebuildBodyModel();
    // In a world, for the car editor: the body model after the words of the cells in `changed`
    // changed (face bits already recomputed around them; an empty box changes only colours of the
    // colour table). The model is laid out so that only the part of the body near the change is
    // rebuilt and uploaded; it is laid out anew, whole, when it was built otherwise, for another
    // box or scale, or when the change outgrew the room the layout keeps.
    void updateBodyModel(const sVoxelCellBox& changed);

    const cVoxelVolume* getVoxelBody() const { return mVoxelBody.get(); }
    // The body itself, for the car editor (call rebuildBodyModel after changing it).
    cVoxelVolume* getVoxelBody() { return mVoxelBody.get(); }
    const cVoxelVolume* getCarriage() const { return mCarriage.get(); }
    Tesk::cRenderNodeModel* getBodyModel() const { return mBodyModel.get(); }

    // World units per voxel before the actor's scale.
    float mVoxelSize = 0.125f;

protected:
    void addDebrisTemplates(const sVehicleInfo& record) override;

private:
    std::unique_ptr<Tesk::cRenderNodeModel> makeModel(const cVoxelVolume& volume, const char* suffix) const;

    std::unique_ptr<cVoxelVolume> mVoxelBody;
    std::unique_ptr<cVoxelVolume> mCarriage;
    std::unique_ptr<Tesk::cRenderNodeModel> mBodyModel;
    // The editor's layout of the body model, while mBodyModel is made from it.
    std::unique_ptr<cVoxelEditMesh> mEditMesh;
};
