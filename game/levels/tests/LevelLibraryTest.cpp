/*
 * Checks how project and package files turn into numbered, named templates, and how a level's
 * nodes turn those templates into actors. Each test starts from the data folder and library that
 * LevelDataTest::SetUp builds, so the ids, names and counts expected here follow from the JSON
 * written there and change with it. The earlier tests only query a library. The last two add nodes
 * to a level by template id and look at what create leaves in the world.
 */
#include "game/levels/cNode.h"
#include "game/levels/tests/LevelTestSupport.h"

using level_test::cTestActor;

namespace
{

class LevelLibraryTest : public level_test::LevelDataTest
{
protected:
    // Constructed with the fixture, before SetUp runs, so it is already in place while the library
    // loads its packages.
    testing_support::LogCapture mLog;
};

} // namespace

TEST_F(LevelLibraryTest, PackagesNumberTheirTemplatesInFileOrder)
{
    ASSERT_EQ(mLibrary->getPackages().size(), 2u);
    const cNodeTemplatePackage* main = mLibrary->findPackage("main");
    const cNodeTemplatePackage* green = mLibrary->findPackage("green");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(green, nullptr);
    // A package's place in project.json sets the bits above the low 24, counting from 2: main is
    // first and starts at 2 << 24, green is second and starts at 3 << 24. An entry's number within
    // its package is added to that.
    EXPECT_EQ(main->getId(), 2 << 24);
    EXPECT_EQ(green->getId(), 3 << 24);
    EXPECT_EQ(main->getFilePath(), "levels/packages/main.json");
    EXPECT_EQ(mLibrary->getBaseFolder(), "levels/");
    EXPECT_EQ(mLibrary->getEnvironmentsPath(), "environments");
    EXPECT_EQ(main->getGroupNames(), (std::vector<std::string>{"gates", "props"}));

    // The entry without a class took id +1, the unknown type none: crate follows sign directly.
    const struct
    {
        const char* name;
        int32_t id;
        int32_t type;
        int32_t group;
    } expected[] = {
        {"main:start_gate", (2 << 24) + 0, cNodeTemplate::kTypeActor, 0},
        {"main:sign", (2 << 24) + 2, cNodeTemplate::kTypeMesh, 0},
        {"main:crate", (2 << 24) + 3, cNodeTemplate::kTypeActor, 1},
        {"main:thing", (2 << 24) + 4, cNodeTemplate::kTypeActor, 1},
        {"green:flower", (3 << 24) + 2, cNodeTemplate::kTypeMesh, 0},
    };
    for (const auto& e : expected)
    {
        const cNodeTemplate* t = mLibrary->findTemplate(e.name);
        ASSERT_NE(t, nullptr) << e.name;
        EXPECT_EQ(t->getId(), e.id) << e.name;
        EXPECT_EQ(t->getType(), e.type) << e.name;
        EXPECT_EQ(t->getGroupIndex(), e.group) << e.name;
        // These free functions take no library, yet must lead to the very same template object, so
        // pointers are compared and not contents.
        EXPECT_EQ(getNodeTemplate(uint32_t(e.id)), t) << e.name;
        EXPECT_EQ(getNodeTemplate(e.name), t) << e.name;
    }
    EXPECT_EQ(mLibrary->findTemplate("main:broken"), nullptr);
    EXPECT_EQ(mLibrary->findTemplate("main:odd"), nullptr);
    // No package starts at 4 << 24. Id +1 lies within main but was used up by "broken", so it must
    // give null and not a neighbour: an id is no index into the template list, where position 1
    // holds "sign".
    EXPECT_EQ(mLibrary->getTemplate((4u << 24) + 0u), nullptr);
    EXPECT_EQ(mLibrary->getTemplate((2u << 24) + 1u), nullptr);
    EXPECT_EQ(findNodeTemplatePackage("green"), green);
}

TEST_F(LevelLibraryTest, NamesNeedAPackageAColonAndAnExactTemplate)
{
    const struct
    {
        const char* text;
        bool found;
    } cases[] = {
        {"green:tree", true},  {"tree", false},         {"green:", false},     {":tree", false},
        {"Green:tree", false}, {"green:tree:x", false}, {"green:Tree", false}, {"main:sign", true},
    };
    // Both halves are matched whole and by case. An empty package or template name finds nothing,
    // and a second colon is not cut off: "green:tree:x" does not fall back to "green:tree".
    for (const auto& c : cases)
        EXPECT_EQ(mLibrary->findTemplate(c.text) != nullptr, c.found) << c.text;
}

TEST_F(LevelLibraryTest, TemplatesKeepTheirEntriesAsText)
{
    // The second "sign" (in another group) is kept, and lookups find the first.
    const auto* sign = dynamic_cast<const cNodeTemplate_Mesh*>(mLibrary->findTemplate("main:sign"));
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->getModelFilename(), "models/sign.h3d");
    // Eight entries less "broken" and "odd" leave six, with both "sign" entries counted.
    EXPECT_EQ(mLibrary->findPackage("main")->getTemplates().size(), 6u);

    const auto* gate = dynamic_cast<const cNodeTemplate_Actor*>(mLibrary->findTemplate("main:start_gate"));
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->getClassName(), "cTestActor");
    // Properties stay in file order, without "type" and "class". The JSON number 7 becomes the
    // text "7", and "Colour" is kept although cTestActor has no such property, since names are not
    // checked until an actor is configured.
    EXPECT_EQ(gate->getProperties(),
              (cNodeTemplate_Actor::tProperties{{"Value", "7"}, {"Label", "start"}, {"Colour", "red"}}));
    EXPECT_EQ(gate->getProperty("Value"), "7");
    // Property names are case-sensitive, and an absent one gives empty text, not an error.
    EXPECT_EQ(gate->getProperty("value"), "");
    EXPECT_FLOAT_EQ(gate->getScale(), 1.0f);
    const auto* crate = dynamic_cast<const cNodeTemplate_Actor*>(mLibrary->findTemplate("main:crate"));
    ASSERT_NE(crate, nullptr);
    // The file gives this scale as the string "2.5", which is still read as a number; start_gate
    // has no "Scale" and gets 1.
    EXPECT_FLOAT_EQ(crate->getScale(), 2.5f);
    EXPECT_EQ(crate->getProperty("Label"), "");
}

