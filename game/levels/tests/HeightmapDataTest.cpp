/*
 * Tests how a heightmap component is read from level bytes, written back and sampled, plus the
 * check on names that come from data. The loading tests build a file in memory from a header and
 * one COMP chunk, load it into the fixture's level and inspect the component found there. The
 * saving tests go the other way, from a component through a chunk writer to bytes, and one of them
 * loads those bytes again. The sampling tests need no file: they hand an array of heights to a
 * field and ask it for heights by distance.
 */
#include "game/levels/tests/LevelTestSupport.h"

#include "engine/core/cConfigChunkReader.h"
#include "engine/core/cConfigChunkWriter.h"
#include "game/levels/LevelData.h"

#include <cmath>
#include <limits>

using level_test::Bytes;
using level_test::header;

namespace
{

class HeightmapDataTest : public level_test::LevelDataTest
{
protected:
    // A level of one heightmap component with these nested chunks.
    bool load(const Bytes& nested)
    {
        // The class name opens the COMP payload and the nested chunks follow it directly, so the
        // loader knows which class to create before it meets their data.
        const Bytes file = header().chunk("COMP", Bytes().str("cLevelComponent_Heightmap").add(nested));
        return mLevel.loadFromMemory(file.data(), uint32_t(file.size()));
    }
    // Null when the level has no heightmap. The cast is unchecked and relies on findComponent
    // matching the exact class.
    cLevelComponent_Heightmap* ground() const
    {
        return static_cast<cLevelComponent_Heightmap*>(mLevel.findComponent(cLevelComponent_Heightmap::sClass));
    }

    // Declared before the level, so it is destroyed after it and still exists while the level is
    // torn down.
    testing_support::LogCapture mLog;
    cLevel mLevel{nullptr};
};

// The count is passed apart from the values so that a test can make the two disagree. The values
// are the raw 16-bit steps between min and max, not heights.
Bytes heightmap(uint32_t count, float spacing, float min, float max, std::initializer_list<uint16_t> values)
{
    Bytes payload = Bytes().u32(count).f32(spacing).f32(min).f32(max);
    for (uint16_t v : values)
        payload.u16(v);
    return Bytes().chunk("HMAP", payload.pad());
}

} // namespace

