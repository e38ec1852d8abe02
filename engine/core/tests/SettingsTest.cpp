/*
 * Checks the settings store from text to typed value: parsing of key and value lines, lookup with
 * fallbacks, strict number reading, and loading from disk. Problems are reported through return
 * values and log lines, so a LogCapture is set up before the calls whose messages matter. The last
 * test reads the real settings file from the data folder instead of made-up text.
 */
#include "engine/core/cSettings.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>

using testing_support::LogCapture;

TEST(Settings, ParsesKeyValueLines)
{
    LogCapture log;
    Tesk::cSettings settings;
    EXPECT_EQ(Tesk::cSettings::mSingleton, &settings);
    EXPECT_FALSE(settings.parse("# comment\n\n  name =  two words  \r\nempty =\nbroken line\n = no key\n"
                                "name = second wins\nurl = http://h/x?a=b\n",
                                "test.cfg"));
    EXPECT_EQ(settings.getString("name"), "second wins");
    // A key present with an empty value counts as set, so the fallback "x" is not used.
    EXPECT_EQ(settings.getString("empty", "x"), "");
    EXPECT_EQ(settings.getString("url"), "http://h/x?a=b") << "only the first '=' separates";
    EXPECT_EQ(settings.getString("missing", "fallback"), "fallback");
    EXPECT_EQ(log.count("test.cfg:5: expected 'key = value'"), 1u);
    EXPECT_EQ(log.count("test.cfg:6: expected 'key = value'"), 1u);
}

TEST(Settings, ReadsThirtyTwoBitNumbers)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0xc753c901", true, 0xc753c901u},
        {"0XFF", true, 255},
        {"4294967295", true, 0xffffffffu},
        {"4294967296", false, 0},
        {"-1", false, 0},
        {" 1", false, 0},
        {"0x", false, 0},
        {"12ab", false, 0},
        {"", false, 0},
        {"+5", false, 0},
    };
    for (const Case& c : cases)
    {
        // The 7 shows whether a failed parse writes to its output. For "4294967296", one above the
        // largest 32-bit value, v must still be 7.
        uint32_t v = 7;
        EXPECT_EQ(Tesk::parseU32(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 7u) << c.text;
    }
    LogCapture log;
    Tesk::cSettings settings;
    settings.set("bad", "zz");
    uint32_t v = 3;
    // A malformed value and an absent key both return false and leave v at 3, so a caller can
    // preset its default.
    EXPECT_FALSE(settings.getU32("bad", v));
    EXPECT_FALSE(settings.getU32("absent", v));
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(log.count("Setting missing: absent"), 1u);
}

TEST(Settings, MissingFileIsReported)
{
    testing_support::TempDir dir;
    LogCapture log;
    Tesk::cSettings settings;
    EXPECT_FALSE(settings.load(dir / "settings.cfg"));
    EXPECT_TRUE(log.contains("Settings file not found"));
}

// The settings file the build puts into the data folder parses cleanly and has the values the
// stores need, in the form they need.
TEST(Settings, ShippedFileHasTheStoreSettings)
{
    LogCapture log;
    Tesk::cSettings settings;
    ASSERT_TRUE(settings.load(std::string(PEXARO_DATA_DIR) + "/settings.cfg"));
    EXPECT_TRUE(log.empty());
    auto alnum = [](const std::string& s) {
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char can hold for bytes above 127.
        for (char c : s)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                return false;
        return true;
    };
    std::string salt = settings.getString("config_salt");
    std::string salt2 = settings.getString("config_salt2");
    EXPECT_EQ(salt.size(), 21u);
    EXPECT_TRUE(alnum(salt));
    EXPECT_EQ(salt2.size(), 8u);
    EXPECT_TRUE(alnum(salt2));
    uint32_t key = 0;
    EXPECT_TRUE(settings.getU32("package_key", key));
    EXPECT_NE(key, 0u) << "a zero key would leave packages unscrambled";
}
