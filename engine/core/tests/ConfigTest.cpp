/*
 * Checks the config store: the exact bytes of a saved copy, which of two stored copies load
 * accepts, which name the next save uses and what malformed records do. A copy is a four-character
 * magic, a 32-bit counter in the 2CFG form, a run of tagged records and a salted digest of all
 * that precedes it. Tests build copies by hand with head, then records, then sealed, which must
 * come last because later changes would break the digest. The Store fixture gives a test its own
 * directory, so files and counters do not carry over.
 */
#include "engine/core/cBytes.h"
#include "engine/core/cConfig.h"
#include "engine/core/cMD5.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

using Tesk::cConfig;
using Tesk::cUserStorage;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace
{

// Stores and hand-made copies have to use the same pair, as a digest made with another salt is
// rejected on load.
const char* kSalt = "abcdefghijklmnopqrstu";
const char* kSalt2 = "12345678";

// A stored copy: the given head and records with a correct trailer.
std::vector<uint8_t> sealed(std::vector<uint8_t> bytes, const char* salt = kSalt, const char* salt2 = kSalt2)
{
    // Computed before the append, so the digest covers the head and records but not itself.
    std::string digest = Tesk::saltedDigest(salt, bytes.data(), bytes.size(), salt2);
    bytes.insert(bytes.end(), digest.begin(), digest.end());
    return bytes;
}

// The default of -1 leaves the counter out, which is the layout of the older TCFG form. The magic
// is copied without a terminator.
std::vector<uint8_t> head(const char* magic, int counter = -1)
{
    std::vector<uint8_t> out(magic, magic + 4);
    if (counter >= 0)
        Tesk::appendLE32(out, uint32_t(counter));
    return out;
}

std::vector<uint8_t> withInt(std::vector<uint8_t> copy, const std::string& key, int32_t value)
{
    copy.insert(copy.end(), {'I', 'N', 'T', 'R'});
    // The length covers the whole record: 4 for the tag, 4 for the length, the key, 1 for its
    // terminator and 4 for the value. For the key "which" that is 5 + 13 = 18.
    Tesk::appendLE32(copy, uint32_t(key.size() + 13));
    copy.insert(copy.end(), key.begin(), key.end());
    copy.push_back(0);
    Tesk::appendLE32(copy, uint32_t(value));
    return copy;
}

// Member order matters: storage is built from the directory's path and config from storage, and
// destruction runs in reverse.
struct Store
{
    TempDir dir;
    cUserStorage storage{dir.path()};
    cConfig config{"config.dat", kSalt, kSalt2, storage};

    // Writes the bytes under the key as they are, so damaged copies can be planted past the
    // config's own save.
    void put(const std::string& key, const std::vector<uint8_t>& bytes)
    {
        storage.save(key, bytes.data(), bytes.size());
    }
    // Reads the stored bytes afresh and has them verified, so it reports what is on disk and not
    // what config remembers. 0xffffffff stands for a copy that is absent or invalid.
    uint32_t counterOf(const std::string& key)
    {
        std::vector<uint8_t> bytes;
        uint32_t counter = 0;
        return storage.load(key, bytes) && config.verifyCopy(bytes.data(), bytes.size(), counter) ? counter
                                                                                                  : 0xffffffffu;
    }
};

} // namespace

