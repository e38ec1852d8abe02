/*
 * Loads the vehicle, track, challenge track, reward and skin catalogues and checks the records
 * that come out. Most tests write a small XML or JSON text into a temporary folder, load it
 * through the fixture's cGameData and compare fields, defaults and log lines. The texts mix
 * numbers, numeric strings, nulls and objects to pin down how a value of the wrong kind is
 * converted. The last test reads the real data folder instead and checks the links between
 * catalogues, such as rewards that name cars and skins.
 */
#include "engine/core/cFileManager.h"
#include "game/data/cGameData.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace
{

// Game data over a temporary data folder the test writes catalogs into.
struct CatalogFixture
{
    // Members are built in this order and files takes its paths from dir, so dir has to stay
    // first.
    testing_support::TempDir dir;
    Tesk::cFileManager files{dir.path(), 0u, dir / "user"};
    cGameData data;

    void write(const std::string& name, const std::string& text) const { dir.write(name, text); }
};

// Three records made to show what passes from one to the next. A names every shared file, B leaves
// out its physics and wheel files but sets balanceforce, and C sets almost nothing. C repeats id 1
// to test lookup by id, and B lists nine DRIVERATIO elements, one more than is kept.
const char* const kVehicles = R"(<?xml version="1.0"?>
<VEHICLES>
  <VEHICLE id="1" name="A" driverx="0.5" drivery="1" driverz="-2" power="3">
    <CHASSIS><MESH name="a0.qb"/><MESH name="a1.qb"/></CHASSIS>
    <WHEELMESH name="wheel.h3d"/>
    <PHYSICS name="a.xml"/>
    <WHEELPHYSICS name="wheel.xml" radius="0.5" width="0.3"/>
    <AUDIO idle="idle.wav" brakeoff="off.wav"/>
    <ENGINEPOS x="1" y="2" z="3"/>
    <GHOST name="ghost" indicator="arrow"/>
    <TUNING/>
  </VEHICLE>
  <VEHICLE id="2" name="B" balanceforce="600" price="900" icon="4" height="2.5">
    <CHASSIS><MESH name="b.qb"/></CHASSIS>
    <RIGHTWHEELMESH name="right.h3d"/>
    <TUNING>
      <ENGINE levels="4" price="15" pricemod="1.5"><FUEL start="3" end="1"/><TORQUE start="1" end="2"/></ENGINE>
      <DRIVETRAIN levels="3" price="20" pricemod="2">
        <DRIVERATIO start="1" end="11"/><DRIVERATIO start="2" end="12"/><DRIVERATIO start="3" end="13"/>
        <DRIVERATIO start="4" end="14"/><DRIVERATIO start="5" end="15"/><DRIVERATIO start="6" end="16"/>
        <DRIVERATIO start="7" end="17"/><DRIVERATIO start="8" end="18"/><DRIVERATIO start="9" end="19"/>
        <FRICTION start="1.5"/>
      </DRIVETRAIN>
      <CHASSIS levels="5" price="30" pricemod="1.2" start="1" end="1.5"><DURABILITY start="4" end="9"/></CHASSIS>
    </TUNING>
  </VEHICLE>
  <VEHICLE id="1" name="C"><CHASSIS><MESH name="c.qb"/></CHASSIS><TUNING/></VEHICLE>
</VEHICLES>)";

