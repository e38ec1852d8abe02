/*
 * Pins down the string class, the exceptions and the log by what a caller can observe. The string
 * tests look at block addresses, reference counts and capacities as well as the text, so a change
 * in how blocks are shared or grown fails here even when the text stays right. The exception test
 * throws a derived type and catches its base, and the log test compares a whole temporary file
 * with one pattern.
 */
#include "engine/pyro/CLog.h"
#include "engine/pyro/CStringBase.h"
#include "engine/pyro/Exceptions.h"
#include "testing/FileText.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

using Engine::CStringBase;

TEST(StringBase, CopiesShareUntilOneIsWritten)
{
    CStringBase a("spark");
    CStringBase b(a);
    CStringBase c;
    c = b;
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.c_str(), c.c_str());
    EXPECT_EQ(a.GetData()->m_nRefs, 3);

    // Asking for a writable buffer has to give b a block of its own first. The count on the shared
    // one then falls from 3 to 2, and a and c keep the lower-case text.
    char* buffer = b.GetBuffer(5);
    buffer[0] = 'S';
    b.ReleaseBuffer();
    EXPECT_STREQ(a, "spark");
    EXPECT_STREQ(c, "spark");
    EXPECT_STREQ(b, "Spark");
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_EQ(a.GetData()->m_nRefs, 2);
}

TEST(StringBase, EmptyStringsUseTheOneLockedRepresentation)
{
    CStringBase a;
    CStringBase b("");
    CStringBase c("x");
    c.Empty();
    for (const CStringBase* s : {&a, &b, &c})
    {
        EXPECT_EQ(s->GetData(), CStringBase::GetNullData());
        EXPECT_EQ(s->GetLength(), 0);
    }
    // A count of -1 marks the locked block, so it stays the same however many strings point at it.
    EXPECT_EQ(CStringBase::GetNullData()->m_nRefs, -1);
    // Assigning from the locked representation copies: nothing counts on it.
    CStringBase d("y");
    d = a;
    EXPECT_EQ(d.GetData(), CStringBase::GetNullData());
    EXPECT_EQ(CStringBase::GetNullData()->m_nRefs, -1);
}

TEST(StringBase, ConcatenationGrowsToTheNextCapacityOfTheFormTwoToTheKMinusOne)
{
    // The capacity is the first of 7, 15, 31 and so on that is strictly greater than the length: 6
    // fits in 7, but 7 already moves on to 15.
    const struct
    {
        int length;
        int capacity;
    } cases[] = {{1, 7}, {6, 7}, {7, 15}, {14, 15}, {15, 31}, {100, 127}};
    for (const auto& c : cases)
    {
        CStringBase s("a");
        CStringBase tail(std::string(size_t(c.length - 1), 'b').c_str());
        CStringBase joined = s + tail;
        EXPECT_EQ(joined.GetLength(), c.length);
        EXPECT_EQ(joined.GetMaxLength(), c.capacity) << "length " << c.length;
        EXPECT_EQ(std::string(joined), "a" + std::string(size_t(c.length - 1), 'b'));
    }
    // Appending to itself reads the text before its block can move.
    CStringBase self("abcdefg");
    self += self;
    EXPECT_STREQ(self, "abcdefgabcdefg");
}

TEST(StringBase, FormatMeasuresFirstSoLongTextsFit)
{
    CStringBase s;
    const std::string long_(5000, 'q');
    s.Format("%s-%d", long_.c_str(), 42);
    EXPECT_EQ(std::string(s), long_ + "-42");
    // 5000 letters plus the three characters of "-42".
    EXPECT_EQ(s.GetLength(), 5003);
}

TEST(StringBase, ReleaseBufferTakesTheTextLengthOrTheGivenOne)
{
    CStringBase s;
    char* buffer = s.GetBuffer(10);
    std::strcpy(buffer, "abc");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 3);
    buffer = s.GetBuffer(10);
    // Six characters go in without a terminator, so the length is passed to ReleaseBuffer; 5 cuts
    // the text before the 'f'.
    std::memcpy(buffer, "abcdef", 6);
    s.ReleaseBuffer(5);
    EXPECT_STREQ(s, "abcde");
}

TEST(Exceptions, CarryTheirFormattedMessageAndCodeWhenCopied)
{
    try
    {
        throw PyroParticles::PyroGraphics::CPyroGraphicsException(-7, "Can't create mesh bitmap");
    }
    catch (const PyroParticles::CPyroException& e)
    {
        const PyroParticles::CPyroException copy = e;
        EXPECT_STREQ(copy.GetMessage(), "Can't create mesh bitmap");
        // The cast goes to the caught reference, as the copy above is a plain CPyroException and
        // no longer carries the code.
        auto* graphics = dynamic_cast<const PyroParticles::PyroGraphics::CPyroGraphicsException*>(&e);
        ASSERT_NE(graphics, nullptr);
        EXPECT_EQ(graphics->GetCode(), -7);
    }
    EXPECT_STREQ(PyroParticles::CPyroException("Unable to find Pyro emitter '%s'", "smoke").GetMessage(),
                 "Unable to find Pyro emitter 'smoke'");
    EXPECT_STREQ(Engine::CException("Cannot read %d bytes", 4).GetMessage(), "Cannot read 4 bytes");
}

TEST(Log, DropsLinesUntilItHasAFileThenStampsAndIndentsEachLine)
{
    testing_support::TempDir dir;
    const std::string path = dir / "pyro.log";
    Engine::CLog log;
    log.Print("dropped");

    log.SetFile(path.c_str(), false, 16);
    // Two levels add eight spaces to the one that follows the time stamp, on both lines of the
    // text.
    log.SetIndentation(2);
    // Longer than the buffer: it grows until the text fits.
    log.Print("first %s\nsecond", "line of a text longer than sixteen bytes");
    log.SetIndentation(0);
    log.SetDisabled(true);
    log.Print("not written");
    log.SetDisabled(false);
    // Passing true keeps what the file already holds; the pattern expects lines from both
    // openings.
    log.SetFile(path.c_str(), true);
    log.Print("reopened %d", 3);
    log.SetFile(nullptr, false);

    const std::string text = testing_support::readFileText(path);
    const std::regex expected("\\[\\d\\d:\\d\\d:\\d\\d\\]         first line of a text longer than sixteen bytes\n"
                              "\\[\\d\\d:\\d\\d:\\d\\d\\]         second\n"
                              "\\[\\d\\d:\\d\\d:\\d\\d\\] reopened 3\n");
    // regex_match must cover the entire text, so a stray "dropped" or "not written" line would
    // fail the test.
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}
