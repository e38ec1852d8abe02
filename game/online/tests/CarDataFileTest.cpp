#include "engine/core/cMD5.h"
#include "game/online/CarDataFile.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

const sCarDataSalts kSalts{"abcdefghij0123456789", "ZYXWVUTS"};

// Little-endian bytes built by hand from the file's byte table.
struct Bytes
{
    std::vector<uint8_t> data;
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& raw(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& zeros(size_t n)
    {
        data.insert(data.end(), n, 0);
        return *this;
    }
    Bytes& chunk(const std::string& tag, const Bytes& payload)
    {
        raw(tag).u32(uint32_t(payload.data.size()));
        data.insert(data.end(), payload.data.begin(), payload.data.end());
        return *this;
    }
    // The checksum chunk over everything so far.
    Bytes& checksum(uint32_t covered)
    {
        const std::string digest = Tesk::saltedDigest(kSalts.first, data.data(), covered, kSalts.second);
        return chunk("CSUM", Bytes().u32(covered).u32(32).raw(digest));
    }
};

bool anyVehicle(int32_t id)
{
    return id >= 0 && id < 100;
}

const std::string kJpeg = "\xFF\xD8\xFF\xE0JFIF-not-really\xFF\xD9"; // 21 bytes

// "HEAD", "JPG\0", "META" of a car "RED ONE" by "Ann" on chassis 7, as the Part lays them out.
Bytes headerChunks(const std::string& magic = "PXARO_CDAT")
{
    Bytes file;
    file.chunk("HEAD", Bytes().u32(1).raw(magic).zeros(2));
    file.chunk(std::string("JPG\0", 4), Bytes().u32(uint32_t(kJpeg.size())).raw(kJpeg).zeros(3));
    file.chunk("META", Bytes().raw("RED ONE").zeros(1).raw("Ann").zeros(1).u32(7));
    return file;
}

TEST(CarDataFileTest, TheWriterLaysOutTheBytesOfTheTable)
{
    const Bytes body = Bytes().chunk("PALE", Bytes().u32(0));
    Bytes expected = headerChunks();
    expected.data.insert(expected.data.end(), body.data.begin(), body.data.end());
    expected.checksum(uint32_t(expected.data.size()));

    const std::vector<uint8_t> written =
        writeCarDataFile(reinterpret_cast<const uint8_t*>(kJpeg.data()), uint32_t(kJpeg.size()), "RED ONE", "Ann", 7,
                         body.data.data(), uint32_t(body.data.size()), kSalts);
    EXPECT_EQ(written, expected.data);
    // "HEAD" is 24 bytes; the thumbnail chunk is 4 + 21 padded to 24.
    EXPECT_EQ(std::memcmp(written.data(), "HEAD\x10\0\0\0\x01\0\0\0PXARO_CDAT\0\0JPG\0\x1c\0\0\0\x15\0\0\0", 36), 0);

    // An empty author is a NUL and three zero bytes; without a body the checksum follows "META".
    const std::vector<uint8_t> bare = writeCarDataFile(nullptr, 0, "CAR", "", 2, nullptr, 0, kSalts);
    Bytes bareExpected;
    bareExpected.chunk("HEAD", Bytes().u32(1).raw("PXARO_CDAT").zeros(2));
    bareExpected.chunk(std::string("JPG\0", 4), Bytes().u32(0));
    bareExpected.chunk("META", Bytes().raw("CAR").zeros(1).zeros(4).u32(2));
    bareExpected.checksum(uint32_t(bareExpected.data.size()));
    EXPECT_EQ(bare, bareExpected.data);
}

TEST(CarDataFileTest, TheVerifyingReaderAcceptsAWrittenFileAndNothingDamaged)
{
    Bytes file = headerChunks();
    const uint32_t covered = uint32_t(file.data.size());
    file.checksum(covered);
    const sCarData data = readCarDataFile(file.data.data(), uint32_t(file.data.size()), kSalts, anyVehicle);
    ASSERT_TRUE(data.isAccepted());
    EXPECT_EQ(data.name, "RED ONE");
    EXPECT_EQ(data.author, "Ann");
    EXPECT_EQ(data.chassis, 7);
    EXPECT_EQ(data.coveredLength, covered);
    ASSERT_EQ(data.jpegLength, kJpeg.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.jpeg), data.jpegLength), kJpeg);

    // Any flipped byte before the checksum's digest fails the check.
    const size_t digestEnd = file.data.size();
    for (size_t i = 0; i < digestEnd; ++i)
    {
        std::vector<uint8_t> damaged = file.data;
        damaged[i] ^= 0x20;
        EXPECT_FALSE(readCarDataFile(damaged.data(), uint32_t(damaged.size()), kSalts, anyVehicle).verified) << i;
    }
    // Every truncation fails; bytes after the checksum chunk change nothing.
    for (size_t length = 0; length < file.data.size(); ++length)
        EXPECT_FALSE(verifyCarDataFile(file.data.data(), uint32_t(length), kSalts, nullptr)) << length;
    std::vector<uint8_t> longer = file.data;
    longer.insert(longer.end(), {1, 2, 3, 4, 5});
    EXPECT_TRUE(readCarDataFile(longer.data(), uint32_t(longer.size()), kSalts, anyVehicle).isAccepted());
    // Other salts, other digest.
    EXPECT_FALSE(verifyCarDataFile(file.data.data(), uint32_t(file.data.size()), {"x", "y"}, nullptr));
}

