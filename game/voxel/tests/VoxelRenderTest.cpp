#include "engine/core/cFileManager.h"
#include "engine/core/cTaskManager.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/cRenderWorld.h"
#include "engine/horde3d/scene/MeshNode.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "game/voxel/tests/VoxelSceneTest.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/VoxelEditing.h"
#include "game/voxel/VoxelMesh.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"
#include "testing/GlContext.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

using render_test::sImage;

// Voxel models drawn by the game's own materials and shaders from the build's data folder, under a
// sun from the upper left, into a texture that is read back and written as a PNG.
class VoxelRender : public voxel_test::VoxelSceneTest
{
protected:
    void TearDown() override
    {
        setGlobalTime(0);
        VoxelSceneTest::TearDown();
    }

    void setGlobalTime(float seconds)
    {
        if (H3DRes global = h3dFindResourceByName(H3DResTypes::Material, "renderWorldGlobal.material"))
            h3dSetMaterialUniform(global, "globalTime", seconds, 0, 0, 0, true);
    }

    // Camera and sun for the next shots, with shadows and colour grading or without.
    void setView(const float3& eye, const float3& target, bool shadows, float fov = 35.0f)
    {
        usePipeline(shadows);
        setCamera(eye, target, fov);
        setSun(target, sunDirection());
        setGlobalTime(0);
    }
    static float3 sunDirection()
    {
        const float3 d{0.7f, -1.2f, 0.6f};
        return d * (1.0f / length(d));
    }

    sImage shoot(const std::string& pngName, int width = 480, int height = 320)
    {
        return DataSceneTest::shoot(pngName, width, height);
    }
};

// A colour-table body whose every block uses one entry.
std::unique_ptr<cVoxelVolume> tableBody(int ox, int oy, int oz, int sx, int sy, int sz, const uint32_t* frames,
                                        uint32_t count, uint32_t speed, bool glass = false)
{
    auto v = std::make_unique<cVoxelVolume>(ox, oy, oz, sx, sy, sz);
    std::vector<uint32_t> table(kColorTableWords);
    initColorTable(table.data());
    const int32_t index = addColorTableEntry(table.data(), frames, count, 0);
    v->setColorTable(table.data());
    for (size_t i = 0; i < v->getVoxelCount(); ++i)
        v->getVoxels()[i] = kVoxelSolid | (glass ? kVoxelGlass : 0u) | (speed << 20) | (count << 16) | uint32_t(index);
    v->updateFaceFlags();
    return v;
}

