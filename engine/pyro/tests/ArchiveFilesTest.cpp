/*
 * Pins down the stored forms of archive strings and how memory files, file windows and disk files
 * handle positions, short transfers and bad ranges. An archive works at the position of the file
 * beneath it, so a test rewinds that file before reading back what it wrote. Most inputs are
 * counting bytes, which makes a value read back show the offset it came from. The disk file test
 * also changes settings of the shared file manager and log, and puts them back before it ends.
 */
#include "engine/pyro/CArchive.h"
#include "engine/pyro/CLog.h"
#include "engine/pyro/Exceptions.h"
#include "engine/pyro/Files.h"
#include "engine/pyro/tests/Bytes.h"
#include "testing/FileText.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Engine::CArchive;
using Engine::CMemoryFile;
using Engine::CStringBase;
using pyro_test::Bytes;

namespace
{
std::vector<uint8_t> counting(size_t n)
{
    // Values wrap after 255, so they identify an offset uniquely only in the first 256 bytes.
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i);
    return bytes;
}

// Turns the outcome of a call into text, so that throwing and not throwing are both checked by one
// string comparison. Only Engine::CException is caught; another exception type leaves the helper
// and fails the test.
std::string thrownMessage(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const Engine::CException& e)
    {
        return e.GetMessage();
    }
    return "(nothing thrown)";
}
} // namespace

TEST(Archive, StringLengthsUseTheShortestOfTheThreeForms)
{
    const struct
    {
        // The lengths sit on both sides of each switch: 254 is the last to fit the single byte,
        // because 255 announces a 16-bit length, and 0xFFFD is the last 16-bit one, because 0xFFFE
        // already takes the 32-bit form.
        size_t length;
        std::vector<uint8_t> prefix;
    } cases[] = {
        {1, Bytes().u8(1)},
        {254, Bytes().u8(254)},
        {255, Bytes().u8(255).le16(255)},
        {0xFFFD, Bytes().u8(255).le16(0xFFFD)},
        {0xFFFE, Bytes().u8(255).le16(0xFFFF).le32(0xFFFE)},
        {70000, Bytes().u8(255).le16(0xFFFF).le32(70000)},
    };
    for (const auto& c : cases)
    {
        const std::string text(c.length, 'x');
        CMemoryFile file;
        CArchive archive(file);
        archive.WriteString(CStringBase(text.c_str()));
        // The file holds the prefix and the characters with no terminator: length 255 takes 3 +
        // 255 = 258 bytes. A wrong size stops the test here, before the next line reads the prefix
        // out of the file's memory.
        ASSERT_EQ(file.GetSize(), int64_t(c.prefix.size() + c.length)) << c.length;
        EXPECT_EQ(std::vector<uint8_t>(file.GetData(), file.GetData() + c.prefix.size()), c.prefix) << c.length;

        file.Seek(0, 0);
        CStringBase back;
        archive.ReadString(back);
        EXPECT_EQ(std::string(back), text);
        EXPECT_EQ(file.Tell(), file.GetSize());
    }
}

TEST(Archive, ReadsEveryStoredLengthFormIncludingTheLongEscapeBelowItsWriterThreshold)
{
    const struct
    {
        // The reader also takes forms longer than the length needs, and both 0xFFFE and 0xFFFF in
        // the 16-bit field announce a 32-bit length, although the writer emits only 0xFFFF.
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {Bytes().u8(0), ""},
        {Bytes().u8(3).text("abc"), "abc"},
        {Bytes().u8(255).le16(2).text("ab"), "ab"},
        {Bytes().u8(255).le16(0xFFFE).le32(4).text("abcd"), "abcd"},
        {Bytes().u8(255).le16(0xFFFF).le32(1).text("\xE9"), "\xE9"},
    };
    for (const auto& c : cases)
    {
        CMemoryFile file(c.bytes.data(), int64_t(c.bytes.size()));
        CArchive archive(file);
        // Starts non-empty so that a stored length of 0 has to clear the old text.
        CStringBase text("old");
        archive.ReadString(text);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(file.Tell(), int64_t(c.bytes.size()));
        // An empty result must point at the shared null data, not at a buffer of its own.
        if (c.text.empty())
            EXPECT_EQ(text.GetData(), CStringBase::GetNullData());
    }
}