TEST(CarDataFileTest, TheChecksumMustCoverEverythingBeforeIt)
{
    // A checksum first, covering nothing: its digest is the same for every file.
    Bytes coversNothing;
    coversNothing.checksum(0);
    Bytes tail = headerChunks();
    coversNothing.data.insert(coversNothing.data.end(), tail.data.begin(), tail.data.end());
    // Only what it covers is read: nothing, so no car.
    const sCarData nothing =
        readCarDataFile(coversNothing.data.data(), uint32_t(coversNothing.data.size()), kSalts, anyVehicle);
    EXPECT_FALSE(nothing.isAccepted());
    EXPECT_EQ(nothing.name, "");
    EXPECT_EQ(nothing.chassis, -1);

    // A checksum over the header only, with a "META" slipped in before it.
    Bytes prefix;
    prefix.chunk("HEAD", Bytes().u32(1).raw("PXARO_CDAT").zeros(2));
    const uint32_t headerOnly = uint32_t(prefix.data.size());
    prefix.chunk("META", Bytes().raw("EVIL").zeros(4).zeros(4).u32(3));
    prefix.checksum(headerOnly);
    EXPECT_FALSE(verifyCarDataFile(prefix.data.data(), uint32_t(prefix.data.size()), kSalts, nullptr));

    // Only the first checksum counts: one with a digest length of 31 fails even before a good one.
    Bytes bad = headerChunks();
    const uint32_t covered = uint32_t(bad.data.size());
    bad.chunk("CSUM", Bytes().u32(covered).u32(31).zeros(32));
    bad.checksum(uint32_t(bad.data.size()));
    EXPECT_FALSE(verifyCarDataFile(bad.data.data(), uint32_t(bad.data.size()), kSalts, nullptr));
}

TEST(CarDataFileTest, HostileContentIsRejectedEvenWithAGoodChecksum)
{
    struct Case
    {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    cases.push_back({"another magic", headerChunks("PXARO_CDAX")});
    {
        Bytes file;
        file.chunk("HEAD", Bytes().u32(1).raw("PXARO_CDAT").zeros(2));
        file.chunk("META", Bytes().raw(std::string(300, 'N')).zeros(4).zeros(4).u32(7));
        cases.push_back({"a name of 300 bytes", file});
    }
    {
        Bytes file = headerChunks();
        file.chunk("VOXL", Bytes().u32(0).u32(0).u32(0).u32(201).u32(10).u32(10).u32(4).zeros(4));
        cases.push_back({"a body wider than the store takes", file});
    }
    {
        Bytes file = headerChunks();
        file.chunk("VOXL", Bytes().u32(0).u32(0).u32(0).u32(10).u32(10).u32(10).u32(4000).zeros(4));
        cases.push_back({"runs longer than their chunk", file});
    }
    {
        Bytes file;
        file.chunk("HEAD", Bytes().u32(1).raw("PXARO_CDAT").zeros(2));
        file.chunk("META", Bytes().raw("CAR").zeros(1).zeros(4).u32(555));
        cases.push_back({"a vehicle the game does not have", file});
    }
    for (Case& c : cases)
    {
        c.file.checksum(uint32_t(c.file.data.size()));
        const sCarData data = readCarDataFile(c.file.data.data(), uint32_t(c.file.data.size()), kSalts, anyVehicle);
        EXPECT_TRUE(data.verified) << c.what;
        EXPECT_TRUE(data.rejected) << c.what;
        EXPECT_FALSE(data.isAccepted()) << c.what;
    }
    // No "META": verified, but no chassis, so not accepted. No "HEAD" is fine.
    Bytes noMeta;
    noMeta.chunk("HEAD", Bytes().u32(1).raw("PXARO_CDAT").zeros(2));
    noMeta.checksum(uint32_t(noMeta.data.size()));
    EXPECT_FALSE(readCarDataFile(noMeta.data.data(), uint32_t(noMeta.data.size()), kSalts, anyVehicle).isAccepted());
    Bytes noHead;
    noHead.chunk("META", Bytes().raw("CAR").zeros(1).zeros(4).u32(2));
    noHead.checksum(uint32_t(noHead.data.size()));
    EXPECT_TRUE(readCarDataFile(noHead.data.data(), uint32_t(noHead.data.size()), kSalts, anyVehicle).isAccepted());
}

TEST(CarDataFileTest, ThePreviewReaderStopsAtTheBodyAndDropsAnotherMagic)
{
    Bytes file = headerChunks();
    file.chunk("VOXL", Bytes().u32(1));
    file.chunk("META", Bytes().raw("LATE").zeros(4).zeros(4).u32(9)); // after the body: never read
    const sCarDataPreview preview = readCarDataPreview(file.data.data(), uint32_t(file.data.size()));
    EXPECT_FALSE(preview.dropped);
    EXPECT_EQ(preview.name, "RED ONE");
    EXPECT_EQ(preview.chassis, 7);
    EXPECT_EQ(preview.jpegLength, kJpeg.size());

    const Bytes other = headerChunks("SOMETHING");
    EXPECT_TRUE(readCarDataPreview(other.data.data(), uint32_t(other.data.size())).dropped);

    // No "HEAD" and no "META": an entry with what was read; a thumbnail cut short is none.
    Bytes bare;
    bare.chunk(std::string("JPG\0", 4), Bytes().u32(500).raw("abcd"));
    const sCarDataPreview little = readCarDataPreview(bare.data.data(), uint32_t(bare.data.size()));
    EXPECT_FALSE(little.dropped);
    EXPECT_EQ(little.name, "");
    EXPECT_EQ(little.chassis, -1);
    EXPECT_EQ(little.jpeg, nullptr);
}

} // namespace