TEST_F(VoxelRender, InnerCornersAreDarkerThanOpenFaces)
{
    // A grey floor with a wall along its far edge, in plain colours.
    cVoxelVolume body(0, 0, 0, 12, 6, 12);
    for (int z = 0; z < 12; ++z)
        for (int x = 0; x < 12; ++x)
            body.setVoxel(x, 0, z, kVoxelSolid | 0x808080u);
    for (int y = 1; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
            body.setVoxel(x, y, 11, kVoxelSolid | 0x808080u);
    body.updateFaceFlags();
    place(mDesc->createVoxelModel(&body, "test_corner", 1.0f), float3{0, 0, 0});
    setView(float3{6, 14, -8}, float3{6, 0, 7}, false);
    const sImage shot = shoot("VoxelRender.InnerCorner.png");

    // The same place on two floor faces: one in the open, one against the wall's foot. By the
    // kernel the corners of the second face along the wall have occlusion 0.5, the others 0.99,
    // so at 0.9 of the way to the wall the occlusion is about 0.55. With the ambient 0.25 times the
    // occlusion and the sun's 0.87 times (0.4 + 0.6 occlusion), the ratio is about 0.69.
    const std::array<float, 2> open = screen(float3{6.5f, 1, 2.9f});
    const std::array<float, 2> corner = screen(float3{6.5f, 1, 10.9f});
    const float ratio = float(shot.brightness(corner[0], corner[1])) / float(shot.brightness(open[0], open[1]));
    EXPECT_GT(shot.brightness(open[0], open[1]), 200);
    EXPECT_NEAR(ratio, 0.69f, 0.07f);
}

// A box cannot shadow itself: with the sun's shadow map on, its faces look exactly as they do when
// it casts no shadow at all, however low the sun grazes its top (no hatch or bands of self-shadow).
TEST_F(VoxelRender, ALitBoxCastsNoShadowOnItself)
{
    cVoxelVolume body(0, 0, 0, 48, 6, 48);
    for (int z = 0; z < 48; ++z)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 48; ++x)
                body.setVoxel(x, y, z, kVoxelSolid | 0x8898A8u);
    body.updateFaceFlags();
    const int kNoShadowCasting = 2;
    struct sSun
    {
        float3 direction;
        const char* name;
    };
    const sSun suns[] = {
        {{0.8f, -0.35f, 0.45f}, "Low"}, {{0.5f, -0.12f, 0.3f}, "Grazing"}, {{0.2f, -1.0f, 0.3f}, "High"}};
    Tesk::cRenderNodeModel* box = place(mDesc->createVoxelModel(&body, "test_lit_box", 0.25f), float3{0, 0, 0});
    for (const sSun& sun : suns)
    {
        SCOPED_TRACE(sun.name);
        usePipeline(true);
        setCamera(float3{-5, 6, -4}, float3{6, 1.5f, 6}, 45.0f);
        setSun(float3{6, 1.5f, 6}, sun.direction);
        box->setFlags(0, true);
        const sImage casting = shoot(std::string("VoxelRender.LitBox") + sun.name + ".png");
        box->setFlags(kNoShadowCasting, true);
        const sImage alone = shoot("");
        box->setFlags(0, true);
        auto brightness = [](const sImage& image, int x, int y) {
            return image.brightness((float(x) + 0.5f) / float(image.width), (float(y) + 0.5f) / float(image.height));
        };
        int darker = 0, covered = 0;
        for (int y = 0; y < casting.height; ++y)
            for (int x = 0; x < casting.width; ++x)
            {
                const int a = brightness(casting, x, y), b = brightness(alone, x, y);
                covered += b > 40 ? 1 : 0;
                darker += a + 12 < b ? 1 : 0;
            }
        EXPECT_GT(covered, casting.width * casting.height / 3) << "the box fills the picture";
        EXPECT_LE(darker, 4) << "pixels of the box that shadow themselves";
    }
}

TEST_F(VoxelRender, AnimatedPaletteColoursChangeWithTime)
{
    // Red, then blue, at speed 1: two frames a second.
    const uint32_t frames[2] = {0x0000E0u, 0xE00000u};
    std::unique_ptr<cVoxelVolume> plate = tableBody(-3, -3, 0, 6, 6, 1, frames, 2, 1);
    place(mDesc->createVoxelModel(plate.get(), "test_blink", 1.0f), float3{0, 0, 0});
    setView(float3{0, 0, -12}, float3{0, 0, 0}, false);
    const std::array<float, 2> centre = screen(float3{0.5f, 0.5f, 0});

    const struct
    {
        float time;
        bool red;
    } moments[] = {{0.2f, true}, {0.7f, false}, {1.2f, true}, {1.9f, false}};
    for (const auto& m : moments)
    {
        setGlobalTime(m.time);
        const sImage shot = shoot(m.time == 0.2f   ? "VoxelRender.Blink0.png"
                                  : m.time == 0.7f ? "VoxelRender.Blink1.png"
                                                   : "");
        const std::array<int, 3> c = shot.at(centre[0], centre[1]);
        if (m.red)
            EXPECT_GT(c[0], c[2] + 60) << "at " << m.time << " s: " << c[0] << "," << c[1] << "," << c[2];
        else
            EXPECT_GT(c[2], c[0] + 60) << "at " << m.time << " s: " << c[0] << "," << c[1] << "," << c[2];
    }
}

TEST_F(VoxelRender, BodiesOfDifferentColourTablesShareAFrame)
{
    // Both bodies use entry 1: red in one table, green in the other.
    const uint32_t red = 0x0000E0u, green = 0x00E000u;
    std::unique_ptr<cVoxelVolume> left = tableBody(-3, -3, 0, 6, 6, 1, &red, 1, 1);
    std::unique_ptr<cVoxelVolume> right = tableBody(-3, -3, 0, 6, 6, 1, &green, 1, 1);
    ASSERT_EQ(left->getVoxels()[0] & kVoxelTableIndexBits, right->getVoxels()[0] & kVoxelTableIndexBits);
    place(mDesc->createVoxelModel(left.get(), "test_left", 1.0f), float3{-4, 0, 0});
    place(mDesc->createVoxelModel(right.get(), "test_right", 1.0f), float3{4, 0, 0});
    setView(float3{0, 0, -20}, float3{0, 0, 0}, false);
    const sImage shot = shoot("VoxelRender.TwoTables.png");
    const std::array<float, 2> l = screen(float3{-3.5f, 0.5f, 0}), r = screen(float3{4.5f, 0.5f, 0});
    const std::array<int, 3> lc = shot.at(l[0], l[1]), rc = shot.at(r[0], r[1]);
    EXPECT_GT(lc[0], lc[1] + 60) << "left is red: " << lc[0] << "," << lc[1] << "," << lc[2];
    EXPECT_GT(rc[1], rc[0] + 60) << "right is green: " << rc[0] << "," << rc[1] << "," << rc[2];
}

