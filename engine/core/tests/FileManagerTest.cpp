/*
 * Checks how cFileManager finds game data and stores user data, and how cFileStream reads. A name
 * is looked up in the mounted packages first and then among the loose files of the data folder,
 * and openFile returns a file object even when nothing is found, with the outcome in its state.
 * The tests build real folders and packages in temporary directories, so lookups, damaged entries
 * and log messages go through the actual reading code. User data lives in a separate folder with
 * its own save, load and delete calls.
 */
#include "engine/core/cFileManager.h"
#include "engine/core/cPackage.h"
#include "engine/core/tests/PackageFixtures.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace package_fixtures;
using Tesk::cFile;
using Tesk::cFileManager;
using Tesk::cSmartPtr;
using Tesk::ePackageMode;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace
{

// Gives an empty string when there is no data, so a missing file and an empty one look alike here.
// Tests that must tell them apart check the state as well.
std::string textOf(const cSmartPtr<cFile>& f)
{
    return f->getData() ? std::string(reinterpret_cast<const char*>(f->getData()), size_t(f->getSize()))
                        : std::string();
}

// A data folder with loose files, one of them also in the package under the same name.
struct DataFolder
{
    TempDir data;
    TempDir user;
    // The same car is stored loose and packed with different contents, so the text read back tells
    // which source answered. The upper-case letters in the loose names are there for the lookups
    // that ignore case.
    DataFolder()
    {
        data.write("Models/Car.h3d", "loose car");
        data.write("textures/Sky.PNG", "loose sky");
        data.write("only/loose.txt", "loose only");
        data.write("data.tpk", buildPackage({{"models/car.h3d", bytesOf("packed car")},
                                             {"packed/only.txt", bytesOf("packed only")}},
                                            1, Tesk::eCompression::Auto));
    }
};

} // namespace

// Runs the same lookups once for each package mode, since the choice of what stays in memory must
// not change any result.
class FileManagerModes : public testing::TestWithParam<ePackageMode::Enum>
{};

TEST_P(FileManagerModes, PackagesFirstThenDataFolder)
{
    DataFolder folder;
    LogCapture log;
    cFileManager files(folder.data.path(), kKey, folder.user.path());
    // Constructing the manager also makes it reachable through mSingleton.
    EXPECT_EQ(cFileManager::mSingleton, &files);
    // Asked before mounting, this name reaches the loose copy; the same name in the table below
    // gives the packed one.
    EXPECT_EQ(textOf(files.openFile("models/car.h3d")), "loose car") << "nothing mounted yet";

    files.mountPackage("data.tpk", GetParam());
    EXPECT_TRUE(files.arePackagesReady());
    struct Case
    {
        const char* name;
        int32_t state;
        const char* text;
    } cases[] = {
        {"Models/Car.h3d", cFile::kStateLoaded, "packed car"}, // the package wins, whatever the case
        {"PACKED/ONLY.TXT", cFile::kStateLoaded, "packed only"},
        {"only/loose.txt", cFile::kStateLoaded, "loose only"},
        {"TEXTURES/sky.png", cFile::kStateLoaded, "loose sky"},    // loose files also ignore case
        {"  only\\loose.txt ", cFile::kStateLoaded, "loose only"}, // normalised for the folder
        {"./only/loose.txt", cFile::kStateLoaded, "loose only"},
        {"only/absent.txt", cFile::kStateMissing, ""},
        {"only", cFile::kStateMissing, ""}, // a folder is not a file
        {"", cFile::kStateMissing, ""},
    };
    for (const Case& c : cases)
    {
        cSmartPtr<cFile> f = files.openFile(c.name);
        // The pointer is checked before use because a missing file must still be returned as an
        // object, not as null.
        ASSERT_TRUE(f) << c.name;
        EXPECT_EQ(f->getState(), c.state) << c.name;
        EXPECT_EQ(textOf(f), c.text) << c.name;
    }
    EXPECT_TRUE(log.empty()) << "missing files are the callers' to report";
}

