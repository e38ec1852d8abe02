/*
 * Runs the package tool in-process on temporary folders and checks its exit codes and the files it
 * leaves. Packages made by the tool are read back through the engine's own file manager and
 * package reader, so both sides must agree on format, key and names. Where the tool itself would
 * not produce the wanted package, the test builds one with the package writer. The tests share
 * only the sample files from sourceFiles and otherwise start from fresh folders.
 */
#include "engine/core/cFileManager.h"
#include "engine/core/cPackageWriter.h"
#include "engine/core/cSettings.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"
#include "tools/tpk/TpkCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

using testing_support::LogCapture;
using testing_support::TempDir;

namespace
{

std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A source folder of files whose sizes and contents cover stored and compressed entries.
std::map<std::string, std::vector<uint8_t>> sourceFiles()
{
    std::string text;
    // Only 13 different lines occur among the 2000, which makes the text highly repetitive.
    for (int i = 0; i < 2000; ++i)
        text += "vehicle " + std::to_string(i % 13) + " tuning\n";
    std::vector<uint8_t> noise(3000);
    uint32_t x = 7;
    // Unsigned arithmetic wraps at 32 bits, so each run produces the same bytes; starting from 7,
    // the first one is 52.
    for (auto& b : noise)
        b = uint8_t(x = x * 1103515245u + 12345u);
    return {{"Vehicles/Vehicles.xml", bytesOf(text)},
            {"levels/tracks.json", bytesOf("{ tracks: [] }")},
            {"sounds/Engine.wav", noise},
            {"empty.txt", {}}};
}

} // namespace

// The version is a string because it goes straight onto the command line. Two versions and two
// modes give four runs.
class TpkPackAndMount : public testing::TestWithParam<std::tuple<const char*, Tesk::ePackageMode::Enum>>
{};

TEST_P(TpkPackAndMount, TheFileManagerReadsBackEveryFile)
{
    auto [version, mode] = GetParam();
    // The sources live in a different folder from the one the manager reads, so a file that opens
    // can only have come from the package.
    TempDir source, data, user;
    auto files = sourceFiles();
    for (const auto& [name, bytes] : files)
        source.write(name, bytes);
    data.write("settings.cfg", "package_key = 0x1234abcd\n");
    // No --key is given: the tool must take the key from the settings file, while the manager
    // below gets the same number directly.
    ASSERT_EQ(
        runTpk({"pack", data / "data.tpk", source.path(), "--version", version, "--settings", data / "settings.cfg"}),
        0);

    Tesk::cFileManager manager(data.path(), 0x1234abcd, user.path());
    manager.mountPackage("data.tpk", mode);
    // Capturing starts after the mount, so the check at the end covers only messages from opening
    // and reading the files.
    LogCapture log;
    for (const auto& [name, bytes] : files)
    {
        // The name is asked for in its original case, although the package holds it in lower case.
        Tesk::cSmartPtr<Tesk::cFile> f = manager.openFile(name);
        ASSERT_EQ(f->getState(), Tesk::cFile::kStateLoaded) << name;
        EXPECT_EQ(std::vector<uint8_t>(f->getData(), f->getData() + f->getSize()), bytes) << name;
    }
    EXPECT_TRUE(log.empty());
}

INSTANTIATE_TEST_SUITE_P(VersionsAndModes, TpkPackAndMount,
                         testing::Combine(testing::Values("0", "1"),
                                          testing::Values(Tesk::ePackageMode::HeaderInMemory,
                                                          Tesk::ePackageMode::FullInMemory)));

TEST(Tpk, ExtractGivesBackTheFilesUnderLowerCaseNames)
{
    TempDir source, work;
    auto files = sourceFiles();
    for (const auto& [name, bytes] : files)
        source.write(name, bytes);
    // The same key is spelled three ways in these calls: bare, with the 0x prefix and in upper
    // case.
    ASSERT_EQ(runTpk({"pack", work / "p.tpk", source.path(), "--key", "c0ffee"}), 0);
    EXPECT_EQ(runTpk({"list", work / "p.tpk", "--key", "0xc0ffee"}), 0);
    ASSERT_EQ(runTpk({"extract", work / "p.tpk", work / "out", "--key", "C0FFEE"}), 0);
    for (const auto& [name, bytes] : files)
    {
        std::string lower = name;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(work.read("out/" + lower), bytes) << name;
    }

    LogCapture log;
    // The exit code alone would not show whether something was written, so the target folder must
    // be absent too.
    EXPECT_EQ(runTpk({"extract", work / "p.tpk", work / "wrong", "--key", "1"}), 1) << "wrong key";
    EXPECT_FALSE(std::filesystem::exists(work / "wrong"));
}