TEST_F(VoxelRender, GlassIsAMeshOfItsOwnBlendedOverWhatLiesBehind)
{
    // A red block behind a pane of pale glass.
    std::vector<uint32_t> table(kColorTableWords);
    initColorTable(table.data());
    const uint32_t red = 0x1010E0u, pale = 0xFFF0E0u;
    const int32_t redIndex = addColorTableEntry(table.data(), &red, 1, 0);
    const int32_t paleIndex = addColorTableEntry(table.data(), &pale, 1, 0);
    cVoxelVolume body(-4, -4, 0, 8, 8, 4);
    body.setColorTable(table.data());
    for (int y = -2; y < 2; ++y)
        for (int x = -2; x < 2; ++x)
            for (int z = 2; z < 4; ++z)
                body.setVoxel(x, y, z, kVoxelSolid | 0x110000u | uint32_t(redIndex));
    for (int y = -4; y < 4; ++y)
        for (int x = -4; x < 4; ++x)
            body.setVoxel(x, y, 0, kVoxelSolid | kVoxelGlass | 0x110000u | uint32_t(paleIndex));
    body.updateFaceFlags();
    cRenderNodeModel* node = place(mDesc->createVoxelModel(&body, "test_glass", 1.0f), float3{0, 0, 0});

    // Opaque faces first, then glass faces in a mesh of their own with the glass material.
    const std::vector<H3DNodeId> meshes = cRenderNodeModel::collectMeshNodes(node->getNode(), false);
    ASSERT_EQ(meshes.size(), 2u);
    const std::string glassMaterial = h3dGetResName(cRenderNodeModel::getMeshMaterial(meshes[1]));
    EXPECT_EQ(glassMaterial, "test_glass#voxel_diff2anim_ao_at.material");
    // The 4 x 4 x 2 block shows 2 * 16 + 4 * 8 = 64 faces; the pane, whose blocks cover each
    // other, its front and back (2 * 64) and its rim (4 * 8).
    EXPECT_EQ(h3dGetNodeParamI(meshes[1], Horde3D::MeshNodeParams::BatchStartI), 6 * 64);
    EXPECT_EQ(h3dGetNodeParamI(meshes[1], Horde3D::MeshNodeParams::BatchCountI), 6 * (2 * 64 + 4 * 8));

    setView(float3{0, 0, -14}, float3{0, 0, 2}, false);
    const sImage shot = shoot("VoxelRender.Glass.png");
    const std::array<float, 2> throughGlass = screen(float3{0.5f, 0.5f, 0}),
                               overNothing = screen(float3{-3.5f, 3.5f, 0});
    const std::array<int, 3> behind = shot.at(throughGlass[0], throughGlass[1]);
    const std::array<int, 3> empty = shot.at(overNothing[0], overNothing[1]);
    // The red block shows through, tinted; the pane over the black background is a faint pale.
    EXPECT_GT(behind[0], behind[1] + 30) << behind[0] << "," << behind[1] << "," << behind[2];
    EXPECT_GT(behind[1], 10) << "the glass adds its own light";
    EXPECT_GT(empty[0] + empty[1] + empty[2], 30);
    EXPECT_LT(empty[0] + empty[1] + empty[2], 400);
}