TEST(Heightfield, HeightsBetweenAndBeyondTheSamples)
{
    const float samples[] = {1.0f, 3.0f, 7.0f, -1.0f};
    const cHeightfield field(samples, 4, 2.0f);
    // With samples 2 apart, distance 3.5 is index 1.75, so the height is 3 + 0.75 x (7 - 3) = 6.
    // Before the first sample and after the last one the end value holds. 1e30 fits no 32-bit
    // index, so it has to be limited before any conversion to an integer, and NaN has to end at
    // the first sample.
    const struct
    {
        float distance, height;
    } cases[] = {
        {-5.0f, 1.0f},
        {0.0f, 1.0f},
        {1.0f, 2.0f},
        {2.0f, 3.0f},
        {3.0f, 5.0f},
        {3.5f, 6.0f},
        {5.0f, 3.0f},
        {6.0f, -1.0f},
        {9.0f, -1.0f},
        {1e30f, -1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(field.getHeight(c.distance), c.height) << c.distance;
    float low = 0, high = 0;
    field.getRange(low, high);
    EXPECT_FLOAT_EQ(low, -1.0f);
    EXPECT_FLOAT_EQ(high, 7.0f);
    // The length is count x spacing, 4 x 2 = 8, although the last sample lies at 6.
    EXPECT_FLOAT_EQ(field.getLength(), 8.0f);
    EXPECT_EQ(field.getStepCount(), 8u);
    // The step count is the length rounded up to whole units: 3 x 0.4 = 1.2 gives 2. The product
    // 10 x 0.1f is exactly 1 in float but slightly more in double, where rounding up would give 2.
    // No samples are needed, as only count and spacing matter.
    EXPECT_EQ(cHeightfield(nullptr, 10, 0.1f).getStepCount(), 1u);
    EXPECT_EQ(cHeightfield(nullptr, 3, 0.4f).getStepCount(), 2u);
}

TEST_F(HeightmapDataTest, ChunksGiveProfileThemeAndGroundIds)
{
    // The chunks stand in another order than save() writes them, with an unknown one in between:
    // the loader must go by tag, not by position, and skip what it does not know.
    ASSERT_TRUE(load(Bytes()
                         .chunk("GDID", Bytes().u32(3).u8(0).u8(7).u8(255).pad())
                         .chunk("JUNK", Bytes().u32(9))
                         .add(heightmap(4, 2.5f, -2.0f, 6.0f, {0, 65535, 32768, 16384}))
                         .chunk("THME", Bytes().str("winter"))));
    cLevelComponent_Heightmap* component = ground();
    ASSERT_NE(component, nullptr);
    const cHeightfield* field = component->getHeightfield();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->getCount(), 4u);
    EXPECT_FLOAT_EQ(field->getSpacing(), 2.5f);
    // min + (max - min) v / 65535
    EXPECT_FLOAT_EQ(field->getSamples()[0], -2.0f);
    EXPECT_FLOAT_EQ(field->getSamples()[1], 6.0f);
    // The divisor is 65535, so that the largest value reaches max exactly. The price is that 32768
    // lands just above the middle, at about 2.00006 instead of 2.
    EXPECT_FLOAT_EQ(field->getSamples()[2], -2.0f + 8.0f * 32768.0f / 65535.0f);
    EXPECT_FLOAT_EQ(field->getSamples()[3], -2.0f + 8.0f * 16384.0f / 65535.0f);
    // Ids are stored as unsigned bytes, so 255 must not come back as -1.
    EXPECT_EQ(component->getGroundIds(), (std::vector<int32_t>{0, 7, 255}));
    EXPECT_EQ(component->getThemeName(), "winter");
    // Loading the theme also sets the environment of the level that holds the component.
    EXPECT_EQ(mLevel.getEnvironmentName(), "winter");
}

TEST_F(HeightmapDataTest, BrokenProfilesAreRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Each entry breaks one rule. In "more samples than bytes" three samples need 6 bytes where
    // two values give 4; in "too long" two samples 40000 apart make a length of 80000.
    const struct
    {
        const char* what;
        Bytes chunk;
    } cases[] = {
        {"no samples", heightmap(0, 1.0f, 0.0f, 1.0f, {})},
        {"spacing 0", heightmap(1, 0.0f, 0.0f, 1.0f, {5})},
        {"negative spacing", heightmap(1, -1.0f, 0.0f, 1.0f, {5})},
        {"spacing NaN", heightmap(1, std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, {5})},
        // Twice this count is 2 in 32 bits: it must not pass as two bytes of samples.
        {"count past 2^31", heightmap(0x80000001u, 1.0f, 0.0f, 1.0f, {1, 2})},
        {"more samples than bytes", heightmap(3, 1.0f, 0.0f, 1.0f, {1, 2})},
        {"infinite height", heightmap(2, 1.0f, 0.0f, inf, {1, 2})},
        {"too long", heightmap(2, 40000.0f, 0.0f, 1.0f, {1, 2})},
        {"ground ids beyond the bytes", Bytes().chunk("GDID", Bytes().u32(9).u8(1).pad())},
    };
    for (const auto& c : cases)
    {
        // The log is emptied for each case, or a message from an earlier one would satisfy the
        // last check.
        mLog.clear();
        EXPECT_FALSE(load(c.chunk)) << c.what;
        // The component itself stays in the level although the load fails; only the broken data is
        // dropped. The check is an ASSERT because the next lines dereference the pointer.
        ASSERT_NE(ground(), nullptr) << c.what;
        EXPECT_EQ(ground()->getHeightfield(), nullptr) << c.what;
        EXPECT_TRUE(ground()->getGroundIds().empty()) << c.what;
        EXPECT_FALSE(mLog.empty()) << c.what;
    }
}

TEST_F(HeightmapDataTest, SavedProfilesComeBackWithinHalfAStep)
{
    std::vector<float> samples;
    for (int i = 0; i < 500; ++i)
        samples.push_back(12.0f * std::sin(float(i) * 0.05f) + 0.01f * float(i));
    cLevelComponent_Heightmap::registerClass();
    Tesk::cSmartPtr<cLevelComponent_Heightmap> saved(new cLevelComponent_Heightmap());
    saved->setTheme("green");
    saved->setHeightfield(std::make_unique<cHeightfield>(samples.data(), uint32_t(samples.size()), 1.5f));
    saved->setGroundIds({0, 300, 5, -1});
    Tesk::cConfigChunkWriter writer;
    // save() writes only the nested chunks, so the enclosing COMP chunk and the class name have to
    // be written here.
    writer.chunkBegin(Tesk::makeChunkTag("COMP"));
    writer.writeString("cLevelComponent_Heightmap");
    saved->save(writer);
    writer.chunkEnd();
    const Bytes file = header();
    std::vector<uint8_t> bytes = file.bytes();
    bytes.insert(bytes.end(), writer.getData(), writer.getData() + writer.getSize());
    ASSERT_TRUE(mLevel.loadFromMemory(bytes.data(), uint32_t(bytes.size())));

    const cHeightfield* field = ground()->getHeightfield();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->getCount(), 500u);
    // Compared exactly, because the spacing is stored as a plain float; only the heights are
    // reduced to 16 bits.
    EXPECT_EQ(field->getSpacing(), 1.5f);
    float low = 0, high = 0;
    saved->getHeightfield()->getRange(low, high);
    // The heights span about 27 units, so one of the 65535 steps is about 0.0004, and rounding to
    // the nearest step is off by at most half of that. The extra 1% below leaves room for float
    // rounding.
    const float halfStep = (high - low) / 65535.0f / 2.0f;
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_NEAR(field->getSamples()[i], samples[i], halfStep * 1.01f) << i;
    // Ground ids keep their low byte: 300 is 44, -1 is 255.
    EXPECT_EQ(ground()->getGroundIds(), (std::vector<int32_t>{0, 44, 5, 255}));
    EXPECT_EQ(ground()->getThemeName(), "green");
}

