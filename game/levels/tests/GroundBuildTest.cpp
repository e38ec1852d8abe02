// What the heightmap component builds, against small profiles and hand-made themes and ground
// models worked out by hand: the collision strip, the road chunks, the flat strips, the background
// tiles and the voxel ground (drape, fill, open sides, end caps, trench, ground ids).
#include "game/levels/tests/TrackTestSupport.h"

#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/render/cRenderResources.h"
#include "engine/horde3d/resources/GeometryResource.h"
#include "game/voxel/QubicleFile.h"
#include "game/voxel/VoxelMesh.h"
#include "testing/LogCapture.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

using namespace track_test;

namespace
{

// The one colour of the test palette, as a ".qb" word (visible, blue, green, red).
const uint32_t kGrass = 0x0120a040u;

// A solid ground model spanning world x -3 to 2 (the trench cells -2 to 1 inside it), sizeY high
// and depth deep.
std::vector<uint8_t> groundModel(int32_t sizeY, int32_t depth)
{
    sQubicleMatrix m;
    m.name = "ground";
    m.sizeX = 6;
    m.sizeY = sizeY;
    m.sizeZ = depth;
    m.posX = -3;
    m.words.assign(size_t(m.sizeX) * size_t(sizeY) * size_t(depth), kGrass);
    return writeQubicle({m}, false);
}

// A box model from z 0 to length, for background tiles.
void writeBox(const testing_support::TempDir& data, const std::string& name, float length)
{
    const float p[] = {0, 0, 0, 10, 0, 0, 10, 10, length, 0, 10, length};
    const uint32_t i[] = {0, 1, 2, 0, 2, 3};
    data.write(name + ".geo", Tesk::writeBuiltGeometry(4, 6, p, i, nullptr, nullptr, nullptr));
    const Tesk::sMeshDesc mesh("box", "ground.material", 0, 6, 0, 3, 0);
    data.write(name + ".h3d", Tesk::writeBuiltModel(name + ".h3d", (name + ".geo").c_str(), &mesh, 1));
}

class GroundBuildTest : public TrackTest
{
protected:
    void SetUp() override
    {
        mData.write("levels/voxeldesc.json", R"({"Texture": {"Filename": "atlas.png", "Width": 64, "Height": 64,
            "TileSize": 16}, "Palette": {"40a020": {"top": [0, 0], "side": [1, 0]}}})");
        mData.write("levels/project.json", R"({"packages": {}, "environments_path": "environments"})");
        for (const char* name : {"t", "ids", "noroad", "missing", "flat", "empty", "thin"})
            mData.write(std::string("levels/environments/") + name + ".env", "{}");
        mData.write("levels/themes.json", R"({
            "Theme": {"name": "t", "path": "themes/t/", "Environment": {"name": "t"}, "Road": {"image_path": "road.png"},
                      "BackgroundMesh": {"path": "box.h3d", "offsetZ": -10}, "Ground": {"0": "tall.qb"}},
            "Theme": {"name": "ids", "path": "themes/t/", "Environment": {"name": "ids"},
                      "Road": {"image_path": "road.png"}, "Ground": {"7": "short.qb", "3": "tall.qb"}},
            "Theme": {"name": "noroad", "path": "themes/t/", "Environment": {"name": "noroad"},
                      "Ground": {"0": "tall.qb"}},
            "Theme": {"name": "missing", "path": "themes/t/", "Environment": {"name": "missing"},
                      "Road": {"image_path": "road.png"}, "Ground": {"0": "tall.qb", "1": "nothing.qb"}},
            "Theme": {"name": "flat", "path": "themes/t/", "Environment": {"name": "flat"},
                      "Road": {"image_path": "road.png"}, "Ground": {"0": "flat.qb"}},
            "Theme": {"name": "empty", "path": "themes/t/", "Environment": {"name": "empty"},
                      "Road": {"image_path": "road.png"}},
            "Theme": {"name": "thin", "path": "themes/t/", "Environment": {"name": "thin"},
                      "BackgroundMesh": {"path": "thin.h3d"}},
            "Theme": {"name": "escape", "path": "themes/../../t/", "Environment": {"name": "t"},
                      "BackgroundMesh": {"path": "box.h3d"}, "Road": {"image_path": "road.png"},
                      "Ground": {"0": "tall.qb"}}
        })");
        mData.write("themes/t/tall.qb", groundModel(6, 4));
        mData.write("themes/t/short.qb", groundModel(6, 2));
        mData.write("themes/t/flat.qb", groundModel(6, 0));
        writeBox(mData, "themes/t/box", 40.01f);
        writeBox(mData, "themes/t/thin", 0.005f);
        // The ground builders' materials; their looks are not tested here.
        for (const char* material : {"road.material", "ground.material"})
            mData.write(material, "<Material/>");
        open(mData.path());
    }

    // A level of a new world holding only a heightmap component with this profile.
    cLevelComponent_Heightmap& makeGround(const char* theme, const std::vector<float>& samples, float spacing,
                                          const std::vector<int32_t>& ids = {})
    {
        mCamera.reset();
        mLevel.reset();
        mWorld = std::make_unique<Tesk::cGameWorld>(false, false, true);
        mLevel = std::make_unique<cLevel>(mWorld.get());
        auto* component = new cLevelComponent_Heightmap();
        EXPECT_TRUE(mLevel->addComponent(component));
        component->setTheme(theme);
        component->setHeightfield(std::make_unique<cHeightfield>(samples.data(), uint32_t(samples.size()), spacing));
        component->setGroundIds(ids);
        return *component;
    }

    // Vertex positions and index count of a built geometry.
    static std::vector<float> positions(const char* geometry, int* indexCount = nullptr)
    {
        H3DRes res = h3dFindResourceByName(H3DResTypes::Geometry, geometry);
        EXPECT_NE(res, 0) << geometry;
        if (res == 0)
            return {};
        const int vertices = h3dGetResParamI(res, 200, 0, Horde3D::GeometryResData::GeoVertexCountI);
        if (indexCount != nullptr)
            *indexCount = h3dGetResParamI(res, 200, 0, Horde3D::GeometryResData::GeoIndexCountI);
        auto* p = static_cast<const float*>(
            h3dMapResStream(res, 200, 0, Horde3D::GeometryResData::GeoVertPosStream, true, false));
        std::vector<float> out(p, p + (p != nullptr ? 3 * vertices : 0));
        h3dUnmapResStream(res);
        return out;
    }

    testing_support::TempDir mData;
};

