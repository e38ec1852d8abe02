/*
 * Tests the loading of whole level files, the error text a failed load leaves, the packing of node
 * rotations, nodes added by code and the choice of the level file. Most tests assemble chunks in
 * memory, load them into the fixture's level and then look at its nodes, its components, the load
 * error and the captured log. A failed load is not all or nothing: once the file has proved to be
 * a level, a bad part is passed over and the good parts stay, while the result is still false.
 * Live counters in the test classes show whether refused objects were freed.
 */
#include "engine/core/cConfig.h"
#include "game/levels/LevelData.h"
#include "game/levels/cNode.h"
#include "game/levels/tests/LevelTestSupport.h"

#include <cmath>
#include <limits>

using level_test::Bytes;
using level_test::cTestComponent;
using level_test::header;

namespace
{

class LevelFileTest : public level_test::LevelDataTest
{
protected:
    bool load(const Bytes& bytes) { return mLevel.loadFromMemory(bytes.data(), uint32_t(bytes.size())); }
    // Looks the id up by name, so the tests do not depend on how ids are numbered. The template
    // must exist, as the result is dereferenced unchecked.
    uint32_t templateId(const char* name) const { return uint32_t(mLibrary->findTemplate(name)->getId()); }

    testing_support::LogCapture mLog;
    cLevel mLevel{nullptr};
};

// A 'COMP' chunk of the test component whose 'DATA' chunk carries the value.
Bytes testComponent(uint32_t value)
{
    return Bytes().chunk("COMP", Bytes().str("cTestComponent").chunk("DATA", Bytes().u32(value)));
}

// A node list is a run of groups, each with a count, a template name and that many records, and a
// count of 0 closes it. A record holds the position, three rotation values and the scale.
Bytes treeNodes(float z)
{
    return Bytes().chunk("NODE", Bytes().i32(1).str("green:tree").record(1, 2, z, 0, 0, 0, 1).i32(0));
}

} // namespace

TEST_F(LevelFileTest, HeaderOnlyGivesAnEmptyLevelAndABrokenFileKeepsTheOldOne)
{
    // Puts one node in place first, so that the failed loads below have something they could
    // wrongly remove.
    ASSERT_TRUE(load(header().add(treeNodes(3))));
    ASSERT_EQ(mLevel.getNodes().size(), 1u);

    // Fewer than 8 bytes: not even a chunk header.
    const uint8_t shortFile[] = {'L', 'E', 'V', 'L', 4, 0};
    EXPECT_FALSE(mLevel.loadFromMemory(shortFile, sizeof(shortFile)));
    EXPECT_FALSE(mLevel.load("levels/missing.lvl"));
    // Both failures are found before the old content is given up, so the node is still there.
    EXPECT_EQ(mLevel.getNodes().size(), 1u);

    // A header without any other chunk is a valid level, and loading it does replace the old
    // content.
    EXPECT_TRUE(load(header()));
    EXPECT_TRUE(mLevel.getNodes().empty());
    EXPECT_TRUE(mLevel.getComponents().empty());
}

TEST_F(LevelFileTest, NodeRecordsGetTheirPlaceAndANormalisedRotation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The file stores three numbers and w is rebuilt from them: ry = 0.5 gives (0, 0.5, 0, 0.5),
    // which has length 0.7071 and so becomes (0, 0.7071, 0, 0.7071). A NaN would spread through
    // the normalising to every part, so it has to end as no rotation.
    const struct
    {
        float rx, ry, rz;
        Tesk::float4 rotation; // by hand: (x, y, z, 1 - |x| - |y| - |z|), normalised
    } cases[] = {
        {0.0f, 0.0f, 0.0f, {0, 0, 0, 1}},
        {0.0f, 0.5f, 0.0f, {0, 0.70710678f, 0, 0.70710678f}},
        {0.25f, -0.25f, 0.25f, {0.5f, -0.5f, 0.5f, 0.5f}},
        {0.0f, 0.0f, 1.0f, {0, 0, 1, 0}},
        // w = -0.5: (0.75, 0.75, 0, -0.5) / sqrt(1.375)
        {0.75f, 0.75f, 0.0f, {0.63960215f, 0.63960215f, 0, -0.42640143f}},
        {nan, 0.0f, 0.0f, {0, 0, 0, 1}},
    };
    // The count must equal the number of cases, since the reader takes as many records as it
    // announces.
    Bytes group = Bytes().i32(6).str("main:sign");
    for (const auto& c : cases)
        group.record(1.5f, -2.0f, 30.0f, c.rx, c.ry, c.rz, 0.75f);
    ASSERT_TRUE(load(header().chunk("NODE", group.i32(0))));
    ASSERT_EQ(mLevel.getNodes().size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        const cNode& node = *mLevel.getNodes()[i];
        EXPECT_EQ(node.getType(), cNode::kTypeMesh);
        EXPECT_EQ(node.getTemplateId(), templateId("main:sign"));
        // Place and scale are the same in all records, so a reader that slipped by one value would
        // fail here from the second node on.
        EXPECT_EQ(node.getPosition(), (Tesk::float3{1.5f, -2.0f, 30.0f}));
        EXPECT_FLOAT_EQ(node.getScale(), 0.75f);
        const Tesk::float4 got = node.getRotation(), want = cases[i].rotation;
        EXPECT_NEAR(got.x, want.x, 1e-6f) << i;
        EXPECT_NEAR(got.y, want.y, 1e-6f) << i;
        EXPECT_NEAR(got.z, want.z, 1e-6f) << i;
        EXPECT_NEAR(got.w, want.w, 1e-6f) << i;
    }
}