INSTANTIATE_TEST_SUITE_P(BothModes, FileManagerModes,
                         testing::Values(ePackageMode::HeaderInMemory, ePackageMode::FullInMemory));

TEST(FileManager, NamesCannotLeaveTheDataFolder)
{
    DataFolder folder;
    folder.user.write("secret.txt", "user secret");
    cFileManager files(folder.data.path(), kKey, folder.user.path());
    // Takes the last part of the user folder's path, so "/tmp/u1" gives "../u1/secret.txt". If
    // both temporary folders share a parent, that name leads to a file that exists, and a plain
    // "not found" could not explain the result.
    std::string escape = "../" + folder.user.path().substr(folder.user.path().rfind('/') + 1) + "/secret.txt";
    // Three ways out: up at once, down one folder and then up two, and an absolute path. Each must
    // be refused with a message, not just reported missing.
    for (const std::string& name : {escape, std::string("only/../../x"), folder.user / "secret.txt"})
    {
        LogCapture log;
        cSmartPtr<cFile> f = files.openFile(name);
        EXPECT_EQ(f->getState(), cFile::kStateMissing) << name;
        EXPECT_TRUE(log.contains("File name outside the data folder")) << name;
    }
}

TEST(FileManager, ABrokenPackageEntryIsTakenFromTheFolder)
{
    // An entry that cannot be read (cut off) or decoded (damaged bytes) is looked for in the data
    // folder, as a missing one is; without a loose copy the file is missing.
    DataFolder folder;
    std::vector<uint8_t> bytes = folder.data.read("data.tpk");
    // Dropping one byte affects the last entry alone; models/car.h3d lies before it and must stay
    // readable.
    bytes.pop_back(); // the last entry now runs past the end of the package
    folder.data.write("cut.tpk", bytes);
    folder.data.write("packed/only.txt", "loose copy");
    // 300 equal bytes compress well, so automatic compression should pick the compressed form. The
    // damage below depends on that, so the probe asserts it.
    std::vector<uint8_t> text(300, 'a');
    folder.data.write("flipped.tpk", buildPackage({{"long.txt", text}}, 1, Tesk::eCompression::Auto));
    std::vector<uint8_t> flipped = folder.data.read("flipped.tpk");
    {
        // Opened just to learn where the entry's bytes start. The inner scope closes the package
        // before its file is written again.
        Tesk::cPackage probe(folder.data / "flipped.tpk", ePackageMode::HeaderInMemory, kKey);
        ASSERT_EQ(probe.getEntries().size(), 1u);
        ASSERT_TRUE(probe.getEntries()[0].compressed);
        // 0x40 in the fourth byte is bit 30 of a little-endian 32-bit size. The true size of 300
        // leaves that bit clear, so the flip adds 2^30.
        flipped[probe.getEntries()[0].offset + 3] ^= 0x40; // the block's raw size now claims 1 GiB more
    }
    folder.data.write("flipped.tpk", flipped);

    cFileManager files(folder.data.path(), kKey, folder.user.path());
    files.mountPackage(folder.data / "cut.tpk", ePackageMode::HeaderInMemory); // absolute path
    files.mountPackage("flipped.tpk", ePackageMode::FullInMemory);
    LogCapture log;
    EXPECT_EQ(textOf(files.openFile("packed/only.txt")), "loose copy");
    EXPECT_EQ(log.count("Package entry 'packed/only.txt' lies outside " + folder.data / "cut.tpk"), 1u);
    // A package with one bad entry still serves its others, ahead of the loose "loose car".
    EXPECT_EQ(textOf(files.openFile("models/car.h3d")), "packed car");
    // No loose copy exists yet, so the damaged entry ends as a missing file. After the write below
    // the same name succeeds, which shows that the failure was not remembered.
    EXPECT_EQ(files.openFile("long.txt")->getState(), cFile::kStateMissing);
    EXPECT_TRUE(log.contains("Corrupt package entry 'long.txt'"));
    folder.data.write("long.txt", "loose long");
    EXPECT_EQ(textOf(files.openFile("long.txt")), "loose long");

    // Packages that cannot be read stay mounted, answer nothing, and names fall through.
    files.mountPackage("absent.tpk", ePackageMode::FullInMemory);
    // Ready means that mounting has finished, not that the package could be read.
    EXPECT_TRUE(files.arePackagesReady());
    EXPECT_EQ(textOf(files.openFile("only/loose.txt")), "loose only");
}