// The visible faces of a kept segment as (face, x, y, z) of its volume.
std::set<std::tuple<int, int, int, int>> facesOf(const sGroundSegment& segment)
{
    std::set<std::tuple<int, int, int, int>> faces;
    if (segment.faces)
        for (int32_t i = 0; i < segment.faces->count; ++i)
        {
            const sVoxelFace& f = segment.faces->faces[size_t(i)];
            faces.emplace(f.face, f.x, f.y, f.z);
        }
    return faces;
}

// The heights y of the faces of one kind at (x, z).
std::vector<int> column(const std::set<std::tuple<int, int, int, int>>& faces, int face, int x, int z)
{
    std::vector<int> ys;
    for (const auto& [f, fx, fy, fz] : faces)
        if (f == face && fx == x && fz == z)
            ys.push_back(fy);
    return ys;
}

} // namespace

TEST_F(GroundBuildTest, CollisionStripAndRoadFollowTheSmoothedProfileInChunks)
{
    // 100 samples 2 apart rising 0.5 each: the ground rises 0.25 a unit, the smoothed height of a
    // whole unit d is d / 4 exactly, and there are n = 200 unit steps.
    std::vector<float> samples(100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(i);
    cLevelComponent_Heightmap& ground = makeGround("t", samples, 2.0f);
    ground.setBuildMode(cLevelComponent_Heightmap::kBuildRace);
    ground.build();

    int vertexCount = 0, indexCount = 0;
    const btVector3* strip = ground.getCollisionShape()->getVertices(vertexCount);
    ground.getCollisionShape()->getIndices(indexCount);
    EXPECT_EQ(vertexCount, 400);
    EXPECT_EQ(indexCount, 6 * 199);
    EXPECT_EQ(strip[20], btVector3(3.0f, 2.5f, 10.0f));
    EXPECT_EQ(strip[21], btVector3(-3.0f, 2.5f, 10.0f));
    const btBroadphaseProxy* proxy = ground.getCollisionBody()->getBody()->getBroadphaseHandle();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->m_collisionFilterGroup, 16);
    EXPECT_EQ(proxy->m_collisionFilterMask, 15);

    // Road chunks of 64, 64, 64 and 8 steps, twelve vertices and three quads a step.
    ASSERT_EQ(ground.getRoadMeshCount(), 4u);
    const int steps[4] = {64, 64, 64, 8};
    for (int c = 0; c < 4; ++c)
    {
        int indices = 0;
        const std::vector<float> p = positions(("road_geom_" + std::to_string(c)).c_str(), &indices);
        EXPECT_EQ(p.size(), size_t(3 * 12 * steps[c])) << c;
        EXPECT_EQ(indices, 18 * steps[c]) << c;
    }
    // Step z = 10 goes from B = 2.5 to m = 2.75; the lowest raw ground over it is A = 2.5, so the
    // skirt hangs C = 0.25 + 2 below the road edge.
    const std::vector<float> p = positions("road_geom_0");
    ASSERT_GE(p.size(), size_t(3 * 12 * 11));
    const float* v = &p[3 * 12 * 10];
    const float expected[12][3] = {
        {-2, 2.25f, 10},    {-2, 0.25f, 10},    {-2, 2.5f, 11},      {-2, 0.5f, 11},
        {2, 2.5f, 10},      {-1.75f, 2.5f, 10}, {2, 2.75f, 11},      {-1.75f, 2.75f, 11},
        {-1.75f, 2.5f, 10}, {-2, 2.25f, 10},    {-1.75f, 2.75f, 11}, {-2, 2.5f, 11},
    };
    for (int i = 0; i < 12; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(v[3 * i + k], expected[i][k]) << "vertex " << i << " axis " << k;
    // The first step starts at the raw height of distance 0.
    EXPECT_FLOAT_EQ(p[3 * 4 + 1], 0.0f);
    EXPECT_FLOAT_EQ(p[3 * 6 + 1], 0.25f);
}

TEST_F(GroundBuildTest, FlatModeDrawsStripsOfSixtyFourSamples)
{
    cLevelComponent_Heightmap& ground = makeGround("t", std::vector<float>(130, 1.5f), 1.5f);
    ground.setBuildMode(cLevelComponent_Heightmap::kBuildFlat);
    ground.build();
    ASSERT_EQ(ground.getSegmentCount(), 3u);
    EXPECT_EQ(ground.getCollisionBody(), nullptr);
    EXPECT_EQ(ground.getRoadMeshCount(), 0u);
    const float starts[3] = {0.0f, 96.0f, 192.0f};
    const int quads[3] = {64, 64, 2};
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_FLOAT_EQ(ground.getSegment(size_t(a)).start, starts[a]);
        int indices = 0;
        const std::vector<float> p = positions(("heightmap_ground_" + std::to_string(a)).c_str(), &indices);
        EXPECT_EQ(indices, 6 * quads[a]) << a;
        ASSERT_EQ(p.size(), size_t(3 * 2 * (quads[a] + 1))) << a;
        // Rows two units wide at the sample heights, 1.5 apart along the track.
        EXPECT_FLOAT_EQ(p[0], 2.0f);
        EXPECT_FLOAT_EQ(p[3], -2.0f);
        EXPECT_FLOAT_EQ(p[6 + 1], 1.5f);
        EXPECT_FLOAT_EQ(p[6 + 2], starts[a] + 1.5f);
    }
}