TEST_F(LevelFileTest, StoredRotationsComeBackExactly)
{
    // Rotations in every octant, w of either sign, and the half turns.
    const Tesk::float4 rotations[] = {Tesk::quatFromEuler(0.3f, -1.2f, 2.5f), Tesk::quatFromEuler(-2.9f, 0.4f, -0.7f),
                                      Tesk::quatFromAxisAngle(Tesk::float3{0, 1, 0}, 3.14159265f),
                                      Tesk::float4{0.5f, -0.5f, -0.5f, -0.5f}, Tesk::float4{0, 0, 0, 1}};
    // Packing has to choose the sign with w not negative and divide by |x| + |y| + |z| + w. For
    // (0.5, -0.5, -0.5, -0.5) that means flipping to (-0.5, 0.5, 0.5, 0.5) and dividing by 2,
    // which stores (-0.25, 0.25, 0.25); rebuilding finds w = 0.25 and normalises back.
    for (const Tesk::float4& q : rotations)
    {
        const Tesk::float3 packed = packNodeRotation(q);
        const Tesk::float4 back = rebuildNodeRotation(packed.x, packed.y, packed.z);
        // At a half turn w is close to 0 and may fall on either side of it, so the expected sign
        // is taken from the input and not fixed per case.
        const float sign = q.w < 0.0f ? -1.0f : 1.0f; // q and -q are the same rotation
        EXPECT_NEAR(back.x, sign * q.x, 2e-7f);
        EXPECT_NEAR(back.y, sign * q.y, 2e-7f);
        EXPECT_NEAR(back.z, sign * q.z, 2e-7f);
        EXPECT_NEAR(back.w, sign * q.w, 2e-7f);
    }
}

TEST_F(LevelFileTest, AGroupOfAnUnknownTemplateIsSkippedAndTheLoadFails)
{
    // The unknown group holds two records and comes first. They must be read past although no node
    // is made from them, or the next group's count would be taken from the middle of a record.
    Bytes nodes = Bytes()
                      .i32(2)
                      .str("main:nothing")
                      .record(9, 9, 9, 0, 0, 0, 1)
                      .record(8, 8, 8, 0, 0, 0, 1)
                      .i32(1)
                      .str("green:tree")
                      .record(4, 5, 6, 0, 0, 0, 2)
                      .i32(0);
    EXPECT_FALSE(load(header().chunk("NODE", nodes)));
    EXPECT_TRUE(mLog.contains("invalid node template name:main:nothing"));
    ASSERT_EQ(mLevel.getNodes().size(), 1u);
    EXPECT_EQ(mLevel.getNodes()[0]->getTemplateId(), templateId("green:tree"));
    EXPECT_EQ(mLevel.getNodes()[0]->getPosition(), (Tesk::float3{4, 5, 6}));
    EXPECT_FLOAT_EQ(mLevel.getNodes()[0]->getScale(), 2.0f);
}