TEST(Config, RoundTripsEveryTable)
{
    Store s;
    // Constructing a config makes it the singleton; no separate call is needed.
    EXPECT_EQ(cConfig::mSingleton, &s.config);
    s.config.setFloat("FxVolume", 0.25f);
    s.config.setInt("FxVolume", 3); // same key in another table: two records
    s.config.setInt("NewsID", -7);
    const uint8_t blob[] = {9, 8, 7, 0, 6};
    s.config.setBlob("UserData", blob, sizeof blob);
    // A null pointer is accepted with length 0, and the key must still be found after loading,
    // with an empty value.
    s.config.setBlob("Empty", nullptr, 0);
    ASSERT_TRUE(s.config.save());

    // A second object on the same storage, so the values below can come from nowhere but the saved
    // file.
    cConfig loaded("config.dat", kSalt, kSalt2, s.storage);
    ASSERT_TRUE(loaded.load());
    float f = 0;
    int32_t i = 0;
    EXPECT_TRUE(loaded.getFloat("FxVolume", f));
    EXPECT_EQ(f, 0.25f);
    EXPECT_TRUE(loaded.getInt("FxVolume", i));
    EXPECT_EQ(i, 3);
    EXPECT_EQ(loaded.getIntOr("NewsID", 0), -7);
    EXPECT_EQ(loaded.getIntOr("Missing", 11), 11);
    EXPECT_EQ(loaded.getFloatOr("Missing", 1.5f), 1.5f);
    // A marker that would be lost if a failed lookup wrote to its output.
    i = 99;
    EXPECT_FALSE(loaded.getInt("Missing", i));
    EXPECT_EQ(i, 99) << "outputs are written only when found";
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(loaded.getBlob("UserData", bytes, length));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), std::vector<uint8_t>(blob, blob + 5));
    ASSERT_TRUE(loaded.getBlob("Empty", bytes, length));
    EXPECT_EQ(length, 0u);
}

TEST(Config, FileLayoutIsExact)
{
    Store s;
    s.config.setFloat("f", 1.0f);
    s.config.setBlob("b", "xy", 2);
    std::vector<uint8_t> copy = s.config.buildCopy(5);
    std::vector<uint8_t> expected = head("2CFG", 5);
    // Length 14 is 8 for tag and length, 2 for the key with its terminator and 4 for the value;
    // 1.0f is 0x3f800000, low byte first.
    for (uint8_t b : std::initializer_list<uint8_t>{'F', 'L', 'O', 'T', 14, 0, 0, 0, 'f', 0, 0x00, 0x00, 0x80, 0x3f})
        expected.push_back(b);
    // A blob puts its byte count between key and bytes: 8 + 2 + 4 + 2 = 16. Float records come
    // before blobs, whatever the order of the set calls in other code may be.
    for (uint8_t b : std::initializer_list<uint8_t>{'B', 'L', 'O', 'B', 16, 0, 0, 0, 'b', 0, 2, 0, 0, 0, 'x', 'y'})
        expected.push_back(b);
    EXPECT_EQ(copy, sealed(expected));
}