// Every game-data read reaches the observer, from a package, the folder or nowhere (user data is
// not game data). Files read while holding are answered from memory afterwards, without a read,
// even when the file on disk changed, until they are released.
TEST(FileManager, TheObserverHearsEveryReadAndHeldFilesAreNotReadAgain)
{
    DataFolder folder;
    cFileManager files(folder.data.path(), kKey, folder.user.path());
    files.mountPackage("data.tpk", ePackageMode::FullInMemory);
    std::vector<std::string> heard;
    // The lambda captures nothing and gets the vector through the user pointer, so heard must live
    // as long as the observer is set.
    files.setOpenObserver(
        [](const char* name, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(name); }, &heard);
    files.holdReadFiles(true);
    files.openFile("models/car.h3d");
    files.openFile("only/loose.txt");
    files.openFile("only/absent.txt");
    // Ends the collecting but keeps what was collected; dropping that takes releaseHeldFiles.
    files.holdReadFiles(false);
    files.saveUserData("progress", "x", 1);
    files.loadUserData("progress");
    EXPECT_EQ(heard, (std::vector<std::string>{"models/car.h3d", "only/loose.txt", "only/absent.txt"}));

    folder.data.write("only/loose.txt", "changed");
    heard.clear();
    // Gives the old text although the disk now says "changed". The observer stays silent too,
    // since no read takes place.
    EXPECT_EQ(textOf(files.openFile("only/loose.txt")), "loose only");
    EXPECT_EQ(textOf(files.openFile("models/car.h3d")), "packed car");
    EXPECT_EQ(files.openFile("only/absent.txt")->getState(), cFile::kStateMissing);
    EXPECT_EQ(heard, (std::vector<std::string>{"only/absent.txt"})) << "a missing file is not held";

    files.releaseHeldFiles();
    // With the held copy gone, the file is read from disk again and the observer hears it.
    EXPECT_EQ(textOf(files.openFile("only/loose.txt")), "changed");
    files.setOpenObserver(nullptr, nullptr);
    // Read without an observer, so the name appears once in heard and not twice.
    files.openFile("only/loose.txt");
    EXPECT_EQ(heard, (std::vector<std::string>{"only/absent.txt", "only/loose.txt"}));
}

TEST(FileManager, UserDataRoundTrip)
{
    DataFolder folder;
    cFileManager files(folder.data.path(), kKey, folder.user.path());
    // The zero and 0xff bytes would be lost or altered if the data were handled as text anywhere
    // on the way.
    const uint8_t bytes[] = {1, 0, 2, 0xff};
    ASSERT_TRUE(files.saveUserData("chassis_3.dat", bytes, sizeof bytes));
    cSmartPtr<cFile> f = files.loadUserData("chassis_3.dat");
    EXPECT_EQ(f->getState(), cFile::kStateLoaded);
    EXPECT_EQ(std::vector<uint8_t>(f->getData(), f->getData() + f->getSize()), std::vector<uint8_t>(bytes, bytes + 4));

    // Null data is accepted with size 0. An existing empty file loads with size 0, and its state
    // sets it apart from a missing one.
    ASSERT_TRUE(files.saveUserData("empty", nullptr, 0));
    EXPECT_EQ(files.loadUserData("empty")->getState(), cFile::kStateLoaded);
    EXPECT_EQ(files.loadUserData("empty")->getSize(), 0);

    EXPECT_TRUE(files.deleteUserData("chassis_3.dat"));
    EXPECT_EQ(files.loadUserData("chassis_3.dat")->getState(), cFile::kStateMissing);
    EXPECT_TRUE(files.deleteUserData("chassis_3.dat")) << "deleting what is not there is fine";
}

