#include "game/levels/tests/TrackTestSupport.h"

#include "game/levels/cNode.h"
#include "testing/FileText.h"
#include "testing/LogCapture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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
        std::vector<render_test::sImage> shots;
        for (int level = 0; level < 3; ++level)
        {
            if (level < 2)
                mLevel->destroySunLight();
            else
                mLevel->applyEnvironment();
            placeCamera(kGraphicsLevels[level], t.z, 15.0f);
            shots.push_back(shoot(std::string("TrackTest.") + t.theme + "_level" + std::to_string(level) + ".png"));
        }
        // Each level shows what the one below does not: level 1 its colour grading and bloom, level 2
        // the same picture with the shadows of the hills and props (darker only, never brighter).
        auto compare = [](const render_test::sImage& below, const render_test::sImage& above) {
            std::array<int, 2> darkerBrighter{0, 0};
            for (size_t i = 0; i + 3 < below.pixels.size() && i + 3 < above.pixels.size(); i += 4)
            {
                const int b = below.pixels[i] + below.pixels[i + 1] + below.pixels[i + 2];
                const int a = above.pixels[i] + above.pixels[i + 1] + above.pixels[i + 2];
                darkerBrighter[0] += a + 30 < b ? 1 : 0;
                darkerBrighter[1] += a > b + 30 ? 1 : 0;
            }
            return darkerBrighter;
        };
        const int pixels = 960 * 640;
        const std::array<int, 2> graded = compare(shots[0], shots[1]), shadowed = compare(shots[1], shots[2]);
        EXPECT_GT(graded[0] + graded[1], pixels / 10) << "level 1 against level 0";
        EXPECT_GT(shadowed[0], pixels / 1000) << "shadowed pixels at level 2";
        EXPECT_LT(shadowed[1], pixels / 1000) << "pixels brighter at level 2 than at level 1";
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
        // The opaque geometry: its own command, or the main light's loop that draws it (shadows).
        size_t opaqueAt = text.find("<DrawGeometry context=\"AMBIENT\"");
        if (opaqueAt == std::string::npos)
            opaqueAt = text.find("<DoForwardLightLoop2");
        const size_t skyAt = text.find(skyLine);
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

// The winter fog reaches full strength at 450 m along the curve (d / 450)^1.2: a scenery wall 300 m
// away keeps (1 - 0.615) of its own colour. Three copies of the background tile's dirt wall, scaled
// with their distance so each fills the same part of the view, stand 30, 300 and 520 m away; the
// wall's own lit colour comes from the near one (fog 0.024 there) and gives the others' by hand.
// (Worked out at medium precision in the fragment shader, the squared distance overflowed past
// 256 m and everything beyond was full fog.)
TEST_F(TrackTest, FogFollowsItsCurveToTheFullFogDistance)
{
    ASSERT_TRUE(loadLevel("levels/tracks/level9.lvl"));
    mLevel->applyEnvironment();
    mLevel->destroySunLight();
    Tesk::cRenderResourceModel tileModel("levels/themes/winter/background.h3d", 0);
    tileModel.loadNow();
    ASSERT_TRUE(tileModel.isLoaded());
    placeCamera(kGraphicsLevels[0], 100.0f, 0.0f);
    const Tesk::float3 eye{0.0f, 1000.0f, 0.0f};
    mCamera->setTransformMatrix(Tesk::makeLookAtMatrix(eye, Tesk::float3{1.0f, 1000.0f, 0.0f}, {0, 1, 0}).m);

    const struct
    {
        float distance, elevation;
    } walls[] = {{30.0f, 0.26f}, {300.0f, 0.0f}, {520.0f, -0.26f}};
    std::vector<std::unique_ptr<Tesk::cRenderNodeModel>> tiles;
    std::array<float, 2> at[3];
    for (int i = 0; i < 3; ++i)
    {
        // The wall: the tile's -x face, blocks 40-54 high (160-216 units), 256 units long; its
        // middle at 188 units, 128 along.
        const float s = walls[i].distance / 300.0f;
        const Tesk::float3 p{eye.x + walls[i].distance * std::cos(walls[i].elevation),
                             eye.y + walls[i].distance * std::sin(walls[i].elevation), eye.z};
        tiles.push_back(std::make_unique<Tesk::cRenderNodeModel>(mWorld->getRenderWorld(), tileModel));
        tiles.back()->setTransform(p.x, p.y - 188.0f * s, p.z - 128.0f * s, 0, 0, 0, s, s, s);
        at[i] = screen(p);
    }
    const render_test::sImage shot = shoot("TrackTest.FogCurve.png");
    // The mean colour of a patch around a point of the picture.
    auto mean = [&](const std::array<float, 2>& c) {
        std::array<double, 3> sum{0, 0, 0};
        int n = 0;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -24; dx <= 24; ++dx, ++n)
            {
                const std::array<int, 3> p = shot.at(c[0] + float(dx) / 960.0f, c[1] + float(dy) / 640.0f);
                for (int k = 0; k < 3; ++k)
                    sum[size_t(k)] += p[size_t(k)];
            }
        for (double& v : sum)
            v /= n;
        return sum;
    };
    const double fogColor[3] = {0xcf, 0xdc, 0xe8};
    auto fogAt = [](float d) { return std::pow(std::min(d / 450.0, 1.0), 1.2); };
    const std::array<double, 3> near = mean(at[0]);
    for (int i = 1; i < 3; ++i)
    {
        SCOPED_TRACE(walls[i].distance);
        const std::array<double, 3> got = mean(at[i]);
        for (int k = 0; k < 3; ++k)
        {
            const double lit = (near[size_t(k)] - fogAt(30.0f) * fogColor[k]) / (1.0 - fogAt(30.0f));
            const double expected = lit + (fogColor[k] - lit) * fogAt(walls[i].distance);
            EXPECT_NEAR(got[size_t(k)], expected, 4.0) << "channel " << k;
        }
    }
    // The wall is far from the fog's colour itself, so the check above tells the curve apart.
    EXPECT_GT(std::abs(near[0] - fogColor[0]) + std::abs(near[1] - fogColor[1]) + std::abs(near[2] - fogColor[2]), 150);
}

