/*
 * Checks that cConfigChunkWriter and cConfigChunkReader agree on a nested binary format, and what
 * both do on misuse or malformed bytes. A chunk is a four-character tag, a little-endian 32-bit
 * payload size and the payload, which may hold items and further chunks. Items carry no type, so a
 * reader has to ask for them in the order they were written and pair each chunkBegin that succeeds
 * with a chunkEnd. Well-formed input comes from the writer, while Blob assembles bytes with sizes
 * that do not fit. Failed reads give the caller's default or null, and the tests follow them
 * through the log and isDamaged.
 */
#include "engine/core/cBytes.h"
#include "engine/core/cConfigChunkReader.h"
#include "engine/core/cConfigChunkWriter.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

using Tesk::cConfigChunkReader;
using Tesk::cConfigChunkWriter;
using Tesk::makeChunkTag;
using testing_support::LogCapture;

namespace
{
// Copies the bytes out, so the result does not depend on the writer's buffer. Chunks must be
// closed first: with one open the writer returns null and size 0, and the copy would be empty.
std::vector<uint8_t> copyOf(const cConfigChunkWriter& w)
{
    return std::vector<uint8_t>(w.getData(), w.getData() + w.getSize());
}

// A blob by hand: words and bytes appended little-endian.
struct Blob
{
    // Nothing here computes sizes. The word after a tag is whatever the test passes, which is how
    // a chunk can claim more than it holds.
    std::vector<uint8_t> bytes;
    // The array parameter accepts just four characters plus the terminator, so a tag of another
    // length does not compile. Returning the object lets calls be chained.
    Blob& tag(const char (&t)[5])
    {
        Tesk::appendLE32(bytes, makeChunkTag(t));
        return *this;
    }
    Blob& u32(uint32_t v)
    {
        Tesk::appendLE32(bytes, v);
        return *this;
    }
};
} // namespace

TEST(ConfigChunk, NestedChunksRoundTrip)
{
    cConfigChunkWriter w;
    w.writeU32(7); // items may stand at the top level
    w.chunkBegin(makeChunkTag("PROG"));
    w.writeInt(-5);
    w.writeFloat(2.5f);
    w.writeU64(0x0102030405060708ull);
    w.writeString("abc");
    w.chunkBegin(makeChunkTag("CARS"));
    w.writeString("");
    // Raw data is stored without its length, so the reader has to know the 5 itself.
    w.writeData("12345", 5);
    w.chunkEnd();
    w.chunkBegin(makeChunkTag("NEWX")); // a chunk the reader does not know
    w.writeU32(1);
    w.chunkEnd();
    w.chunkEnd();
    w.chunkBegin(makeChunkTag("EMPT"));
    w.chunkEnd();
    // The blob takes 72 bytes: 4 for the loose word, 60 for PROG (8 of header, 20 of items, 20 for
    // CARS, 12 for NEWX) and 8 for the bare header of EMPT.
    std::vector<uint8_t> blob = copyOf(w);
    EXPECT_EQ(blob.size() % 4, 0u);
    // The offset of 4 steps over the loose word written before the first chunk.
    EXPECT_EQ(std::memcmp(blob.data() + 4, "PROG", 4), 0) << "tags are stored in reading order";

    LogCapture log;
    cConfigChunkReader r(blob.data(), uint32_t(blob.size()));
    EXPECT_EQ(r.readU32(), 7u);
    uint32_t tag = 0, size = 0;
    ASSERT_TRUE(r.chunkBegin(tag, size));
    EXPECT_EQ(tag, makeChunkTag("PROG"));
    // Remaining bytes are counted within the innermost open chunk, not to the end of the buffer.
    EXPECT_EQ(int(size), r.getRemaining());
    EXPECT_EQ(r.readInt(), -5);
    EXPECT_EQ(r.readFloat(), 2.5f);
    EXPECT_EQ(r.readU64(), 0x0102030405060708ull);
    EXPECT_STREQ(r.readString(), "abc");
    std::vector<uint32_t> seen;
    // Ends when PROG's payload is used up. EMPT lies outside it and is not seen until PROG has
    // been closed.
    while (r.chunkBegin(tag, size))
    {
        seen.push_back(tag);
        if (tag == makeChunkTag("CARS"))
        {
            // A stored empty string is a real value, so the default "x" must not appear.
            EXPECT_STREQ(r.readString("x"), "");
            const uint8_t* data = r.readData(5);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 5), "12345");
            EXPECT_EQ(r.getRemaining(), 0) << "5 data bytes take 8";
        }
        // Moves to the end of the chunk wherever reading stopped. That is what lets NEWX, whose
        // word is never read, be passed over.
        r.chunkEnd(); // skips what was not read
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{makeChunkTag("CARS"), makeChunkTag("NEWX")}));
    r.chunkEnd();
    ASSERT_TRUE(r.chunkBegin(tag, size));
    EXPECT_EQ(tag, makeChunkTag("EMPT"));
    EXPECT_EQ(size, 0u);
    r.chunkEnd();
    EXPECT_FALSE(r.chunkBegin(tag, size));
    EXPECT_TRUE(log.empty());
}