TEST_F(GroundBuildTest, BuildModesRebuildOnlyOnAChange)
{
    cLevelComponent_Heightmap& ground = makeGround("t", std::vector<float>(40, 2.0f), 1.0f);
    // Before the first build a mode is only recorded.
    ground.setBuildMode(cLevelComponent_Heightmap::kBuildFlat);
    EXPECT_EQ(ground.getSegmentCount(), 0u);
    ground.setBuildMode(cLevelComponent_Heightmap::kBuildAll);
    EXPECT_EQ(ground.getCollisionBody(), nullptr);
    ground.build();
    ASSERT_EQ(ground.getBuildMode(), cLevelComponent_Heightmap::kBuildAll);
    ASSERT_EQ(ground.getSegmentCount(), 10u);
    // Mode 1: every segment has its model and keeps no faces.
    const Tesk::cRenderNodeModel* first = ground.getSegment(0).node.get();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(ground.getSegment(0).faces, nullptr);
    const Tesk::BulletRigidBody* body = ground.getCollisionBody();

    ground.setBuildMode(cLevelComponent_Heightmap::kBuildAll);
    EXPECT_EQ(ground.getSegment(0).node.get(), first);
    EXPECT_EQ(ground.getCollisionBody(), body);

    // Mode 2: faces kept, models only for the segments shown.
    ground.setBuildMode(cLevelComponent_Heightmap::kBuildRace);
    ASSERT_EQ(ground.getSegmentCount(), 10u);
    for (size_t i = 0; i < ground.getSegmentCount(); ++i)
    {
        EXPECT_EQ(ground.getSegment(i).node, nullptr);
        EXPECT_NE(ground.getSegment(i).faces, nullptr);
    }
    ground.showVoxelGround(2);
    const Tesk::cRenderNodeModel* shown = ground.getSegment(2).node.get();
    ASSERT_NE(shown, nullptr);
    const float* m = nullptr;
    const float* relative = nullptr;
    shown->getTransformMatrices(&relative, &m);
    EXPECT_FLOAT_EQ(m[14], 8.0f);
    ground.showVoxelGround(2);
    EXPECT_EQ(ground.getSegment(2).node.get(), shown);
    ground.showVoxelGround(10);
    ground.hideVoxelGround(10);
    ground.hideVoxelGround(2);
    EXPECT_EQ(ground.getSegment(2).node, nullptr);
    EXPECT_NE(ground.getSegment(2).faces, nullptr);
    ground.showVoxelGround(2);
    EXPECT_NE(ground.getSegment(2).node, nullptr);
}

