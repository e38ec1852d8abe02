/*
 * Exercises the per-user key and value store on real files in temporary folders. A save writes a
 * hidden temporary file and then renames it over the entry, so readers find either the old content
 * or the new, and most tests look at what that leaves on disk. They cover key checks, permissions,
 * failed writes, clean-up after interrupted ones and the choice of default folder. The log is
 * captured wherever a failure has to be reported as well as returned.
 */
#include "engine/core/cUserStorage.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using Tesk::cUserStorage;
using testing_support::LogCapture;
using testing_support::TempDir;

// Keys become file names, so separators, control characters and ".." are refused. Each refused key
// goes through save, load and remove, which log one line apiece and so give the count of 3. The
// folder must still be empty at the end.
TEST(UserStorage, KeysAreCheckedBeforeAnyFileIsTouched)
{
    struct Case
    {
        const char* key;
        bool valid;
    } cases[] = {
        {"config.dat", true}, {"config.datB", true}, {"chassis_12.dat", true}, {"safemode", true}, {"", false},
        {".", false},         {"..", false},         {"a/b", false},           {"../x", false},    {"a..b", false},
        {"tab\tkey", false},  {"/abs", false},
    };
    TempDir dir;
    cUserStorage storage(dir.path());
    for (const Case& c : cases)
    {
        EXPECT_EQ(cUserStorage::isValidKey(c.key), c.valid) << c.key;
        if (c.valid)
            continue;
        LogCapture log;
        std::vector<uint8_t> out;
        EXPECT_FALSE(storage.save(c.key, "x", 1)) << c.key;
        EXPECT_FALSE(storage.load(c.key, out)) << c.key;
        EXPECT_FALSE(storage.remove(c.key)) << c.key;
        EXPECT_EQ(log.count(std::string("User storage: invalid key '") + c.key + "'"), 3u) << c.key;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(UserStorage, WritesReplaceWholeFilesAndCreateTheFolder)
{
    TempDir dir;
    // Neither "deep" nor "deep/pexaro" exists yet; the first save has to create both levels.
    cUserStorage storage(dir / "deep/pexaro/");
    ASSERT_TRUE(storage.save("config.dat", "first version", 13));
    // Shorter than the first value on purpose: writing in place without truncating would leave
    // "secondversion" instead of "second".
    ASSERT_TRUE(storage.save("config.dat", "second", 6));
    std::vector<uint8_t> out;
    ASSERT_TRUE(storage.load("config.dat", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "second");
    struct stat st;
    ASSERT_EQ(::stat((dir / "deep/pexaro").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions:
    // owner only, with the search bit for the folder and without it for the file.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "user data stays private";
    ASSERT_EQ(::stat((dir / "deep/pexaro/config.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    size_t count = 0;
    // The iterator also returns names with a leading dot, so a forgotten temporary would raise the
    // count above 1.
    for (auto& e : std::filesystem::directory_iterator(dir / "deep/pexaro"))
        count += e.is_regular_file();
    EXPECT_EQ(count, 1u) << "no temporary files left behind";
}

TEST(UserStorage, FailedWritesAreReportedAndKeepTheOldEntry)
{
    TempDir dir;
    // The key's place is taken by a folder, so the final rename fails after the data was written.
    std::filesystem::create_directories(dir / "store/blocked/inner");
    cUserStorage storage(dir / "store");
    LogCapture log;
    EXPECT_FALSE(storage.save("blocked", "data", 4));
    EXPECT_TRUE(log.contains("User storage: cannot write 'blocked'"));
    // The folder that blocks the rename must survive with its content; a failed save may not clear
    // the way by deleting it.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "store/blocked/inner"));
    size_t count = 0;
    for (auto& e : std::filesystem::directory_iterator(dir / "store"))
        count += e.is_regular_file();
    EXPECT_EQ(count, 0u) << "the temporary file is removed";

    // A folder that cannot be made (a file stands in its path).
    dir.write("file", "x");
    // Creating a folder below a regular file fails even for root, so this case does not depend on
    // who runs the test.
    cUserStorage nowhere(dir / "file/pexaro");
    log.clear();
    EXPECT_FALSE(nowhere.save("config.dat", "x", 1));
    EXPECT_TRUE(log.contains("User storage: cannot write 'config.dat'"));
}

// A save killed between making its temporary file and renaming it leaves the temporary behind.
TEST(UserStorage, TemporariesOfUnfinishedWritesAreRemovedAndNothingElse)
{
    TempDir dir;
    cUserStorage storage(dir.path());
    ASSERT_TRUE(storage.save("config.dat", "saved", 5));
    // Names have the form dot, key, dot, six letters or digits. Keys may contain dots themselves,
    // so in ".chassis_12.dat.zzzzzz" only the part after the last dot is the random suffix.
    const char* stale[] = {".config.dat.Ab3xZ9", ".safemode.000000", ".chassis_12.dat.zzzzzz"};
    const char* others[] = {
        "notes.txt",          // not a temporary
        ".config.dat.Ab3xZ",  // five characters, not mkstemp's six
        ".config.dat.Ab3-Z9", // not letters or digits
        ".config.dat.Ab3xZ9.bak",
        "config.dat.Ab3xZ9", // no leading dot
        ".a..b.ABCDEF",      // no key of ours has ".."
    };
    for (const char* name : stale)
        dir.write(name, "half-written");
    for (const char* name : others)
        dir.write(name, "keep");
    // Both names match the pattern, but neither entry is a regular file. The link points to one,
    // so a check that follows links would wrongly take it for a temporary.
    std::filesystem::create_directory(dir / ".folder.ABCDEF");
    std::filesystem::create_symlink(dir / "notes.txt", dir / ".link.ABCDEF");

    LogCapture log;
    EXPECT_EQ(storage.removeStaleTemporaries(), 3);
    EXPECT_TRUE(log.contains("User storage: removed 3 unfinished writes"));
    for (const char* name : stale)
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const char* name : others)
        EXPECT_EQ(dir.read(name), std::vector<uint8_t>({'k', 'e', 'e', 'p'})) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / ".folder.ABCDEF"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / ".link.ABCDEF"));
    std::vector<uint8_t> out;
    ASSERT_TRUE(storage.load("config.dat", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "saved");

    // A second sweep finds nothing, and a folder that does not exist counts as empty instead of
    // being an error.
    EXPECT_EQ(storage.removeStaleTemporaries(), 0);
    EXPECT_EQ(cUserStorage(dir / "missing").removeStaleTemporaries(), 0);
}

TEST(UserStorage, DefaultFolderFollowsXdgDataHome)
{
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied because the setenv calls below may invalidate the pointer from getenv. Afterwards
    // oldXdg serves only to tell an unset variable from an empty one, so that the environment,
    // shared by the whole process, is put back as it was.
    std::string saved = oldXdg ? oldXdg : "";
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-home", 1);
    EXPECT_EQ(cUserStorage::defaultFolder(), "/tmp/xdg-home/pexaro");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    ::setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/root", 1);
    // XDG_DATA_HOME must be an absolute path; a relative one is ignored and the folder under HOME
    // is used.
    EXPECT_EQ(cUserStorage::defaultFolder(), std::string(std::getenv("HOME")) + "/.local/share/pexaro");
    if (oldXdg)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}