TEST(VehicleCatalog, ReadsEveryFieldAndCarriesNamesAndBalanceForward)
{
    CatalogFixture f;
    f.write("vehicles/vehicles.xml", kVehicles);
    testing_support::LogCapture log;
    ASSERT_TRUE(f.data.loadVehicles("vehicles/vehicles.xml"));
    EXPECT_EQ(log.count("Vehicle B: DRIVERATIO beyond wheel 8 ignored"), 1u) << "a car has at most eight wheels";
    // The ids come in file order with the repeated one kept. getVehicle looks up by id and finds
    // the first match, so the second record with id 1 can be reached only by position, through
    // getVehicleAt(2).
    EXPECT_EQ(f.data.getVehicleIds(), (std::vector<int32_t>{1, 2, 1}));
    ASSERT_EQ(f.data.getVehicleCount(), 3);

    const sVehicleInfo& a = *f.data.getVehicle(1);
    EXPECT_EQ(a.getName(), "A") << "the first of two records with id 1";
    EXPECT_EQ(a.getChassisMeshCount(), 2);
    EXPECT_EQ(a.getChassisMeshFilename(1), "a1.qb");
    EXPECT_EQ(a.getChassisMeshFilename(2), "");
    EXPECT_EQ(a.getPhysicsFilename(), "a.xml");
    EXPECT_EQ(a.getWheelMeshFilename(), "wheel.h3d");
    EXPECT_EQ(a.getWheelPhysicsFilename(), "wheel.xml");
    EXPECT_EQ(a.rightWheelMesh, "none");
    EXPECT_FALSE(a.hasRightWheelMesh);
    EXPECT_EQ(a.wheelRadius, 0.5f);
    EXPECT_EQ(a.wheelWidth, 0.3f);
    EXPECT_EQ(a.idleSound, "idle.wav");
    EXPECT_EQ(a.onloadSound, "");
    EXPECT_EQ(a.brakeOffSound, "off.wav");
    EXPECT_EQ(a.enginePos, (Tesk::float3{1, 2, 3}));
    EXPECT_EQ(a.driverPos, (Tesk::float3{0.5f, 1, -2}));
    EXPECT_EQ(a.ghostName, "ghost");
    EXPECT_EQ(a.ghostIndicator, "arrow");
    EXPECT_EQ(a.power, 3);
    EXPECT_EQ(a.balanceForce, 750.0f) << "no vehicle before it named one";
    EXPECT_EQ(a.price, 2000);
    EXPECT_EQ(a.icon, -1);
    EXPECT_EQ(a.height, 1.1f);
    EXPECT_EQ(a.bodyStrength, 100);
    EXPECT_EQ(a.wheelStrength, 100);
    // A has a TUNING element without children, which is enough to be accepted, and its groups stay
    // at zero.
    EXPECT_EQ(a.engine.levels, 0) << "an empty TUNING: every value 0";

    const sVehicleInfo& b = *f.data.getVehicleAt(1);
    EXPECT_EQ(b.balanceForce, 600.0f);
    EXPECT_EQ(b.price, 900);
    EXPECT_EQ(b.icon, 4);
    EXPECT_EQ(b.height, 2.5f);
    EXPECT_EQ(b.getPhysicsFilename(), "a.xml") << "carried over from the vehicle before";
    EXPECT_EQ(b.getWheelMeshFilename(), "wheel.h3d");
    EXPECT_EQ(b.getWheelPhysicsFilename(), "wheel.xml");
    EXPECT_EQ(b.wheelRadius, 0.35f) << "size is not carried, only the name";
    EXPECT_EQ(b.wheelWidth, 0.2f);
    EXPECT_TRUE(b.hasRightWheelMesh);
    EXPECT_EQ(b.rightWheelMesh, "right.h3d");
    EXPECT_EQ(b.engine.levels, 4);
    EXPECT_EQ(b.engine.pricemod, 1.5f);
    EXPECT_EQ(b.engine.fuel.start, 3.0f);
    // The arrays count from 0, so index 7 is the eighth DRIVERATIO, start 8 and end 18. The ninth,
    // with start 9, is the one the log line reports.
    EXPECT_EQ(b.drivetrain.driveRatioStart[7], 8.0f);
    EXPECT_EQ(b.drivetrain.driveRatioEnd[0], 11.0f);
    EXPECT_EQ(b.drivetrain.friction.start, 1.5f);
    EXPECT_EQ(b.drivetrain.friction.end, 0.0f) << "with TUNING a missing value is 0";
    EXPECT_EQ(b.suspension.levels, 0) << "TUNING without SUSPENSION: not the defaults";
    EXPECT_EQ(b.suspension.price, 0);
    EXPECT_EQ(b.suspension.pricemod, 0.0f);
    EXPECT_EQ(b.chassis.boost.end, 1.5f);
    EXPECT_EQ(b.chassis.durability.end, 9.0f);

    const sVehicleInfo& c = *f.data.getVehicleAt(2);
    // The force of 600 comes from B, and the wheel file from A by way of B, so a name passes
    // through records that leave it out. The price does not: B costs 900, yet C is back at the
    // default of 2000.
    EXPECT_EQ(c.balanceForce, 600.0f);
    EXPECT_EQ(c.getWheelPhysicsFilename(), "wheel.xml");
    EXPECT_FALSE(c.hasRightWheelMesh) << "the right wheel is per vehicle";
    EXPECT_EQ(c.price, 2000);
    EXPECT_EQ(c.getChassisMeshCount(), 1);
}

