/*
 * Compares cMD5 with known digests, then checks that the way input is divided into update calls
 * does not matter and that a finished digest stays fixed. The order is update as often as needed,
 * finalize, then hexDigest. md5Of runs that sequence with a single update and serves as the
 * reference for the split and salted cases.
 */
#include "engine/core/cMD5.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string md5Of(const std::string& text)
{
    cMD5 md5;
    md5.update(text.data(), uint32_t(text.size()));
    md5.finalize();
    return md5.hexDigest();
}
} // namespace

TEST(MD5, MatchesTheRfc1321TestSuite)
{
    struct Case
    {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(md5Of(c.input), c.digest) << '"' << c.input << '"';
}

TEST(MD5, SplitUpdatesGiveTheSameDigest)
{
    // 300 bytes cover the longest split, 200. In {63, 1, 64} the second piece completes a block
    // exactly; {0, 200} starts with an empty update.
    std::string data;
    for (int i = 0; i < 300; ++i)
        data += char('a' + i % 26);
    // Splits around the 64-byte block and the 56-byte padding boundaries.
    const std::vector<std::vector<size_t>> splits = {{63, 1, 64},  {55, 1, 1},   {56, 8},
                                                     {1, 127, 64}, {64, 64, 64}, {0, 200}};
    for (const auto& split : splits)
    {
        size_t total = 0;
        cMD5 md5;
        for (size_t n : split)
        {
            md5.update(data.data() + total, uint32_t(n));
            total += n;
        }
        md5.finalize();
        // The reference hashes the same prefix in one piece; for {55, 1, 1} that is the first 57
        // bytes.
        EXPECT_EQ(md5.hexDigest(), md5Of(data.substr(0, total))) << "first piece " << split[0];
    }
}

TEST(MD5, DigestOnlyAfterFinalizeAndFinalizeOnce)
{
    cMD5 md5;
    md5.update("abc", 3);
    EXPECT_EQ(md5.hexDigest(), "");
    md5.finalize();
    // A repeated finalize must not pad and hash again, or the digest of "abc" would change.
    md5.finalize();
    md5.update("more", 4); // ignored once finished
    EXPECT_EQ(md5.hexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5, SaltedDigestCoversSaltDataAndSecondSalt)
{
    const uint8_t data[] = {'m', 'i', 'd'};
    EXPECT_EQ(Tesk::saltedDigest("pre", data, 3, "post"), md5Of("premidpost"));
    // One changed letter in the last argument must alter the digest, which shows that the second
    // salt is hashed too.
    EXPECT_NE(Tesk::saltedDigest("pre", data, 3, "post"), Tesk::saltedDigest("pre", data, 3, "posT"));
}
