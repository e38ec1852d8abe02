#include "engine/core/cConfig.h"
#include "engine/core/cFileManager.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "game/data/CatalogBody.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IChassisEditorDelegate.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/cVoxelVolume.h"
#include "game/worlds/tests/FarmTestSupport.h"
#include "game/worlds/tests/RaceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using farm_test::FarmWorldTest;
using farm_test::touch;
using Tesk::float3;
using Type = Tesk::eGuiEventType;

namespace
{

constexpr float kVoxel = 0.125f;
const uint32_t kFaceless = ~kVoxelFaceBits;

// What the world told the editor window.
struct RecordingEditor : IChassisEditorDelegate
{
    std::vector<std::string> calls;
    void onVoxelPicked(uint32_t voxel) override { calls.push_back("voxel " + std::to_string(voxel)); }
    void onColorPicked(float r, float g, float b) override
    {
        calls.push_back("colour " + std::to_string(int(std::lround(r * 255))) + " " +
                        std::to_string(int(std::lround(g * 255))) + " " + std::to_string(int(std::lround(b * 255))));
    }
    void onUndoStackChanged(bool empty) override { calls.push_back(empty ? "undo empty" : "undo"); }
};

// The farm in the editor's spot, settled and looking down at the car, with the car's body an empty copy of its box
// holding one block (a registered colour) at `block`: the cell under the middle of the box's second-highest layer,
// whose top face the camera sees from above.
class GarageEditingTest : public FarmWorldTest
{
protected:
    void SetUp() override
    {
        FarmWorldTest::SetUp();
        cGameWorldGarage& world = makeWorld(0);
        world.setEditorDelegate(&editor, editorOwner.get());
        world.focusSpot(cGameWorldGarage::kSpotCarEditor, true);
        frames(40);
        ASSERT_TRUE(world.isCameraSettled());
        // The close-up looks at the body's top from its own height: tilted down, the top faces show.
        world.getCameraBlender().getCurrent().pitch = 40.0f;
        car = world.getCarActor();
        ASSERT_NE(car, nullptr);
        body = car->getVoxelBody();
        ASSERT_NE(body, nullptr);
        ASSERT_NE(body->getColorTable(), nullptr);
        std::fill(body->getVoxels(), body->getVoxels() + body->getVoxelCount(), 0u);
        block = {body->getOriginX() + body->getSizeX() / 2, body->getOriginY() + body->getSizeY() - 2,
                 body->getOriginZ() + body->getSizeZ() / 2};
        const uint32_t green = 0x20C020u, blue = 0xE02020u;
        greenEntry = addColorTableEntry(body->getColorTable(), &green, 1, 0);
        blueEntry = addColorTableEntry(body->getColorTable(), &blue, 1, 0);
        body->setVoxel(block.x, block.y, block.z, kVoxelSolid | 0x410000u | uint32_t(greenEntry));
        body->updateFaceFlags();
        car->rebuildBodyModel();
        world.setBrushColor(0x410000u | uint32_t(blueEntry), 0.125f, 0.125f, 0.875f);
        frames(1);
    }
    void TearDown() override
    {
        mWorld.reset();
        FarmWorldTest::TearDown();
    }

    // Where a point of the car's voxel space lies on the GUI (the chassis transform, a voxel 0.125).
    Tesk::sGuiVec2 voxelOnScreen(const float3& v) const
    {
        const btTransform t = car->getCarModel()->getChassisTransform();
        const btVector3 p = t * btVector3(v.x * kVoxel, v.y * kVoxel, v.z * kVoxel);
        return onScreen(float3{float(p.x()), float(p.y()), float(p.z())});
    }
    // The middle of the block's top face on the GUI.
    Tesk::sGuiVec2 blockTop() const
    {
        return voxelOnScreen(float3{float(block.x) + 0.5f, float(block.y) + 1.0f, float(block.z) + 0.5f});
    }
    void send(int32_t type, int32_t id, const Tesk::sGuiVec2& p)
    {
        Tesk::sGuiEvent event = touch(type, id, p.x, p.y);
        mWorld->onViewportTouch(nullptr, event);
    }
    void tapAt(const Tesk::sGuiVec2& p)
    {
        send(Type::TouchBegan, 0, p);
        send(Type::TouchEnded, 0, p);
    }
    uint32_t word(int x, int y, int z) const
    {
        uint32_t w = 0;
        body->getVoxel(x, y, z, w);
        return w;
    }
    uint32_t storedWord(int x, int y, int z) const
    {
        const cVoxelVolume* stored = mUserData->getCarBody(mUserData->getCurrentCar());
        uint32_t w = 0;
        if (stored)
            stored->getVoxel(x, y, z, w);
        return w;
    }
    uint32_t brush() const { return kVoxelSolid | 0x410000u | uint32_t(blueEntry); }