TEST_F(GroundBuildTest, VoxelGroundDrapesFillsAndOpensOnlyWhatIsSeen)
{
    // Samples 0 0 3 3 3 3 3 3: the lowest whole block over each step is 0 0 3 3 | 3 3 3 3.
    cLevelComponent_Heightmap& ground = makeGround("t", {0, 0, 3, 3, 3, 3, 3, 3}, 1.0f);
    ground.setBuildMode(cLevelComponent_Heightmap::kBuildRace);
    ground.build();
    ASSERT_EQ(ground.getSegmentCount(), 2u);
    EXPECT_FLOAT_EQ(ground.getSegment(1).start, 4.0f);
    const auto faces = facesOf(ground.getSegment(0));
    ASSERT_FALSE(faces.empty());
    for (const auto& [face, x, y, z] : faces)
    {
        EXPECT_NE(face, 0) << "a +x face at " << x << " " << y << " " << z;
        EXPECT_TRUE(x == -3 || x == 2) << "a face in the road's trench at x " << x;
        EXPECT_FALSE(face == 3 && y == 0) << "a bottom face";
        EXPECT_TRUE(z >= 0 && z < 4);
    }
    // The slices after the step are three blocks higher; the columns below are filled.
    EXPECT_EQ(column(faces, 2, -3, 0), (std::vector<int>{5}));
    EXPECT_EQ(column(faces, 2, -3, 3), (std::vector<int>{8}));
    EXPECT_EQ(column(faces, 1, -3, 0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(column(faces, 1, -3, 2), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The front face shows only its top four blocks, the back face too; the step's face between
    // slices 1 and 2 shows where slice 2 stands above slice 1.
    EXPECT_EQ(column(faces, 5, -3, 0), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(column(faces, 5, 2, 0), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(column(faces, 4, -3, 3), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(column(faces, 5, -3, 2), (std::vector<int>{6, 7, 8}));

    // Heights 0.1 below a whole block count as that block.
    const struct
    {
        float height;
        int top;
    } flats[] = {{0.95f, 6}, {0.85f, 5}, {-0.05f, 5}, {-0.15f, 4}};
    for (const auto& f : flats)
    {
        cLevelComponent_Heightmap& flat = makeGround("t", std::vector<float>(8, f.height), 1.0f);
        flat.setBuildMode(cLevelComponent_Heightmap::kBuildRace);
        flat.build();
        ASSERT_GE(flat.getSegmentCount(), 1u);
        EXPECT_EQ(column(facesOf(flat.getSegment(0)), 2, -3, 1), (std::vector<int>{f.top})) << f.height;
    }
}

TEST_F(GroundBuildTest, GroundIdsPickTheModelOfEachSegment)
{
    // Ids 7 (depth 2), then 5 (no model: the smallest id, 3, depth 4), then beyond the list 0 (no
    // model either); the last segment runs past the track's 13 steps at its full depth.
    cLevelComponent_Heightmap& ground = makeGround("ids", std::vector<float>(13, 0.0f), 1.0f, {7, 5});
    ground.setBuildMode(cLevelComponent_Heightmap::kBuildRace);
    ground.build();
    ASSERT_EQ(ground.getSegmentCount(), 4u);
    const float starts[4] = {0, 2, 6, 10};
    const int depths[4] = {2, 4, 4, 4};
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(ground.getSegment(k).start, starts[k]);
        int deepest = -1;
        for (const auto& [face, x, y, z] : facesOf(ground.getSegment(k)))
            deepest = std::max(deepest, z);
        EXPECT_EQ(deepest, depths[k] - 1) << k;
    }
}

TEST_F(GroundBuildTest, ThemesWithoutRoadOrGroundModelsBuildLess)
{
    testing_support::LogCapture log;
    const struct
    {
        const char* theme;
        size_t roadChunks;
        bool logged;
    } cases[] = {
        {"noroad", 0, false}, // collision only
        {"missing", 1, true}, // one ground model is missing: no voxel ground at all
        {"flat", 1, true},    // a ground model without depth is refused
        {"empty", 1, false},  // no ground models, no message
        {"escape", 1, true},  // files outside the data folder are not read: no ground, no background
    };
    for (const auto& c : cases)
    {
        log.clear();
        cLevelComponent_Heightmap& ground = makeGround(c.theme, std::vector<float>(30, 1.0f), 1.0f);
        ground.setBuildMode(cLevelComponent_Heightmap::kBuildRace);
        ground.build();
        EXPECT_NE(ground.getCollisionBody(), nullptr) << c.theme;
        EXPECT_EQ(ground.getRoadMeshCount(), c.roadChunks) << c.theme;
        EXPECT_EQ(ground.getSegmentCount(), 0u) << c.theme;
        EXPECT_EQ(ground.getBackgroundCount(), 0u) << c.theme;
        EXPECT_EQ(!log.empty(), c.logged) << c.theme;
    }
}

TEST_F(GroundBuildTest, BackgroundTilesCoverTheTrackAndEmptyModelsAreRefused)
{
    // Tiles 40.01 - 0.01 = 40 long along a 190-unit track: ceil(190 / 40) + 2 = 7 of them, the
    // first one tile before the offset.
    cLevelComponent_Heightmap& ground = makeGround("t", std::vector<float>(95, 0.0f), 2.0f);
    ground.setBuildMode(cLevelComponent_Heightmap::kBuildFlat);
    ground.build();
    ASSERT_EQ(ground.getBackgroundCount(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        const float* m = nullptr;
        const float* relative = nullptr;
        ground.getBackground(i)->getTransformMatrices(&relative, &m);
        EXPECT_FLOAT_EQ(m[12], 50.0f);
        EXPECT_FLOAT_EQ(m[13], -220.0f);
        EXPECT_NEAR(m[14], -10.0f + 40.0f * (float(i) - 1.0f), 1e-3f) << i;
    }

    testing_support::LogCapture log;
    cLevelComponent_Heightmap& thin = makeGround("thin", std::vector<float>(100, 0.0f), 2.0f);
    thin.setBuildMode(cLevelComponent_Heightmap::kBuildFlat);
    thin.build();
    EXPECT_EQ(thin.getBackgroundCount(), 0u);
    EXPECT_TRUE(log.contains("has no length"));
}

namespace
{

class EnvironmentApplyTest : public GroundBuildTest
{
protected:
    void SetUp() override
    {
        // The shared materials as the game ships them.
        for (const char* material : {"renderWorldGlobal.material", "postBloom.material", "postFinal.material"})
        {
            std::ifstream in(std::string(PEXARO_DATA_DIR) + "/engine/horde3d/materials/" + material);
            mData.write(material, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        mData.write("levels/environments/down.env", R"({
            "sunLight": {"altitude": -90, "azimuth": 30, "color": "ff8000"},
            "ambientLight": {"bottom_color": "102030", "top_color": "405060", "var_x": 0.25, "var_z": 0.5},
            "fog": {"distance": 250, "curvePow": 1.5, "color": "c0d0e0"},
            "skydomeMesh": {"filename": "themes/t/box.h3d"},
            "postBloom": {"threshold": 0.8, "offset": 0.1, "greyscale": 0.3},
            "postFinal": {"r": 0.1, "g": 0.2, "b": 0.3, "scale": 0.9, "vignette_filename": "vignette.png"}})");
        // From the side, fog without a distance.
        mData.write("levels/environments/side.env", R"({"sunLight": {"altitude": 0, "azimuth": 90}, "fog": {}})");
        GroundBuildTest::SetUp();
    }

    static std::array<float, 4> uniform(const char* material, const char* name)
    {
        std::array<float, 4> v = {-1, -1, -1, -1};
        EXPECT_TRUE(Tesk::cRenderResourceMaterial(material, 0).getUniform(name, &v[0], &v[1], &v[2], &v[3]))
            << material << " " << name;
        return v;
    }
};

void expectNear(const std::array<float, 4>& got, const std::array<float, 4>& want, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[size_t(i)], want[size_t(i)], 1e-5f) << what << " " << i;
}

} // namespace

TEST_F(EnvironmentApplyTest, TheSunAndTheSharedMaterialsFollowTheEnvironment)
{
    makeGround("t", std::vector<float>(10, 0.0f), 1.0f);
    mLevel->setEnvironmentName("down");
    mLevel->applyEnvironment();
    ASSERT_NE(mLevel->getSunLight(), nullptr);
    EXPECT_NE(mLevel->getSkydome(), nullptr);
    const char* global = "renderWorldGlobal.material";
    // Altitude -90: the light's local z axis turns up, so the sunlight travels straight down.
    expectNear(uniform(global, "sunDirection"), {0, -1, 0, 0}, "sun from above");
    expectNear(uniform(global, "sunColor"), {1, 128.0f / 255.0f, 0, 0}, "sun colour");
    expectNear(uniform(global, "lightAmbientBottom"), {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 0}, "bottom");
    expectNear(uniform(global, "lightAmbientTop"), {64 / 255.0f, 80 / 255.0f, 96 / 255.0f, 0}, "top");
    expectNear(uniform(global, "lightAmbientSideVariance"), {0.25f, 0.5f, 0, 0}, "variance");
    expectNear(uniform(global, "fogDensity"), {1.0f / 250.0f, 1.5f, 0, 0}, "fog");
    expectNear(uniform(global, "fogColor"), {192 / 255.0f, 208 / 255.0f, 224 / 255.0f, 0}, "fog colour");
    expectNear(uniform("postBloom.material", "hdrBrightThres"), {0.8f, 0, 0, 0}, "threshold");
    expectNear(uniform("postBloom.material", "hdrBrightOffset"), {0.1f, 0, 0, 0}, "offset");
    expectNear(uniform("postBloom.material", "bloomGreyscale"), {0.3f, 0, 0, 0}, "greyscale");
    expectNear(uniform("postFinal.material", "coloringPfxParams"), {0.1f, 0.2f, 0.3f, 0.9f}, "final");
    const H3DRes vignette = Tesk::cRenderResourceMaterial("postFinal.material", 0).getSamplerTexture("vignetteMap");
    EXPECT_EQ(vignette, h3dFindResourceByName(H3DResTypes::Texture, "vignette.png"));
    EXPECT_NE(vignette, 0);

    // Azimuth 90 turns the sun to travel along -x; fog without a distance is no fog, not a
    // division by zero.
    mLevel->setEnvironmentName("side");
    mLevel->applyEnvironment();
    ASSERT_NE(mLevel->getSunLight(), nullptr);
    EXPECT_EQ(mLevel->getSkydome(), nullptr);
    expectNear(uniform(global, "sunDirection"), {-1, 0, 0, 0}, "sun from the side");
    expectNear(uniform(global, "fogDensity"), {0, 0, 0, 0}, "no fog");

    // An environment that does not exist leaves the level dark.
    mLevel->setEnvironmentName("nowhere");
    mLevel->applyEnvironment();
    EXPECT_EQ(mLevel->getSunLight(), nullptr);
    EXPECT_EQ(mLevel->getSkydome(), nullptr);
}