// The build packs its data folder, which also holds the build system's own files and the settings
// read before any package is mounted: skipped names stay out at any depth, and only whole names
// match. What the package lacks still comes from the loose folder.
TEST(Tpk, SkippedNamesStayOutOfThePackageAtAnyDepth)
{
    TempDir data, user;
    data.write("settings.cfg", "package_key = 0x1234abcd\n");
    data.write("CMakeFiles/rules.make", "x");
    data.write("sounds/CMakeFiles/rules.make", "x");
    data.write("sounds/hit0.wav", "hit");
    // This name only begins with a skipped one and must therefore be packed.
    data.write("images/CMakeFiles.png", "picture");
    // The output lies inside the folder being packed, so this run also depends on pack leaving its
    // own output out.
    ASSERT_EQ(runTpk({"pack", data / "data.tpk", data.path(), "--key", "1234abcd", "--skip", "CMakeFiles", "--skip",
                      "settings.cfg"}),
              0);
    Tesk::cPackage package(data / "data.tpk", Tesk::ePackageMode::FullInMemory, 0x1234abcd);
    std::vector<std::string> names;
    for (const Tesk::sPackageEntry& e : package.getEntries())
        names.push_back(e.name);
    // Sorted here so that the comparison does not rest on the order of entries in the package.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"images/cmakefiles.png", "sounds/hit0.wav"}));

    // A file the package holds is read from it even when the loose copy has changed since.
    data.write("sounds/hit0.wav", "changed");
    Tesk::cFileManager manager(data.path(), 0x1234abcd, user.path());
    manager.mountPackage("data.tpk", Tesk::ePackageMode::HeaderInMemory);
    Tesk::cSmartPtr<Tesk::cFile> packed = manager.openFile("sounds/hit0.wav");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packed->getData()), packed->getSize()), "hit");
    // This file was skipped when packing, so it can only come from the loose folder.
    Tesk::cSmartPtr<Tesk::cFile> loose = manager.openFile("settings.cfg");
    ASSERT_EQ(loose->getState(), Tesk::cFile::kStateLoaded);
}

TEST(Tpk, RefusesWhatWouldLoseOrMisplaceFiles)
{
    TempDir work;
    // Two names that differ only in case cannot both be packed.
    work.write("src/A.txt", "upper");
    work.write("src/a.txt", "lower");
    // The writer turns down the second name and pack returns before its output is written, hence
    // no file at all.
    EXPECT_EQ(runTpk({"pack", work / "clash.tpk", work / "src", "--key", "1"}), 1);
    EXPECT_FALSE(std::filesystem::exists(work / "clash.tpk"));

    // Entry names that climb out of the target folder are not extracted.
    Tesk::cPackageWriter writer(1, 1);
    // pack makes its names relative to the source folder and would not produce the first two, so
    // the writer is used directly.
    for (const char* name : {"../escape.txt", "/abs.txt", "ok/fine.txt"})
        writer.addFile(name, reinterpret_cast<const uint8_t*>("x"), 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.build(bytes));
    work.write("evil.tpk", bytes);
    // The target is two levels deep so that "../escape.txt" would land in out, still within the
    // temporary folder. The status is 1 because two entries are refused, yet the third must still
    // be extracted.
    EXPECT_EQ(runTpk({"extract", work / "evil.tpk", work / "out/inner", "--key", "1"}), 1);
    EXPECT_FALSE(std::filesystem::exists(work / "out/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
    EXPECT_EQ(work.read("out/inner/ok/fine.txt"), bytesOf("x"));
}

TEST(Tpk, UsageErrors)
{
    TempDir work;
    // Serves two cases below: as a settings file without a key and as an existing file that is not
    // a package.
    work.write("settings.cfg", "other = 1\n");
    struct Case
    {
        std::vector<std::string> args;
        // 2 stands for an unknown or absent command, 1 for a known command that failed, 0 for
        // help.
        int status;
    } cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"--help"}, 0},
        {{"pack", work / "x.tpk"}, 1},
        {{"pack", work / "x.tpk", work.path(), "--version", "2", "--key", "1"}, 1},
        {{"pack", work / "x.tpk", work.path(), "--key", "xyz"}, 1},
        {{"pack", work / "x.tpk", work.path(), "--key"}, 1},
        {{"list", work / "settings.cfg", "--key", "1"}, 1},
        {{"list", work / "absent.tpk", "--key", "1"}, 1},
        {{"list", work / "x.tpk", "--settings", work / "settings.cfg"}, 1}, // no package_key there
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        // The joined arguments name the failing case, since the loop gives no other hint.
        EXPECT_EQ(runTpk(c.args), c.status) << joined;
    }
}

TEST(Tpk, DefaultKeyComesFromTheBuildSettings)
{
    TempDir source, work;
    source.write("a.txt", "alpha");
    // With neither --key nor --settings, the tool falls back on its built-in settings path; the
    // key read below from the data folder must open the result.
    ASSERT_EQ(runTpk({"pack", work / "d.tpk", source.path()}), 0);
    Tesk::cSettings settings;
    ASSERT_TRUE(settings.load(std::string(PEXARO_DATA_DIR) + "/settings.cfg"));
    uint32_t key = 0;
    ASSERT_TRUE(settings.getU32("package_key", key));
    Tesk::cPackage package(work / "d.tpk", Tesk::ePackageMode::HeaderInMemory, key);
    Tesk::cFile f;
    ASSERT_TRUE(package.readFile(f, "a.txt"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.getData()), size_t(f.getSize())), "alpha");
}