    RecordingEditor editor;
    std::unique_ptr<Tesk::cWeakPtrBase> editorOwner = std::make_unique<Tesk::cWeakPtrBase>();
    cActorVoxelVehicle* car = nullptr;
    cVoxelVolume* body = nullptr;
    struct
    {
        int x, y, z;
    } block{};
    int32_t greenEntry = 0, blueEntry = 0;
};

// A touch on the block's top face finds the block and its upward normal and puts the cursor, in the
// brush's colour, on the cell above; lifting adds the block there, stores the body for the current
// car and tells the editor of the undo stack; undo takes it back.
TEST_F(GarageEditingTest, AddBlockGoesOnTheFaceUnderTheFingerAndUndoTakesItBack)
{
    cGameWorldGarage& world = *mWorld;
    world.setEditingTool(eVoxelTool::AddBlock);
    send(Type::TouchBegan, 0, blockTop());
    ASSERT_EQ(world.getHitVolume(), eVoxelHitVolume::Body);
    EXPECT_EQ(world.getHit().cellX, block.x);
    EXPECT_EQ(world.getHit().cellY, block.y);
    EXPECT_EQ(world.getHit().cellZ, block.z);
    EXPECT_EQ(world.getHit().normalY, 1);

    // The cursor sits on the cell above, one voxel big, in the brush's colour.
    Tesk::cRenderNodeModel* cursor = world.getCursorBox();
    ASSERT_NE(cursor, nullptr);
    const float* m = nullptr;
    cursor->getTransformMatrices(nullptr, &m);
    ASSERT_NE(m, nullptr);
    const btVector3 above =
        car->getCarModel()->getChassisTransform() *
        btVector3((float(block.x) + 0.5f) * kVoxel, (float(block.y) + 1.5f) * kVoxel, (float(block.z) + 0.5f) * kVoxel);
    EXPECT_NEAR(m[12], above.x(), 1e-3f);
    EXPECT_NEAR(m[13], above.y(), 1e-3f);
    EXPECT_NEAR(m[14], above.z(), 1e-3f);
    EXPECT_EQ(h3dGetNodeFlags(cursor->getNode()) & 1, 0) << "shown";
    const std::vector<H3DNodeId> meshes = Tesk::cRenderNodeModel::collectMeshNodes(cursor->getNode(), false);
    ASSERT_FALSE(meshes.empty());
    Tesk::cRenderResourceMaterial material(Tesk::cRenderNodeModel::getMeshMaterial(meshes[0]));
    float tint[4] = {};
    ASSERT_TRUE(material.getUniform("diffuseColor", &tint[0], &tint[1], &tint[2], &tint[3]));
    EXPECT_FLOAT_EQ(tint[2], 0.875f);

    send(Type::TouchEnded, 0, blockTop());
    EXPECT_EQ(word(block.x, block.y + 1, block.z) & kFaceless, brush());
    EXPECT_EQ(storedWord(block.x, block.y + 1, block.z) & kFaceless, brush()) << "the current car's body is stored";
    EXPECT_NE(word(block.x, block.y + 1, block.z) & kVoxelFaceBits, 0u) << "faces computed";
    EXPECT_EQ(world.getEditUndo().size(), 1u);
    EXPECT_EQ(editor.calls, std::vector<std::string>{"undo"});
    EXPECT_NE(h3dGetNodeFlags(cursor->getNode()) & 1, 0) << "hidden after the lift";

    world.undoEdit();
    EXPECT_EQ(word(block.x, block.y + 1, block.z), 0u);
    EXPECT_EQ(storedWord(block.x, block.y + 1, block.z), 0u);
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"undo", "undo empty"}));
    world.undoEdit();
    EXPECT_EQ(editor.calls.size(), 2u) << "nothing to undo";
}

