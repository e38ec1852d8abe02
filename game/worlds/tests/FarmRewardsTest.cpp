// The farm grown by rewards: the farm rebuilt from the presented rewards, buildings that rise, the
// ground's light, gifts, animals, a car and clothes staged, with the events the garage window waits
// for.
#include "engine/core/cConfig.h"
#include "engine/core/cUserStorage.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cActorParticle.h"
#include "game/actors/cActorAnimal.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/worlds/tests/FarmTestSupport.h"
#include "game/worlds/tests/RaceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using farm_test::FarmWorldTest;

// Models and pictures of the build's data that stand in for reward buildings and lightmaps.
constexpr const char* kBale = "models/props/haybale.h3d";
constexpr const char* kTree = "models/props/tree.h3d";
constexpr const char* kBush = "models/props/bush.h3d";
constexpr const char* kHouseB = "models/garage/House_Phase_B.h3d";
constexpr const char* kHouseC = "models/garage/House_Phase_C.h3d";
constexpr const char* kLightA = "images/corn.png";
constexpr const char* kLightB = "images/button.png";

struct Counter : Tesk::cWeakPtrBase
{
    int count = 0;
    void onEvent() { ++count; }
};

sRewardInfo reward(int32_t type, std::vector<sRewardAction> actions, int32_t amount = 1)
{
    sRewardInfo r;
    r.type = type;
    r.amount = amount;
    r.actions = std::move(actions);
    r.description = "A REWARD";
    return r;
}

using A = eRewardActionType;

class FarmRewardsTest : public FarmWorldTest
{
protected:
    void SetUp() override
    {
        FarmWorldTest::SetUp();
        mConfig = std::make_unique<Tesk::cConfig>("config.dat", "salt", "salt2", Tesk::cUserStorage(mConfigDir.path()));
        mData = cSingleton<cGameData>::mSingleton;
        ASSERT_NE(mData, nullptr);
    }
    // The rewards of the game, and how many the player has seen.
    void rewards(const std::vector<sRewardInfo>& list, int32_t presented)
    {
        mData->setRewards(list);
        mUserData->mGiftsOpened = presented;
        mUserData->mGiftsEarned = std::max(presented, int32_t(list.size()) - 1);
    }
    std::vector<std::string> objectNames() const
    {
        std::vector<std::string> names;
        for (const auto& object : mWorld->getFarmObjects())
            names.push_back(object->name);
        return names;
    }
    void listen(Counter& counter)
    {
        mWorld->getRewardStagedEvent().addListener(fastdelegate::MakeDelegate(&counter, &Counter::onEvent), &counter);
    }
    int32_t animalsOfType(int32_t type) const
    {
        int32_t n = 0;
        for (const auto& animal : mWorld->getAnimals())
            n += animal && animal->getType() == type ? 1 : 0;
        return n;
    }
    // The ground's materials' lightmaps and fade (of its first mesh).
    void groundLight(H3DRes& lightmap1, H3DRes& lightmap2, float& fade) const
    {
        Tesk::cRenderNodeModel* ground = nullptr;
        for (const auto& object : mWorld->getFarmObjects())
            if (object->name == cGameWorldGarage::kGroundModel)
                ground = object->node.get();
        ASSERT_NE(ground, nullptr);
        const auto meshes = Tesk::cRenderNodeModel::collectMeshNodes(ground->getNode(), true);
        ASSERT_FALSE(meshes.empty());
        Tesk::cRenderResourceMaterial material(Tesk::cRenderNodeModel::getMeshMaterial(meshes[0]));
        lightmap1 = material.getSamplerTexture("lightmap1");
        lightmap2 = material.getSamplerTexture("lightmap2");
        fade = -1.0f;
        material.getUniform("lightmapFade", &fade, nullptr, nullptr, nullptr);
    }
    static H3DRes texture(const char* name)
    {
        Tesk::cRenderResourceTexture t(name, 0);
        return t.getHandle();
    }