TEST(ConfigChunk, ItemSizesArePaddedToWords)
{
    struct Case
    {
        const char* text;
        uint32_t bytes;
    } strings[] = {{"", 4}, {"abc", 4}, {"abcd", 8}, {"abcdefg", 8}, {"abcdefgh", 12}};
    // A string takes its length plus one for the terminator, rounded up to 4: "abc" fills 4 bytes,
    // while "abcd" needs 5 and so takes 8.
    for (const Case& c : strings)
    {
        cConfigChunkWriter w;
        w.writeString(c.text);
        EXPECT_EQ(w.getSize(), c.bytes) << '"' << c.text << '"';
        EXPECT_EQ(w.getData()[w.getSize() - 1], 0) << "NUL and padding are zero";
    }
    // Data has no terminator, so 4 bytes stay 4, 5 become 8, and 0 bytes write nothing at all.
    for (uint32_t n : {0u, 1u, 4u, 5u, 7u})
    {
        cConfigChunkWriter w;
        w.writeData("abcdefgh", n);
        EXPECT_EQ(w.getSize(), (n + 3) / 4 * 4) << n;
    }
}

TEST(ConfigChunk, WriterGrowsByTheRuleAndReportsMisuse)
{
    std::vector<uint8_t> big(4096, 1);
    cConfigChunkWriter a;
    EXPECT_EQ(a.getCapacity(), 4096u);
    a.write(big.data(), 4000);
    EXPECT_EQ(a.getCapacity(), 4096u);
    // 7000 bytes are needed; the buffer grows by the size of this write, 4096 + 3000 = 7096.
    a.write(big.data(), 3000);
    EXPECT_EQ(a.getCapacity(), 7096u);
    cConfigChunkWriter b;
    b.write(big.data(), 4096);
    // A write of 10 bytes grows the buffer by 1024 instead, 4096 + 1024 = 5120, so small writes do
    // not each cause a new allocation.
    b.write(big.data(), 10);
    EXPECT_EQ(b.getCapacity(), 5120u);
    EXPECT_EQ(b.getSize(), 4106u);

    LogCapture log;
    cConfigChunkWriter w;
    w.chunkBegin(makeChunkTag("OPEN"));
    w.writeU32(1);
    // getSize and getData both refuse while a chunk is open, as its size is not settled yet. Each
    // call logs once, which gives the count of 2.
    EXPECT_EQ(w.getSize(), 0u);
    EXPECT_EQ(w.getData(), nullptr);
    EXPECT_EQ(log.count("cConfigChunkWriter error: Unclosed chunk"), 2u);
    w.chunkEnd();
    // 8 bytes of header and one word of payload. The size stored at offset 4 covers the payload
    // alone, hence 4.
    EXPECT_EQ(w.getSize(), 12u);
    EXPECT_EQ(Tesk::loadLE32(w.getData() + 4), 4u);
    w.chunkEnd();
    EXPECT_EQ(log.count("cConfigChunkWriter error: ChunkBegin/End mismatch"), 1u);
    EXPECT_EQ(w.getSize(), 12u) << "an unmatched end changes nothing";
}