// The eraser, the brush, the fill and the picker on the block; a fill with the block's own colour
// does nothing and leaves no undo entry, the picker hears the body's word or the carriage's colour.
TEST_F(GarageEditingTest, EachToolOnTheBlockUnderTheFinger)
{
    cGameWorldGarage& world = *mWorld;
    const uint32_t green = kVoxelSolid | 0x410000u | uint32_t(greenEntry);

    world.setEditingTool(eVoxelTool::Picker);
    tapAt(blockTop());
    EXPECT_EQ(editor.calls, std::vector<std::string>{"voxel " + std::to_string(word(block.x, block.y, block.z))});
    EXPECT_TRUE(world.getEditUndo().empty());

    world.setEditingTool(eVoxelTool::Paint);
    world.setBrushColor(0x410000u | uint32_t(greenEntry), 0, 1, 0);
    tapAt(blockTop());
    EXPECT_TRUE(world.getEditUndo().empty()) << "the same colour: no fill";

    // A glass blue brush, then a plain one: the glass bit goes.
    world.setEditingTool(eVoxelTool::Brush);
    world.setBrushColor(kVoxelGlass | 0x410000u | uint32_t(blueEntry), 0, 0, 1);
    tapAt(blockTop());
    EXPECT_EQ(word(block.x, block.y, block.z) & kFaceless, kVoxelGlass | brush());
    world.setBrushColor(0x410000u | uint32_t(blueEntry), 0, 0, 1);
    tapAt(blockTop());
    EXPECT_EQ(word(block.x, block.y, block.z) & kFaceless, brush());

    world.setEditingTool(eVoxelTool::Paint);
    world.setBrushColor(0x410000u | uint32_t(greenEntry), 0, 1, 0);
    tapAt(blockTop());
    EXPECT_EQ(word(block.x, block.y, block.z) & kFaceless, green);
    EXPECT_EQ(world.getEditUndo().size(), 3u);

    world.setEditingTool(eVoxelTool::Eraser);
    tapAt(blockTop());
    EXPECT_EQ(word(block.x, block.y, block.z), 0u);
    EXPECT_EQ(world.getEditUndo().size(), 4u);

    // The picker on the carriage (the body is empty now): aimed at the top of the carriage's highest
    // block in the box's middle column, it reports the colour of the carriage block it hit.
    const cVoxelVolume* carriage = car->getCarriage();
    ASSERT_NE(carriage, nullptr);
    int top = -1000;
    for (int y = carriage->getOriginY(); y < carriage->getOriginY() + carriage->getSizeY(); ++y)
    {
        uint32_t w = 0;
        if (carriage->getVoxel(block.x, y, block.z, w) && w != 0)
            top = y;
    }
    ASSERT_GT(top, -1000) << "the carriage has a block in the middle column";
    editor.calls.clear();
    world.setEditingTool(eVoxelTool::Picker);
    tapAt(voxelOnScreen(float3{float(block.x) + 0.5f, float(top) + 1.0f, float(block.z) + 0.5f}));
    const sVoxelRayHit& hit = world.getHit();
    Tesk::float3 colour;
    ASSERT_TRUE(carriage->getColor(hit.cellX, hit.cellY, hit.cellZ, colour));
    EXPECT_EQ(editor.calls, std::vector<std::string>{"colour " + std::to_string(int(std::lround(colour.x * 255))) +
                                                     " " + std::to_string(int(std::lround(colour.y * 255))) + " " +
                                                     std::to_string(int(std::lround(colour.z * 255)))});
}