TEST(VehicleCatalog, VehiclesWithoutTuningOrChassisMeshAreRefused)
{
    CatalogFixture f;
    f.write("vehicles/vehicles.xml", R"(<VEHICLES>
      <VEHICLE id="1" name="NoTuning"><CHASSIS><MESH name="a.qb"/></CHASSIS><PHYSICS name="a.xml"/></VEHICLE>
      <VEHICLE id="2" name="NoMesh"><CHASSIS/><TUNING/></VEHICLE>
      <VEHICLE id="3" name="Kept"><CHASSIS><MESH name="c.qb"/></CHASSIS><TUNING/></VEHICLE>
    </VEHICLES>)");
    testing_support::LogCapture log;
    ASSERT_TRUE(f.data.loadVehicles("vehicles/vehicles.xml"));
    EXPECT_EQ(log.count("Vehicle NoTuning refused: no TUNING"), 1u);
    EXPECT_EQ(log.count("Vehicle NoMesh refused: no chassis mesh"), 1u);
    EXPECT_EQ(f.data.getVehicleIds(), (std::vector<int32_t>{3}));
    ASSERT_EQ(f.data.getVehicleCount(), 1);
    EXPECT_EQ(f.data.getVehicle(1), nullptr);
    // NoTuning is the only record that names a physics file, so its name was taken over before the
    // record was turned down.
    EXPECT_EQ(f.data.getVehicle(3)->getPhysicsFilename(), "a.xml") << "names carry over from refused records";
    // Emptied, the catalogue lists no vehicle (the farm's carousel walks this list).
    f.data.clear();
    EXPECT_TRUE(f.data.getVehicleIds().empty());
    EXPECT_EQ(f.data.getVehicleCount(), 0);
}

TEST(Catalogs, MissingOrDamagedFilesAreRefusedByName)
{
    // Each of the five catalogs: missing, empty, cut short, of another kind, without records. Every
    // refusal logs one line with the file and what is wrong, and is kept for the start-up check.
    using Load = bool (cGameData::*)(const char*);
    // A null text means that no file is written, while an empty text writes an empty file; the two
    // give different problems. The vehicle text that is cut short is 26 bytes long, so byte 25,
    // counted from 0, is its last character. A file can also be well formed and still fail, when
    // no record in it is usable.
    const struct
    {
        Load load;
        const char* file;
        const char* text; // null: no file
        const char* problem;
    } cases[] = {
        {&cGameData::loadVehicles, "vehicles/vehicles.xml", nullptr, "missing"},
        {&cGameData::loadVehicles, "vehicles/vehicles.xml", "", "empty"},
        {&cGameData::loadVehicles, "vehicles/vehicles.xml", "<VEHICLES><VEHICLE id=\"1\">",
         "not XML (Start-end tags mismatch at byte 25)"},
        {&cGameData::loadVehicles, "vehicles/vehicles.xml", "<CARS><VEHICLE id=\"1\"/></CARS>", "no VEHICLES element"},
        {&cGameData::loadVehicles, "vehicles/vehicles.xml", "<VEHICLES><VEHICLE id=\"1\"/></VEHICLES>",
         "no vehicle with a chassis mesh and TUNING"},
        {&cGameData::loadTracks, "levels/tracks.json", nullptr, "missing"},
        {&cGameData::loadProTracks, "levels/pro_tracks.json", "", "empty"},
        {&cGameData::loadRewards, "levels/garage.json",
         "{ \"0\": { \"name\": ", "not JSON (line 1: Not all objects/arrays have been properly closed)"},
        {&cGameData::loadSkins, "models/driver/skins.json", "[1, 2]",
         "no records (the file is not a JSON object of records)"},
        {&cGameData::loadTracks, "levels/tracks.json", "{}", "no records (the file is not a JSON object of records)"},
    };
    for (const auto& c : cases)
    {
        // A new fixture for each case, because the problems are kept in data and the list is
        // expected to hold just this one line.
        CatalogFixture f;
        if (c.text)
            f.write(c.file, c.text);
        testing_support::LogCapture log;
        // The inner parentheses are required: a call binds tighter than .*, so without them
        // c.load(c.file) would be tried first.
        EXPECT_FALSE((f.data.*c.load)(c.file)) << c.file << ": " << (c.text ? c.text : "(none)");
        // The stored problem is the file and the reason; the log line is the same text with
        // "Catalog " in front.
        const std::string line = std::string(c.file) + ": " + c.problem;
        EXPECT_EQ(log.count("Catalog " + line), 1u) << line;
        EXPECT_EQ(f.data.getProblems(), std::vector<std::string>{line});
        EXPECT_EQ(f.data.getVehicleCount() + f.data.getTrackCount() + f.data.getProTrackCount() +
                      f.data.getRewardCount() + f.data.getSkinCount(),
                  0);
        EXPECT_EQ(f.data.getMaxSkinId(), 0);
    }
}

