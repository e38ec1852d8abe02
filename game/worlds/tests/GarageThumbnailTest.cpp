#include "engine/horde3d/Horde3D.h"
#include "engine/render/cRenderResources.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/cVoxelVolume.h"
#include "game/worlds/tests/FarmTestSupport.h"
#include "game/worlds/tests/RaceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using farm_test::FarmWorldTest;

namespace
{

// The 2 x 2 box filter and the flip against sums worked by hand: a 2 x 3 picture from a 4 x 6
// render (rows bottom first). The odd height's middle row keeps the alpha it was drawn with; the
// rows that swapped places are opaque.
TEST(GarageThumbnail, TheShotIsHalvedByABoxFilterAndTurnedUpright)
{
    const int w = 2, h = 3;
    std::vector<uint8_t> source(size_t(2 * w) * size_t(2 * h) * 4);
    // Pixel (x, y) of the render: red x + 10 y, green 7, blue 3 (x + y), alpha 100 + y.
    for (int y = 0; y < 2 * h; ++y)
        for (int x = 0; x < 2 * w; ++x)
        {
            uint8_t* p = &source[(size_t(y) * size_t(2 * w) + size_t(x)) * 4];
            p[0] = uint8_t(x + 10 * y);
            p[1] = 7;
            p[2] = uint8_t(3 * (x + y));
            p[3] = uint8_t(100 + y);
        }
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    cGameWorldGarage::reduceThumbnail(source.data(), w, h, out.data());
    // Output (x, row r from the top) comes from render block (2x, 2(h - 1 - r)).
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
        {
            const int by = 2 * (h - 1 - r), bx = 2 * x;
            // floor of the four pixels' mean, channel by channel.
            const int red = (4 * bx + 2 + 40 * by + 20) / 4;
            const int blue = (3 * (4 * bx + 4 * by + 4)) / 4;
            const int alpha = r == 1 ? (4 * 100 + 4 * by + 2) / 4 : 255;
            const uint8_t* o = &out[(size_t(r) * size_t(w) + size_t(x)) * 4];
            EXPECT_EQ(o[0], red) << x << "," << r;
            EXPECT_EQ(o[1], 7);
            EXPECT_EQ(o[2], blue) << x << "," << r;
            EXPECT_EQ(o[3], alpha) << x << "," << r;
        }
}

// The turn to the side view takes the shorter way: a car spinning at 450 degrees (90 modulo 360)
// turns to 270, one at 30 to -90; from 0.4 s on it stands at 270.
TEST(GarageThumbnail, TheCarTurnsTheShorterWayToTheSideView)
{
    struct Case
    {
        float start, elapsed, yaw;
    } cases[] = {
        {90.0f, 0.0f, 90.0f},
        {90.0f, 0.1f, 90.0f + 180.0f * 0.5f},
        {90.0f, 0.4f, 270.0f},
        {30.0f, 0.1f, -30.0f},
        {30.0f, 0.39f, 30.0f - 120.0f * std::sqrt(0.39f / 0.4f)},
        {300.0f, 0.1f, 285.0f},
        {30.0f, 0.7f, 270.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(cGameWorldGarage::thumbnailYaw(c.start, c.elapsed), c.yaw, 1e-3f) << c.start << " " << c.elapsed;
}

// A farm whose read-back of the shot fails.
class FailingShotWorld : public cGameWorldGarage
{
public:
    using cGameWorldGarage::cGameWorldGarage;
    int reads = 0;

protected:
    bool readThumbnailTarget(Tesk::cRenderResourceTexture&, int&, int&, int&, std::vector<uint8_t>&) override
    {
        ++reads;
        return false;
    }
};

class GarageThumbnailTest : public FarmWorldTest
{
protected:
    void onThumbnail(int32_t width, int32_t height, const uint8_t* pixels)
    {
        ++calls;
        gotWidth = width;
        gotHeight = height;
        picture.assign(pixels, pixels ? pixels + size_t(width) * size_t(height) * 4 : pixels);
    }
    void request(int32_t w, int32_t h)
    {
        mWorld->requestCarThumbnail(w, h, fastdelegate::MakeDelegate(this, &GarageThumbnailTest::onThumbnail));
    }
    // Engine frames (its main queue carries the request) and farm frames, 1/60 s each.
    void run(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            if (mWorld)
                mWorld->update(1.0f / 60.0f);
            mEngine->update(1.0f / 60.0f);
        }
    }
    // The share of the picture's pixels that pass the test.
    template <class F> float share(F test) const
    {
        int n = 0;
        for (size_t i = 0; i + 3 < picture.size(); i += 4)
            n += test(picture[i], picture[i + 1], picture[i + 2]) ? 1 : 0;
        return picture.empty() ? 0.0f : float(n) / float(picture.size() / 4);
    }

    int calls = 0;
    int32_t gotWidth = -1, gotHeight = -1;
    std::vector<uint8_t> picture;
};

// The car painted red all over: its thumbnail, 100 x 80, shows a good part of red and no grass (the
// farm is hidden for the shot), while the live view around it still shows the farm; the delegate
// runs once, after about 0.3 s of frames, and the car stands in the side view.
TEST_F(GarageThumbnailTest, TheThumbnailShowsTheCarInItsColoursWithoutTheFarm)
{
    cGameWorldGarage& world = makeWorld(2);
    frames(2);
    cActorVoxelVehicle* car = world.getCarActor();
    ASSERT_NE(car, nullptr);
    cVoxelVolume* body = car->getVoxelBody();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->getColorTable(), nullptr);
    const uint32_t red = 0x0000E0u;
    const int32_t entry = addColorTableEntry(body->getColorTable(), &red, 1, 1);
    ASSERT_GT(entry, 0);
    for (size_t i = 0; i < body->getVoxelCount(); ++i)
        if (body->getVoxels()[i] & kVoxelFlagBits)
            body->getVoxels()[i] = kVoxelSolid | 0x410000u | uint32_t(entry);
    body->updateFaceFlags();
    car->rebuildBodyModel();
    world.setCarYaw(450.0f);

    request(100, 80);
    run(18);
    EXPECT_EQ(calls, 0) << "the turn takes 0.3 s of frames";
    EXPECT_NEAR(world.getCarYaw(), 270.0f, 1e-3f);
    run(3);
    ASSERT_EQ(calls, 1);
    run(30);
    EXPECT_EQ(calls, 1) << "once only";
    EXPECT_EQ(gotWidth, 100);
    EXPECT_EQ(gotHeight, 80);
    ASSERT_EQ(picture.size(), 100u * 80u * 4u);
    EXPECT_EQ(world.getPendingThumbnails(), 0u);

    // Top row first; written for a person to look at (the file writer wants the bottom row first).
    std::vector<uint8_t> bottomUp(picture.size());
    for (int y = 0; y < 80; ++y)
        std::copy_n(&picture[size_t(79 - y) * 400], 400, &bottomUp[size_t(y) * 400]);
    testing_support::writePng("GarageThumbnail.RedCar.png", 100, 80, bottomUp);

    EXPECT_GT(share([](int r, int g, int b) { return r > 90 && r > 2 * g && r > 2 * b; }), 0.08f);
    EXPECT_LT(share([](int r, int g, int b) { return g > r + 15 && g > b + 15; }), 0.01f) << "no grass";
    for (size_t i = 3; i < picture.size(); i += 4)
        ASSERT_EQ(picture[i], 255) << "pixel " << i / 4;
    const render_test::sImage live = race_test::shootRace(world, "GarageThumbnail.LiveView.png");
    int grass = 0;
    for (size_t i = 0; i + 3 < live.pixels.size(); i += 4)
        grass += live.pixels[i + 1] > live.pixels[i] + 15 && live.pixels[i + 1] > live.pixels[i + 2] + 15;
    EXPECT_GT(grass, 960 * 640 / 50) << "the farm is shown again after the shot";
}

// A failed read-back calls the delegate with (0, 0, null), once, and releases the shot's texture:
// the next request of another world can make it again and gets its picture.
TEST_F(GarageThumbnailTest, AFailedReadBackGivesNothingAndReleasesTheTexture)
{
    mWorld.reset();
    mWorld = std::make_unique<FailingShotWorld>(&mDock, &mApp);
    mDock.world = mWorld.get();
    frames(2);
    request(100, 80);
    run(25);
    EXPECT_EQ(static_cast<FailingShotWorld*>(mWorld.get())->reads, 1);
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(gotWidth, 0);
    EXPECT_EQ(gotHeight, 0);
    EXPECT_TRUE(picture.empty());
    // The render root lets go of what nobody holds.
    run(1);
    EXPECT_EQ(h3dFindResourceByName(H3DResTypes::Texture, "thumbnail_shot"), 0);

    makeWorld(0);
    frames(2);
    request(40, 30);
    run(25);
    ASSERT_EQ(calls, 2);
    EXPECT_EQ(gotWidth, 40);
    EXPECT_EQ(gotHeight, 30);
    EXPECT_EQ(picture.size(), 40u * 30u * 4u);
}

// Requests side by side are each answered once, in their own sizes. A world deleted while its
// requests wait takes them with it: no call, and the engine's frames after it run without them.
TEST_F(GarageThumbnailTest, EachRequestIsAnsweredOnceOrDroppedWithItsWorld)
{
    makeWorld(0);
    frames(2);
    std::vector<int32_t> widths;
    auto record = [&](int n) {
        for (int i = 0; i < n; ++i)
        {
            const int before = calls;
            run(1);
            if (calls > before)
                widths.push_back(gotWidth);
        }
    };
    request(30, 20);
    run(3);
    request(40, 30);
    record(40);
    EXPECT_EQ(widths, (std::vector<int32_t>{30, 40}));
    EXPECT_EQ(mWorld->getPendingThumbnails(), 0u);

    calls = 0;
    request(100, 80);
    request(50, 40);
    run(5);
    EXPECT_EQ(mWorld->getPendingThumbnails(), 2u);
    mWorld.reset();
    mDock.world = nullptr;
    run(40);
    EXPECT_EQ(calls, 0);
}

} // namespace
