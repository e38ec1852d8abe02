/*
 * Follows the command line from its arguments to the exit code of a run. One test feeds argument
 * lists through the parser and compares the fields and error texts it returns; the other hands
 * filled options to the run itself and checks the exit code, the logged reason and that user
 * storage stays untouched. The second test points XDG_DATA_HOME, which the whole process shares,
 * at a temporary folder and puts the old value back at its end.
 */
#include "game/app/AppDelegate.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace
{

// Puts a program name in front as argv[0], so callers list the options alone. No null pointer
// follows the last argument, so the count is what bounds the parser.
sCommandLine parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "pexaro");
    return parseCommandLine(int(args.size()), args.data());
}

TEST(CommandLineTest, OptionsAreReadAndBadOnesNamed)
{
    const sCommandLine all =
        parse({"--frames", "30", "--screenshot", "out.png", "--input", "in.txt", "--data", "/d", "--fixed-dt", "0.02"});
    EXPECT_TRUE(all.error.empty());
    EXPECT_EQ(all.frames, 30);
    EXPECT_EQ(all.screenshot, "out.png");
    EXPECT_EQ(all.inputScript, "in.txt");
    EXPECT_EQ(all.dataFolder, "/d");
    EXPECT_DOUBLE_EQ(all.fixedFrameTime, 0.02);
    EXPECT_TRUE(parse({"--help"}).help);
    // Without --frames the count stays at -1, a value the option itself refuses below, so it
    // cannot be mistaken for a requested count.
    EXPECT_EQ(parse({}).frames, -1);

    // Near misses matter here: "2.5" begins with a valid whole number, and "nan" makes every
    // ordered comparison false, so a test for "too small or too large" alone would let it pass.
    const struct
    {
        std::vector<const char*> args;
        const char* error;
    } bad[] = {
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "-1"}, "--frames needs a whole number of frames"},
        {{"--frames", "2.5"}, "--frames needs a whole number of frames"},
        {{"--frames", "ten"}, "--frames needs a whole number of frames"},
        {{"--fixed-dt", "0"}, "--fixed-dt needs seconds above 0 and at most 1"},
        {{"--fixed-dt", "nan"}, "--fixed-dt needs seconds above 0 and at most 1"},
        {{"--fixed-dt", "5"}, "--fixed-dt needs seconds above 0 and at most 1"},
        {{"--fullscreen"}, "unknown option --fullscreen"},
    };
    for (const auto& b : bad)
        EXPECT_EQ(parse(b.args).error, b.error) << b.args[0];
}

// A data folder or input file that cannot be used ends the run before the launch writes its
// safe-mode marker (or anything else) into user storage, and says why.
TEST(CommandLineTest, UnusableDataOrInputStopsTheRunBeforeAnythingIsWritten)
{
    testing_support::TempDir data;
    testing_support::TempDir user;
    data.write("settings.cfg", "device_model = desktop\n");
    data.write("bad-input.txt", "0 mouse down 1 2\n1 jump\n");
    const std::string missing = data / "no-such-folder";
    // The value is copied because a later setenv may invalidate the pointer getenv returned;
    // afterwards the pointer only tells whether the variable was set.
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string kept = previous ? previous : "";
    setenv("XDG_DATA_HOME", user.path().c_str(), 1);

    // The code tells who named the unusable thing: the same missing folder gives 2 as the --data
    // option and 1 as the default folder. A plain file given as the folder is refused like a
    // missing one.
    const struct
    {
        std::string dataOption;
        std::string defaultData;
        std::string input;
        int code;
        std::string message;
    } cases[] = {
        {"", data.path(), data / "bad-input.txt", 2, data / "bad-input.txt:2: unknown event"},
        {data.path(), "", data / "none.txt", 2, "Cannot open input file " + data / "none.txt"},
        {missing, data.path(), "", 2, "Application: no data folder " + missing},
        {data / "settings.cfg", data.path(), "", 2, "Application: no data folder " + data / "settings.cfg"},
        {"", missing, "", 1, "Application: no data folder " + missing},
    };
    for (const auto& c : cases)
    {
        testing_support::LogCapture log;
        sCommandLine options;
        options.frames = 1;
        options.fixedFrameTime = 1.0 / 60.0;
        options.dataFolder = c.dataOption;
        options.inputScript = c.input;
        EXPECT_EQ(runPexaro(options, c.defaultData), c.code) << c.message;
        EXPECT_EQ(log.count(c.message), 1u) << c.message;
        EXPECT_FALSE(std::filesystem::exists(user / "pexaro")) << c.message;
    }
    if (previous)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