// Which copy load takes, the counter it reports, and where the next save goes.
TEST(Config, LoadTakesTheNewestValidCopy)
{
    // One row gives the two files to plant and the state expected after load. Unless it is a tie,
    // the valid copy with the higher counter is taken. The next save goes to the main name when B
    // holds a valid copy and to B otherwise.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> main;  // empty: absent
        std::vector<uint8_t> other; // the "B" copy
        bool loaded;
        int32_t value; // of "which", -1 when none
        uint32_t counter;
        const char* nextSave;
    };
    auto copy = [](int counter, int32_t which) { return sealed(withInt(head("2CFG", counter), "which", which)); };
    // Counter 9 is higher than that of any valid copy in the table, so this one would be taken if
    // its digest were not checked.
    std::vector<uint8_t> corrupt = copy(9, 1);
    // Offset 10 lies behind the magic and the counter, inside the first record's tag. A single
    // changed bit is enough to fail the digest.
    corrupt[10] ^= 1;
    std::vector<uint8_t> torn = copy(9, 1);
    // Cuts into the trailer, as a write that stopped early would.
    torn.resize(torn.size() - 5);
    Case cases[] = {
        {"B newer", copy(7, 1), copy(8, 2), true, 2, 8, "config.dat"},
        {"main newer", copy(8, 1), copy(7, 2), true, 1, 8, "config.dat"},
        {"tie goes to main", copy(5, 1), copy(5, 2), true, 1, 5, "config.dat"},
        {"main corrupt", corrupt, copy(3, 2), true, 2, 3, "config.dat"},
        {"B torn", copy(4, 1), torn, true, 1, 4, "config.datB"},
        {"B absent", copy(4, 1), {}, true, 1, 4, "config.datB"},
        {"both bad", corrupt, torn, false, -1, 0, "config.datB"},
        {"other salt", copy(4, 1), sealed(withInt(head("2CFG", 9), "which", 2), "otherSalt"), true, 1, 4,
         "config.datB"},
        {"unknown magic", sealed(head("3CFG", 1)), {}, false, -1, 0, "config.datB"},
        {"legacy", sealed(withInt(head("TCFG"), "which", 1)), {}, true, 1, 0, "config.datB"},
        {"32 bytes", std::vector<uint8_t>(32, '0'), {}, false, -1, 0, "config.datB"},
        {"2CFG without counter", sealed(head("2CFG")), {}, false, -1, 0, "config.datB"},
    };
    for (const Case& c : cases)
    {
        Store s;
        // In memory only and in none of the planted files. It must vanish even in the rows where
        // load returns false.
        s.config.setInt("stale", 1);
        if (!c.main.empty())
            s.put("config.dat", c.main);
        if (!c.other.empty())
            s.put("config.datB", c.other);
        EXPECT_EQ(s.config.load(), c.loaded) << c.what;
        EXPECT_EQ(s.config.getIntOr("which", -1), c.value) << c.what;
        EXPECT_EQ(s.config.getIntOr("stale", -1), -1) << c.what << ": load replaces everything";
        EXPECT_EQ(s.config.getSaveCounter(), c.counter) << c.what;
        EXPECT_EQ(s.config.getNextSaveName(), c.nextSave) << c.what;
    }
}

TEST(Config, SavesAlternateAndNeverLoseTheOtherCopy)
{
    Store s;
    EXPECT_FALSE(s.config.load());
    s.config.setInt("n", 1);
    // Counting starts from 0 after the failed load, so this copy gets 1. The next two saves write
    // 2 to the main name and 3 to B.
    ASSERT_TRUE(s.config.save()); // first save after a failed load goes to "B"
    EXPECT_EQ(s.counterOf("config.datB"), 1u);
    s.config.setInt("n", 2);
    ASSERT_TRUE(s.config.save());
    EXPECT_EQ(s.counterOf("config.dat"), 2u);
    ASSERT_TRUE(s.config.save());
    EXPECT_EQ(s.counterOf("config.datB"), 3u);

    // Damage the newest copy: the older one still loads.
    std::vector<uint8_t> bytes;
    s.storage.load("config.datB", bytes);
    // The last byte belongs to the digest, so the records stay intact while the copy as a whole
    // becomes invalid.
    bytes.back() ^= 0x20; // upper-case hex no longer matches
    s.put("config.datB", bytes);
    cConfig again("config.dat", kSalt, kSalt2, s.storage);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.getIntOr("n", 0), 2);
    EXPECT_EQ(again.getNextSaveName(), "config.datB") << "the damaged copy is the one rewritten";

    // A failed write is reported and does not move on to the good copy.
    std::filesystem::remove(s.dir / "config.datB");
    // A directory with something in it now has the file's name, so the save can neither open it as
    // a file nor replace it.
    std::filesystem::create_directories(s.dir / "config.datB/blocker");
    LogCapture log;
    EXPECT_FALSE(again.save());
    EXPECT_TRUE(log.contains("cannot write 'config.datB'"));
    // The name does not change after a failure, so a retry aims at the same place and the valid
    // copy with counter 2 is left alone.
    EXPECT_EQ(again.getNextSaveName(), "config.datB");
    EXPECT_EQ(s.counterOf("config.dat"), 2u);
}

