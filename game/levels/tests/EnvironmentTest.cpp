/*
 * Checks how environment texts become records, and how the level library finds, keeps and refuses
 * environment files by name. The TEST cases parse text in memory through readText or call
 * parseHexColor directly, and need no files. The TEST_F cases write files through the fixture and
 * then ask its mLibrary for them, so the order of writes and lookups is part of what they check.
 * apply is not called here.
 */
#include "game/levels/tests/LevelTestSupport.h"

#include "engine/core/cJson.h"

#include <cstring>

namespace
{

// Returns the record by value: its strings are its own, so the text and the allocator may end with
// this function.
sEnvironment readText(const char* json)
{
    // The parser gets a writable copy, and the + 1 includes the terminating zero in its size.
    std::vector<char> text(json, json + std::strlen(json) + 1);
    Tesk::cJsonAllocator allocator;
    allocator.init(1024);
    sEnvironment environment;
    environment.read(Tesk::parseJson(text.data(), text.size(), nullptr, nullptr, nullptr, allocator));
    return environment;
}

void expectColor(const Tesk::float3& got, float r, float g, float b, const char* what)
{
    // One step of a colour channel is 1 / 255, about 0.0039, so this tolerance still catches a
    // channel that is off by one.
    EXPECT_NEAR(got.x, r, 1e-5f) << what;
    EXPECT_NEAR(got.y, g, 1e-5f) << what;
    EXPECT_NEAR(got.z, b, 1e-5f) << what;
}

class EnvironmentTest : public level_test::LevelDataTest
{};

} // namespace