// The background tiles lie end to end along the track, and where two meet no seam shows. A camera
// beside the track in the plane where two tiles meet, looking straight along +x, sees that plane
// as the picture's middle column at every depth (960 wide: between columns 479 and 480). Across
// it the picture changes no more than across the middle column of the same view from the planes
// of block edges inside a tile (which also lie on that column at every depth), and nowhere does the
// sky show through it between scenery on both sides.
TEST_F(TrackTest, BackgroundTilesMeetWithoutASeam)
{
    const struct
    {
        const char* theme;
        const char* file;
    } tracks[] = {{"green", "levels/tracks/level1.lvl"},
                  {"sahara", "levels/tracks/level5.lvl"},
                  {"winter", "levels/tracks/level9.lvl"}};
    for (const auto& t : tracks)
    {
        SCOPED_TRACE(t.theme);
        ASSERT_TRUE(loadLevel(t.file));
        mLevel->applyEnvironment();
        mLevel->destroySunLight();
        ground()->setBuildMode(cLevelComponent_Heightmap::kBuildRace);
        for (const auto& component : mLevel->getComponents())
            component->build();
        ASSERT_GE(ground()->getBackgroundCount(), 4u);
        float box[6] = {};
        ground()->getBackground(2)->getWorldAABB(&box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
        const float seam = box[5];
        float next[6] = {};
        ground()->getBackground(3)->getWorldAABB(&next[0], &next[1], &next[2], &next[3], &next[4], &next[5]);
        ASSERT_NEAR(next[2], seam, 0.02f) << "the next tile starts where this one ends";
        placeCamera(kGraphicsLevels[0], seam, 0.0f);
        const float eyeY = ground()->getHeightfield()->getHeight(seam) + 4.0f;
        const int w = 960, h = 640;

        // Summed over the rows, the colour change between the columns two to the left and one to the
        // right of the middle boundary.
        auto across = [&](const render_test::sImage& shot) {
            long sum = 0;
            for (int y = 0; y < h; ++y)
                for (int k = 0; k < 3; ++k)
                    sum += std::abs(int(shot.pixels[(size_t(y) * w + w / 2 - 2) * 4 + size_t(k)]) -
                                    int(shot.pixels[(size_t(y) * w + w / 2 + 1) * 4 + size_t(k)]));
            return sum;
        };
        auto shootFrom = [&](float z, const std::string& png) {
            mCamera->setTransform(-9.0f, eyeY, z, 0.0f, -90.0f * 0.017453292f, 0.0f, 1, 1, 1);
            return shoot(png, w, h);
        };
        const render_test::sImage atSeam = shootFrom(seam, std::string("TrackTest.BackgroundSeam_") + t.theme + ".png");
        long inside = 0;
        for (const float blocks : {8.0f, 16.0f, 24.0f, 32.0f, 40.0f})
            inside = std::max(inside, across(shootFrom(seam - 4.0f * blocks, "")));
        EXPECT_LT(across(atSeam), inside + inside / 4) << "the change across the seam against block edges inside";

        // With the tiles hidden the sky (or whatever lies behind them) shows: a pixel of the middle
        // columns that keeps that colour, between neighbours 3 columns away that do not, is a gap.
        for (size_t i = 0; i < ground()->getBackgroundCount(); ++i)
            ground()->getBackground(i)->setFlags(15, true);
        const render_test::sImage bare = shootFrom(seam, "");
        for (size_t i = 0; i < ground()->getBackgroundCount(); ++i)
            ground()->getBackground(i)->setFlags(2, true); // as the build left them
        auto scenery = [&](int x, int y) {
            int d = 0;
            for (size_t k = 0; k < 3; ++k)
                d += std::abs(int(atSeam.pixels[(size_t(y) * w + size_t(x)) * 4 + k]) -
                              int(bare.pixels[(size_t(y) * w + size_t(x)) * 4 + k]));
            return d > 6;
        };
        int scenic = 0, gaps = 0;
        for (int y = 0; y < h; ++y)
        {
            if (!scenery(w / 2 - 4, y) || !scenery(w / 2 + 3, y))
                continue;
            ++scenic;
            for (int x = w / 2 - 1; x <= w / 2; ++x)
                gaps += scenery(x, y) ? 0 : 1;
        }
        EXPECT_GT(scenic, h / 4) << "rows with scenery on both sides of the seam";
        EXPECT_EQ(gaps, 0) << "pixels of the seam through which what lies behind the tiles shows";
    }
}