TEST_F(LevelFileTest, NodeListsCutShortStopWhereTheirBytesEnd)
{
    // Without the closing 0 the list ends with the chunk: the reader reports the overrun, and the
    // level, which the level tool always closes, is damaged; its records are kept.
    EXPECT_FALSE(load(header().chunk("NODE", Bytes().i32(1).str("green:bush").record(1, 0, 0, 0, 0, 0, 1))));
    EXPECT_EQ(mLevel.getNodes().size(), 1u);
    EXPECT_TRUE(mLog.contains("buffer overrun"));
    EXPECT_EQ(mLevel.getLoadError(), "cut short or damaged: a chunk or value runs past the end of its data");

    // A count far beyond the bytes: the records that are there, and a failed load; no empty
    // records made up from zeros.
    mLog.clear();
    EXPECT_FALSE(load(header().chunk(
        "NODE", Bytes().i32(2000000000).str("green:bush").record(1, 0, 0, 0, 0, 0, 1).record(2, 0, 0, 0, 0, 0, 1))));
    // The count is held to the whole records that fit in the bytes left, here 2, so a huge number
    // costs neither memory nor time.
    EXPECT_EQ(mLevel.getNodes().size(), 2u);
    EXPECT_TRUE(mLog.contains("node group green:bush: 2000000000 records, room for 2"));
    EXPECT_EQ(mLevel.getLoadError(), "the nodes of \"green:bush\" are cut short");
}

// Each way a level file can be unusable names the first thing wrong with it; the file's line in
// the log names the file.
TEST_F(LevelFileTest, WhatIsWrongWithALevelFileIsNamed)
{
    const Bytes whole = header().add(testComponent(1)).add(treeNodes(2));
    Bytes cut, zeros;
    // Drops the last 6 bytes: the 4 of the closing 0 and 2 of the only record, which is then no
    // longer whole. Adding 6 on the left avoids an unsigned subtraction that could wrap.
    for (size_t i = 0; i + 6 < whole.size(); ++i)
        cut.u8(whole.bytes()[i]);
    // 64 zero bytes are enough for a chunk header, so this case fails on the tag and not on the
    // length.
    for (int i = 0; i < 16; ++i)
        zeros.u32(0);
    const struct
    {
        const char* what;
        Bytes file;
        const char* error;
    } cases[] = {
        {"whole", whole, ""},
        {"another first chunk", Bytes().chunk("HEAD", Bytes().u32(1)).add(treeNodes(2)),
         "not a level file (it does not start with a LEVL chunk)"},
        {"zeros", zeros, "not a level file (it does not start with a LEVL chunk)"},
        {"cut short", cut, "the nodes of \"green:tree\" are cut short"},
        {"unknown class", header().chunk("COMP", Bytes().str("cNoSuchComponent")),
         "unknown component class \"cNoSuchComponent\""},
        {"unknown template",
         header().chunk("NODE", Bytes().i32(1).str("main:nothing").record(9, 9, 9, 0, 0, 0, 1).i32(0)),
         "unknown node template \"main:nothing\""},
    };
    for (const auto& c : cases)
    {
        // Starts each case from an empty level, so that nothing left by the one before can affect
        // it.
        mLevel.unload(true);
        // An empty error text marks the case that must load; with any other text the load must
        // return false.
        EXPECT_EQ(load(c.file), *c.error == 0) << c.what;
        EXPECT_EQ(mLevel.getLoadError(), c.error) << c.what;
    }
    mLog.clear();
    EXPECT_FALSE(mLevel.load("levels/missing.lvl"));
    EXPECT_EQ(mLevel.getLoadError(), "missing");
    // Counted rather than searched for, so that reporting the same failure twice would fail the
    // test.
    EXPECT_EQ(mLog.count("Level levels/missing.lvl: missing"), 1u);
}

TEST_F(LevelFileTest, ASecondSingletonIsRefusedReadAndFreed)
{
    // The counter is shared by all tests of the program, so the numbers below only mean something
    // if it starts at 0.
    ASSERT_EQ(cTestComponent::live, 0);
    EXPECT_FALSE(load(header().add(testComponent(1)).add(testComponent(2)).add(treeNodes(7))));
    EXPECT_EQ(mLog.count("cTestComponent is singleton component and the level already has one"), 1u);
    ASSERT_EQ(mLevel.getComponents().size(), 1u);
    auto* found = static_cast<cTestComponent*>(mLevel.findComponent(cTestComponent::sClass));
    ASSERT_NE(found, nullptr);
    // The first component wins: the value is 1, neither replaced nor overwritten by the 2 of the
    // second.
    EXPECT_EQ(found->value, 1u);
    EXPECT_EQ(found->getLevel(), &mLevel);
    // The refused one is gone; the chunk after it was read in full.
    EXPECT_EQ(cTestComponent::live, 1);
    ASSERT_EQ(mLevel.getNodes().size(), 1u);
    EXPECT_FLOAT_EQ(mLevel.getNodes()[0]->getPosition().z, 7.0f);
    // The level owns its components, so unloading must bring the counter back to 0.
    mLevel.unload(true);
    EXPECT_EQ(cTestComponent::live, 0);
}

