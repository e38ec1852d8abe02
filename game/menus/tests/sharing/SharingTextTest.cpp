/*
 * Checks what happens to names and car files that come from other players. The first test feeds
 * tables of strings to the cutting and cleaning functions. The second imports a car file from
 * memory, with no online services, and compares cars and coins before and after. Each of its cases
 * gets a new fixture, so nothing carries over from one to the next.
 */
#include "game/menus/SharingDialogs.h"
#include "game/menus/tests/sharing/SharingFixture.h"

#include <gtest/gtest.h>

// Cuts never split a character; texts from other players become valid UTF-8 without controls.
TEST(SharingTextTest, CutsKeepWholeCharactersAndImportedTextsAreCleaned)
{
    struct Case
    {
        std::string text;
        size_t bytes;
        std::string cut;
    };
    // Limits are in bytes. Eight 2-byte letters make 16 bytes; a limit of 15 falls inside the
    // eighth, so seven letters, 14 bytes, remain.
    const Case cuts[] = {
        {"ABCDEFGHIJKLMN", 14, "ABCDEFGHIJKLMN"},
        {"ABCDEFGHIJKLMNO", 14, "ABCDEFGHIJKLMN"},
        {"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84", 15,
         "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"},
        {"ABCDEFGHIJKLM\xE2\x82\xAC", 14, "ABCDEFGHIJKLM"}, // a 3-byte euro sign over the edge
        {"ABCDEFGHIJK\xF0\x9F\x9A\x97", 14, "ABCDEFGHIJK"}, // a 4-byte car
        {"", 14, ""},
    };
    for (const Case& c : cuts)
        EXPECT_EQ(cutUtf8(c.text, c.bytes), c.cut) << c.text;
    // This function counts characters, not bytes: two characters here are four bytes.
    EXPECT_EQ(firstCodePoints("\xC3\x81\xC3\x89X", 2), "\xC3\x81\xC3\x89");
    EXPECT_EQ(firstCodePoints("AB", 14), "AB");

    // A broken sequence becomes one question mark, even the three bytes of the surrogate. The
    // literal after \xFF is split because C and A are hex digits and would be read as part of the
    // escape.
    const std::pair<std::string, std::string> cleaned[] = {
        {"FAST CAR", "FAST CAR"},
        {"\xFF"
         "CAR",
         "?CAR"},
        {"CA\xC3", "CA?"},       // cut-off 2-byte character
        {"\xED\xA0\x80X", "?X"}, // a surrogate is no character
        {"A\nB\tC\x7F", "ABC"},  // controls dropped
        {"\xC3\x84PFEL", "\xC3\x84PFEL"},
    };
    for (const auto& [text, clean] : cleaned)
        EXPECT_EQ(cleanUtf8(text), clean) << text;
}

namespace
{

// Only the vehicle catalog and one stock car; the import needs no database or file host.
struct ImportFixture : MenuFixture
{
    std::vector<uint8_t> file;
    ImportFixture()
    {
        const std::string vehicles = sharing_test::kVehicles;
        data.parseVehicles(vehicles.data(), vehicles.size());
        progress.setCurrentCar(progress.addCar(0, eCarKind::Stock));
    }
    int32_t import(const std::vector<uint8_t>& bytes, int32_t& index)
    {
        // Without a content manager the settings' salts are used: none here, as the files say.
        return importSharedCar(bytes.data(), int32_t(bytes.size()), "0123456789abcdef01234567", index);
    }
};

} // namespace

// The file is checked whole before the player's cars or coins change; the slot price is paid once.
TEST(SharingImportTest, TheFileIsCheckedBeforeAnythingChanges)
{
    // The files have to be written with the salts import() will check them with, which are empty
    // here.
    const sCarDataSalts noSalts{"", ""};
    struct Case
    {
        const char* what;
        // Takes the file by value, so a case can damage its copy and leave the original as it was.
        std::function<std::vector<uint8_t>(std::vector<uint8_t>)> make;
        int32_t coins;
        int32_t customCars;
        int32_t result;
    };
    const std::vector<uint8_t> jpeg = sharing_test::thumbnailJpeg(10);
    // The first slot costs 500, so 500 coins just suffice and 499 do not. The bad files come with
    // 10000 coins, and the full garage with 100000, so that money cannot be the reason for
    // refusal.
    const Case cases[] = {
        {"good", [](std::vector<uint8_t> f) { return f; }, 500, 0, eCarImport::Imported},
        {"one byte changed",
         [](std::vector<uint8_t> f) {
             f[f.size() / 2] ^= 1;
             return f;
         },
         10000, 0, eCarImport::BadFile},
        {"cut short",
         [](std::vector<uint8_t> f) {
             f.resize(f.size() - 40);
             return f;
         },
         10000, 0, eCarImport::BadFile},
        {"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>(); }, 10000, 0, eCarImport::BadFile},
        {"unknown vehicle",
         [&](std::vector<uint8_t>) {
             // The file itself is well formed; it fails because vehicle 7 is not in the catalog.
             return writeCarDataFile(jpeg.data(), uint32_t(jpeg.size()), "X", "Y", 7, nullptr, 0, noSalts);
         },
         10000, 0, eCarImport::BadFile},
        {"too few coins", [](std::vector<uint8_t> f) { return f; }, 499, 0, eCarImport::TooFewCoins},
        {"no slot left", [](std::vector<uint8_t> f) { return f; }, 100000, 9, eCarImport::NoRoom},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ImportFixture f;
        // The name holds a byte that is not UTF-8 and the author a line break, to show that both
        // are cleaned on import.
        f.file = writeCarDataFile(jpeg.data(), uint32_t(jpeg.size()), "NE\xFFW", "Ann\n", 2, nullptr, 0, noSalts);
        for (int32_t i = 0; i < c.customCars; ++i)
            f.progress.addCar(0, eCarKind::Custom);
        f.progress.addCurrency(eCurrency::Coins, -1000000);
        f.progress.addCurrency(eCurrency::Coins, c.coins);
        const int32_t cars = f.progress.getCarCount();
        // Read before the import, because the price depends on the number of custom cars.
        const int32_t price = cGameData::getCarSlotPrice(c.customCars);
        // A value the import would not return, so the -1 expected after a refusal must have been
        // written by it.
        int32_t index = 99;
        EXPECT_EQ(f.import(c.make(f.file), index), c.result);
        if (c.result != eCarImport::Imported)
        {
            EXPECT_EQ(index, -1);
            EXPECT_EQ(f.progress.getCarCount(), cars);
            EXPECT_EQ(int32_t(f.progress.getCurrency(eCurrency::Coins)), c.coins);
            continue;
        }
        // The checks below read the car at this index, so a wrong one ends the test here.
        ASSERT_EQ(index, cars);
        EXPECT_EQ(int32_t(f.progress.getCurrency(eCurrency::Coins)), c.coins - price);
        EXPECT_EQ(f.progress.getCurrentCar(), index);
        EXPECT_EQ(f.progress.getCarKind(index), int32_t(eCarKind::Imported));
        EXPECT_EQ(f.progress.getCarVehicle(index), 2);
        EXPECT_STREQ(f.progress.getCarName(index), "NE?W") << "cleaned: the rename can take it";
        EXPECT_STREQ(f.progress.getCarAuthor(index), "Ann");
        EXPECT_STREQ(f.progress.getCarSourceId(index), "0123456789abcdef01234567");
    }
}