TEST_F(LevelLibraryTest, ARedefinedTemplateNameIsReported)
{
    // A capture opened after SetUp counts just the second library's load, as the fixture's library
    // has already read the same file.
    testing_support::LogCapture log;
    cLevelLibrary again("levels/project.json");
    EXPECT_EQ(log.count("template name redefinition: 'sign' in levels/packages/main.json"), 1u);
    // The first "sign" keeps the name with id +2; the later one, in "props", comes after "ghost"
    // at +5 and so takes +6.
    EXPECT_EQ(again.findTemplate("main:sign")->getId(), (2 << 24) + 2);
}

TEST_F(LevelLibraryTest, AMissingProjectGivesAnEmptyLibrary)
{
    cLevelLibrary empty("levels/none.json");
    EXPECT_TRUE(empty.getPackages().empty());
    EXPECT_EQ(empty.getEnvironmentsPath(), "");
    EXPECT_EQ(empty.findTemplate("main:sign"), nullptr);
}

TEST_F(LevelLibraryTest, ActorNodesMakeConfigureResetAndRemakeTheirActor)
{
    // The level holds a pointer to the world, so the world is declared first and destroyed last.
    Tesk::cGameWorld world(false, false, false);
    cLevel level(&world);
    const uint32_t gateId = uint32_t(mLibrary->findTemplate("main:start_gate")->getId());
    cNode* node = level.addNode(gateId, Tesk::float3{1, 2, 3});
    ASSERT_NE(node, nullptr);
    node->setRotation(Tesk::float4{0, 1, 0, 0});
    node->setScale(0.5f);

    node->create();
    ASSERT_EQ(world.getActorCount(), 1u);
    auto* actor = dynamic_cast<cTestActor*>(world.getActor(0));
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->getPosition(), (Tesk::float3{1, 2, 3}));
    EXPECT_EQ(actor->getOrientation(), (Tesk::float4{0, 1, 0, 0}));
    EXPECT_FLOAT_EQ(actor->getScale(), 0.5f);
    EXPECT_EQ(actor->value, 7);
    EXPECT_EQ(actor->label, "start");
    // "Colour" matches no property registered for cTestActor. It is reported once and does not
    // stop "Value" and "Label" from being set.
    EXPECT_EQ(mLog.count("Invalid node property name:Colour"), 1u);

    // Alive: only reset.
    actor->value = 99;
    node->create();
    EXPECT_EQ(world.getActorCount(), 1u);
    // One reset over two create calls: making the actor does not count as a reset, and reusing it
    // does not apply the template again, so 99 stays.
    EXPECT_EQ(actor->resets, 1);
    EXPECT_EQ(actor->value, 99);

    // Gone and made again: the template's values once more.
    node->destroyInstance();
    // The actor is checked as gone only after this flush. With live back at 0 the pointer held in
    // actor is dangling, so the last check fetches the new one from the world.
    world.flushRemovedActors();
    EXPECT_EQ(world.getActorCount(), 0u);
    EXPECT_EQ(cTestActor::live, 0);
    node->create();
    ASSERT_EQ(world.getActorCount(), 1u);
    EXPECT_EQ(static_cast<cTestActor*>(world.getActor(0))->value, 7);
}

TEST_F(LevelLibraryTest, ATemplateOfAClassThatIsNoActorMakesNothing)
{
    Tesk::cGameWorld world(false, false, false);
    cLevel level(&world);
    // "thing" names a registered class that does not derive from cActor, and "ghost" names a class
    // that is not registered. Both still have templates and nodes; only the actor fails to appear.
    for (const char* name : {"main:thing", "main:ghost"})
    {
        cNode* node = level.addNode(uint32_t(mLibrary->findTemplate(name)->getId()), Tesk::float3{});
        ASSERT_NE(node, nullptr);
        node->create();
        EXPECT_EQ(world.getActorCount(), 0u) << name;
        EXPECT_EQ(static_cast<cNode_Actor*>(node)->getActor(), nullptr) << name;
        // The centre starts at 5 so that the check can tell a written result from an untouched
        // one. Without an actor the node reports a unit box, here around its position at the
        // origin.
        Tesk::float3 centre{5, 5, 5}, size;
        node->getWorldBounds(centre, size);
        EXPECT_EQ(centre, (Tesk::float3{0, 0, 0}));
        EXPECT_EQ(size, (Tesk::float3{1, 1, 1}));
    }
    EXPECT_EQ(mLog.count("Node template thing: class cTestThing is not an actor"), 1u);
    // No cTestThing may be left behind once its class has been turned down.
    EXPECT_EQ(level_test::cTestThing::live, 0);
}