TEST_F(HeightmapDataTest, AFlatProfileSavesAsZerosOverOneUnit)
{
    // With equal heights max - min is 0 and could not serve as a divisor. Over a range of one unit
    // each sample becomes (4 - 4) / 1 = 0, which reads back as 4.
    const float flat[] = {4.0f, 4.0f, 4.0f};
    // Neither a theme nor ground ids are set, yet both chunks are expected: the default theme and
    // a count of 0.
    Tesk::cSmartPtr<cLevelComponent_Heightmap> component(new cLevelComponent_Heightmap());
    component->setHeightfield(std::make_unique<cHeightfield>(flat, 3, 1.0f));
    Tesk::cConfigChunkWriter writer;
    component->save(writer);
    // THME ("green", 8 bytes of text), then HMAP: count, spacing, min 4, max 5, three zeros.
    const Bytes expected = Bytes()
                               .chunk("THME", Bytes().str("green"))
                               .chunk("HMAP", Bytes().u32(3).f32(1.0f).f32(4.0f).f32(5.0f).u16(0).u16(0).u16(0).pad())
                               .chunk("GDID", Bytes().u32(0));
    ASSERT_EQ(writer.getSize(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(writer.getData(), writer.getData() + writer.getSize()), expected.bytes());
}

TEST_F(HeightmapDataTest, AnUnknownThemeFallsBackToTheFirstAndItsEnvironment)
{
    // An unknown theme is no load error, and the environment follows the theme in use rather than
    // the name in the file.
    ASSERT_TRUE(load(Bytes().chunk("THME", Bytes().str("islands"))));
    EXPECT_EQ(ground()->getThemeName(), "green");
    EXPECT_EQ(mLevel.getEnvironmentName(), "green");
}

TEST_F(HeightmapDataTest, TheSmoothedHeightIsAWeightedMeanInQuarterUnits)
{
    // On a ramp h = d the symmetric weights give the mean d, then quarter units: 3.1 -> 3.0,
    // 3.2 -> 3.25 (12.8 + 0.5 floors to 13), 3.4 -> 3.5.
    std::vector<float> ramp(20);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i);
    Tesk::cSmartPtr<cLevelComponent_Heightmap> component(new cLevelComponent_Heightmap());
    component->setHeightfield(std::make_unique<cHeightfield>(ramp.data(), uint32_t(ramp.size()), 1.0f));
    EXPECT_FLOAT_EQ(component->getSmoothedHeight(3.1f), 3.0f);
    EXPECT_FLOAT_EQ(component->getSmoothedHeight(3.2f), 3.25f);
    EXPECT_FLOAT_EQ(component->getSmoothedHeight(3.4f), 3.5f);
    // At the start the points before 0 read the first sample: 0.1 x 0.64 + 0.2 x 0.36 + 0.3 x 0.16 +
    // 0.4 x 0.04 = 0.2, over 3.4 is 0.059, which is 0 in quarter units.
    EXPECT_FLOAT_EQ(component->getSmoothedHeight(0.0f), 0.0f);

    // A step from 0 to 1 between samples 9 and 10: at 10 the weighted mean is 3.2 / 3.4 = 0.94,
    // which rounds to 1.
    std::vector<float> step(20, 0.0f);
    for (size_t i = 10; i < step.size(); ++i)
        step[i] = 1.0f;
    // Replaces the ramp, so the next results must come from the new samples and not from anything
    // kept from the old ones.
    component->setHeightfield(std::make_unique<cHeightfield>(step.data(), uint32_t(step.size()), 1.0f));
    EXPECT_FLOAT_EQ(component->getSmoothedHeight(10.0f), 1.0f);
    // Halfway up the step the symmetric weights balance to 0.5, which is already a whole number of
    // quarters.
    EXPECT_FLOAT_EQ(component->getSmoothedHeight(9.5f), 0.5f);
}

TEST(LevelData, NamesFromDataStayInsideTheDataFolder)
{
    // A part that is exactly ".." is refused wherever it stands, even in "levels/..", which would
    // not leave the folder, and backslashes do not hide it. Dots within a longer part, as in
    // "a..b", are allowed.
    const struct
    {
        const char* path;
        bool inside;
    } cases[] = {
        {"levels/themes/green/road.png", true},
        {"a..b/c", true},
        {"..", false},
        {"../secret", false},
        {"levels/../../secret", false},
        {"levels/..", false},
        {"/etc/passwd", false},
        {"levels\\..\\secret", false},
        {"", false},
    };
    testing_support::LogCapture log;
    for (const auto& c : cases)
        EXPECT_EQ(isDataRelativePath(c.path, "Test"), c.inside) << c.path;
    // The length is given explicitly because a plain literal would end at the zero byte and be
    // tested as "a".
    EXPECT_EQ(isDataRelativePath(std::string("a\0b", 3), "Test"), false);
    EXPECT_TRUE(log.contains("Test is not a name inside the data folder: '../secret'"));
}