TEST(Environment, ColourTextsAreOneHexadecimalNumber)
{
    // The rows cover the prefix, the length and the first character. "8" is a short number and so
    // sets blue alone, while "green" is black because g is no hexadecimal digit.
    const struct
    {
        const char* text;
        float r, g, b;
    } cases[] = {
        {"ff8000", 1.0f, 128.0f / 255.0f, 0.0f},
        {"0xff8000", 1.0f, 128.0f / 255.0f, 0.0f},
        {"#ff8000", 0.0f, 0.0f, 0.0f},
        {"12ff8000", 1.0f, 128.0f / 255.0f, 0.0f},
        {"", 0.0f, 0.0f, 0.0f},
        {"green", 0.0f, 0.0f, 0.0f},
        {"8", 0.0f, 0.0f, 8.0f / 255.0f},
        {" ff", 0.0f, 0.0f, 0.0f},
        {"-1", 0.0f, 0.0f, 0.0f},
        {"FFFFFF", 1.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
        expectColor(parseHexColor(c.text), c.r, c.g, c.b, c.text);
    expectColor(parseHexColor(nullptr), 0, 0, 0, "null");
}

TEST(Environment, FilesSetEveryFieldAndFogOnlyWhenPresent)
{
    // The numbers differ from the record's initial values, so a field that read skipped would
    // show. "45" and "0.5" are quoted to check that number texts are accepted too.
    const sEnvironment full = readText(R"({
        "sunLight": {"altitude": "45", "azimuth": -30.5, "color": "808080", "colorIntensity": 2},
        "fog": {"distance": 250, "curvePow": 1.5, "color": "c0d0e0"},
        "ambientLight": {"bottom_color": "102030", "top_color": "405060", "var_x": 0.25, "var_z": "0.5"},
        "reflectionMap": {"filename": "env/sky.png"},
        "skydomeMesh": {"filename": "models/sky.h3d"},
        "postBloom": {"threshold": 0.8, "offset": 0.1, "greyscale": 0.3},
        "postFinal": {"r": 1.1, "g": 1.0, "b": 0.9, "scale": 0.7, "vignette_filename": "vignette.png"}
    })");
    EXPECT_FLOAT_EQ(full.sunAltitude, 45.0f);
    EXPECT_FLOAT_EQ(full.sunAzimuth, -30.5f);
    // 0x80 is 128 and the intensity doubles it to 256, slightly above 1: the result must not be
    // clamped.
    expectColor(full.sunColor, 256.0f / 255.0f, 256.0f / 255.0f, 256.0f / 255.0f, "sun");
    EXPECT_FLOAT_EQ(full.fogDistance, 250.0f);
    EXPECT_FLOAT_EQ(full.fogCurvePow, 1.5f);
    expectColor(full.fogColor, 192.0f / 255.0f, 208.0f / 255.0f, 224.0f / 255.0f, "fog");
    expectColor(full.ambientBottomColor, 16.0f / 255.0f, 32.0f / 255.0f, 48.0f / 255.0f, "bottom");
    expectColor(full.ambientTopColor, 64.0f / 255.0f, 80.0f / 255.0f, 96.0f / 255.0f, "top");
    EXPECT_FLOAT_EQ(full.ambientVarianceX, 0.25f);
    EXPECT_FLOAT_EQ(full.ambientVarianceZ, 0.5f);
    EXPECT_EQ(full.reflectionMap, "env/sky.png");
    EXPECT_EQ(full.skydomeMesh, "models/sky.h3d");
    EXPECT_FLOAT_EQ(full.bloomThreshold, 0.8f);
    EXPECT_FLOAT_EQ(full.bloomOffset, 0.1f);
    EXPECT_FLOAT_EQ(full.bloomGreyscale, 0.3f);
    expectColor(full.finalColor, 1.1f, 1.0f, 0.9f, "final");
    EXPECT_FLOAT_EQ(full.finalScale, 0.7f);
    EXPECT_EQ(full.vignetteFilename, "vignette.png");
    EXPECT_FLOAT_EQ(full.fogDensity(), 1.0f / 250.0f);

    // No "fog": its defaults stay; every other field reads 0, "" or black.
    const sEnvironment bare = readText(R"({"sunLight": {"color": "ffffff"}})");
    EXPECT_FLOAT_EQ(bare.fogDistance, 100.0f);
    EXPECT_FLOAT_EQ(bare.fogCurvePow, 1.0f);
    expectColor(bare.fogColor, 1, 1, 1, "default fog");
    EXPECT_FLOAT_EQ(bare.bloomThreshold, 0.0f);
    EXPECT_FLOAT_EQ(bare.finalScale, 0.0f);
    // The "sunLight" object exists but has no altitude, so the initial 90 is replaced by 0.
    EXPECT_FLOAT_EQ(bare.sunAltitude, 0.0f);
    // An absent intensity means no scaling, unlike the "x" further down, which is present, reads
    // as 0 and blackens the sun.
    expectColor(bare.sunColor, 1, 1, 1, "sun without intensity");

    // A "fog" without its members: curve power 0 and no distance, which gives no fog rather
    // than an infinite density.
    const sEnvironment emptyFog = readText(R"({"fog": {}, "sunLight": {"color": "ffffff", "colorIntensity": "x"}})");
    EXPECT_FLOAT_EQ(emptyFog.fogCurvePow, 0.0f);
    EXPECT_FLOAT_EQ(emptyFog.fogDistance, 0.0f);
    EXPECT_FLOAT_EQ(emptyFog.fogDensity(), 0.0f);
    expectColor(emptyFog.sunColor, 0, 0, 0, "intensity that is no number");
    // The negative distance must not turn into a density of -0.2.
    EXPECT_FLOAT_EQ(readText(R"({"fog": {"distance": -5}})").fogDensity(), 0.0f);
}

TEST_F(EnvironmentTest, EnvironmentsAreReadOnceFromTheirFolder)
{
    write("levels/environments/green.env", R"({"sunLight": {"altitude": 30}})");
    const sEnvironment* green = mLibrary->getEnvironment("green");
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->name, "green");
    EXPECT_FLOAT_EQ(green->sunAltitude, 30.0f);
    // The file changes after the first lookup. The same pointer and the old altitude of 30 show
    // that the library answers from the record it kept.
    write("levels/environments/green.env", R"({"sunLight": {"altitude": 60}})");
    EXPECT_EQ(mLibrary->getEnvironment("green"), green);
    EXPECT_FLOAT_EQ(green->sunAltitude, 30.0f);

    // Missing: nothing kept, so a file that appears later is found.
    EXPECT_EQ(mLibrary->getEnvironment("winter"), nullptr);
    // An empty object is a valid environment, so this lookup succeeds even though no member is
    // set.
    write("levels/environments/winter.env", R"({})");
    EXPECT_NE(mLibrary->getEnvironment("winter"), nullptr);
    // The text ends before its value. A file that cannot be parsed must give null, not a record
    // full of zeros.
    write("levels/environments/broken.env", R"({"sunLight": )");
    EXPECT_EQ(mLibrary->getEnvironment("broken"), nullptr);
}

TEST_F(EnvironmentTest, EnvironmentNamesStayInTheirFolder)
{
    // Both files exist where "../secret" and "sub/x" would lead, so a null for those names comes
    // from refusing the name and not from a missing file.
    write("levels/secret.env", R"({})");
    write("levels/environments/sub/x.env", R"({})");
    testing_support::LogCapture log;
    for (const char* name : {"../secret", "sub/x", "..", "", "a/../../b"})
        EXPECT_EQ(mLibrary->getEnvironment(name), nullptr) << name;
    EXPECT_EQ(log.count("Invalid environment name: '../secret'"), 1u);
    // This name has no separator or dots, so its length alone is the reason for refusal, and it
    // has a message of its own.
    const std::string longName(300, 'a');
    EXPECT_EQ(mLibrary->getEnvironment(longName.c_str()), nullptr);
    EXPECT_TRUE(log.contains("Environment path too long"));
}
