// The race from damaged data: what it builds from loaded files (the level, the car from its
// vehicle definition, the level's actors from their templates, the race from the catalogs) is
// refused when a file is missing or damaged, with the file and what is wrong named, and nothing
// crashes. The race state takes the player back (game/states' tests).
#include "engine/core/cConfigChunkWriter.h"
#include "game/levels/cLevel.h"
#include "game/worlds/cGameDistanceMode.h"
#include "game/worlds/cGameRaceMode.h"
#include "game/worlds/tests/RaceDataFiles.h"
#include "game/worlds/tests/RaceTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class RaceDataTest : public race_test::RaceWorldTest
{
protected:
    race_test::cRaceDataFiles mFiles{mUser};

    // A story race on track 1 ("levels/tracks/level2.lvl" in the build's catalog) with the
    // catalogs given, started; the log of its start is kept.
    cGameWorldRUX& startStory(std::unique_ptr<cGameData> catalogs)
    {
        mRace.reset();
        mData = std::move(catalogs);
        mLog.reset(); // one capture at a time
        mLog = std::make_unique<testing_support::LogCapture>();
        return startRace(new cGameDistanceMode(nullptr));
    }
    // Refused for the reason, logged once, and without a car; then frames run as a no-op.
    void expectRefused(const std::string& why)
    {
        ASSERT_TRUE(mRace->isRefused()) << why;
        EXPECT_EQ(mRace->getRefusal(), why);
        EXPECT_EQ(mLog->count("Race refused: " + why), 1u) << why;
        EXPECT_EQ(mRace->getCar(), nullptr);
    }

    std::unique_ptr<testing_support::LogCapture> mLog;
};

// A chunk file with the level header and nothing else: a level without ground.
std::vector<uint8_t> headerOnlyLevel()
{
    Tesk::cConfigChunkWriter writer;
    writer.chunkBegin(cLevel::kHeaderTag);
    writer.writeU32(cLevel::kFormatVersion);
    writer.chunkEnd();
    return std::vector<uint8_t>(writer.getData(), writer.getData() + writer.getSize());
}

} // namespace

// A missing, cut, junk or zeroed level file, or one without ground, is no race: today's car would
// fall for ever in a black void.
TEST_F(RaceDataTest, ALevelFileMissingOrDamagedIsRefused)
{
    const std::vector<uint8_t> whole = mFiles.built("levels/tracks/level2.lvl");
    ASSERT_GT(whole.size(), 1000u);
    mFiles.overlay({
        {"levels/tracks/cut.lvl", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2))},
        {"levels/tracks/junk.lvl", mFiles.junk(4096)},
        {"levels/tracks/zeros.lvl", std::vector<uint8_t>(4096, 0)},
        {"levels/tracks/bare.lvl", headerOnlyLevel()},
    });
    const struct
    {
        const char* file;
        const char* why;
    } cases[] = {
        {"levels/tracks/absent.lvl", "level levels/tracks/absent.lvl: missing"},
        {"levels/tracks/cut.lvl", "level levels/tracks/cut.lvl: the cLevelComponent_Heightmap data is damaged"},
        {"levels/tracks/junk.lvl",
         "level levels/tracks/junk.lvl: not a level file (it does not start with a LEVL chunk)"},
        {"levels/tracks/zeros.lvl",
         "level levels/tracks/zeros.lvl: not a level file (it does not start with a LEVL chunk)"},
        {"levels/tracks/bare.lvl", "the level has no ground"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        startStory(race_test::cRaceDataFiles::catalogs("", "", "levels/tracks/level2.lvl", c.file));
        expectRefused(c.why);
        frames(2);
    }
    // The whole file races.
    startStory(race_test::cRaceDataFiles::catalogs());
    EXPECT_FALSE(mRace->isRefused()) << mRace->getRefusal();
    EXPECT_NE(mRace->getCar(), nullptr);
}