    testing_support::TempDir mConfigDir;
    std::unique_ptr<Tesk::cConfig> mConfig;
    cGameData* mData = nullptr;
};

// --- the farm rebuilt at construction ---

TEST_F(FarmRewardsTest, TheFarmIsBuiltFromThePresentedRewardsOnly)
{
    const std::vector<sRewardInfo> list = {
        reward(eRewardType::Meshes, {{A::AddMesh, kBale}, {A::AddAnimatedMesh, kTree}}),
        reward(eRewardType::Meshes, {{A::AddMesh, kHouseB}, {A::RemoveMesh, "models/garage/House_Phase_A.h3d"}}),
        reward(eRewardType::Meshes, {{A::RemoveMesh, kBale}, {A::AddMesh, kBush}}),
        reward(eRewardType::Meshes, {{A::AddMesh, kHouseC}, {A::RemoveMesh, kHouseB}}),
        reward(eRewardType::Meshes, {{A::RemoveAnimatedMesh, kTree}}),
    };
    const std::string ground = cGameWorldGarage::kGroundModel, hills = cGameWorldGarage::kBackgroundModel,
                      houseA = cGameWorldGarage::kHouseModel;
    struct Case
    {
        int32_t presented;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {-1, {ground, hills, houseA}},
        {0, {ground, hills, houseA, kBale, kTree}},
        // A house phase replaces the farmhouse the farm starts with.
        {1, {ground, hills, kBale, kTree, kHouseB}},
        // The bale came and went: it never shows.
        {2, {ground, hills, kTree, kHouseB, kBush}},
        // The second house took the first one's place: one house.
        {3, {ground, hills, kTree, kBush, kHouseC}},
        {4, {ground, hills, kBush, kHouseC}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.presented);
        rewards(list, c.presented);
        makeWorld();
        EXPECT_EQ(objectNames(), c.names);
        EXPECT_TRUE(mWorld->getRisingObjects().empty());
    }
}

TEST_F(FarmRewardsTest, AnimalsOfPresentedRewardsStandOnTheirCellsAndSkinsAreOwned)
{
    const std::vector<sRewardInfo> list = {
        // Three chickens; two yetis of which only one has a cell; six turkeys of which four have one.
        reward(eRewardType::Animals, {{A::AddAnimals, "2"}}, 3),
        reward(eRewardType::Animals, {{A::AddAnimals, "4"}}, 2),
        reward(eRewardType::Animals, {{A::AddAnimals, "8"}}, 6),
        // An unknown animal is a pug; a reward without animal action gives pugs too.
        reward(eRewardType::Animals, {{A::AddAnimals, "12"}}, 1),
        reward(eRewardType::Animals, {}, 1),
        reward(eRewardType::Skins, {{A::AddSkin, "3"}, {A::AddSkin, "5"}}),
    };
    rewards(list, 5);
    const int saves = mApp.saves;
    makeWorld();
    EXPECT_EQ(animalsOfType(cActorAnimal::kChicken), 3);
    EXPECT_EQ(animalsOfType(cActorAnimal::kYeti), 1);
    EXPECT_EQ(animalsOfType(cActorAnimal::kTurkey), 4);
    EXPECT_EQ(animalsOfType(cActorAnimal::kPug), 2) << "an unknown animal, and none named, is a pug";
    // Settled at once, each on its table cell (chickens: (20, 14), (22, 17), (15, 8)).
    const int32_t chickenCells[3][2] = {{20, 14}, {22, 17}, {15, 8}};
    int32_t chicken = 0;
    for (const auto& animal : mWorld->getAnimals())
    {
        ASSERT_TRUE(animal);
        EXPECT_TRUE(animal->isAIEnabled());
        if (animal->getType() != cActorAnimal::kChicken)
            continue;
        EXPECT_EQ(animal->getCellX(), float(chickenCells[chicken][0]));
        EXPECT_EQ(animal->getCellY(), float(chickenCells[chicken][1]));
        EXPECT_EQ(mWorld->getOccupancy()[chickenCells[chicken][1]][chickenCells[chicken][0]], -1);
        ++chicken;
    }
    EXPECT_TRUE(mUserData->ownsSkin(3));
    EXPECT_TRUE(mUserData->ownsSkin(5));
    EXPECT_EQ(mApp.saves, saves + 1);
    EXPECT_TRUE(mWorld->getNewAnimalIds().empty());
}