TEST_F(LevelFileTest, ComponentsOfUnknownOrForeignClassesFailTheLoad)
{
    // Two different refusals: the first name belongs to no class at all, while the other two name
    // classes that exist but do not derive from cLevelComponent.
    const struct
    {
        const char* className;
        const char* message;
    } cases[] = {
        {"cNoSuchComponent", "invalid component class name:cNoSuchComponent"},
        {"cTestThing", "object cTestThing is not a subclass of cLevelComponent"},
        {"cActor", "object cActor is not a subclass of cLevelComponent"},
    };
    for (const auto& c : cases)
    {
        mLog.clear();
        // The refused component carries a nested chunk and a good component follows it. The 3 read
        // below, instead of 5, shows that the nested data was skipped with its owner.
        const Bytes file =
            header().chunk("COMP", Bytes().str(c.className).chunk("DATA", Bytes().u32(5))).add(testComponent(3));
        EXPECT_FALSE(load(file)) << c.className;
        EXPECT_TRUE(mLog.contains(c.message)) << c.className;
        // Whether or not an object of the wrong class is created on the way, none may be left
        // over.
        EXPECT_EQ(level_test::cTestThing::live, 0);
        ASSERT_EQ(mLevel.getComponents().size(), 1u) << c.className;
        EXPECT_EQ(static_cast<cTestComponent*>(mLevel.getComponents()[0].get())->value, 3u);
    }
}

TEST_F(LevelFileTest, FindComponentTakesTheExactClassAndOtherTagsAreSkipped)
{
    // Unknown chunk tags, one of them empty and at the very end, do not fail the load, unlike an
    // unknown class name inside a COMP chunk.
    const Bytes file = header()
                           .chunk("JUNK", Bytes().u32(1).u32(2))
                           .chunk("COMP", Bytes().str("cLevelComponent_Heightmap"))
                           .add(testComponent(4))
                           .chunk("XTRA", Bytes());
    ASSERT_TRUE(load(file));
    EXPECT_NE(mLevel.findComponent(cLevelComponent_Heightmap::sClass), nullptr);
    // Both loaded components derive from this class, yet the search does not accept a derived
    // class for its base.
    EXPECT_EQ(mLevel.findComponent(cLevelComponent::sClass), nullptr);
    EXPECT_EQ(mLevel.getComponents().size(), 2u);
}

TEST_F(LevelFileTest, AddNodeMakesTheTemplatesKindWithItsScale)
{
    // The caller gives only template and place. The kind of node and the scale of 2.5 come from
    // the template, and the rotation starts as none.
    cNode* crate = mLevel.addNode(templateId("main:crate"), Tesk::float3{1, 2, 3});
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->getType(), cNode::kTypeActor);
    EXPECT_FLOAT_EQ(crate->getScale(), 2.5f);
    EXPECT_EQ(crate->getRotation(), (Tesk::float4{0, 0, 0, 1}));
    EXPECT_EQ(crate->getLevel(), &mLevel);

    // An id without a template gives null and one log line, and leaves the node list as it was.
    EXPECT_EQ(mLevel.addNode(0x05000001u, Tesk::float3{}), nullptr);
    EXPECT_EQ(mLog.count("addNode invalid templateID"), 1u);
    EXPECT_EQ(mLevel.getNodes().size(), 1u);
}

TEST_F(LevelFileTest, PlayFromEditorPlaysTheEditorsFile)
{
    // A temporary folder as user storage keeps the test away from the real settings.
    testing_support::TempDir user;
    // chooseLevelFile is not handed this object, so it has to find the setting through shared
    // state, and the config must exist before the first call.
    Tesk::cConfig config("config.dat", "a", "b", Tesk::cUserStorage(user.path()));
    EXPECT_STREQ(cLevel::chooseLevelFile("levels/tracks/level1.lvl"), "levels/tracks/level1.lvl");
    config.setInt("PlayFromEditor", 1);
    EXPECT_STREQ(cLevel::chooseLevelFile("levels/tracks/level1.lvl"), "play_from_editor.lvl");
    // The setting is read anew on each call: switching it back to 0 restores the requested path at
    // once.
    config.setInt("PlayFromEditor", 0);
    EXPECT_STREQ(cLevel::chooseLevelFile("levels/tracks/level1.lvl"), "levels/tracks/level1.lvl");
}