TEST(VehicleCatalog, SlotPricesAndSpecialVehicles)
{
    // Up to 4 the prices follow 2000 * 2^n - 1500: 500 for n = 0, 6500 for n = 2, 30500 for n = 4.
    // For n = 5 that would be 62500, and 50000 is expected instead, as it is for 9.
    const int32_t prices[][2] = {{0, 500}, {1, 2500}, {2, 6500}, {3, 14500}, {4, 30500}, {5, 50000}, {9, 50000}};
    for (const auto& p : prices)
        EXPECT_EQ(cGameData::getCarSlotPrice(p[0]), p[1]) << "n = " << p[0];
    // Walks past both ends of the range, so ids 8 and 14 are checked as ordinary vehicles.
    for (int32_t id = 0; id < 16; ++id)
        EXPECT_EQ(cGameData::isSpecialVehicle(id), id >= 9 && id <= 13) << id;
}

TEST(TrackCatalogs, StoryAndChallengeTracks)
{
    CatalogFixture f;
    f.write("levels/tracks.json", R"({
        "0": { "name": "ONE", "LevelFile": "a.lvl", "IconFile": "a.png", "Theme": "green", "price": "250", "Length": 812.9 },
        "7": { "name": 17, "Theme": {} }
    })");
    f.write("levels/pro_tracks.json", R"({
        "3": { "name": "P", "times": [30, 40], "BonusCar": 9 },
        "1": { "times": ["20.5", 25, 31.5, 99] },
        "2": { "times": [null, true, 5] }
    })");
    ASSERT_TRUE(f.data.loadTracks("levels/tracks.json"));
    ASSERT_TRUE(f.data.loadProTracks("levels/pro_tracks.json"));

    const sTrackInfo& one = *f.data.getTrack(0);
    EXPECT_EQ(one.levelFile, "a.lvl");
    EXPECT_EQ(one.iconFile, "a.png");
    EXPECT_EQ(one.theme, "green");
    EXPECT_EQ(one.price, 250) << "a numeric text counts";
    EXPECT_EQ(one.length, 812) << "a float is truncated";
    const sTrackInfo& seven = *f.data.getTrack(7);
    EXPECT_EQ(seven.name, "17");
    EXPECT_EQ(seven.theme, "") << "an object has no text";
    EXPECT_EQ(f.data.getTrack(1), nullptr);

    // File order is the unlocking order, whatever the ids.
    ASSERT_EQ(f.data.getProTrackCount(), 3);
    EXPECT_EQ(f.data.getProTrackAt(0)->id, 3);
    const sProTrackInfo& p = *f.data.getProTrack(3);
    EXPECT_EQ(p.goldTime, 30.0f);
    EXPECT_EQ(p.silverTime, 40.0f);
    EXPECT_EQ(p.bronzeTime, 0.0f);
    EXPECT_EQ(p.bonusCar, 9);
    // A time equal to a limit still earns its medal: 30 is gold and 40 silver. This track gives
    // two times, so its bronze time is 0 and 50 earns nothing, where a bronze time of 60 would
    // have given a medal.
    const struct
    {
        float time;
        int32_t medal;
    } medals[] = {{30, 3}, {35, 2}, {40, 2}, {50, 0}, {-1, 0}};
    for (const auto& m : medals)
        EXPECT_EQ(p.getMedal(m.time), m.medal) << m.time;
    const sProTrackInfo& q = *f.data.getProTrack(1);
    EXPECT_EQ(q.goldTime, 20.5f);
    EXPECT_EQ(q.bronzeTime, 31.5f) << "a fourth time is ignored";
    EXPECT_EQ(q.bonusCar, -1);
    // Null and true both count as 0 here but keep their places, so the 5 is still the third time,
    // bronze.
    const sProTrackInfo& zero = *f.data.getProTrack(2);
    EXPECT_EQ(zero.goldTime, 0.0f);
    EXPECT_EQ(zero.silverTime, 0.0f);
    EXPECT_EQ(zero.bronzeTime, 5.0f);
    EXPECT_EQ(zero.getMedal(-1.0f), 0) << "a negative time never wins, even against times of 0";
    EXPECT_EQ(zero.getMedal(0.0f), 3);
}