// Every edit and undo leaves the current car's stored body the car's own, word for word, face bits
// included: the first store of the visit takes the whole body (the fixture changed it behind the
// progress's back), later ones the cells around each change.
TEST_F(GarageEditingTest, EditsAndUndoKeepTheStoredBodyTheCarsWordForWord)
{
    cGameWorldGarage& world = *mWorld;
    auto expectStoredIsShown = [&](const char* step) {
        const cVoxelVolume* stored = mUserData->getCarBody(mUserData->getCurrentCar());
        ASSERT_NE(stored, nullptr) << step;
        ASSERT_EQ(stored->getVoxelCount(), body->getVoxelCount()) << step;
        EXPECT_TRUE(std::equal(body->getVoxels(), body->getVoxels() + body->getVoxelCount(), stored->getVoxels()))
            << step;
    };
    world.setEditingTool(eVoxelTool::AddBlock);
    for (int i = 0; i < 3; ++i)
    {
        tapAt(blockTop());
        expectStoredIsShown("add");
    }
    world.setEditingTool(eVoxelTool::Paint);
    tapAt(blockTop());
    expectStoredIsShown("fill");
    world.setEditingTool(eVoxelTool::Eraser);
    tapAt(blockTop());
    expectStoredIsShown("erase");
    ASSERT_GE(world.getEditUndo().size(), 3u);
    while (!world.getEditUndo().empty())
    {
        world.undoEdit();
        expectStoredIsShown("undo");
    }
    EXPECT_EQ(word(block.x, block.y, block.z) & kFaceless, kVoxelSolid | 0x410000u | uint32_t(greenEntry));
}

// A finger that moves up to a tenth of an inch still edits at the cell found at touch-down; one
// that moves further turns the car (0.2 degrees a unit) and tilts the camera (within 7 and 90
// degrees) and edits nothing.
TEST_F(GarageEditingTest, AFingerThatMovesFurtherThanATenthOfAnInchTurnsInsteadOfEditing)
{
    cGameWorldGarage& world = *mWorld;
    world.setEditingTool(eVoxelTool::AddBlock);
    const Tesk::sGuiVec2 p = blockTop();
    const float yaw = world.getCarYaw();
    send(Type::TouchBegan, 0, p);
    send(Type::TouchMoved, 0, {p.x + 12.0f, p.y + 9.0f}); // 15 units; a tenth of an inch is 16
    EXPECT_NEAR(world.getCarYaw(), yaw + 2.4f, 1e-3f);
    send(Type::TouchEnded, 0, {p.x + 12.0f, p.y + 9.0f});
    EXPECT_EQ(world.getEditUndo().size(), 1u);
    EXPECT_EQ(word(block.x, block.y + 1, block.z) & kFaceless, brush());
    world.undoEdit();

    frames(1);
    const Tesk::sGuiVec2 q = blockTop();
    const float turned = world.getCarYaw();
    send(Type::TouchBegan, 0, q);
    send(Type::TouchMoved, 0, {q.x + 17.0f, q.y});
    send(Type::TouchMoved, 0, {q.x + 17.0f, q.y + 2000.0f});
    EXPECT_NEAR(world.getCarYaw(), turned + 3.4f, 1e-3f);
    EXPECT_FLOAT_EQ(world.getCameraBlender().getCurrent().pitch, 7.0f);
    send(Type::TouchMoved, 0, {q.x + 17.0f, q.y - 4000.0f});
    EXPECT_FLOAT_EQ(world.getCameraBlender().getCurrent().pitch, 90.0f);
    send(Type::TouchEnded, 0, {q.x + 17.0f, q.y - 4000.0f});
    EXPECT_TRUE(world.getEditUndo().empty());
    EXPECT_EQ(word(block.x, block.y + 1, block.z), 0u);
}

