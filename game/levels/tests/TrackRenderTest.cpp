#include "game/levels/tests/TrackTestSupport.h"

#include "game/levels/cNode.h"
#include "testing/LogCapture.h"

using namespace track_test;

TEST_F(TrackTest, ScreenshotsOfEachThemeAtEachGraphicsLevel)
{
    const struct
    {
        const char* theme;
        const char* file;
        float z;
    } tracks[] = {{"green", "levels/tracks/level1.lvl", 150.0f},
                  {"sahara", "levels/tracks/level5.lvl", 200.0f},
                  {"winter", "levels/tracks/level9.lvl", 260.0f}};
    for (const auto& t : tracks)
    {
        SCOPED_TRACE(t.theme);
        ASSERT_TRUE(loadLevel(t.file));
        mLevel->applyEnvironment();
        ground()->setBuildMode(cLevelComponent_Heightmap::kBuildRace);
        for (const auto& component : mLevel->getComponents())
            component->build();
        for (uint32_t i = 0; i < ground()->getSegmentCount(); ++i)
            if (ground()->getSegment(i).start < t.z + 120.0f && ground()->getSegment(i).start > t.z - 120.0f)
                ground()->showVoxelGround(i);
        for (const auto& node : mLevel->getNodes())
            node->create();
        for (int level = 0; level < 3; ++level)
        {
            if (level < 2)
                mLevel->destroySunLight();
            else
                mLevel->applyEnvironment();
            placeCamera(kGraphicsLevels[level], t.z, 15.0f);
            shoot(std::string("TrackTest.") + t.theme + "_level" + std::to_string(level) + ".png");
        }
    }
}