namespace
{
// Carries a value and a reference count, so the callback can show both which parameter it got and
// who holds it.
struct Param : Tesk::cSmartPtrBase
{
    int value = 0;
};
struct Receiver
{
    int calls = 0;
    int32_t state = -5;
    int paramValue = 0;
    int32_t paramRefs = 0;
    void onLoaded(cFile* file, Tesk::cSmartPtrBase* param)
    {
        ++calls;
        state = file->getState();
        auto* p = static_cast<Param*>(param);
        paramValue = p->value;
        // Noted during the call, because the parameter may be destroyed as soon as the callback
        // returns.
        paramRefs = p->getRefCount();
    }
};
} // namespace

TEST(FileManager, LoadUserDataAsyncCallsBackBeforeReturning)
{
    DataFolder folder;
    cFileManager files(folder.data.path(), kKey, folder.user.path());
    files.saveUserData("replay_1_2.rpl", "x", 1);
    Receiver receiver;
    auto* param = new Param; // count 0: the call holds it
    param->value = 42;
    Tesk::cWeakPtr<Param> watch(param);
    // The raw param pointer must not be used after this line: the call's reference was the only
    // one. The checks below go through the receiver and the weak pointer instead.
    files.loadUserDataAsync("replay_1_2.rpl", Tesk::tUserDataDelegate(&receiver, &Receiver::onLoaded), param);
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(receiver.state, cFile::kStateLoaded);
    EXPECT_EQ(receiver.paramValue, 42);
    EXPECT_EQ(receiver.paramRefs, 1) << "held by a reference during the call";
    EXPECT_FALSE(watch.isValid()) << "and released afterwards";

    // The callback comes for a missing file too, so a caller waiting for it is never left without
    // an answer; the state tells the outcome.
    files.loadUserDataAsync("absent", Tesk::tUserDataDelegate(&receiver, &Receiver::onLoaded), new Param);
    EXPECT_EQ(receiver.calls, 2);
    EXPECT_EQ(receiver.state, cFile::kStateMissing);
}

TEST(FileStream, MemoryAndFileStreamsReadTheSameWay)
{
    TempDir dir;
    dir.write("five.bin", "01234");
    // Allocated with malloc and not freed by the test once openMemory has it, so the stream is
    // relied on to release it.
    auto* buffer = static_cast<uint8_t*>(std::malloc(5));
    std::memcpy(buffer, "01234", 5);
    Tesk::cFileStream memory, file;
    memory.openMemory(buffer, 5);
    ASSERT_TRUE(file.open(dir / "five.bin"));
    for (Tesk::cFileStream* s : {&memory, &file})
    {
        EXPECT_TRUE(s->isOpen());
        EXPECT_EQ(s->getSize(), 5);
        char out[8] = {};
        EXPECT_TRUE(s->read(out, 2)) << "reads still work after measuring";
        EXPECT_EQ(std::string(out, 2), "01");
        EXPECT_EQ(s->tell(), 2);
        // The cursor is at 2 of 5, so three bytes remain and a request for four must fail instead
        // of reporting a short read as success.
        EXPECT_FALSE(s->read(out, 4)) << "fewer bytes than asked remain";
        // An absolute seek, so the next read does not depend on where the failed one left the
        // cursor.
        EXPECT_TRUE(s->seek(4));
        EXPECT_TRUE(s->read(out, 1));
        EXPECT_EQ(out[0], '4');
    }
    memory.seek(99);
    EXPECT_EQ(memory.tell(), 5) << "a memory stream clamps its cursor";
    memory.seek(-3);
    EXPECT_EQ(memory.tell(), 0);
    Tesk::cFileStream missing;
    EXPECT_FALSE(missing.open(dir / "absent.bin"));
    EXPECT_FALSE(missing.isOpen());
    // An unopened stream reports -1, which cannot be confused with the 0 of an empty file.
    EXPECT_EQ(missing.getSize(), -1);
}