TEST_F(VoxelRender, BuildersLeaveNullAndGroundVolumesUnbuiltAndEmptyBodiesDrawable)
{
    EXPECT_FALSE(mDesc->createVoxelModel(nullptr, "test_null", 1.0f).isLoaded());
    cVoxelVolume ground(0, 0, 0, 1, 1, 1);
    ground.setPaletteOwner(mDesc.get());
    EXPECT_FALSE(mDesc->createVoxelModel(&ground, "test_ground_as_body", 1.0f).isLoaded());
    EXPECT_FALSE(mDesc->createTerrainModel(nullptr, "test_no_list", 1.0f).isLoaded());

    cVoxelVolume empty(0, 0, 0, 3, 3, 3);
    cRenderResourceModel model = mDesc->createVoxelModel(&empty, "test_empty", 1.0f);
    ASSERT_TRUE(model.isLoaded());
    cRenderNodeModel* node = place(model, float3{0, 0, 0});
    const std::vector<H3DNodeId> meshes = cRenderNodeModel::collectMeshNodes(node->getNode(), false);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(h3dGetNodeParamI(meshes[0], Horde3D::MeshNodeParams::BatchCountI), 6);
    EXPECT_EQ(std::string(h3dGetResName(cRenderNodeModel::getMeshMaterial(meshes[0]))), "voxel_diff_ao.material");

    // Building again under the same name replaces the content.
    cVoxelVolume one(0, 0, 0, 1, 1, 1);
    one.setVoxel(0, 0, 0, 0x7F808080u);
    cRenderResourceModel rebuilt = mDesc->createVoxelModel(&one, "test_empty", 1.0f);
    EXPECT_EQ(rebuilt.getHandle(), model.getHandle());
    cRenderNodeModel* again = place(rebuilt, float3{0, 0, 0});
    const std::vector<H3DNodeId> againMeshes = cRenderNodeModel::collectMeshNodes(again->getNode(), false);
    ASSERT_EQ(againMeshes.size(), 1u);
    EXPECT_EQ(h3dGetNodeParamI(againMeshes[0], Horde3D::MeshNodeParams::BatchCountI), 36);
}

struct sCar
{
    const char* name;
    float3 wheel;      // front left hub, chassis metres
    float radius;      // of the wheel, metres
    float3 paintVoxel; // a painted cell on the body's left side, chassis voxels
    int paintChannel;  // its dominant colour channel (-1: not checked)
    const char* theme;
    float view;                     // camera distance, in body lengths
    const char* wheelsOf = nullptr; // the car whose wheels it rolls on, when not its own
};
const sCar kCars[] = {
    {"buggy", {0.8f, -0.45f, 1.2f}, 0.375f, {-7, 1, 3}, 0, "green", 1.0f},
    {"pickup", {0.95f, -0.75f, 1.5f}, 0.5f, {-7, 1, 10}, 2, "sahara", 1.0f},
    {"monster", {1.25f, -0.75f, 1.375f}, 0.875f, {-8, 7, 10}, 1, "winter", 1.35f},
    // The variants share their model car's shapes; their paint is only looked at.
    {"dunehopper", {0.8f, -0.45f, 1.2f}, 0.375f, {}, -1, "sahara", 1.0f, "buggy"},
    {"goldengoose", {0.8f, -0.45f, 1.2f}, 0.375f, {}, -1, "green", 1.0f, "buggy"},
    {"snowplough", {0.95f, -0.75f, 1.5f}, 0.5f, {}, -1, "winter", 1.0f, "pickup"},
    {"corncrusher", {1.25f, -0.75f, 1.375f}, 0.875f, {}, -1, "green", 1.35f, "monster"},
    {"thunderturkey", {1.25f, -0.75f, 1.375f}, 0.875f, {}, -1, "sahara", 1.35f, "monster"},
};