TEST(RewardCatalog, KindsAmountsActionsAndPositions)
{
    CatalogFixture f;
    // Each record tests one rule. "a" offers coins, animals and meshes at once, to show which
    // decides the type; "f" lists the removed animated mesh before the added one, to show that
    // actions do not follow the file; "g" has positions that are too long, empty, short and mixed.
    f.write("levels/garage.json", R"({
        "a": { "add_coin": 100, "add_living": "3", "add_meshes": ["m1.h3d", "m2.h3d"], "name": {} },
        "b": { "add_living": 2, "animals": 4.7, "name": "HENS", "description": "CLUCK", "icon": 6 },
        "c": { "add_skin": [3, "5"], "rem_meshes": ["old.h3d"], "set_lightmap": "light.png" },
        "d": { "add_coin": 2.9 },
        "e": { "add_craftium": "25" },
        "f": { "add_car": 9, "rem_animated_meshes": ["mill.h3d"], "add_animated_meshes": ["mill2.h3d"] },
        "g": { "add_garage": 1, "particle_pos": [[1, 2, 3, 4], [], [5], ["6", 7.5, null]] },
        "h": { "add_protrack": true },
        "i": { "add_meshes": ["tree.h3d"] }
    })");
    ASSERT_TRUE(f.data.loadRewards("levels/garage.json"));
    ASSERT_EQ(f.data.getRewardCount(), 9);
    // Rewards are found by their position in the file, so the last of nine is 8; the keys "a" to
    // "i" play no part.
    EXPECT_EQ(f.data.getReward(-1), nullptr);
    EXPECT_EQ(f.data.getReward(9), nullptr);

    using Actions = std::vector<std::pair<int32_t, std::string>>;
    // Flattens the actions of one reward into pairs, so that a whole list, order included, is
    // compared at once.
    auto actions = [&](int32_t index) {
        Actions out;
        for (const sRewardAction& a : f.data.getReward(index)->actions)
            out.emplace_back(a.type, a.argument);
        return out;
    };
    // Animals win over coins in "a", whose amount is 1 although add_living is 3: that 3 goes into
    // the action, and the amount comes from "animals", where 4.7 becomes 4 in "b". The amount for
    // skins is the length of the list, 2 in "c". In "f" the added mesh, type 5, comes before the
    // removed one, type 6.
    const struct
    {
        int32_t type;
        int32_t amount;
        Actions actions;
    } expected[] = {
        {eRewardType::Animals, 1, {{7, "3"}, {1, "m1.h3d"}, {1, "m2.h3d"}}},
        {eRewardType::Animals, 4, {{7, "2"}}},
        {eRewardType::Skins, 2, {{4, "3"}, {4, "5"}, {0, "old.h3d"}, {8, "light.png"}}},
        {eRewardType::Coins, 2, {}},
        {eRewardType::Craftium, 25, {}},
        {eRewardType::Car, 1, {{3, "9"}, {5, "mill2.h3d"}, {6, "mill.h3d"}}},
        {eRewardType::Garage, 1, {}},
        {eRewardType::ProTracks, 1, {}},
        {eRewardType::Meshes, 1, {{1, "tree.h3d"}}},
    };
    for (int32_t i = 0; i < 9; ++i)
    {
        const sRewardInfo& reward = *f.data.getReward(i);
        EXPECT_EQ(reward.index, i);
        EXPECT_EQ(reward.type, expected[i].type) << i;
        EXPECT_EQ(reward.amount, expected[i].amount) << i;
        EXPECT_EQ(actions(i), expected[i].actions) << i;
    }
    EXPECT_EQ(f.data.getReward(0)->name, "") << "a name that is an object has no text";
    EXPECT_EQ(f.data.getReward(1)->name, "HENS");
    EXPECT_EQ(f.data.getReward(1)->description, "CLUCK");
    EXPECT_EQ(f.data.getReward(1)->icon, 6);
    EXPECT_EQ(f.data.getReward(2)->name, "REWARD");
    EXPECT_EQ(f.data.getReward(2)->icon, 0);
    // Of four given positions three remain. The fourth number of the first is dropped, the empty
    // one is left out, [5] is filled up with zeros, and in the last the text "6" counts as 6 and
    // null as 0.
    const std::vector<Tesk::float3> positions = {{1, 2, 3}, {5, 0, 0}, {6, 7.5f, 0}};
    EXPECT_EQ(f.data.getReward(6)->particlePositions, positions);
}