TEST(ConfigChunk, EmptyBufferAndClosedScope)
{
    LogCapture log;
    cConfigChunkReader r(nullptr, 0);
    uint32_t tag = 0, size = 0;
    // The buffer itself acts as an outermost scope that is open from the start, so this counts as
    // having no more chunks.
    EXPECT_FALSE(r.chunkBegin(tag, size));
    EXPECT_TRUE(log.empty()) << "running out of chunks is not an error";
    EXPECT_EQ(r.readU32(42), 42u);
    EXPECT_EQ(log.count("cConfigChunkReader error: buffer overrun"), 1u);

    r.chunkEnd(); // closing the outermost scope is allowed...
    log.clear();
    EXPECT_EQ(r.readInt(3), 3); // ...and every read afterwards says so
    EXPECT_STREQ(r.readString("d"), "d");
    EXPECT_EQ(r.readData(0), nullptr);
    r.chunkEnd();
    // readInt, readString, readData and the second chunkEnd each logged once. chunkBegin and
    // getRemaining come after the count.
    EXPECT_EQ(log.count("cConfigChunkReader error: no active chunk"), 4u);
    EXPECT_FALSE(r.chunkBegin(tag, size));
    EXPECT_EQ(r.getRemaining(), 0);
}

TEST(ConfigChunk, BadSizesStayInsideTheBuffer)
{
    // A chunk claiming more than the buffer holds is read up to the buffer end.
    Blob oversized;
    // The buffer is 16 bytes, so after the 8-byte header just 8 of the claimed 1000 exist: the two
    // words read below.
    oversized.tag("LONG").u32(1000).u32(5).u32(6);
    {
        LogCapture log;
        cConfigChunkReader r(oversized.bytes.data(), uint32_t(oversized.bytes.size()));
        uint32_t tag, size;
        ASSERT_TRUE(r.chunkBegin(tag, size));
        EXPECT_EQ(log.count("Invalid chunk size. chunk LONG size:1000"), 1u);
        EXPECT_TRUE(r.isDamaged());
        EXPECT_EQ(r.getRemaining(), 8);
        EXPECT_EQ(r.readU32(), 5u);
        EXPECT_EQ(r.readU32(), 6u);
        EXPECT_EQ(r.readU32(99), 99u);
        EXPECT_EQ(log.count("cConfigChunkReader error: buffer overrun"), 1u);
    }
    // A child running past its parent (but not past the buffer) is entered silently; afterwards the
    // parent is overrun.
    Blob nested;
    // PARE's payload ends at offset 20, KIDS runs from 16 to 24 and the buffer ends at 28.
    nested.tag("PARE").u32(12).tag("KIDS").u32(8).u32(1).u32(2).u32(3);
    {
        LogCapture log;
        cConfigChunkReader r(nested.bytes.data(), uint32_t(nested.bytes.size()));
        uint32_t tag, size;
        ASSERT_TRUE(r.chunkBegin(tag, size));
        ASSERT_TRUE(r.chunkBegin(tag, size));
        EXPECT_TRUE(log.empty());
        // Leaves the position at 24, already 4 past the parent's end. Remaining is reported as 0,
        // not as a negative number.
        r.chunkEnd();
        EXPECT_EQ(r.getRemaining(), 0);
        EXPECT_FALSE(r.chunkBegin(tag, size));
        EXPECT_FALSE(r.isDamaged()) << "no chunk left is the end of the data";
        // Four bytes are still in the buffer, but they lie outside PARE, so the default comes
        // back.
        EXPECT_EQ(r.readU32(7), 7u);
        EXPECT_EQ(log.count("cConfigChunkReader error: buffer overrun"), 1u);
        EXPECT_TRUE(r.isDamaged());
    }
    // Negative sizes print as such.
    Blob negative;
    // As a signed number 0xfffffff8 is -8. The chunk is still entered, with the bad size reported.
    negative.tag("NEGA").u32(0xfffffff8u);
    LogCapture log;
    cConfigChunkReader r(negative.bytes.data(), uint32_t(negative.bytes.size()));
    uint32_t tag, size;
    EXPECT_TRUE(r.chunkBegin(tag, size));
    EXPECT_EQ(log.count("Invalid chunk size. chunk NEGA size:-8"), 1u);
}