TEST_F(VoxelRender, ShippedCarsDriveOnTheGroundOfTheirTheme)
{
    for (const sCar& car : kCars)
    {
        SCOPED_TRACE(car.name);
        mNodes.clear();
        const std::string file = std::string("vehicles/") + car.name + "/" + car.name + ".qb";
        cVoxelVolume* base = mDesc->loadQubicle(file.c_str(), "base", false, false);
        cVoxelVolume* body = mDesc->loadQubicle(file.c_str(), "chassis", false, true);
        ASSERT_NE(base, nullptr);
        ASSERT_NE(body, nullptr);
        ASSERT_GT(base->getSizeX(), 0);
        ASSERT_GT(body->getSizeX(), 0);
        ASSERT_NE(body->getColorTable(), nullptr);

        // The ground segment, as the ground builder leaves it: no +x faces.
        testing_support::LogCapture log;
        const std::string groundFile = std::string("levels/themes/") + car.theme + "/ground.qb";
        std::unique_ptr<cVoxelVolume> ground(mDesc->loadQubicle(groundFile.c_str(), nullptr, true, false)->clone());
        ASSERT_GT(ground->getSizeX(), 0);
        ground->clearFaceFlags(2);
        std::unique_ptr<sVoxelFaceList> faces(buildVoxelFaceList(ground.get()));
        ASSERT_NE(faces, nullptr);

        // The car at the origin, its wheels on the flat ground, whose top is at y = 0.
        const float chassisY = car.radius - car.wheel.y;
        const std::string modelName = std::string("vehicles/") + car.name;
        place(mDesc->createVoxelModel(base, (modelName + "_carriage").c_str(), 0.125f), float3{0, chassisY, 0});
        place(mDesc->createVoxelModel(body, (modelName + "_chassis").c_str(), 0.125f), float3{0, chassisY, 0});
        const std::string wheel =
            std::string("vehicles/") + (car.wheelsOf != nullptr ? car.wheelsOf : car.name) + "/wheel.h3d";
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f})
                placeFile(wheel.c_str(), float3{sx * car.wheel.x, chassisY + car.wheel.y, sz * car.wheel.z});
        for (int k = 0; k < 2; ++k)
            place(mDesc->createTerrainModel(faces.get(), ("test_ground_" + std::to_string(k)).c_str(), 1.0f),
                  float3{0, 0, -16.0f + 16.0f * float(k)});

        const float size = float(body->getSizeZ()) * 0.125f * car.view;
        setView(float3{-1.25f * size, 0.25f + 0.55f * size, 0.85f * size}, float3{0, 0.55f + 0.1f * size, 0}, true);
        const sImage shot = shoot(std::string("VoxelRender.Car_") + car.name + ".png");
        EXPECT_FALSE(log.contains("Invalid color"));
        EXPECT_FALSE(log.contains("Too many colors"));

        // The paint shows where the painted cell is.
        if (car.paintChannel < 0)
            continue;
        const float3 paint =
            float3{car.paintVoxel.x + 0.5f, car.paintVoxel.y + 0.5f, car.paintVoxel.z + 0.5f} * 0.125f +
            float3{0, chassisY, 0};
        const std::array<float, 2> p = screen(paint);
        const std::array<int, 3> c = shot.at(p[0], p[1]);
        for (int other = 0; other < 3; ++other)
            if (other != car.paintChannel)
                EXPECT_GT(c[size_t(car.paintChannel)], c[size_t(other)] + 20) << c[0] << "," << c[1] << "," << c[2];
    }
}

