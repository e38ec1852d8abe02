// The farm's life: the walk map read into cells, the avatar's ways between the farm's spots, animals
// that get hungry and are fed, and the pickups they leave.
#include "engine/core/cConfig.h"
#include "engine/core/cUserStorage.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/render/cRenderNode.h"
#include "game/actors/cActorAnimal.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/cMessageBox.h"
#include "game/worlds/tests/FarmTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

using farm_test::FarmWorldTest;

// A white RGB picture with dark pixels where the test puts them.
struct Picture
{
    int32_t width, height;
    std::vector<uint8_t> rgb;
    Picture(int32_t w, int32_t h) : width(w), height(h), rgb(size_t(w) * size_t(h) * 3, 255) {}
    void dark(int32_t x, int32_t y) { std::fill_n(rgb.begin() + (size_t(y) * size_t(width) + size_t(x)) * 3, 3, 0); }
    // n dark pixels in the 8 x 8 block whose top-left pixel is (x, y).
    void darkBlock(int32_t x, int32_t y, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            dark(x + i % 8, y + i / 8);
    }
};

using FarmLifeTest = FarmWorldTest;

TEST_F(FarmLifeTest, TheWalkMapIsReadInWholeBlocksIntoTheGridOnly)
{
    cGameWorldGarage& world = makeWorld();
    struct Case
    {
        const char* what;
        int32_t width, height;
        size_t cells;
    };
    const Case cases[] = {
        {"the farm's size", 256, 256, 32 * 32},
        // Rows below the grid's last (taller than 264 pixels) are not the grid's.
        {"taller than the grid", 256, 520, 32 * 33},
        // The partial block row at the bottom is not read.
        {"a height not a multiple of 8", 256, 262, 32 * 32},
        {"wider than the grid: the extra strips all give cell x 0", 512, 64, 64 * 8},
        {"a width not a multiple of 8", 252, 256, 0},
        {"empty", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Picture map(c.width, c.height);
        world.readWalkMap(map.rgb.data(), c.width, c.height);
        const std::vector<sGarageCell>& cells = world.getCells();
        EXPECT_EQ(cells.size(), c.cells);
        for (const sGarageCell& cell : cells)
        {
            ASSERT_TRUE(isGarageCell(cell.cellX, cell.cellY)) << cell.cellX << " " << cell.cellY;
            EXPECT_EQ(cell.blocked, 0);
        }
    }

    // The 256 x 256 map: the two right strips are both cell x 0, the two top rows both cell y 0, no
    // block is cell 31; a block of 6 dark pixels is free, of 7 blocked.
    Picture map(256, 256);
    map.darkBlock(120, 80, 6); // strip ending at 128: cell x 15; row 10: cell y 9
    map.darkBlock(128, 80, 7); // strip ending at 136: cell x 14
    map.darkBlock(248, 0, 64); // the top-right block: cell (0, 0), listed first
    world.readWalkMap(map.rgb.data(), 256, 256);
    const std::vector<sGarageCell>& cells = world.getCells();
    ASSERT_EQ(cells.size(), 1024u);
    EXPECT_EQ(std::make_pair(cells[0].cellX, cells[0].cellY), std::make_pair(0, 0));
    EXPECT_EQ(cells[0].blocked, 1);
    EXPECT_EQ(std::make_pair(cells[1].cellX, cells[1].cellY), std::make_pair(0, 0)) << "the second row is y 0 too";
    EXPECT_EQ(std::make_pair(cells[32].cellX, cells[32].cellY), std::make_pair(0, 0)) << "the second strip is x 0";
    int32_t largest = 0;
    for (const sGarageCell& cell : cells)
    {
        largest = std::max({largest, cell.cellX, cell.cellY});
        if (cell.cellX == 15 && cell.cellY == 9)
            EXPECT_EQ(cell.blocked, 0) << "6 dark pixels";
        if (cell.cellX == 14 && cell.cellY == 9)
            EXPECT_EQ(cell.blocked, 1) << "7 dark pixels";
        // Centres on the farm's grid.
        const Tesk::float3 centre = garageCellCentre(float(cell.cellX), float(cell.cellY), 0.0f);
        EXPECT_EQ(cell.position.x, centre.x);
        EXPECT_EQ(cell.position.z, centre.z);
    }
    EXPECT_EQ(largest, 30);
}

// The avatar's way between any two of the farm's spots (the animals' cells, its own, the car's walk
// target) with every building a reward can add standing: no cell of it lies under a building or on
// the fence lines.
TEST_F(FarmLifeTest, TheAvatarsWaysKeepOffEveryBuildingAndFence)
{
    mUserData->mGiftsEarned = mUserData->mGiftsOpened = cSingleton<cGameData>::mSingleton->getRewardCount() - 1;
    cGameWorldGarage& world = makeWorld();
    // Every building of every phase, in the farm's frame.
    struct Box
    {
        std::string name;
        float x0, z0, x1, z1;
    };
    std::vector<Box> buildings;
    for (const char* name :
         {"models/garage/House_Phase_A.h3d", "models/garage/House_Phase_B.h3d", "models/garage/House_Phase_C.h3d",
          "models/garage/Garage.h3d", "models/garage/VegetablePatch.h3d", "models/garage/Signpost.h3d",
          "models/garage/Windmill.h3d", "models/garage/Barn.h3d"})
    {
        world.addGarageObject(name, false);
        Tesk::cRenderNodeModel* node = world.findGarageObjectModel(name, false);
        ASSERT_NE(node, nullptr) << name;
        float x0, y0, z0, x1, y1, z1;
        node->getWorldAABB(&x0, &y0, &z0, &x1, &y1, &z1);
        // Eaves and sails overhang their walls by up to half a unit.
        buildings.push_back({name, x0 + 0.5f, z0 + 0.5f, x1 - 0.5f, z1 - 0.5f});
    }
    // The fences: the south one along z -22 from x -20 to 22, the west one along x -20.
    buildings.push_back({"south fence", -20.0f, -22.2f, 22.0f, -21.8f});
    buildings.push_back({"west fence", -20.2f, -22.0f, -19.8f, 17.0f});

    // Half the avatar's width.
    constexpr float kBody = 0.35f;
    std::set<std::pair<int32_t, int32_t>> spots;
    for (const auto& pair : cGameWorldGarage::kCellPairs)
        if (pair[0] != 0 || pair[1] != 0)
            spots.insert({pair[0], pair[1]});
    int32_t x = -1, y = -1;
    world.findWalkCellAt(cGameWorldGarage::kCarWalkTarget, x, y);
    spots.insert({x, y});
    world.findWalkCellAt(cGameWorldGarage::kAvatarSpot, x, y);
    spots.insert({x, y});

    cActorDriver* avatar = world.getAvatar();
    ASSERT_NE(avatar, nullptr);
    // The animals stand still for this: their cells are free ground.
    for (auto& row : world.getOccupancy())
        std::fill(std::begin(row), std::end(row), 0);
    int32_t ways = 0;
    for (const auto& from : spots)
        for (const auto& to : spots)
        {
            if (from >= to)
                continue;
            avatar->setCell(float(from.first), float(from.second));
            avatar->findPath(float(to.first), float(to.second));
            ASSERT_FALSE(avatar->getPath().empty()) << "no way from (" << from.first << ", " << from.second << ") to ("
                                                    << to.first << ", " << to.second << ")";
            ++ways;
            for (const auto& step : avatar->getPath())
            {
                const Tesk::float3 c = garageCellCentre(step.x, step.y, 0.0f);
                for (const Box& b : buildings)
                    EXPECT_FALSE(c.x + kBody > b.x0 && c.x - kBody < b.x1 && c.z + kBody > b.z0 && c.z - kBody < b.z1)
                        << "cell (" << step.x << ", " << step.y << ") under " << b.name;
            }
            for (auto& row : world.getOccupancy())
                std::fill(std::begin(row), std::end(row), 0);
        }
    EXPECT_GT(ways, 200);
}

// --- hunger and feeding ---

class FarmAnimalsTest : public FarmWorldTest
{
protected:
    testing_support::TempDir mConfigDir;
    std::unique_ptr<Tesk::cConfig> mConfig;

    // A farm with a pug, a pig and a cow of presented rewards.
    void SetUp() override
    {
        FarmWorldTest::SetUp();
        mConfig = std::make_unique<Tesk::cConfig>("config.dat", "salt", "salt2", Tesk::cUserStorage(mConfigDir.path()));
        std::vector<sRewardInfo> list;
        for (const char* type : {"0", "1", "3"})
        {
            sRewardInfo r;
            r.type = eRewardType::Animals;
            r.addAction(eRewardActionType::AddAnimals, type);
            list.push_back(r);
        }
        cSingleton<cGameData>::mSingleton->setRewards(list);
        mUserData->mGiftsOpened = mUserData->mGiftsEarned = 2;
        cSingleton<Tesk::cConfig>::mSingleton->setInt("feedTutorialDone", 0);
        makeWorld();
        ASSERT_EQ(mWorld->getAnimals().size(), 3u);
    }
    cActorAnimal* animal(int32_t type) const
    {
        for (const auto& a : mWorld->getAnimals())
            if (a && a->getType() == type)
                return a.get();
        return nullptr;
    }
};

TEST_F(FarmAnimalsTest, AnimalsGetHungryByTheirClocksAndTheFingerPointsAtTheFirst)
{
    // The first check, 0.1 s after the farm opens, lists every animal with the progress (as hungry
    // from now on); the next finds them hungry.
    frames(1, 0.1f);
    EXPECT_FALSE(animal(1)->isHungry());
    EXPECT_EQ(mWorld->getTutorialFinger(), nullptr);
    frames(1, 0.1f);
    EXPECT_FALSE(animal(cActorAnimal::kPug)->isHungry()) << "pugs are never hungry";
    EXPECT_TRUE(animal(1)->isHungry());
    EXPECT_TRUE(animal(cActorAnimal::kCow)->isHungry());
    Tesk::cSprite* finger = mWorld->getTutorialFinger();
    ASSERT_NE(finger, nullptr);
    EXPECT_EQ(finger->getParent(), mWorld->getEffectsLayout());
    // On the pig, the first hungry animal.
    Tesk::sGuiVec2 pig;
    ASSERT_TRUE(mWorld->effectsPoint(animal(1)->getPosition(), pig));
    EXPECT_NEAR(finger->getPosition().x, pig.x, 0.01f);
    EXPECT_NEAR(finger->getPosition().y, pig.y, 0.01f);
    EXPECT_TRUE(finger->getVisible());
    // Behind the camera it hides.
    sCameraPose away;
    const Tesk::float3 p = animal(1)->getPosition();
    away.setOrbit(p.x - 40.0f, 0.0f, p.z - 40.0f, 5.0f, 310.0f, 10.0f);
    mWorld->getCameraBlender().setPose(away);
    frames(1, 0.1f);
    EXPECT_FALSE(finger->getVisible());
}

TEST_F(FarmAnimalsTest, FeedingCostsOneCornAndWithoutCornOnlyTheBoxShows)
{
    frames(2, 0.1f);
    cActorAnimal* pig = animal(1);
    ASSERT_TRUE(pig->isHungry());

    // No corn: the granary box, nothing else.
    while (mUserData->spendCurrency(eCurrency::Corn, 1))
    {}
    mWorld->feedAnimal(pig);
    EXPECT_TRUE(pig->isHungry());
    cMessageBox* box = nullptr;
    Tesk::cWidget* root = cSingleton<Tesk::cGuiManager>::mSingleton->getRootWidget();
    for (size_t i = 0; i < root->getChildCount(); ++i)
        if (auto* b = dynamic_cast<cMessageBox*>(root->getChild(i)))
            box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(std::string(box->getTitleLabel()->getLocalizedText()), "GRANARY IS EMPTY \x02");
    EXPECT_STREQ(box->getText(), "FILL IT UP WITH CORN \x02 BY PLAYING!");
    ASSERT_EQ(box->getButtons().size(), 1u);
    box->removeFromParent();
    EXPECT_NE(mWorld->getTutorialFinger(), nullptr);

    // With corn: fed, one corn less, the lesson over for good.
    mUserData->addCurrency(eCurrency::Corn, 2);
    mWorld->feedAnimal(pig);
    EXPECT_FALSE(pig->isHungry());
    EXPECT_EQ(mUserData->getCurrency(eCurrency::Corn), 1u);
    EXPECT_EQ(mWorld->getTutorialFinger(), nullptr);
    EXPECT_EQ(cSingleton<Tesk::cConfig>::mSingleton->getIntOr("feedTutorialDone", 0), 1);
    EXPECT_FALSE(mUserData->isAnimalHungry(1, 0)) << "its clock starts again";
}

TEST_F(FarmAnimalsTest, PickupsPayByTheirKind)
{
    struct Case
    {
        int32_t kind, least, most;
    };
    const Case cases[] = {{0, 90, 179},    {1, 50, 99},   {2, 30, 59}, {3, 120, 239}, {4, 180, 359},
                          {5, 1000, 1000}, {6, 220, 439}, {7, 0, 0},   {-1, 0, 0}};
    for (const Case& c : cases)
        for (int i = 0; i < 20; ++i)
        {
            const int32_t coins = cGameWorldGarage::pickupCoins(c.kind);
            EXPECT_GE(coins, c.least) << c.kind;
            EXPECT_LE(coins, c.most) << c.kind;
        }

    // A fed animal's pickup lies in the world until a tap collects it (the rare one: 1000).
    const uint32_t coins = mUserData->getCurrency(eCurrency::Coins);
    mWorld->spawnEmote(cActorAnimal::kRareReward, animal(1)->getPosition());
    ASSERT_EQ(mWorld->getPickups().size(), 1u);
    frames(30, 1.0f / 30.0f);
    ASSERT_TRUE(mWorld->getPickups()[0]);
    const Tesk::sGuiVec2 at = onScreen(mWorld->getPickups()[0]->getPosition());
    tap(at.x, at.y);
    EXPECT_EQ(mUserData->getCurrency(eCurrency::Coins), coins + 1000);
    EXPECT_TRUE(mWorld->getPickups().empty());
    // Its coins rise from where it lay.
    Tesk::cMultiLabel* label = nullptr;
    for (size_t i = 0; i < mWorld->getEffectsLayout()->getChildCount(); ++i)
        if (auto* l = dynamic_cast<Tesk::cMultiLabel*>(mWorld->getEffectsLayout()->getChild(i)))
            label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getLocalizedText(), "\x01"
                                         "1000");
    EXPECT_TRUE(mDock.opened.empty()) << "the tap opened nothing";
}

} // namespace