// Two fingers zoom (field of view within 5 and 60) and pan what they move alike; the target stays
// within 2 units of the car spot along the view's axes and between heights 0.1 and 3. A pinch never
// edits, whichever finger lifts first; neither does the right mouse button, which turns the car
// across and zooms up and down.
TEST_F(GarageEditingTest, PinchesAndTheRightButtonTurnAndZoomButNeverEdit)
{
    cGameWorldGarage& world = *mWorld;
    world.setEditingTool(eVoxelTool::AddBlock);
    sCameraPose& pose = world.getCameraBlender().getCurrent();
    const float fov = pose.fov;
    const Tesk::sGuiVec2 p = blockTop();
    for (int firstUp : {0, 1})
    {
        SCOPED_TRACE(firstUp);
        send(Type::TouchBegan, 0, p);
        send(Type::TouchBegan, 1, {p.x + 100.0f, p.y});
        // 80 units apart less: a half inch, ten degrees wider.
        send(Type::TouchMoved, 1, {p.x + 20.0f, p.y});
        EXPECT_NEAR(pose.fov, std::min(fov + 10.0f, 60.0f), 1e-3f);
        send(Type::TouchMoved, 1, {p.x + 3000.0f, p.y});
        EXPECT_FLOAT_EQ(pose.fov, 5.0f);
        send(Type::TouchMoved, 1, {p.x + 100.0f, p.y});
        // Both fingers far to the right: the pan stops 2 units from the car spot.
        send(Type::TouchMoved, 0, {p.x + 2000.0f, p.y});
        send(Type::TouchMoved, 1, {p.x + 2100.0f, p.y});
        const float3 offset = pose.position - cGameWorldGarage::kCarSpot;
        const float* m = nullptr;
        world.getCamera()->getTransformMatrices(nullptr, &m);
        ASSERT_NE(m, nullptr);
        EXPECT_LE(std::fabs(Tesk::dot(float3{m[0], m[1], m[2]}, offset)), 2.0f + 1e-3f);
        EXPECT_GE(pose.position.y, 0.1f - 1e-4f);
        EXPECT_LE(pose.position.y, 3.0f + 1e-4f);
        send(Type::TouchEnded, firstUp, p);
        send(Type::TouchEnded, 1 - firstUp, p);
        EXPECT_TRUE(world.getEditUndo().empty());
        EXPECT_FALSE(world.isTouching());
    }

    pose.fov = 30.0f;
    const float yaw = world.getCarYaw();
    send(Type::TouchBegan, Tesk::eGuiTouch::RightButton, p);
    send(Type::TouchMoved, Tesk::eGuiTouch::RightButton, {p.x + 50.0f, p.y + 32.0f});
    EXPECT_NEAR(world.getCarYaw(), yaw + 10.0f, 1e-3f);
    EXPECT_NEAR(pose.fov, 30.0f - 32.0f / 160.0f * 20.0f, 1e-3f);
    send(Type::TouchEnded, Tesk::eGuiTouch::RightButton, {p.x + 50.0f, p.y + 32.0f});
    EXPECT_TRUE(world.getEditUndo().empty());
    EXPECT_EQ(word(block.x, block.y + 1, block.z), 0u);
}

// An editor window that went is not called: the world edits on and tells nobody.
TEST_F(GarageEditingTest, AnEditorThatWentIsCalledNoMore)
{
    cGameWorldGarage& world = *mWorld;
    world.setEditingTool(eVoxelTool::AddBlock);
    editorOwner.reset();
    EXPECT_EQ(world.getEditorDelegate(), nullptr);
    tapAt(blockTop());
    EXPECT_EQ(world.getEditUndo().size(), 1u);
    world.undoEdit();
    world.setEditingTool(eVoxelTool::Picker);
    tapAt(blockTop());
    EXPECT_TRUE(editor.calls.empty());
}

// Touches during the glide to the editor are dropped; leaving the editor empties the undo stack.
TEST_F(GarageEditingTest, TouchesOfTheGlideAreDroppedAndLeavingEmptiesTheUndoStack)
{
    cGameWorldGarage& world = *mWorld;
    world.setEditingTool(eVoxelTool::AddBlock);
    tapAt(blockTop());
    ASSERT_EQ(world.getEditUndo().size(), 1u);
    world.focusSpot(cGameWorldGarage::kSpotCarSelect, false);
    EXPECT_TRUE(world.getEditUndo().empty());
    world.focusSpot(cGameWorldGarage::kSpotCarEditor, true);
    frames(1);
    tapAt(blockTop());
    EXPECT_TRUE(world.getEditUndo().empty()) << "still gliding";
}