TEST(SkinCatalog, IdsNamesAndRefusedIndices)
{
    CatalogFixture f;
    f.write("models/driver/skins.json", R"({ "0": "FARMER", "12": "SCARECROW", "3": "BEEKEEPER" })");
    f.data.loadSkins("models/driver/skins.json");
    ASSERT_EQ(f.data.getSkinCount(), 3);
    // getSkin takes a position, not an id: position 1 is the second record in the file, with id
    // 12, although id 3 is smaller.
    EXPECT_EQ(f.data.getSkin(1)->id, 12);
    EXPECT_EQ(f.data.getSkin(1)->name, "SCARECROW");
    EXPECT_EQ(f.data.getMaxSkinId(), 12);
    testing_support::LogCapture log;
    EXPECT_EQ(f.data.getSkin(3), nullptr);
    EXPECT_EQ(f.data.getSkin(-1), nullptr);
    // One line for each of the two lookups above. The capture starts after loading, so nothing
    // logged there is counted.
    EXPECT_EQ(log.lines().size(), 2u);
}

// The catalogs the game ships, read the way the splash reads them: what the rest of the game relies
// on holds for every record.
TEST(ShippedCatalogs, AreCompleteAndConsistent)
{
    // Stands in for the user folder, so the shipped data folder is given to the file manager only
    // as the place to read from.
    testing_support::TempDir user;
    Tesk::cFileManager files(PEXARO_DATA_DIR, 0u, user.path());
    cGameData data;
    testing_support::LogCapture log;
    ASSERT_TRUE(data.loadVehicles("vehicles/vehicles.xml"));
    ASSERT_TRUE(data.loadTracks("levels/tracks.json"));
    ASSERT_TRUE(data.loadProTracks("levels/pro_tracks.json"));
    ASSERT_TRUE(data.loadRewards("levels/garage.json"));
    data.loadSkins("models/driver/skins.json");
    EXPECT_TRUE(log.empty());

    ASSERT_NE(data.getVehicle(0), nullptr) << "the starting car";
    std::set<int32_t> ids;
    for (int32_t i = 0; i < data.getVehicleCount(); ++i)
    {
        const sVehicleInfo& v = *data.getVehicleAt(i);
        SCOPED_TRACE(v.getName());
        EXPECT_TRUE(ids.insert(v.id).second) << "ids are unique";
        EXPECT_FALSE(v.getName().empty());
        // A find result of 0 means that the name starts with this text.
        EXPECT_EQ(v.getChassisMeshFilename(0).find("vehicles/"), 0u);
        EXPECT_NE(v.getChassisMeshFilename(0).find(".qb"), std::string::npos) << "a voxel car";
        EXPECT_EQ(v.getPhysicsFilename().find("vehicles/physics/"), 0u);
        // "none" is the value left when no vehicle so far has named the file, so it must not turn
        // up here.
        EXPECT_NE(v.getWheelMeshFilename(), "none");
        EXPECT_NE(v.getWheelPhysicsFilename(), "none");
        EXPECT_FALSE(v.idleSound.empty() || v.onloadSound.empty() || v.offloadSound.empty());
        EXPECT_FALSE(v.brakeOnSound.empty() || v.brakeOffSound.empty());
        // What the car is built and heard from is in the build's data folder.
        for (const std::string& file : {v.getChassisMeshFilename(0), v.getWheelMeshFilename(), v.getPhysicsFilename(),
                                        v.idleSound, v.onloadSound, v.offloadSound, v.brakeOnSound, v.brakeOffSound})
            EXPECT_TRUE(std::filesystem::is_regular_file(std::string(PEXARO_DATA_DIR) + "/" + file)) << file;
        const sTuningGroup* groups[] = {&v.engine, &v.drivetrain, &v.suspension, &v.chassis};
        for (const sTuningGroup* g : groups)
        {
            EXPECT_GE(g->levels, 2);
            EXPECT_GT(g->price, 0);
            EXPECT_GE(g->pricemod, 1.0f);
        }
        // Strictly greater, as the last fuel level has to use less than the first; torque may stay
        // level but not fall.
        EXPECT_GT(v.engine.fuel.start, v.engine.fuel.end) << "upgrades save fuel";
        EXPECT_GE(v.engine.torque.end, v.engine.torque.start);
        EXPECT_GT(v.drivetrain.friction.start, 0.0f);
        EXPECT_GT(v.suspension.stiffness.start, 0.0f);
        EXPECT_GT(v.suspension.length.start, 0.0f);
        EXPECT_GE(v.chassis.durability.start, 1.0f);
        EXPECT_GT(v.drivetrain.driveRatioStart[2] + v.drivetrain.driveRatioStart[0], 0.0f) << "some wheel drives";
    }

    ASSERT_EQ(data.getTrackCount(), 12);
    for (int32_t id = 0; id < 12; ++id)
    {
        const sTrackInfo* t = data.getTrack(id);
        ASSERT_NE(t, nullptr) << id;
        // File numbers start at 1 and ids at 0, so track 0 uses level1.lvl and track 11 uses
        // level12.lvl.
        EXPECT_EQ(t->levelFile, "levels/tracks/level" + std::to_string(id + 1) + ".lvl");
        EXPECT_TRUE(t->theme == "green" || t->theme == "sahara" || t->theme == "winter") << t->theme;
        EXPECT_GT(t->length, 0);
        EXPECT_FALSE(t->name.empty());
    }
    EXPECT_EQ(data.getTrack(0)->price, 0) << "the first track is free";

    ASSERT_GT(data.getProTrackCount(), 0);
    for (int32_t i = 0; i < data.getProTrackCount(); ++i)
    {
        const sProTrackInfo& p = *data.getProTrackAt(i);
        EXPECT_EQ(p.levelFile.find("levels/tracks/pro_level"), 0u);
        // Together the three checks demand 0 < gold < silver < bronze. With a time left out, and
        // so read as 0, the chain breaks, and with two equal times one medal could never be won.
        EXPECT_LT(0.0f, p.goldTime);
        EXPECT_LT(p.goldTime, p.silverTime);
        EXPECT_LT(p.silverTime, p.bronzeTime);
        EXPECT_TRUE(p.bonusCar == -1 || data.getVehicle(p.bonusCar)) << p.name;
    }

    ASSERT_GE(data.getSkinCount(), 11) << "skins 0 and 10 are owned from the start";
    // Collected by id, because the rewards further down name skins by id while getSkin takes a
    // position.
    std::set<int32_t> skins;
    for (int32_t i = 0; i < data.getSkinCount(); ++i)
        skins.insert(data.getSkin(i)->id);
    EXPECT_LT(data.getMaxSkinId(), 32) << "the progress keeps 32 skin bits";
    ASSERT_GE(data.getRewardCount(), 16) << "the corn limit grows until the 16th reward";
    for (int32_t i = 0; i < data.getRewardCount(); ++i)
    {
        const sRewardInfo& r = *data.getReward(i);
        SCOPED_TRACE(r.name);
        // "REWARD" is the name given to a record without one, so this finds a shipped reward that
        // lacks its name.
        EXPECT_NE(r.name, "REWARD");
        EXPECT_NE(r.icon, 11) << "tile 11 of the reward pictures is the flash";
        for (const sRewardAction& a : r.actions)
        {
            // Action arguments are text whatever their kind in the file. std::stoi throws if the
            // text does not start with a number, which fails the test as well.
            if (a.type == eRewardActionType::AddCar)
                EXPECT_NE(data.getVehicle(std::stoi(a.argument)), nullptr);
            if (a.type == eRewardActionType::AddSkin)
                EXPECT_EQ(skins.count(std::stoi(a.argument)), 1u);
            if (a.type == eRewardActionType::AddAnimals)
                EXPECT_LT(std::stoi(a.argument), 9) << "nine animal types";
        }
    }
}

} // namespace