TEST(Archive, ShortReadsAndWritesThrowWithBothCounts)
{
    const std::vector<uint8_t> two = {1, 2};
    CMemoryFile file(two.data(), 2);
    CArchive archive(file);
    EXPECT_EQ(thrownMessage([&] { archive.ReadUInt32(); }),
              "Archive serialization error: Cannot read 4 bytes, 2 readed");

    // A window lets only its own bytes through.
    CMemoryFile backing;
    backing.Write(counting(10).data(), 10);
    // The window covers bytes 2 to 4 of the backing file, so 3 of the 4 bytes written below fit.
    Engine::CInFile window(&backing, 2, 3);
    CArchive writer(window);
    EXPECT_EQ(thrownMessage([&] { writer.WriteUInt32(7); }),
              "Archive serialization error: Cannot write 4 bytes, 3 writed");

    // A count or string length that the bytes left cannot hold throws before anything is made.
    const std::vector<uint8_t> count = Bytes().le32(0x40000000).le32(0);
    CMemoryFile countFile(count.data(), int64_t(count.size()));
    CArchive countArchive(countFile);
    // 0x40000000 elements of 12 bytes need 12884901888 bytes, a product that would wrap to 0 in 32
    // bits and pass the check. The 4 bytes reported are those left after the count itself.
    EXPECT_EQ(thrownMessage([&] { countArchive.ReadCount(12); }),
              "Archive serialization error: Cannot read 12884901888 bytes, 4 readed");
    const std::vector<uint8_t> string = Bytes().u8(255).le16(0xFFFF).le32(0xFFFFFFFF).text("ab");
    CMemoryFile stringFile(string.data(), int64_t(string.size()));
    CArchive stringArchive(stringFile);
    CStringBase text;
    EXPECT_EQ(thrownMessage([&] { stringArchive.ReadString(text); }),
              "Archive serialization error: Cannot read 4294967295 bytes, 2 readed");
}

TEST(MemoryFile, SeeksClampToTheBytesAndReturnThePosition)
{
    const std::vector<uint8_t> bytes = counting(20);
    const struct
    {
        // Each case first seeks to start, then by offset from origin. With 20 bytes, 3 - 9 clamps
        // to 0 and 3 + 40 to 20; the unknown origin 7 leaves the position at 3.
        int64_t start, offset;
        int origin;
        int64_t position;
    } cases[] = {
        {3, 5, 0, 5},  {3, 5, 1, 8},   {3, 5, 2, 20},  {3, -2, 1, 1}, {3, -9, 1, 0},
        {3, -1, 0, 0}, {3, 50, 0, 20}, {3, 40, 1, 20}, {3, 4, 7, 3},
    };
    for (const auto& c : cases)
    {
        CMemoryFile file(bytes.data(), 20);
        file.Seek(c.start, 0);
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.position) << c.offset << " from " << c.origin;
        EXPECT_EQ(file.Tell(), c.position);
    }
    // Reading from a clamped position never reaches before or past the bytes.
    CMemoryFile file(bytes.data(), 20);
    file.Seek(-5, 0);
    // 99 differs from the file's first byte, 0, so the check below shows that the read really
    // stored something.
    uint8_t first = 99;
    EXPECT_EQ(file.Read(&first, 1), 1);
    EXPECT_EQ(first, 0);
    file.Seek(100, 0);
    EXPECT_EQ(file.Read(&first, 1), 0);
}

TEST(MemoryFile, WritingAViewCopiesTheCallersBytesInsteadOfChangingThem)
{
    const std::vector<uint8_t> original = counting(8);
    std::vector<uint8_t> callers = original;
    // A file made from a pointer and a size is a view of the caller's memory until the first
    // write.
    CMemoryFile file(callers.data(), int64_t(callers.size()));
    EXPECT_FALSE(file.OwnsData());
    file.Seek(6, 0);
    const uint8_t tail[4] = {0xA0, 0xA1, 0xA2, 0xA3};
    // Writing 4 bytes at position 6 of 8 replaces the last two and appends two, hence the size of
    // 10.
    EXPECT_EQ(file.Write(tail, 4), 4);

    EXPECT_EQ(callers, original);
    EXPECT_TRUE(file.OwnsData());
    EXPECT_EQ(file.GetSize(), 10);
    std::vector<uint8_t> back(10);
    file.Seek(0, 0);
    EXPECT_EQ(file.Read(back.data(), 10), 10);
    EXPECT_EQ(back, std::vector<uint8_t>({0, 1, 2, 3, 4, 5, 0xA0, 0xA1, 0xA2, 0xA3}));

    // An owned file grows as it is written, past the first 128 bytes too.
    CMemoryFile grown;
    const std::vector<uint8_t> big = counting(300);
    EXPECT_EQ(grown.Write(big.data(), 100), 100);
    EXPECT_EQ(grown.Write(big.data() + 100, 200), 200);
    EXPECT_EQ(std::vector<uint8_t>(grown.GetData(), grown.GetData() + 300), big);
}