TEST_F(VoxelRender, APaintedCarBodyShowsGlassAndABlinkingLight)
{
    // The pickup as the car editor leaves it after two strokes: its windows made of glass and its
    // roof lights blinking (amber, then off) at speed 2.
    cVoxelVolume* stock = mDesc->loadQubicle("vehicles/pickup/pickup.qb", "chassis", false, true);
    ASSERT_NE(stock, nullptr);
    std::unique_ptr<cVoxelVolume> body(stock->clone());
    uint32_t* table = body->getColorTable();
    const uint32_t window = 0xE8C89Cu, amber = 0x20B0FFu, off = 0x101820u;
    const int32_t windowIndex = findColorTableEntry(table, &window, 1);
    const int32_t amberIndex = findColorTableEntry(table, &amber, 1);
    ASSERT_GT(windowIndex, 0);
    ASSERT_GT(amberIndex, 0);
    const uint32_t blink[2] = {amber, off};
    setColorTableEntry(table, amberIndex, blink, 2);
    for (size_t i = 0; i < body->getVoxelCount(); ++i)
    {
        uint32_t& w = body->getVoxels()[i];
        if ((w & kVoxelFlagBits) == 0)
            continue;
        if (int32_t(w & kVoxelTableIndexBits) == windowIndex)
            w |= kVoxelGlass;
        else if (int32_t(w & kVoxelTableIndexBits) == amberIndex)
            w = (w & ~0xFF0000u) | 0x220000u;
    }
    body->updateFaceFlags();
    cVoxelVolume* base = mDesc->loadQubicle("vehicles/pickup/pickup.qb", "base", false, false);
    place(mDesc->createVoxelModel(base, "test_painted_carriage", 0.125f), float3{0, 0, 0});
    place(mDesc->createVoxelModel(body.get(), "test_painted_chassis", 0.125f), float3{0, 0, 0});
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f})
            placeFile("vehicles/pickup/wheel.h3d", float3{sx * 0.95f, -0.75f, sz * 1.5f});

    setView(float3{-5.4f, 3.8f, 4.0f}, float3{0, 0.4f, 0}, true);
    // The left roof light (cells x -4..-3, y 11, z -1..0) at 0.1 s and at 0.35 s.
    const std::array<float, 2> lamp = screen(float3{-3.5f * 0.125f, 11.5f * 0.125f, 0.0f});
    setGlobalTime(0.1f);
    const sImage lit = shoot("VoxelRender.PaintedPickup0.png");
    setGlobalTime(0.35f);
    const sImage dark = shoot("VoxelRender.PaintedPickup1.png");
    const std::array<int, 3> a = lit.at(lamp[0], lamp[1]), b = dark.at(lamp[0], lamp[1]);
    EXPECT_GT(a[0], a[2] + 60) << "amber: " << a[0] << "," << a[1] << "," << a[2];
    EXPECT_GT(a[0] + a[1] + a[2], 2 * (b[0] + b[1] + b[2])) << "then off: " << b[0] << "," << b[1] << "," << b[2];

    // The windows are glass now: a mesh of their own.
    const std::vector<H3DNodeId> meshes = cRenderNodeModel::collectMeshNodes(mNodes[1]->getNode(), false);
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(std::string(h3dGetResName(cRenderNodeModel::getMeshMaterial(meshes[1]))),
              "test_painted_chassis#voxel_diff2anim_ao_at.material");

    // A third stroke fills the bed liner with light grey; the rebuilt body, seen from above without
    // shadows, is darker on the bed floor along its side wall than in the middle (the same place on
    // each face, so the block grain is the same).
    const uint32_t grey = 0xC8C8C8u;
    const int32_t greyIndex = addColorTableEntry(table, &grey, 1, 0);
    ASSERT_GT(body->floodFill(-1, 0, -12, 0x110000u | uint32_t(greyIndex)), 0u);
    mNodes.clear();
    place(mDesc->createVoxelModel(body.get(), "test_painted_chassis", 0.125f), float3{0, 0, 0});
    setView(float3{-0.1f, 4.5f, -0.2f}, float3{-0.1f, 0, -1.5f}, false, 30.0f);
    const sImage bed = shoot("VoxelRender.PaintedPickupBed.png");
    const std::array<float, 2> byWall = screen(float3{-4.9f * 0.125f, 0.125f, -11.5f * 0.125f});
    const std::array<float, 2> middle = screen(float3{-0.9f * 0.125f, 0.125f, -11.5f * 0.125f});
    const std::array<int, 3> wallColour = bed.at(byWall[0], byWall[1]), middleColour = bed.at(middle[0], middle[1]);
    EXPECT_GT(middleColour[0], 120) << "the bed is grey now";
    EXPECT_LT(float(bed.brightness(byWall[0], byWall[1])), 0.8f * float(bed.brightness(middle[0], middle[1])))
        << wallColour[0] << " against " << middleColour[0];
}

