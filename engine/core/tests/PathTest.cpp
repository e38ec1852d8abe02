/*
 * Runs tables of path strings through the normalising and splitting functions and compares the
 * results as plain text; the paths need not exist on disk.
 */
#include "engine/core/cPath.h"

#include <gtest/gtest.h>

TEST(Path, NormalizeTrimsAndTurnsBackslashes)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"  a\\b\\ ", "a/b"},
        {"models/car.h3d", "models/car.h3d"},
        {"dir/ / ", "dir"}, // trailing spaces and slashes go together
        {"   ", ""},
        {"", ""},
        {"a b/c d", "a b/c d"}, // inner spaces stay
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tesk::normalizePath(c.in), c.out) << c.in;
}

TEST(Path, SplitPathAtLastSlashAndFirstDot)
{
    struct Case
    {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext; // "?" when the extension must stay untouched
        // Index in the whole path of the dot that starts the extension, or -1 without one. In
        // "a/b.c/d.tar.gz" it is 7, the dot after d; the dot at 3 belongs to a folder and does not
        // count.
        int result;
    } cases[] = {
        {"a/b.c/d.tar.gz", "a/b.c", "d", "tar.gz", 7}, {"file", "", "file", "?", -1}, {"x.png", "", "x", "png", 1},
        {"dir/.hidden", "dir", "", "hidden", 4},       {"a/b/", "a/b", "", "?", -1},
    };
    for (const Case& c : cases)
    {
        // The "?" marks are overwritten by each output that is set, so a surviving "?" proves the
        // extension was not written.
        std::string dir = "?", name = "?", ext = "?";
        EXPECT_EQ(Tesk::splitPath(c.path, &dir, &name, &ext), c.result) << c.path;
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
    EXPECT_EQ(Tesk::splitPath("a/b.c", nullptr, nullptr, nullptr), 3) << "outputs are optional";
}

TEST(Path, SplitDirFile)
{
    std::string dir, file;
    Tesk::splitDirFile("levels/farm/level.lvl", &dir, &file);
    EXPECT_EQ(dir, "levels/farm");
    EXPECT_EQ(file, "level.lvl");
    // dir still holds "levels/farm", so a path without a slash has to clear it.
    Tesk::splitDirFile("plain", &dir, &file);
    EXPECT_EQ(dir, "");
    EXPECT_EQ(file, "plain");
}