// Reset puts the catalogue body back for the car's kind and empties the undo stack (the editor is
// told); after it there is nothing to undo. A custom car begun empty gets its empty box back.
TEST_F(GarageEditingTest, ResetPutsTheCatalogueBodyBackAndEmptiesUndo)
{
    cGameWorldGarage& world = *mWorld;
    world.setEditingTool(eVoxelTool::AddBlock);
    tapAt(blockTop());
    ASSERT_EQ(world.getEditUndo().size(), 1u);
    editor.calls.clear();
    world.resetCarBody();
    EXPECT_TRUE(world.getEditUndo().empty());
    EXPECT_EQ(editor.calls, std::vector<std::string>{"undo empty"});
    const int32_t current = mUserData->getCurrentCar();
    const sVehicleInfo* info = mData->getVehicle(mUserData->getCarVehicle(current));
    ASSERT_NE(info, nullptr);
    const std::unique_ptr<cVoxelVolume> catalogue = makeCatalogBody(*info, mUserData->getCarKind(current));
    ASSERT_NE(catalogue, nullptr);
    const cVoxelVolume* shown = car->getVoxelBody();
    ASSERT_EQ(shown->getVoxelCount(), catalogue->getVoxelCount());
    for (size_t i = 0; i < shown->getVoxelCount(); ++i)
        ASSERT_EQ(shown->getVoxels()[i] & kFaceless, catalogue->getVoxels()[i] & kFaceless) << "cell " << i;
    world.undoEdit();
    EXPECT_EQ(editor.calls.size(), 1u);

    // A custom car of the same vehicle begun empty.
    const int32_t custom = mUserData->addCar(mUserData->getCarVehicle(current), eCarKind::Custom);
    mUserData->setCurrentCar(custom);
    world.showUserCar(mUserData->getCarVehicle(custom));
    car = world.getCarActor();
    world.resetCarBody();
    ASSERT_NE(car->getVoxelBody(), nullptr);
    const cVoxelVolume* empty = car->getVoxelBody();
    EXPECT_EQ(empty->getVoxelCount(), catalogue->getVoxelCount());
    EXPECT_TRUE(std::all_of(empty->getVoxels(), empty->getVoxels() + empty->getVoxelCount(),
                            [](uint32_t w) { return w == 0; }));
}

// An edited body is saved as the car's "chassis_%d.dat" with the progress and comes back, voxel for
// voxel, after a restart: the progress and the configuration read from the files again, and a new
// farm shows the edited body on its car spot.
TEST_F(GarageEditingTest, AnEditedBodyIsSavedAndComesBackAfterARestart)
{
    const Tesk::cUserStorage& storage = cSingleton<Tesk::cFileManager>::mSingleton->getUserStorage();
    auto config = std::make_unique<Tesk::cConfig>("config.dat", "s1", "s2", storage);
    cGameWorldGarage& world = *mWorld;
    world.setEditingTool(eVoxelTool::AddBlock);
    tapAt(blockTop());
    const std::vector<uint32_t> edited(body->getVoxels(), body->getVoxels() + body->getVoxelCount());
    ASSERT_NE(edited[body->indexOf(block.x, block.y + 1, block.z)], 0u);
    const int32_t current = mUserData->getCurrentCar();
    mUserData->save(false);
    ASSERT_TRUE(config->save());
    const std::string key = "chassis_" + std::to_string(mUserData->getCar(current)->fileNumber) + ".dat";
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(mUser.path()) / key)) << key;

    mWorld.reset();
    mDock.world = nullptr;
    mUserData.reset();
    config.reset();
    Tesk::cConfig readBack("config.dat", "s1", "s2", storage);
    ASSERT_TRUE(readBack.load());
    mUserData = std::make_unique<cUserData>();
    mUserData->load();
    ASSERT_EQ(mUserData->getCurrentCar(), current);
    const cVoxelVolume* loaded = mUserData->getCarBody(current);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->getVoxelCount(), edited.size());
    for (size_t i = 0; i < edited.size(); ++i)
        ASSERT_EQ(loaded->getVoxels()[i] & kFaceless, edited[i] & kFaceless) << "cell " << i;

    makeWorld(0);
    frames(2);
    ASSERT_NE(mWorld->getCarActor(), nullptr);
    const cVoxelVolume* shown = mWorld->getCarActor()->getVoxelBody();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->getVoxelCount(), edited.size());
    for (size_t i = 0; i < edited.size(); ++i)
        ASSERT_EQ(shown->getVoxels()[i] & kFaceless, edited[i] & kFaceless) << "cell " << i;
}

} // namespace