TEST_F(FarmRewardsTest, AnimalCellsStayInsideTheirGroupAndSkipUnsetSlots)
{
    makeWorld();
    struct Case
    {
        int32_t type, number, x, y;
    };
    const Case cases[] = {
        {0, 0, 13, 12},
        {0, 3, 26, 16},
        {3, 2, 18, 10},
        {8, 3, 20, 14},
        // Past the four slots (type 8's fifth would be the avatar's pair, then past the table).
        {8, 4, -1, -1},
        {8, 5, -1, -1},
        {0, 4, -1, -1},
        {2, -1, -1, -1},
        // Unset slots of the yeti and the penguin.
        {4, 1, -1, -1},
        {4, 3, -1, -1},
        {5, 3, -1, -1},
        // Unknown types take the pug's cells.
        {9, 0, 13, 12},
        {-2, 1, 22, 15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.number);
        int32_t x = 7, y = 7;
        mWorld->animalCell(c.type, c.number, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// --- buildings that rise ---

TEST_F(FarmRewardsTest, ARiseRunsInFixedStepsAndEndsAtFullHeight)
{
    makeWorld();
    mWorld->addGarageObject(kBale, true);
    mWorld->addGarageObject(kTree, true);
    ASSERT_EQ(mWorld->getRisingObjects().size(), 2u);
    sGObject* big = mWorld->getRisingObjects()[0].get();
    sGObject* small = mWorld->getRisingObjects()[1].get();
    EXPECT_TRUE(big->rising);
    EXPECT_EQ(big->progress, 0.0f);
    EXPECT_EQ(big->velocity, 1.0f);
    float sy = -1.0f;
    big->node->getTransform(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &sy, nullptr);
    EXPECT_EQ(sy, 0.0f) << "flat on the ground when it starts";

    // One frame of 0.05 s is five steps of 0.01 s.
    big->updateRise(0.05f);
    for (int i = 0; i < 5; ++i)
        small->updateRise(0.01f);
    EXPECT_FLOAT_EQ(big->progress, small->progress);
    EXPECT_FLOAT_EQ(big->velocity, small->velocity);
    // By hand: v 1 -> (1 + 0.7) x 0.94 = 1.598, p 0.01598; then v (1.598 + 0.7 x 0.98402) x 0.94 ...
    float v = 1.0f, p = 0.0f;
    for (int i = 0; i < 5; ++i)
    {
        v = (v + (1.0f - p) * 0.7f) * (1.0f - 0.06f);
        p += 0.01f * v;
    }
    EXPECT_NEAR(big->progress, p, 1e-5f);
    EXPECT_GT(big->progress, 0.0f);
    EXPECT_LT(big->progress, 1.0f);

    // Both settle; each ends exactly at full height and tells once.
    Counter staged;
    listen(staged);
    for (int i = 0; i < 400 && !mWorld->getRisingObjects().empty(); ++i)
        frames(1, 0.05f);
    EXPECT_TRUE(mWorld->getRisingObjects().empty());
    EXPECT_EQ(staged.count, 1) << "one event when the last one stands";
    const auto objects = objectNames();
    ASSERT_GE(objects.size(), 5u);
    for (const auto& object : mWorld->getFarmObjects())
    {
        float ty = -1.0f;
        object->node->getTransform(nullptr, &ty, nullptr, nullptr, nullptr, nullptr, nullptr, &sy, nullptr);
        EXPECT_EQ(sy, 1.0f) << object->name;
        EXPECT_EQ(ty, 0.0f) << object->name;
        EXPECT_FALSE(object->rising);
    }
}

TEST_F(FarmRewardsTest, AMeshRewardTellsWhenItsBuildingsStand)
{
    struct Case
    {
        const char* what;
        sRewardInfo reward;
        bool rises;
        std::vector<std::string> added, removed;
    };
    const Case cases[] = {
        {"static meshes only: at once",
         reward(eRewardType::Meshes, {{A::AddMesh, kBale}, {A::RemoveMesh, kBush}}),
         false,
         {kBale},
         {kBush}},
        {"a rising mesh: once it stands, then the kept-back changes",
         reward(eRewardType::Meshes, {{A::AddAnimatedMesh, kTree}, {A::AddMesh, kBale}, {A::RemoveMesh, kBush}}),
         true,
         {kTree, kBale},
         {kBush}},
        {"the garage", reward(eRewardType::Garage, {{A::AddAnimatedMesh, kTree}}), true, {kTree}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        rewards({reward(eRewardType::Meshes, {{A::AddMesh, kBush}}), c.reward}, 0);
        makeWorld();
        Counter staged;
        listen(staged);
        EXPECT_TRUE(mWorld->presentReward(1));
        EXPECT_EQ(mWorld->getFocusSpot(), IGarageHub::kSpotReward);
        EXPECT_FALSE(mWorld->isRewardStaged()) << "a mesh reward keeps the camera";
        EXPECT_EQ(staged.count, c.rises ? 0 : 1);
        EXPECT_EQ(!mWorld->getRisingObjects().empty(), c.rises);
        for (int i = 0; i < 200 && staged.count == 0; ++i)
            frames(1, 0.05f);
        EXPECT_EQ(staged.count, 1);
        const auto names = objectNames();
        for (const std::string& name : c.added)
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        for (const std::string& name : c.removed)
            EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    EXPECT_TRUE(mUserData->hasFeature(eFeatureFlag::GarageUnlocked));
}

TEST_F(FarmRewardsTest, AnAnimatedRemovalTakesTheBuildingAwayWhenItStands)
{
    rewards({reward(eRewardType::Meshes, {{A::AddAnimatedMesh, kTree}, {A::RemoveAnimatedMesh, kTree}})}, -1);
    makeWorld();
    EXPECT_TRUE(mWorld->presentReward(0));
    for (int i = 0; i < 200 && !mWorld->getRisingObjects().empty(); ++i)
        frames(1, 0.05f);
    const auto names = objectNames();
    EXPECT_EQ(std::find(names.begin(), names.end(), kTree), names.end());
}

// --- the ground's light ---

TEST_F(FarmRewardsTest, TheGroundsLightCrossFadesFromThePreviousLightmap)
{
    rewards({reward(eRewardType::Meshes, {{A::SetLightmap, kLightA}}),
             reward(eRewardType::Meshes, {{A::SetLightmap, kLightB}})},
            0);
    makeWorld();
    H3DRes one = 0, two = 0;
    float fade = -1.0f;
    groundLight(one, two, fade);
    EXPECT_EQ(two, texture(kLightA)) << "the presented light, at once";
    EXPECT_NE(two, 0);
    EXPECT_EQ(fade, 1.0f);

    mWorld->presentReward(1);
    groundLight(one, two, fade);
    EXPECT_EQ(one, texture(kLightA)) << "from the light before, never from black";
    EXPECT_EQ(two, texture(kLightB));
    EXPECT_EQ(fade, 0.0f);
    frames(5, 0.05f);
    groundLight(one, two, fade);
    EXPECT_NEAR(fade, 0.25f, 1e-5f);
    frames(15, 0.05f);
    groundLight(one, two, fade);
    EXPECT_EQ(fade, 1.0f);
}

// The farm with every reward of the game presented, shot from the overview: the buildings stand in
// their own shade.
TEST_F(FarmRewardsTest, TheGrownFarmStandsInTheShadeOfItsBuildings)
{
    mUserData->mGiftsOpened = mUserData->mGiftsEarned = mData->getRewardCount() - 1;
    makeWorld(2);
    frames(2);
    const render_test::sImage shot = race_test::shootRace(*mWorld, "FarmRewards.Grown.png");
    // Grass right by the barn's west wall against open grass between the car spot and the pond.
    const auto luminance = [&shot](const Tesk::sGuiVec2& at) {
        const int x = int(at.x), y = int(at.y);
        int sum = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const uint8_t* p = &shot.pixels[(size_t(y + dy) * size_t(shot.width) + size_t(x + dx)) * 4];
                sum += p[0] + p[1] + p[2];
            }
        return sum;
    };
    const int shaded = luminance(onScreen({10.3f, 0.0f, 12.5f}));
    const int open = luminance(onScreen({6.0f, 0.0f, 2.0f}));
    EXPECT_LT(shaded, open * 9 / 10) << shaded << " against " << open;
}

// Whether the segment from `from` to `to` passes through the box (slab test).
bool segmentCrossesBox(const Tesk::float3& from, const Tesk::float3& to, const float (&lo)[3], const float (&hi)[3])
{
    const float a[3] = {from.x, from.y, from.z};
    const float b[3] = {to.x, to.y, to.z};
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float d = b[i] - a[i];
        if (std::fabs(d) < 1e-6f)
        {
            if (a[i] < lo[i] || a[i] > hi[i])
                return false;
            continue;
        }
        float near = (lo[i] - a[i]) / d, far = (hi[i] - a[i]) / d;
        if (near > far)
            std::swap(near, far);
        t0 = std::max(t0, near);
        t1 = std::min(t1, far);
        if (t0 > t1)
            return false;
    }
    return true;
}

// The farm after each reward of the game that builds something: no building stands on another's
// ground, and from the overview none hides most of another. The boxes are the models' world boxes;
// the ground and the hills around the farm lie under everything and are left out. A house phase is
// not checked against the house it replaces: the farm never shows both. What hides a building: the
// lines of sight from the overview's camera to 5 x 5 points across its box at half its height that
// pass through another building (its eaves and sails, overhanging their walls by up to half a unit,
// left out).
TEST_F(FarmRewardsTest, NoBuildingOfTheRewardsStandsOnOrHidesAnother)
{
    const std::string ground = cGameWorldGarage::kGroundModel, hills = cGameWorldGarage::kBackgroundModel;
    struct sBox
    {
        std::string name;
        float lo[3], hi[3];
    };
    int32_t buildings = 0;
    size_t mostStanding = 0;
    for (int32_t presented = 0; presented < mData->getRewardCount(); ++presented)
    {
        const sRewardInfo* last = mData->getReward(presented);
        ASSERT_NE(last, nullptr);
        const bool builds = std::any_of(last->actions.begin(), last->actions.end(), [](const sRewardAction& action) {
            return action.type == A::AddMesh || action.type == A::AddAnimatedMesh;
        });
        if (!builds)
            continue;
        ++buildings;
        SCOPED_TRACE(presented);
        mUserData->mGiftsOpened = mUserData->mGiftsEarned = presented;
        makeWorld();
        frames(1);
        std::vector<sBox> boxes;
        for (const auto& object : mWorld->getFarmObjects())
        {
            if (object->name == ground || object->name == hills)
                continue;
            ASSERT_NE(object->node, nullptr) << object->name;
            sBox box{object->name, {}, {}};
            object->node->getWorldAABB(&box.lo[0], &box.lo[1], &box.lo[2], &box.hi[0], &box.hi[1], &box.hi[2]);
            ASSERT_LT(box.lo[0], box.hi[0]) << object->name;
            ASSERT_LT(box.lo[2], box.hi[2]) << object->name;
            boxes.push_back(box);
        }
        mostStanding = std::max(mostStanding, boxes.size());
        const Tesk::float3 eye = mWorld->getCameraPosition();
        for (const sBox& a : boxes)
            for (const sBox& b : boxes)
            {
                if (&a == &b)
                    continue;
                if (&a < &b)
                {
                    const bool overlap =
                        a.lo[0] < b.hi[0] && b.lo[0] < a.hi[0] && a.lo[2] < b.hi[2] && b.lo[2] < a.hi[2];
                    EXPECT_FALSE(overlap) << a.name << " (x " << a.lo[0] << " .. " << a.hi[0] << ", z " << a.lo[2]
                                          << " .. " << a.hi[2] << ") stands on " << b.name << " (x " << b.lo[0]
                                          << " .. " << b.hi[0] << ", z " << b.lo[2] << " .. " << b.hi[2] << ")";
                }
                const float lo[3] = {a.lo[0] + 0.5f, a.lo[1], a.lo[2] + 0.5f};
                const float hi[3] = {a.hi[0] - 0.5f, a.hi[1], a.hi[2] - 0.5f};
                int32_t hidden = 0;
                for (int32_t i = 0; i < 5; ++i)
                    for (int32_t k = 0; k < 5; ++k)
                    {
                        const Tesk::float3 point{b.lo[0] + (b.hi[0] - b.lo[0]) * (0.1f + 0.2f * float(i)),
                                                 (b.lo[1] + b.hi[1]) * 0.5f,
                                                 b.lo[2] + (b.hi[2] - b.lo[2]) * (0.1f + 0.2f * float(k))};
                        hidden += segmentCrossesBox(eye, point, lo, hi) ? 1 : 0;
                    }
                EXPECT_LE(hidden, 12) << a.name << " hides " << hidden << " of 25 points of " << b.name;
            }
    }
    // The game's rewards build the garage, the vegetable patch, the signpost, two houses, the
    // windmill and the barn; the grown farm has six buildings with its house.
    EXPECT_EQ(buildings, 7);
    EXPECT_EQ(mostStanding, 6u);
}

// --- gifts ---

TEST_F(FarmRewardsTest, GiftsBurstAtTheRewardsPlacesATenthOfASecondLater)
{
    sRewardInfo gift = reward(eRewardType::Meshes, {{A::AddMesh, kBale}});
    gift.addParticlePos(3.0f, 1.0f, -12.0f);
    gift.addParticlePos(5.0f, -1.0f, 2.0f); // y -1: no gift there
    gift.addParticlePos(-6.0f, 0.5f, 4.5f);
    rewards({gift}, -1);
    makeWorld();
    const auto particles = [this] {
        std::vector<Tesk::cActorParticle*> found;
        for (size_t i = 0; i < mWorld->getActorCount(); ++i)
            if (auto* p = dynamic_cast<Tesk::cActorParticle*>(mWorld->getActor(i)))
                found.push_back(p);
        return found;
    };
    mWorld->presentReward(0);
    frames(1, 0.05f);
    EXPECT_TRUE(particles().empty());
    frames(2, 0.05f);
    const auto shown = particles();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->getEffectFilename(), "particles/gift.pyro");
    EXPECT_EQ(shown[0]->getPosition().x, 3.0f);
    EXPECT_EQ(shown[1]->getPosition().z, 4.5f);
    EXPECT_TRUE(mWorld->getPendingGifts().empty());
}

// --- animals, a car and clothes ---

TEST_F(FarmRewardsTest, StagedAnimalsWaitForTheNextPresentationAndBringCornUntilTheFirstFeeding)
{
    rewards({reward(eRewardType::Animals, {{A::AddAnimals, "1"}}, 2),
             reward(eRewardType::Animals, {{A::AddAnimals, "6"}}, 1)},
            -1);
    cSingleton<Tesk::cConfig>::mSingleton->setInt("feedTutorialDone", 0);
    makeWorld();
    const uint32_t corn = mUserData->getCurrency(eCurrency::Corn);
    Counter staged;
    listen(staged);
    EXPECT_TRUE(mWorld->presentReward(0));
    EXPECT_EQ(staged.count, 1) << "animals tell at once";
    EXPECT_EQ(mUserData->getCurrency(eCurrency::Corn), corn + 1) << "one corn a reward, not one an animal";
    ASSERT_EQ(mWorld->getAnimals().size(), 2u);
    for (const auto& pig : mWorld->getAnimals())
        EXPECT_FALSE(pig->isAIEnabled());
    EXPECT_EQ(mWorld->getNewAnimalIds().size(), 2u);
    // The camera looks down at the last pig from 4 above it.
    const Tesk::float3 pig = garageCellCentre(23.0f, 12.0f, 0.0f);
    EXPECT_TRUE(mWorld->isRewardStaged());
    EXPECT_FLOAT_EQ(mWorld->getRewardTarget().x, pig.x);
    EXPECT_FLOAT_EQ(mWorld->getRewardTarget().y, 4.0f);
    EXPECT_FLOAT_EQ(mWorld->getRewardTarget().z, pig.z);
    EXPECT_EQ(mWorld->getRewardDistance(), 8.0f);
    EXPECT_EQ(mWorld->getFocusSpot(), IGarageHub::kSpotReward);

    // After the first feeding there is no more corn with them.
    cSingleton<Tesk::cConfig>::mSingleton->setInt("feedTutorialDone", 1);
    EXPECT_TRUE(mWorld->presentReward(1));
    EXPECT_EQ(mUserData->getCurrency(eCurrency::Corn), corn + 1);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(mWorld->getAnimals()[i]->isAIEnabled()) << "the pigs wander once the next one comes";
    EXPECT_FALSE(mWorld->getAnimals()[2]->isAIEnabled());
    mWorld->focusSpot(IGarageHub::kSpotOverview, true);
    EXPECT_TRUE(mWorld->getAnimals()[2]->isAIEnabled()) << "and the goat once the overview is back";
}

TEST_F(FarmRewardsTest, ACarRewardDrivesTheNewCarOntoTheSpotOnce)
{
    rewards({reward(eRewardType::Car, {{A::AddCar, "9"}})}, -1);
    makeWorld();
    ASSERT_FALSE(mUserData->hasVehicle(9));
    Counter staged;
    listen(staged);
    EXPECT_TRUE(mWorld->presentReward(0));
    EXPECT_EQ(staged.count, 1);
    EXPECT_TRUE(mUserData->hasVehicle(9));
    EXPECT_EQ(mWorld->getShownVehicleId(), IGarageHub::kCarRewardOnShow);
    ASSERT_NE(mWorld->getCarActor(), nullptr);
    EXPECT_EQ(mWorld->getFocusSpot(), IGarageHub::kSpotReward);
    EXPECT_FLOAT_EQ(mWorld->getRewardTarget().x, 2.28f);
    EXPECT_EQ(mWorld->getRewardYaw(), 165.0f);

    // Owned already: nothing staged, back to the overview.
    makeWorld();
    EXPECT_FALSE(mWorld->presentReward(0));
    EXPECT_EQ(staged.count, 1) << "a new world, a new event";
    EXPECT_EQ(mWorld->getFocusSpot(), IGarageHub::kSpotOverview);
    EXPECT_EQ(mWorld->getRewardTarget().x, -1.0f);
    EXPECT_FALSE(mWorld->presentReward(7)) << "no such reward";
}

TEST_F(FarmRewardsTest, ASkinRewardGivesTheOutfitsAndKeepsThePlayersOwn)
{
    rewards({reward(eRewardType::Skins, {{A::AddSkin, "4"}, {A::AddSkin, "6"}})}, -1);
    mUserData->setDriverSkin(1, 10);
    makeWorld();
    const int saves = mApp.saves;
    EXPECT_TRUE(mWorld->presentReward(0));
    EXPECT_TRUE(mUserData->ownsSkin(4));
    EXPECT_TRUE(mUserData->ownsSkin(6));
    EXPECT_GT(mApp.saves, saves);
    EXPECT_EQ(mWorld->getShownVehicleId(), IGarageHub::kAvatarCloseUp);
    EXPECT_FLOAT_EQ(mWorld->getRewardTarget().x, 7.98f);
    EXPECT_EQ(mWorld->getRewardDistance(), 2.4f);
    EXPECT_EQ(mUserData->getDriverSkin(1), 10) << "trying on is not wearing";
}

} // namespace
