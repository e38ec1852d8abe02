/*
 * Sets up the classes and data files that the level tests share. SetUp registers the classes,
 * writes the JSON files, then creates the file manager, the library and the theme table's contents
 * in that order, since the later steps read what the earlier ones provide. TearDown undoes this in
 * reverse. The expected values in the tests depend on the order of entries in these files, so
 * inserting one shifts the ids after it.
 */
#include "game/levels/tests/LevelTestSupport.h"

#include "engine/core/cConfigChunkReader.h"

namespace level_test
{

// Keeps the word of a "DATA" chunk, the last one if there are several. Chunks with other tags are
// closed unread, and with no "DATA" at all value stays 0 and the load still succeeds.
bool cTestComponent::load(Tesk::cConfigChunkReader& reader)
{
    uint32_t tag = 0, size = 0;
    while (reader.chunkBegin(tag, size))
    {
        if (tag == Tesk::makeChunkTag("DATA"))
            value = reader.readU32();
        reader.chunkEnd();
    }
    return true;
}

void registerClasses()
{
    static bool done = false;
    if (done)
        return;
    // Registration lasts for the whole program while SetUp runs for each test. Without this flag
    // the classes would be registered again each time.
    done = true;
    Tesk::cGameWorld::registerEngineClasses();
    cLevelComponent::registerClass();
    cLevelComponent_Heightmap::registerClass();
    // Parents are given by name, so the engine's classes and cLevelComponent are registered before
    // the test classes that derive from them.
    cTestComponent::sClass = Tesk::registerClass("cTestComponent", "cLevelComponent", &cTestComponent::newInstance);
    cTestThing::sClass = Tesk::registerClass("cTestThing", "cObject", &cTestThing::newInstance);
    cTestActor::sClass = Tesk::registerClass("cTestActor", "cActor", &cTestActor::newInstance);
    // These names are what template entries are matched against: "Value": 7 reaches setValue as an
    // int, and "Label" reaches setLabel as text.
    cTestActor::sClass->properties.push_back(
        new Tesk::cProperty_int("Value", 0, "", &cTestActor::getValue, &cTestActor::setValue));
    cTestActor::sClass->properties.push_back(
        new Tesk::cProperty_string("Label", 0, "", &cTestActor::getLabel, &cTestActor::setLabel));
}

void LevelDataTest::SetUp()
{
    registerClasses();
    write("levels/project.json", R"({
        "packages": {"main": "packages/main.json", "green": "packages/green.json"},
        "environments_path": "environments"
    })");
    // main: ids from 2 << 24; "broken" takes an id without becoming a template, "odd" none.
    write("levels/packages/main.json", R"({"node_templates": {
        "gates": {
            "start_gate": {"type": "actor", "class": "cTestActor", "Value": 7, "Label": "start", "Colour": "red"},
            "broken": {"type": "actor", "Value": 1},
            "sign": {"type": "mesh", "RenderModelFilename": "models/sign.h3d"}
        },
        "props": {
            "odd": {"type": "widget"},
            "crate": {"type": "actor", "class": "cTestActor", "Scale": "2.5", "Label": null},
            "thing": {"type": "actor", "class": "cTestThing"},
            "ghost": {"type": "actor", "class": "cNoSuchClass"},
            "sign": {"type": "mesh", "RenderModelFilename": "models/other.h3d"}
        }
    }})");
    write("levels/packages/green.json", R"({"node_templates": {"trees": {
        "tree": {"type": "mesh", "RenderModelFilename": "models/tree.h3d"},
        "bush": {"type": "mesh"},
        "flower": {"type": "mesh"}
    }}})");
    write("levels/themes.json", R"({
        "Theme": {"name": "green", "path": "themes/green/", "Environment": {"name": "green"},
                  "Road": {"image_path": "road.png"}, "Ground": {"0": "ground.qb"}},
        "Theme": {"name": "winter", "path": "themes/winter/", "Environment": {"name": "winter"}}
    })");
    mFiles = std::make_unique<Tesk::cFileManager>(mData.path(), 0u, mData / "user");
    // The path is relative to the data folder, so the file manager must exist by now.
    mLibrary = std::make_unique<cLevelLibrary>("levels/project.json");
    reloadThemes();
}

void LevelDataTest::TearDown()
{
    // The library goes before the file manager it was loaded through.
    mLibrary.reset();
    mFiles.reset();
    // The theme table outlives the test's files: leave it empty for the next.
    reloadThemes();
}

} // namespace level_test
