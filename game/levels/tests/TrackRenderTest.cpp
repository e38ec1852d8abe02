#include "game/levels/tests/TrackTestSupport.h"

#include "game/levels/cNode.h"
#include "testing/FileText.h"
#include "testing/LogCapture.h"

#include <cstdlib>
#include <string>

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

// The pipelines draw the skydome after the opaque scene (its box holds the eye, so in the scene's
// front-to-back order it came first and was shaded under everything): the picture at each graphics
// level is the one the sky drawn first gives, clouds in front of the dome included, and the sky
// fills the top of it.
TEST_F(TrackTest, TheSkyDrawnAfterTheSceneLooksAsDrawnFirst)
{
    ASSERT_TRUE(loadLevel("levels/tracks/level9.lvl"));
    mLevel->applyEnvironment();
    ground()->setBuildMode(cLevelComponent_Heightmap::kBuildRace);
    for (const auto& component : mLevel->getComponents())
        component->build();
    const float z = 260.0f;
    for (uint32_t i = 0; i < ground()->getSegmentCount(); ++i)
        if (ground()->getSegment(i).start < z + 120.0f && ground()->getSegment(i).start > z - 120.0f)
            ground()->showVoxelGround(i);
    for (const auto& node : mLevel->getNodes())
        node->create();
    for (int level = 0; level < 3; ++level)
    {
        SCOPED_TRACE(kGraphicsLevels[level].pipelineName);
        if (level < 2)
            mLevel->destroySunLight();
        else
            mLevel->applyEnvironment();
        placeCamera(kGraphicsLevels[level], z, 15.0f);
        const render_test::sImage last = shoot("TrackTest.SkyLast_level" + std::to_string(level) + ".png");
        int sky = 0;
        for (float x = 0.05f; x < 1.0f; x += 0.1f)
            sky += last.brightness(x, 0.95f) > 150;
        EXPECT_EQ(sky, 10) << "the sky across the top of the picture";

        // The same pipeline with the sky's command moved in front of the opaque geometry's.
        const std::string file =
            std::string(PEXARO_DATA_DIR) + "/engine/horde3d/pipelines/" + kGraphicsLevels[level].pipelineName;
        const std::string text = testing_support::readFileText(file);
        const std::string skyLine = "      <DrawGeometry context=\"SKY\" class=\"~Translucent\"/>\n";
        const size_t skyAt = text.find(skyLine), opaqueAt = text.find("<DrawGeometry context=\"AMBIENT\"");
        ASSERT_NE(skyAt, std::string::npos);
        ASSERT_NE(opaqueAt, std::string::npos);
        ASSERT_LT(opaqueAt, skyAt);
        std::string skyFirst = text;
        skyFirst.erase(skyAt, skyLine.size());
        skyFirst.insert(skyFirst.rfind('\n', opaqueAt) + 1, skyLine);
        h3dUnloadResource(mPipeline->getHandle());
        ASSERT_TRUE(h3dLoadResource(mPipeline->getHandle(), skyFirst.c_str(), int(skyFirst.size() + 1)));
        const render_test::sImage first = shoot("");
        h3dUnloadResource(mPipeline->getHandle());
        ASSERT_TRUE(h3dLoadResource(mPipeline->getHandle(), text.c_str(), int(text.size() + 1)));

        ASSERT_EQ(first.pixels.size(), last.pixels.size());
        int differing = 0;
        for (size_t i = 0; i + 4 <= last.pixels.size(); i += 4)
            differing += std::abs(first.pixels[i] - last.pixels[i]) +
                             std::abs(first.pixels[i + 1] - last.pixels[i + 1]) +
                             std::abs(first.pixels[i + 2] - last.pixels[i + 2]) >
                         6;
        EXPECT_EQ(differing, 0);
    }
}