// The car editor's model of a body, updated in place after edits, draws exactly what a model built
// anew from the edited body draws (and what it drew before the edits no more).
TEST_F(VoxelRender, AnEditedBodyUpdatedInPlaceDrawsAsOneBuiltAnew)
{
    const cVoxelVolume* stock = mDesc->loadQubicle("vehicles/pickup/pickup.qb", "chassis", false, true);
    ASSERT_NE(stock, nullptr);
    std::unique_ptr<cVoxelVolume> body(stock->clone());
    body->updateFaceFlags();
    const float scale = 0.125f;
    cVoxelEditMesh edit;
    ASSERT_TRUE(edit.build(*body, scale));
    place(mDesc->createVoxelModel(*body, "test_edit_chassis", edit.mesh()), float3{0, 0, 0});
    setView(float3{-5.4f, 3.8f, 4.0f}, float3{0, 0.4f, 0}, false);
    const sImage before = shoot("VoxelRender.EditedInPlace0.png");

    // Along every third column from above: the top block erased, a block added on it, or painted.
    const uint32_t red = 0x2020E0u;
    const int32_t redIndex = addColorTableEntry(body->getColorTable(), &red, 1, 0);
    ASSERT_GT(redIndex, 0);
    int edits = 0;
    for (int32_t z = body->getOriginZ(); z < body->getOriginZ() + body->getSizeZ(); z += 3)
        for (int32_t x = body->getOriginX(); x < body->getOriginX() + body->getSizeX(); x += 3)
        {
            int32_t y = body->getOriginY() + body->getSizeY() - 1;
            uint32_t w = 0;
            while (y >= body->getOriginY() && !body->getVoxel(x, y, z, w))
                --y;
            if (y < body->getOriginY())
                continue;
            sVoxelRayHit hit;
            hit.cellX = x;
            hit.cellY = y;
            hit.cellZ = z;
            hit.normalY = 1;
            const int32_t tools[3] = {eVoxelTool::Eraser, eVoxelTool::AddBlock, eVoxelTool::Brush};
            sVoxelUndoEntry entry;
            if (!applyVoxelTool(*body, tools[edits % 3], eVoxelHitVolume::Body, hit, 0x110000u | uint32_t(redIndex),
                                entry))
                continue;
            ++edits;
            const sVoxelCellBox changed = entry.cells(*body);
            body->updateFaceFlags(changed.grown(1));
            std::vector<sVoxelVertexRange> ranges;
            ASSERT_TRUE(edit.update(*body, changed, ranges));
            ASSERT_TRUE(mDesc->updateVoxelModel(*body, "test_edit_chassis", edit.mesh(), ranges));
        }
    ASSERT_GT(edits, 20);
    const sImage updated = shoot("VoxelRender.EditedInPlace1.png");

    mNodes.clear();
    place(mDesc->createVoxelModel(body.get(), "test_fresh_chassis", scale), float3{0, 0, 0});
    const sImage fresh = shoot("VoxelRender.EditedInPlace2.png");
    auto differing = [](const sImage& a, const sImage& b) {
        int count = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            count += std::abs(int(a.pixels[i]) - int(b.pixels[i])) > 3 ? 1 : 0;
        return count;
    };
    ASSERT_EQ(updated.pixels.size(), fresh.pixels.size());
    EXPECT_EQ(differing(updated, fresh), 0);
    EXPECT_GT(differing(before, fresh), 1000) << "the edits show";
}

TEST_F(VoxelRender, GroundSegmentsShowTheirThemesTiles)
{
    const struct
    {
        const char* theme;
        int top[3]; // roughly the colour of the top tile of the flat strip
    } themes[] = {{"green", {96, 164, 58}}, {"sahara", {232, 202, 132}}, {"winter", {242, 247, 252}}};
    for (const auto& t : themes)
    {
        SCOPED_TRACE(t.theme);
        mNodes.clear();
        const std::string file = std::string("levels/themes/") + t.theme + "/ground.qb";
        testing_support::LogCapture log;
        cVoxelVolume* template_ = mDesc->loadQubicle(file.c_str(), nullptr, true, false);
        ASSERT_NE(template_, nullptr);
        EXPECT_FALSE(log.contains("Invalid color")) << "every colour of the model is in the terrain palette";
        std::unique_ptr<cVoxelVolume> ground(template_->clone());
        ground->clearFaceFlags(2);
        std::unique_ptr<sVoxelFaceList> faces(buildVoxelFaceList(ground.get()));
        ASSERT_NE(faces, nullptr);
        for (int k = 0; k < 3; ++k)
            place(mDesc->createTerrainModel(faces.get(), ("test_segment_" + std::to_string(k)).c_str(), 1.0f),
                  float3{0, 0, 16.0f * float(k)});
        setView(float3{-30, 14, 8}, float3{2, 0, 24}, true, 40.0f);
        const sImage shot = shoot(std::string("VoxelRender.Ground_") + t.theme + ".png");

        // The flat strip in front of the road, seen from above.
        const std::array<float, 2> p = screen(float3{-9.5f, 0.0f, 27.5f});
        const std::array<int, 3> c = shot.at(p[0], p[1]);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(float(c[size_t(ch)]) / float(c[0] + c[1] + c[2]),
                        float(t.top[ch]) / float(t.top[0] + t.top[1] + t.top[2]), 0.06f)
                << c[0] << "," << c[1] << "," << c[2];
    }
}

} // namespace