TEST(Config, LegacyFileIsRewrittenAsCurrentFormat)
{
    Store s;
    // The older form has no counter and loads as 0. With B absent the save below goes there as
    // number 1, and the TCFG file stays in place.
    s.put("config.dat", sealed(withInt(head("TCFG"), "legacy", 5)));
    ASSERT_TRUE(s.config.load());
    ASSERT_TRUE(s.config.save());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(s.storage.load("config.datB", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "2CFG");
    EXPECT_EQ(s.counterOf("config.datB"), 1u);
}

TEST(Config, StringsAndUnknownRecordsSurvive)
{
    Store s;
    std::vector<uint8_t> copy = head("2CFG", 1);
    // Adds a record around any body, even one that breaks its type's layout. The length is the
    // body plus 8 for tag and length, so the parser can step over a body it cannot use.
    auto record = [&copy](const char* tag, const std::vector<uint8_t>& body) {
        copy.insert(copy.end(), tag, tag + 4);
        Tesk::appendLE32(copy, uint32_t(body.size() + 8));
        copy.insert(copy.end(), body.begin(), body.end());
    };
    record("STRG", {'k', 0, 'v', 'a', 'l', 0});
    record("ZZZZ", {1, 2, 3});                      // unknown: skipped by its length
    record("INTR", {'n', 'o', 'n', 'u', 'l', 'l'}); // key without terminator: skipped
    record("BLOB", {'b', 0, 50, 0, 0, 0, 1});       // count past the record: skipped
    // Placed last on purpose: finding this value shows that the three records before it were
    // skipped without ending the parse.
    copy = withInt(copy, "after", 4);
    s.put("config.dat", sealed(copy));
    ASSERT_TRUE(s.config.load());
    EXPECT_EQ(s.config.getIntOr("after", 0), 4);
    const uint8_t* bytes;
    uint32_t length;
    EXPECT_FALSE(s.config.getBlob("b", bytes, length));
    ASSERT_TRUE(s.config.save());
    cConfig again("config.dat", kSalt, kSalt2, s.storage);
    ASSERT_TRUE(again.load());
    std::vector<uint8_t> saved;
    // The save went to B with counter 2, so loading took B and named the main file next. The
    // expression therefore picks config.datB, the file just written.
    s.storage.load(again.getNextSaveName() == "config.dat" ? "config.datB" : "config.dat", saved);
    std::string text(saved.begin(), saved.end());
    // 0x0e is 14: 8 for tag and length plus 6 for "k" and "val" with their terminators. The
    // explicit 14 is needed because the literal contains zero bytes, at which the string would
    // otherwise end.
    EXPECT_NE(text.find(std::string("STRG\x0e\0\0\0k\0val\0", 14)), std::string::npos)
        << "string values are kept and written back";
}

TEST(Config, RecordLengthsThatWouldStallOrOverrunStopTheParse)
{
    // A length of 0 would never advance, 7 is less than the record's own 8-byte tag and length,
    // and 1000 runs past the end of the data.
    for (uint32_t length : {0u, 7u, 1000u})
    {
        Store s;
        std::vector<uint8_t> copy = withInt(head("2CFG", 1), "first", 1);
        copy.insert(copy.end(), {'I', 'N', 'T', 'R'});
        Tesk::appendLE32(copy, length);
        copy.insert(copy.end(), 20, 0);
        s.put("config.dat", sealed(copy));
        LogCapture log;
        // The digest is correct, so the copy still counts as loaded. Parsing stops at the bad
        // record and keeps what came before it.
        EXPECT_TRUE(s.config.load()) << length;
        EXPECT_EQ(s.config.getIntOr("first", 0), 1) << length;
        EXPECT_TRUE(log.contains("Config record with bad length")) << length;
    }
}

TEST(Config, SettingABlobReplacesItsBytes)
{
    Store s;
    s.config.setBlob("k", "long value", 10);
    // Shorter than the first value, so leftover bytes or the old length of 10 would show in the
    // comparison.
    s.config.setBlob("k", "ab", 2);
    const uint8_t* bytes;
    uint32_t length;
    ASSERT_TRUE(s.config.getBlob("k", bytes, length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), "ab");
    s.config.clear();
    EXPECT_FALSE(s.config.getBlob("k", bytes, length));
}
