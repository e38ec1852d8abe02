/*
 * Drives physics mesh loading end to end: vertices and indices are encoded to bytes and parsed
 * back, and a manager turns XML descriptions plus an optional mesh data file into scaled shapes.
 * The manager tests run on a fixture that serves files from memory, so the reader finds just what
 * the test has added under that exact name. Many refusals are checked both by what comes back and
 * by the captured log, which has to name the culprit. Tables hold one case per row, and where a
 * case needs a file the loop writes it before asking the manager.
 */
#include "engine/physics/PhysicsMeshData.h"
#include "engine/physics/cPhysicsMeshManager.h"
#include "engine/physics/tests/PhysicsTestSupport.h"
#include "testing/LogCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace physics_test;
using Tesk::cPhysicsMeshManager;
using Tesk::sMeshData;
using Tesk::sPhysicsMesh;

namespace
{

// Two triangles (a unit quad) after two unused vertices, so ranges starting at vertex 2 matter.
sMeshData quadMesh()
{
    sMeshData mesh;
    const btVector3 v[6] = {{9, 9, 9}, {9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    for (const auto& p : v)
        mesh.vertices.push_back(p);
    // Indices count from the start of a shape's vertex range, not of the array: with the range at
    // vertex 2, index 3 is vertices[5], (0, 0, 1). Without that offset, indices 0 and 1 would pick
    // the two points at (9, 9, 9).
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

// Member order matters: files is built before manager and destroyed after it, so the in-memory
// reader is in place for the manager's whole life. GoogleTest builds a new fixture for each test,
// so every test starts with a new manager.
struct MeshManagerTest : ::testing::Test
{
    MemoryFiles files;
    cPhysicsMeshManager manager;

    // The cast is unchecked, so the shape must be known to be a box. Bullet stores half extents;
    // doubling them gives the full edge lengths that descriptions use.
    static btVector3 boxSize(const Tesk::BulletShape* shape)
    {
        return static_cast<const btBoxShape*>(shape->getCollisionShape())->getHalfExtentsWithMargin() * 2;
    }
};

} // namespace

TEST(PhysicsMeshData, RoundTripsAndRejectsTruncatedData)
{
    const sMeshData mesh = quadMesh();
    std::vector<uint8_t> bytes = Tesk::encodeMeshData(mesh);
    // The offsets patched below rest on this layout: 12 header bytes, six indices of 4 bytes, a
    // 4-byte vertex count and six vertices of 12 bytes, 112 in all.
    ASSERT_EQ(bytes.size(), 12u + 4 * 6 + 4 + 12 * 6);
    sMeshData back;
    ASSERT_TRUE(Tesk::parseMeshData(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.indices, mesh.indices);
    ASSERT_EQ(back.vertices.size(), 6);
    EXPECT_EQ(back.vertices[4], btVector3(1, 0, 1));

    testing_support::LogCapture log;
    const struct
    {
        const char* what;
        size_t size;
        // patchAt is the byte offset where patchValue overwrites four bytes, and -1 leaves the
        // data as it is. The index count sits at 8 and the vertex count at 12 + 24 = 36. Seven
        // vertices would need 84 bytes where 72 remain.
        int32_t patchAt, patchValue;
    } cases[] = {
        {"shorter than the header", 10, -1, 0},
        {"cut inside the vertices", bytes.size() - 1, -1, 0},
        {"negative index count", bytes.size(), 8, -1},
        {"index count past the end", bytes.size(), 8, 1 << 28},
        {"vertex count past the end", bytes.size(), 12 + 24, 7},
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each case keeps one patch from leaking into the next. The size may not
        // exceed that of bytes, and a patched case needs four bytes left at patchAt.
        std::vector<uint8_t> broken(bytes.begin(), bytes.begin() + c.size);
        if (c.patchAt >= 0)
            std::memcpy(&broken[c.patchAt], &c.patchValue, 4);
        sMeshData out;
        EXPECT_FALSE(Tesk::parseMeshData(broken.data(), broken.size(), out, "x.phy")) << c.what;
    }
    EXPECT_TRUE(log.contains("x.phy"));
}

// A vertex that is not finite puts the whole mesh's bounds out of reach of every ray and contact.
TEST(PhysicsMeshData, RefusesVerticesThatAreNotFinite)
{
    // The two values slip past different checks: NaN makes every ordered comparison false, while
    // infinity compares like an ordinary large number.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        sMeshData mesh = quadMesh();
        mesh.vertices[3].setY(bad);
        const std::vector<uint8_t> bytes = Tesk::encodeMeshData(mesh);
        // Captured anew for each value, so infinity has to raise its own warning and cannot pass
        // on the one NaN left behind.
        testing_support::LogCapture log;
        sMeshData out;
        EXPECT_FALSE(Tesk::parseMeshData(bytes.data(), bytes.size(), out, "level/ramp.phy")) << bad;
        EXPECT_TRUE(log.contains("level/ramp.phy")) << bad;
        EXPECT_TRUE(log.contains("vertex 3")) << bad;
    }
}

// Only the last path part loses its extensions: "crate.phys.xml " drops both of them and the
// trailing blank, while the dot in the folder "a.b" stays. Backslashes come out as forward
// slashes.
TEST(PhysicsMeshData, MeshFileSitsNextToTheDescription)
{
    const struct
    {
        const char* description;
        const char* mesh;
    } cases[] = {
        {"models/props/crate.xml", "models/props/crate.phy"},
        {"models\\props\\crate.phys.xml ", "models/props/crate.phy"},
        {"levels/a.b/rock.xml", "levels/a.b/rock.phy"},
        {"crate.xml", "crate.phy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tesk::meshDataFileName(c.description), c.mesh) << c.description;
}

TEST_F(MeshManagerTest, CachesByNameIgnoringCaseAndByExactScale)
{
    files.add("props/crate.xml", R"(<Body><Shape type="box" a="1" b="1" c="1" mass="2"/></Body>)");
    sPhysicsMesh* lower = manager.getPhysicsMesh("props/crate.xml", 1);
    ASSERT_NE(lower, nullptr);
    // The in-memory files match names by case, so the upper-case name has no file of its own. It
    // succeeds only because the manager itself disregards case.
    EXPECT_EQ(manager.getPhysicsMesh("PROPS/CRATE.XML", 1), lower);
    sPhysicsMesh* twice = manager.getPhysicsMesh("props/crate.xml", 2);
    ASSERT_NE(twice, nullptr);
    EXPECT_NE(twice, lower);
    EXPECT_EQ(manager.getEntryCount(), 2u);
    // Mass grows in step with the scale, 2 x 2 = 4, and not with the volume, which would give 16.
    EXPECT_FLOAT_EQ(twice->shape->getMass(), 4);
    // Nothing in the fixture registers the manager, so it has to publish itself.
    EXPECT_EQ(cPhysicsMeshManager::mSingleton, &manager);

    manager.releaseAll();
    EXPECT_EQ(manager.getEntryCount(), 0u);
}

TEST_F(MeshManagerTest, MissingDescriptionIsNotCachedAndIsRetried)
{
    // Were the failure stored, the same name would go on answering null after the file appears
    // below.
    EXPECT_EQ(manager.getPhysicsMesh("props/later.xml", 1), nullptr);
    EXPECT_EQ(manager.getEntryCount(), 0u);
    files.add("props/later.xml", R"(<Body><Shape type="sphere" radius="1"/></Body>)");
    EXPECT_NE(manager.getPhysicsMesh("props/later.xml", 1), nullptr);

    // A wrong root, a body without shapes, an unknown shape type and broken XML all give null.
    // Reusing one name works because failures are not cached, so each new text is read.
    const char* empty[] = {"<Nothing/>", "<Body/>", R"(<Body><Shape type="cone"/></Body>)", "<Body"};
    for (const char* text : empty)
    {
        files.add("props/empty.xml", text);
        EXPECT_EQ(manager.getPhysicsMesh("props/empty.xml", 1), nullptr) << text;
    }
}

TEST_F(MeshManagerTest, BodyAttributesAndDefaults)
{
    // The first row shows the defaults. Only walkable="1" counts as true, since "2" reads as
    // false, and an unknown material name gives 0, the same as no material.
    const struct
    {
        const char* body;
        bool walkable;
        float friction, restitution;
        int material;
    } cases[] = {
        {"<Body>", false, 0.5f, 0.1f, 0},
        {R"(<Body walkable="1" friction="0.9">)", true, 0.9f, 0.1f, 0},
        {R"(<Body walkable="2" restitution="0.7" material="metal">)", false, 0.5f, 0.7f, 2},
        {R"(<Body material="CarMetal">)", false, 0.5f, 0.1f, 5},
        {R"(<Body material="glass">)", false, 0.5f, 0.1f, 0},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // Each case needs its own name; under a shared one the cache would hand back the first
        // body for every row.
        const std::string name = "props/body" + std::to_string(n++) + ".xml";
        files.add(name, std::string(c.body) + R"(<Shape type="box" a="1" b="1" c="1"/></Body>)");
        sPhysicsMesh* entry = manager.getPhysicsMesh(name.c_str(), 1);
        ASSERT_NE(entry, nullptr) << c.body;
        EXPECT_EQ(entry->walkable, c.walkable) << c.body;
        EXPECT_FLOAT_EQ(entry->friction, c.friction) << c.body;
        EXPECT_FLOAT_EQ(entry->restitution, c.restitution) << c.body;
        EXPECT_EQ(entry->shape->getMaterial(), c.material) << c.body;
    }
}

TEST_F(MeshManagerTest, ScaleAppliesToSizesPositionsAndMasses)
{
    files.add("props/box.xml", R"(<Body><Shape type="box" a="2" b="1" c="4" mass="3"/></Body>)");
    sPhysicsMesh* entry = manager.getPhysicsMesh("props/box.xml", 2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shape->getType(), Tesk::eShapeType::Box);
    EXPECT_EQ(boxSize(entry->shape.get()), btVector3(4, 2, 8));
    EXPECT_FLOAT_EQ(entry->shape->getMass(), 6);
}

// A lone shape is the body and loses its offset, unless the description has no mesh data.
TEST_F(MeshManagerTest, LoneOffsetShapeIsCentredOnlyWithMeshData)
{
    // Both descriptions use this same text, so the only difference is the .phy file beside the
    // first. The box never refers to that data; its mere presence changes the result.
    const char* text = R"(<Body><Shape type="box" a="1" b="1" c="1"><Pos x="0" y="1" z="0"/></Shape></Body>)";
    files.add("props/with.xml", text);
    files.add("props/with.phy", Tesk::encodeMeshData(quadMesh()));
    files.add("props/without.xml", text);

    sPhysicsMesh* with = manager.getPhysicsMesh("props/with.xml", 2);
    ASSERT_NE(with, nullptr);
    EXPECT_EQ(with->shape->getType(), Tesk::eShapeType::Box);

    sPhysicsMesh* without = manager.getPhysicsMesh("props/without.xml", 2);
    ASSERT_NE(without, nullptr);
    // A Bullet box is centred on its own origin and cannot carry an offset, so keeping one takes a
    // compound with a single child.
    ASSERT_EQ(without->shape->getType(), Tesk::eShapeType::Compound);
    auto* compound = static_cast<btCompoundShape*>(without->shape->getCollisionShape());
    ASSERT_EQ(compound->getNumChildShapes(), 1);
    // The offset is scaled as well: y = 1 x 2 = 2.
    EXPECT_EQ(compound->getChildTransform(0).getOrigin(), btVector3(0, 2, 0));
}

TEST_F(MeshManagerTest, SeveralShapesMakeACompoundWithTheBodyMaterial)
{
    files.add("props/pair.xml", R"(<Body material="Stone">
        <Shape type="box" a="1" b="1" c="1" mass="2"/>
        <Shape type="CAPSULE" radius="0.5" height="1" mass="3"><Ori y="1.5707963" p="0" r="0"/></Shape>
        </Body>)");
    // The children's masses are summed and scaled: (2 + 3) x 1.5 = 7.5. Shape type names ignore
    // case, as "CAPSULE" shows.
    sPhysicsMesh* entry = manager.getPhysicsMesh("props/pair.xml", 1.5f);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->shape->getType(), Tesk::eShapeType::Compound);
    EXPECT_EQ(entry->shape->getMaterial(), 4);
    EXPECT_FLOAT_EQ(entry->shape->getMass(), 7.5f);
    auto* compound = static_cast<btCompoundShape*>(entry->shape->getCollisionShape());
    ASSERT_EQ(compound->getNumChildShapes(), 2);
    // "y" turns about Z: the capsule's Y axis now points along -X.
    const btVector3 axis = compound->getChildTransform(1).getBasis() * btVector3(0, 1, 0);
    // Angles are not scaled: a quarter turn times 1.5 would leave x near -0.71. The tolerance
    // covers the rounded value of half pi.
    EXPECT_NEAR(axis.x(), -1, 1e-5f);
}

TEST_F(MeshManagerTest, QuaternionOrientationReplacesEulerAngles)
{
    // The identity quaternion must win over the turn of 1 radian given beside it. The sphere is
    // there to make the body a compound, so that the box's rotation can be read from a child
    // transform.
    files.add("props/quat.xml", R"(<Body>
        <Shape type="box" a="1" b="1" c="1"><Ori y="1" p="0" r="0"/><QuatOri x="0" y="0" z="0" w="1"/></Shape>
        <Shape type="sphere" radius="1"/></Body>)");
    sPhysicsMesh* entry = manager.getPhysicsMesh("props/quat.xml", 1);
    ASSERT_NE(entry, nullptr);
    auto* compound = static_cast<btCompoundShape*>(entry->shape->getCollisionShape());
    EXPECT_TRUE(compound->getChildTransform(0).getBasis() == btMatrix3x3::getIdentity());
}

TEST_F(MeshManagerTest, MeshShapesUseTheirRangesOfTheMeshData)
{
    files.add("level/ramp.phy", Tesk::encodeMeshData(quadMesh()));
    files.add("level/ramp.xml", R"(<Body walkable="1">
        <Shape type="mesh" idxStart="0" idxCount="6" vertFirst="2" vertCount="4"/></Body>)");
    sPhysicsMesh* entry = manager.getPhysicsMesh("level/ramp.xml", 3);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->shape->getType(), Tesk::eShapeType::StaticConcave);
    auto* concave = static_cast<Tesk::BulletShapeStaticConcave*>(entry->shape.get());
    int count = 0;
    const btVector3* vertices = concave->getVertices(count);
    // Just the four vertices of the range are kept, not the six in the file, so vertices[0] is
    // number 2 of the mesh data.
    ASSERT_EQ(count, 4);
    EXPECT_EQ(vertices[0], btVector3(0, 0, 0)) << "indices count from vertFirst; the scale is not applied";
    EXPECT_EQ(vertices[2], btVector3(1, 0, 1));
    EXPECT_FLOAT_EQ(entry->shape->getMass(), 0);

    // The data is stored again under a second name because the mesh file is looked up by the
    // description's own base name.
    files.add("level/hull.phy", Tesk::encodeMeshData(quadMesh()));
    files.add("level/hull.xml", R"(<Body><Shape type="convex" vertFirst="2" vertCount="4" mass="1"/></Body>)");
    sPhysicsMesh* hull = manager.getPhysicsMesh("level/hull.xml", 1);
    ASSERT_NE(hull, nullptr);
    static_cast<Tesk::BulletShapeConvex*>(hull->shape.get())->getPoints(count);
    EXPECT_EQ(count, 4);
}

// A number that is not finite, or negative where only sizes and masses belong, is refused with a warning
// naming the file and the field, and reads as if the attribute were absent.
TEST_F(MeshManagerTest, NumbersOutsideTheirRangeKeepTheDefault)
{
    using Get = float (*)(const sPhysicsMesh&);
    const Get child = [](const sPhysicsMesh& e) {
        return static_cast<btCompoundShape*>(e.shape->getCollisionShape())->getChildTransform(0).getOrigin().x();
    };
    // The first child's x axis, turned by "Ori" y = 1 (about Z): cos 1 when kept, 1 for no turn.
    const Get childTurn = [](const sPhysicsMesh& e) {
        return static_cast<btCompoundShape*>(e.shape->getCollisionShape())->getChildTransform(0).getBasis()[0][0];
    };
    // A second shape forces a compound; with one shape alone there might be no child transform for
    // the two readers above to look at.
    const char* second = R"(<Shape type="sphere" radius="1"/>)";
    const struct
    {
        std::string body;
        const char* field;
        // A plain function pointer is enough because the lambdas capture nothing.
        Get get;
        float expected;
    } cases[] = {
        {R"(<Body friction="nan"><Shape type="box" a="1" b="1" c="1"/>)", "Body \"friction\"",
         [](const sPhysicsMesh& e) { return e.friction; }, 0.5f},
        {R"(<Body restitution="-1"><Shape type="box" a="1" b="1" c="1"/>)", "Body \"restitution\"",
         [](const sPhysicsMesh& e) { return e.restitution; }, 0.1f},
        {R"(<Body><Shape type="box" a="1" b="1" c="1" mass="-3"/>)", "Shape \"mass\"",
         [](const sPhysicsMesh& e) { return e.shape->getMass(); }, 0},
        {R"(<Body><Shape type="box" a="inf" b="1" c="1"/>)", "Shape \"a\"",
         [](const sPhysicsMesh& e) { return boxSize(e.shape.get()).x(); }, 0},
        {std::string(R"(<Body><Shape type="box" a="1" b="1" c="1"><Pos x="-inf" y="0" z="0"/></Shape>)") + second,
         "Pos \"x\"", child, 0},
        {std::string(R"(<Body><Shape type="box" a="1" b="1" c="1"><Ori y="1" p="nan"/></Shape>)") + second, "Ori \"p\"",
         childTurn, std::cos(1.0f)},
        // An empty quaternion is no rotation at all: the "Ori" angles stay.
        {std::string(R"(<Body><Shape type="box" a="1" b="1" c="1"><Ori y="1"/><QuatOri/></Shape>)") + second, "QuatOri",
         childTurn, std::cos(1.0f)},
        {std::string(R"(<Body><Shape type="box" a="1" b="1" c="1"><Ori y="1"/><QuatOri x="nan" w="1"/></Shape>)") +
             second,
         "QuatOri", childTurn, std::cos(1.0f)},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string name = "props/bad" + std::to_string(n++) + ".xml";
        files.add(name, c.body + "</Body>");
        // One capture per case, so that the file and field have to come from this description's
        // own warning.
        testing_support::LogCapture log;
        sPhysicsMesh* entry = manager.getPhysicsMesh(name.c_str(), 1);
        ASSERT_NE(entry, nullptr) << c.body;
        EXPECT_NEAR(c.get(*entry), c.expected, 1e-6f) << c.body;
        EXPECT_TRUE(log.contains(name + ": ")) << c.body;
        EXPECT_TRUE(log.contains(c.field)) << c.body;
    }

    // A mesh whose data holds a NaN vertex is left out like one without data, and the warning names
    // the mesh data file.
    sMeshData broken = quadMesh();
    // Vertex 4 lies inside the range the mesh shape asks for, but a single bad vertex already
    // makes the parser refuse the whole file.
    broken.vertices[4].setX(std::numeric_limits<float>::quiet_NaN());
    files.add("level/nan.phy", Tesk::encodeMeshData(broken));
    files.add("level/nan.xml", R"(<Body><Shape type="mesh" idxStart="0" idxCount="6" vertFirst="2" vertCount="4"/>
        <Shape type="box" a="1" b="1" c="1"/></Body>)");
    testing_support::LogCapture log;
    sPhysicsMesh* entry = manager.getPhysicsMesh("level/nan.xml", 1);
    ASSERT_NE(entry, nullptr);
    // With the mesh shape gone the box is the only one left, so it becomes the body itself and no
    // compound is built.
    EXPECT_EQ(entry->shape->getType(), Tesk::eShapeType::Box);
    EXPECT_TRUE(log.contains("level/nan.phy"));
}

// Ranges that do not fit the mesh data skip the shape with a warning instead of reading past it.
TEST_F(MeshManagerTest, RangesOutsideTheMeshDataSkipTheShape)
{
    files.add("level/bad.phy", Tesk::encodeMeshData(quadMesh()));
    // The data holds six indices and six vertices. 3+6 and 3+4 run past the end, while -3+3 ends
    // at 0 and is caught only by checking the start. In the fourth row both ranges fit, but index
    // 3 needs a fourth vertex and the range has three.
    const struct
    {
        const char* shape;
        const char* warning;
    } cases[] = {
        {R"(type="mesh" idxStart="3" idxCount="6" vertFirst="2" vertCount="4")", "indices 3+6"},
        {R"(type="mesh" idxStart="-3" idxCount="3" vertFirst="0" vertCount="4")", "indices -3+3"},
        {R"(type="mesh" idxStart="0" idxCount="6" vertFirst="3" vertCount="4")", "vertices 3+4"},
        {R"(type="mesh" idxStart="0" idxCount="6" vertFirst="2" vertCount="3")", "index 3 out of range"},
        {R"(type="convex" vertFirst="0" vertCount="70")", "vertices 0+70"},
        {R"(type="convex" vertFirst="0" vertCount="0")", "convex shape without points"},
    };
    for (const auto& c : cases)
    {
        testing_support::LogCapture log;
        // The same file name can be rewritten for each case because a null result is not cached.
        // The bad shape is the only one in the body, so skipping it leaves nothing to return.
        files.add("level/bad.xml", std::string("<Body><Shape ") + c.shape + "/></Body>");
        EXPECT_EQ(manager.getPhysicsMesh("level/bad.xml", 1), nullptr) << c.shape;
        EXPECT_TRUE(log.contains(c.warning)) << c.shape;
    }

    // Without mesh data such a shape is skipped too, and the rest of the body stays.
    files.add("level/nodata.xml",
              R"(<Body><Shape type="mesh" idxCount="3" vertCount="3"/><Shape type="box" a="1" b="1" c="1"/></Body>)");
    testing_support::LogCapture log;
    sPhysicsMesh* entry = manager.getPhysicsMesh("level/nodata.xml", 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shape->getType(), Tesk::eShapeType::Box);
    EXPECT_TRUE(log.contains("no mesh data"));
}
