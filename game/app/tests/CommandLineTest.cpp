#include "game/app/AppDelegate.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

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
    EXPECT_EQ(parse({}).frames, -1);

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

} // namespace