// The driven car's vehicle definition missing, cut, junk or without wheels: the car is refused like
// a catalog record without tuning, and the race with it (it crashed at the start before).
TEST_F(RaceDataTest, TheDrivenCarsDefinitionMissingOrDamagedIsRefused)
{
    const std::string whole = mFiles.builtText("vehicles/physics/buggy.xml");
    ASSERT_NE(whole.find("<WHEELS>"), std::string::npos);
    std::string wheelless = whole;
    wheelless.erase(wheelless.find("<WHEELS>"), wheelless.find("</WHEELS>") + 9 - wheelless.find("<WHEELS>"));
    auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    mFiles.overlay({
        {"vehicles/physics/cut.xml", bytes(whole.substr(0, whole.size() / 2))},
        {"vehicles/physics/junk.xml", mFiles.junk(2048)},
        {"vehicles/physics/wheelless.xml", bytes(wheelless)},
    });
    const struct
    {
        const char* file;
        const char* problem; // after "<file>: "; null: begins "not XML ("
    } cases[] = {
        {"vehicles/physics/absent.xml", "missing"},
        {"vehicles/physics/cut.xml", nullptr},
        {"vehicles/physics/junk.xml", nullptr},
        {"vehicles/physics/wheelless.xml", "no WHEELS with a WHEEL"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        startStory(race_test::cRaceDataFiles::catalogs("vehicles/physics/buggy.xml", c.file));
        ASSERT_TRUE(mRace->isRefused());
        const std::string prefix = std::string("the car HAY BUGGY could not be built from \"") + c.file + "\": ";
        const std::string problem = mRace->getRefusal().substr(std::min(prefix.size(), mRace->getRefusal().size()));
        EXPECT_EQ(mRace->getRefusal().substr(0, prefix.size()), prefix);
        if (c.problem)
            EXPECT_EQ(problem, c.problem);
        else
            EXPECT_EQ(problem.rfind("not XML (", 0), 0u) << problem;
        expectRefused(mRace->getRefusal());
        EXPECT_EQ(mLog->count("Car refused: vehicle definition " + std::string(c.file) + ": " + problem), 1u);
        frames(2);
    }
}

// The race from the catalogs: without the driven car's record there is no race; without the story
// track's record the first track is raced, as the track select would have offered it.
TEST_F(RaceDataTest, CatalogsWithoutTheCarOrTheTrack)
{
    startStory(race_test::cRaceDataFiles::catalogs("<VEHICLE id=\"0\"", "<VEHICLE id=\"90\""));
    expectRefused("vehicle 0 is not in the catalog \"vehicles/vehicles.xml\"");
    frames(2);

    startStory(race_test::cRaceDataFiles::catalogs("", "", "\"1\":", "\"91\":"));
    EXPECT_FALSE(mRace->isRefused()) << mRace->getRefusal();
    ASSERT_NE(mRace->getCar(), nullptr);
    EXPECT_STREQ(mRace->getTheme(), "green");
}

// Level actors from their templates: a level that names templates of a package the library could
// not read is refused, naming the first template it lacks.
TEST_F(RaceDataTest, ALevelWhoseTemplatesAreMissingIsRefused)
{
    std::string project = mFiles.builtText("levels/project.json");
    project.replace(project.find("packages/green.json"), 19, "packages/absent.json");
    mFiles.overlay({{"levels/project.json", std::vector<uint8_t>(project.begin(), project.end())}});
    mLibrary.reset();
    {
        testing_support::LogCapture log;
        mLibrary = std::make_unique<cLevelLibrary>("levels/project.json");
        EXPECT_EQ(mLibrary->getProblems(), std::vector<std::string>{"levels/packages/absent.json: missing"});
        EXPECT_EQ(log.count("Level data levels/packages/absent.json: missing"), 1u);
    }

    startStory(race_test::cRaceDataFiles::catalogs());
    ASSERT_TRUE(mRace->isRefused());
    EXPECT_EQ(mRace->getRefusal().rfind("level levels/tracks/level2.lvl: unknown node template \"green:", 0), 0u)
        << mRace->getRefusal();
    expectRefused(mRace->getRefusal());
}
