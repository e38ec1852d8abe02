/*
 * Runs small track descriptions through the parser and compares error messages, sampled heights
 * and ground ids with values worked out by hand. One test carries a parsed track on through the
 * level writer and the game's reader, comparing what comes back with the source values. The last
 * one parses the real track files and judges their jumps without writing a level.
 */
#include "engine/core/cFileManager.h"
#include "game/levels/LevelData.h"
#include "game/levels/cHeightfield.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cNode.h"
#include "testing/Jumps.h"
#include "testing/TempDir.h"
#include "tools/lvl_writer/LevelWriter.h"
#include "tools/lvl_writer/TrackSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using tools::parseTrackSource;
using tools::sTrackSource;

namespace
{

// The check is an EXPECT because an ASSERT can only stand in a function that returns void. After a
// failed parse the caller still gets whatever was filled in, so heights may be shorter than it
// expects.
sTrackSource parsed(const std::string& text)
{
    sTrackSource track;
    std::string error;
    EXPECT_TRUE(parseTrackSource(text, track, error)) << error;
    return track;
}

} // namespace

TEST(TrackSource, BadLinesNameTheLineAndTheFault)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"theme green\nflat 10\nbump 4\n", "line 3: unknown command 'bump'"},
        {"theme green\nflat\n", "line 2: missing length"},
        {"theme green\nflat -3\n", "line 2: length must be above 0"},
        {"theme green\nramp 10 up\n", "line 2: bad rise 'up'"},
        {"theme green\nflat 10 20\n", "line 2: unexpected '20' after 'flat'"},
        {"theme green\nflat 10\nspacing 2\n", "line 3: 'spacing' comes before the profile"},
        {"theme green\nground 300\nflat 10\n", "line 2: ground ids are whole numbers from 0 to 255"},
        {"theme green\nground 1 at 20\nflat 10\n", "line 2: 'ground ID' or 'ground ID from DISTANCE'"},
        {"theme green\nflat 10\nplace tree 5\n", "line 3: 'place' needs a template as package:name"},
        {"theme green\nflat 10\nplace main:tree 5 size=2\n", "line 3: unknown option 'size'"},
        {"theme green\nflat 10\nplace main:tree 50\n", "line 3: the distance lies off the track"},
        {"theme green\npoints\n10 1\n5 2\nend\n", "line 4: point distances must grow"},
        {"theme green\npoints\n10 1\n", "line 3: 'points' without 'end'"},
        {"flat 10\n", "no theme"},
        {"theme green\n", "no profile"},
        {"theme green\nlength 100\nflat 90\n", "the profile is 90.000000 long, 'length' says 100.000000"},
    };
    for (const auto& c : cases)
    {
        sTrackSource track;
        std::string error;
        EXPECT_FALSE(parseTrackSource(c.text, track, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(TrackSource, PiecesFollowEachOtherWithTheirShapes)
{
    // Worked out by hand from each piece's formula, the cursor starting at height 2.
    const sTrackSource track = parsed("theme green\n"
                                      "start 2\n"
                                      "flat 10          # 0..10 at 2\n"
                                      "ramp 10 5        # 10..20 up to 7, 0.5 a unit\n"
                                      "hill 20 4        # 20..40: 7 + 4 (1 - cos) / 2, top at 30\n"
                                      "slope 10 -6      # 40..50 down to 1, smoothstep\n"
                                      "jump 10 3 4      # 50..61: 1 + 3 u^2, the lip at 60, 4 lower at 61\n"
                                      "flat 9           # 61..70 at 0\n");
    // 10 + 10 + 20 + 10 + 11 + 9 units at spacing 1 make 70 samples; the jump takes 11 because its
    // drop uses one unit past the lip. An ASSERT, since the table below indexes up to 69.
    ASSERT_EQ(track.heights.size(), 70u);
    EXPECT_EQ(track.theme, "green");
    // Covers the joints as well as points inside the pieces. At 25 the hill is a quarter through:
    // 7 + 4 (1 - cos 90 degrees) / 2 = 9. At 55 the jump has u = 0.5: 1 + 3 x 0.25 = 1.75.
    const struct
    {
        int i;
        float h;
    } expected[] = {{0, 2.0f},  {9, 2.0f},  {10, 2.0f}, {14, 4.0f},  {20, 7.0f}, {25, 9.0f}, {30, 11.0f}, {35, 9.0f},
                    {40, 7.0f}, {45, 4.0f}, {50, 1.0f}, {55, 1.75f}, {60, 4.0f}, {61, 0.0f}, {69, 0.0f}};
    for (const auto& e : expected)
        EXPECT_NEAR(track.heights[size_t(e.i)], e.h, 1e-4f) << "sample " << e.i;
}

TEST(TrackSource, ControlPointsNeverOvershootAndNoiseRepeats)
{
    const sTrackSource points = parsed("theme winter\npoints\n20 6\n40 6\n60 0\nend\n");
    ASSERT_EQ(points.heights.size(), 60u);
    EXPECT_NEAR(points.heights[20], 6.0f, 1e-5f);
    // A curve that averaged the slopes on both sides of a point would bulge above 6 here, tilted
    // by the climb before and the fall after.
    for (int i = 20; i <= 40; ++i)
        EXPECT_NEAR(points.heights[size_t(i)], 6.0f, 1e-5f) << "the plateau between equal points stays level: " << i;
    for (int i = 1; i < 20; ++i)
        EXPECT_GE(points.heights[size_t(i)], points.heights[size_t(i - 1)]) << "a climb never dips: " << i;

    const char* noisy = "theme sahara\nstart 3\nnoise 200 2 25 %d\n";
    char text[64];
    std::snprintf(text, sizeof(text), noisy, 7);
    const sTrackSource a = parsed(text), b = parsed(text);
    // Only the last number changes, so any difference in c comes from it alone.
    std::snprintf(text, sizeof(text), noisy, 8);
    const sTrackSource c = parsed(text);
    EXPECT_EQ(a.heights, b.heights);
    EXPECT_NE(a.heights, c.heights);
    EXPECT_FLOAT_EQ(a.heights[0], 3.0f);
    float low = 1e9f, high = -1e9f;
    for (float h : a.heights)
    {
        low = std::min(low, h);
        high = std::max(high, h);
    }
    // Start 3 and amplitude 2 bound the heights to 3 - 2 = 1 and 3 + 2 = 5. A flat line would meet
    // both bounds, hence the check on the spread.
    EXPECT_GE(low, 1.0f);
    EXPECT_LE(high, 5.0f);
    EXPECT_GT(high - low, 0.5f);
}

TEST(TrackSource, GroundIdsPerSegment)
{
    // A segment takes the id in force where it starts. 32 is the start of segment 2, so 5 applies
    // from there; 90 falls inside segment 5 (80 to 96), so 7 waits for segment 6 at 96.
    const sTrackSource track =
        parsed("theme green\nsegment 16\nflat 100\nground 2\nground 5 from 32\nground 7 from 90\n");
    // 100 units of 16-unit segments: 7 segments starting at 0, 16, ..., 96.
    EXPECT_EQ(track.groundIds, (std::vector<int32_t>{2, 2, 5, 5, 5, 5, 7}));
}

// The level the tool writes, read back by the game's own reader: profile, theme, ground ids and
// placements with their rotations.
TEST(LevelWriter, TheGameReadsBackWhatTheToolWrote)
{
    testing_support::TempDir data;
    data.write("levels/project.json", R"({"packages": {"main": "main.json"}})");
    data.write("levels/main.json",
               R"({"node_templates": {"props": {"tree": {"type": "mesh"}, "rock": {"type": "mesh"}}}})");
    data.write("levels/themes.json", R"({"Theme": {"name": "green", "Environment": {"name": "green"}}})");
    Tesk::cFileManager files(data.path(), 0);
    cLevelLibrary library("levels/project.json");
    cLevelComponent::registerClass();
    cLevelComponent_Heightmap::registerClass();

    // Trees and rocks alternate so that grouping by template really changes the order. The first
    // tree sets every option except profile.
    const sTrackSource track = parsed("theme green\nstart 1\nflat 20\nhill 40 6\nflat 40\n"
                                      "ground 3\nground 9 from 48\n"
                                      "place main:tree 30 x=5 dy=0.5 yaw=40 pitch=10 roll=-20 scale=1.5\n"
                                      "place main:rock 70 x=-4\n"
                                      "place main:tree 10 yaw=180\n"
                                      "place main:rock 35 dy=0.25 profile=1\n");
    const std::vector<uint8_t> bytes = tools::writeLevel(track);

    cLevel level(nullptr);
    ASSERT_TRUE(level.loadFromMemory(bytes.data(), uint32_t(bytes.size())));
    auto* ground = static_cast<cLevelComponent_Heightmap*>(level.findComponent(cLevelComponent_Heightmap::sClass));
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->getThemeName(), "green");
    EXPECT_EQ(ground->getGroundIds(), track.groundIds);
    ASSERT_NE(ground->getHeightfield(), nullptr);
    ASSERT_EQ(ground->getHeightfield()->getCount(), track.heights.size());
    // Half of one 16-bit step over the height range 1 to 7, about 0.000046: the most that rounding
    // to the nearest step can move a sample. The factor 1.01 below leaves room for float error.
    const float step = (7.0f - 1.0f) / 65535.0f / 2.0f;
    for (size_t i = 0; i < track.heights.size(); ++i)
        ASSERT_NEAR(ground->getHeightfield()->getSamples()[i], track.heights[i], step * 1.01f) << i;

    // Nodes come grouped by template in order of first use.
    ASSERT_EQ(level.getNodes().size(), 4u);
    // Both trees come before both rocks, so placement 2 precedes placement 1. The fourth node
    // stays out of the loop because it stands on the profile, where its height is not
    // placementGroundHeight plus dy.
    const tools::sTrackPlacement* order[] = {&track.placements[0], &track.placements[2], &track.placements[1]};
    for (size_t i = 0; i < 3; ++i)
    {
        const cNode& node = *level.getNodes()[i];
        const tools::sTrackPlacement& p = *order[i];
        EXPECT_FLOAT_EQ(node.getPosition().x, p.x);
        EXPECT_FLOAT_EQ(node.getPosition().y, tools::placementGroundHeight(track, p.distance) + p.dy);
        EXPECT_FLOAT_EQ(node.getPosition().z, p.distance);
        EXPECT_FLOAT_EQ(node.getScale(), p.scale);
        Tesk::float4 want = tools::placementRotation(p);
        // q and -q are the same rotation, so the expected one is turned to the sign with w not
        // negative before the components are compared.
        if (want.w < 0.0f)
            want = Tesk::float4{-want.x, -want.y, -want.z, -want.w};
        const Tesk::float4 got = node.getRotation();
        EXPECT_NEAR(got.x, want.x, 1e-6f);
        EXPECT_NEAR(got.y, want.y, 1e-6f);
        EXPECT_NEAR(got.z, want.z, 1e-6f);
        EXPECT_NEAR(got.w, want.w, 1e-6f);
    }
    // The hill (20 to 60) tops out at 40 at 7 and is halfway up, 4, at 30: the block at 30.x
    // lies between 4 and 5.6, so the tree stands on 4.
    EXPECT_FLOAT_EQ(tools::placementGroundHeight(track, 40.0f), 7.0f);
    EXPECT_FLOAT_EQ(tools::placementGroundHeight(track, 30.0f), 4.0f);
    // On the profile instead: 15 into the hill, 1 + 3 (1 - cos 135 degrees) = 6.1213, plus 0.25.
    EXPECT_NEAR(level.getNodes()[3]->getPosition().y, 6.3713f, 2e-3f);
}

// Every lip of every track the build bakes, story and challenge, seen as a point thrown off it under
// the race's gravity: some launch speed meets the landing at 10 m/s or less, the speeds that do
// make a band a player can hit (kMinBand wide), and a car rolling off at 3 m/s comes down no
// harder. Prints each lip.
TEST(TrackJumps, EveryLipOfEveryTrackCanBeLanded)
{
    constexpr float kRaceGravity = 11.81f;
    constexpr float kMinBand = 2.0f;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(TRACKS_SOURCE_DIR))
        if (entry.path().extension() == ".track")
            files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the printed list stable.
    std::sort(files.begin(), files.end());
    // Pins the count so that a missing file or a wrong folder cannot shrink the check unnoticed.
    // Adding a track means raising it.
    ASSERT_EQ(files.size(), 20u) << "twelve story and eight challenge tracks";
    int lips = 0;
    for (const auto& file : files)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        sTrackSource track;
        std::string error;
        ASSERT_TRUE(parseTrackSource(text.str(), track, error)) << file << ": " << error;
        // Built straight from the parsed samples, so the lips are judged on heights that have not
        // been rounded for a level file.
        const cHeightfield field(track.heights.data(), uint32_t(track.heights.size()), track.spacing);
        const auto ground = [&](float z) { return field.getHeight(z); };
        for (const testing_support::sLip& lip : testing_support::findLips(ground, track.length(), kRaceGravity))
        {
            ++lips;
            std::printf("%-18s lip at %6.1f m dropping %4.2f m: soft from %5.2f to %5.2f m/s, softest %5.2f m/s at "
                        "%5.2f m/s, rolling off %5.2f m/s\n",
                        file.filename().c_str(), lip.z, lip.drop, lip.bandLow, lip.bandHigh, lip.softest, lip.softestAt,
                        lip.rollOff);
            const std::string where = file.filename().string() + " at " + std::to_string(lip.z) + " m";
            EXPECT_TRUE(lip.landable) << where << ": no speed lands softer than " << lip.softest << " m/s";
            EXPECT_GE(lip.bandWidth(), kMinBand) << where;
            EXPECT_LE(lip.rollOff, testing_support::kHardLanding) << where << ": rolling off slowly";
        }
    }
    // The checks above run once per lip, so a search that found none would otherwise pass.
    EXPECT_GT(lips, 40) << "the tracks' jumps were found";
}