TEST(InFile, AWindowKeepsReadsAndSeeksWithinItsBytes)
{
    const std::vector<uint8_t> bytes = counting(100);
    CMemoryFile backing(bytes.data(), 100);

    // A length of -1 takes everything from the start offset to the end of the backing file.
    Engine::CInFile whole(&backing, 0, -1);
    EXPECT_EQ(whole.GetSize(), 100);
    EXPECT_EQ(whole.Seek(150, 0), 100);
    EXPECT_EQ(whole.Tell(), 100);
    EXPECT_EQ(whole.Seek(5, 2), 100);

    Engine::CInFile window(&backing, 10, 20);
    EXPECT_EQ(window.GetSize(), 20);
    EXPECT_EQ(window.Tell(), 0);
    EXPECT_EQ(window.Seek(-5, 0), 0);
    EXPECT_EQ(window.Seek(4, 1), 4);
    std::vector<uint8_t> read(30, 0xEE);
    // From position 4 only 16 of the window's 20 bytes remain. Window byte 4 is backing byte 10 +
    // 4 = 14 and the last is 29; the 0xEE after them shows that nothing beyond the returned count
    // was written.
    EXPECT_EQ(window.Read(read.data(), 30), 16);
    EXPECT_EQ(read[0], 14);
    EXPECT_EQ(read[15], 29);
    EXPECT_EQ(read[16], 0xEE);
    EXPECT_EQ(window.Tell(), 20);
    EXPECT_EQ(window.Seek(-3, 1), 17);
    EXPECT_EQ(window.Read(read.data(), 1), 1);
    EXPECT_EQ(read[0], 27);
}

TEST(InFile, AWindowThatDoesNotFitTheFileThrows)
{
    const std::vector<uint8_t> bytes = counting(100);
    CMemoryFile backing(bytes.data(), 100);
    // From offset 10 there are 100 - 10 = 90 bytes left, fewer than the 95 requested.
    EXPECT_EQ(thrownMessage([&] { Engine::CInFile(&backing, 10, 95); }),
              "CInFile : Requested size is invalid (90 < 95)");
    // A start past the end fails even with the open length -1, since 100 - 120 = -20 is still
    // smaller.
    EXPECT_EQ(thrownMessage([&] { Engine::CInFile(&backing, 120, -1); }),
              "CInFile : Requested size is invalid (-20 < -1)");
    // An empty window exactly at the end is valid.
    EXPECT_EQ(thrownMessage([&] { Engine::CInFile(&backing, 100, 0); }), "(nothing thrown)");
}

TEST(File, OpensNamesWithBackslashesBelowTheBaseFolderAndReadsThroughItsWindow)
{
    testing_support::TempDir dir;
    dir.write("effects/spark.pyro", counting(12));
    Engine::CFileManager& manager = Engine::CFileManager::Get();
    manager.m_BaseFolder = dir.path().c_str();

    Engine::CFile file;
    ASSERT_TRUE(file.Open("effects\\spark.pyro"));
    // The name is kept as the caller gave it, backslash included.
    EXPECT_STREQ(file.GetName(), "effects\\spark.pyro");
    EXPECT_EQ(file.GetSize(), 12);
    EXPECT_EQ(file.Seek(4, 0), 4);
    uint8_t b[3];
    EXPECT_EQ(file.Read(b, 3), 3);
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(file.Tell(), 7);
    // A file opened this way is read-only: a write transfers nothing and reports 0.
    EXPECT_EQ(file.Write(b, 3), 0);
    EXPECT_EQ(file.Seek(0, 2), 12);
    file.Close();
    EXPECT_FALSE(file.IsOpen());

    // Missing files, overlong names and a disabled manager fail; the failure is logged.
    const std::string logPath = dir / "pyro.log";
    // Sends the log to a file of this test, so the message of the failed open can be checked at
    // the end.
    Engine::CLog::Get().SetFile(logPath.c_str(), false);
    EXPECT_FALSE(file.Open("effects/missing.pyro"));
    EXPECT_FALSE(file.Open(std::string(256, 'a').c_str()));
    manager.m_bEnabled = false;
    EXPECT_FALSE(file.Open("effects/spark.pyro"));
    // The manager and the log outlive this test, so their settings are put back for the tests that
    // follow.
    manager.m_bEnabled = true;
    manager.m_BaseFolder.Empty();
    Engine::CLog::Get().SetFile(nullptr, false);
    EXPECT_NE(
        testing_support::readFileText(logPath).find("CFile::Open(...) : Unable to open file 'effects/missing.pyro'\n"),
        std::string::npos);
}