TEST(ConfigChunk, StringsAndDataAtTheEdges)
{
    // "abcdefg" + NUL fills 8 bytes; a chunk of 4 bytes holding it reads it and reports the overrun.
    Blob blob;
    blob.tag("STRS").u32(4);
    for (char c : std::string("abcdefg"))
        blob.bytes.push_back(uint8_t(c));
    blob.bytes.push_back(0);
    LogCapture log;
    {
        cConfigChunkReader r(blob.bytes.data(), uint32_t(blob.bytes.size()));
        uint32_t tag, size;
        ASSERT_TRUE(r.chunkBegin(tag, size));
        // The search for the terminator is bounded by the buffer and not by the chunk, so the
        // whole string is returned although the chunk holds just its first 4 characters.
        EXPECT_STREQ(r.readString(), "abcdefg");
        EXPECT_EQ(log.count("chunk read after the end"), 1u);
        EXPECT_EQ(r.readU32(5), 5u) << "the position stays past the end";
        r.chunkEnd();
        // The chunk ended at offset 12, in the middle of the string. The bytes there are 'e', 'f',
        // 'g' and 0, which read little-endian as 0x00676665.
        EXPECT_EQ(r.readU32(), 0x00676665u) << "the parent resumes at the chunk's end";
    }
    // No terminator before the buffer ends: the default, and the scan stays inside the buffer.
    std::vector<uint8_t> open = {'a', 'b', 'c', 'd', 'e'};
    log.clear();
    {
        cConfigChunkReader r(open.data(), uint32_t(open.size()));
        // The failed read leaves the position at the start, which is why all 5 bytes can still be
        // fetched below.
        EXPECT_STREQ(r.readString("none"), "none");
        EXPECT_EQ(log.count("cConfigChunkReader error: buffer overrun"), 1u);
        EXPECT_EQ(r.readData(6), nullptr);
        const uint8_t* five = r.readData(5);
        EXPECT_EQ(five, open.data()) << "padding may run up to 3 bytes past the end";
        EXPECT_EQ(r.getRemaining(), 0);
    }
    // Overrun reports of scalars and strings follow the flag; a missing data block always reports.
    log.clear();
    // Two bytes with overrun reports turned off. The scalar reads return their defaults without
    // logging, so the single message counted below is from readData.
    cConfigChunkReader quiet(open.data(), 2, false);
    EXPECT_EQ(quiet.readU32(1), 1u);
    EXPECT_EQ(quiet.readU64(2), 2u);
    EXPECT_FALSE(quiet.isDamaged()) << "without reports a read past the end is the end of the data";
    EXPECT_EQ(quiet.readData(3), nullptr);
    EXPECT_TRUE(quiet.isDamaged());
    EXPECT_EQ(log.count("cConfigChunkReader error: buffer overrun"), 1u);
}

TEST(ConfigChunk, OddChunkSizesAreReportedAndReadOn)
{
    // A hand-made chunk of 3 payload bytes leaves the next header unaligned.
    Blob blob;
    // The header takes 8 bytes and the payload 3, so NEXT starts at offset 11. It is still read
    // correctly, with one report for the walk.
    blob.tag("ODD1").u32(3);
    blob.bytes.insert(blob.bytes.end(), {1, 2, 3});
    blob.tag("NEXT").u32(0);
    LogCapture log;
    cConfigChunkReader r(blob.bytes.data(), uint32_t(blob.bytes.size()));
    uint32_t tag, size;
    ASSERT_TRUE(r.chunkBegin(tag, size));
    r.chunkEnd();
    ASSERT_TRUE(r.chunkBegin(tag, size));
    EXPECT_EQ(tag, makeChunkTag("NEXT"));
    EXPECT_EQ(log.count("Unaligned ptr"), 1u);
}
