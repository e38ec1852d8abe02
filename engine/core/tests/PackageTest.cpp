/*
 * Builds packages, opens them with cPackage from a file or from memory, and checks that entries
 * read back byte for byte or are reported as missing when the data is damaged. The fixtures supply
 * sample files and a writer-based builder, while one test lays out the bytes itself. Where
 * messages matter, the LogCapture is created before the package, because opening one can already
 * log. The last test calls the LZMA helpers directly, without a package around them.
 */
#include "engine/core/cBytes.h"
#include "engine/core/cLzma.h"
#include "engine/core/cPackage.h"
#include "engine/core/cPackageWriter.h"
#include "engine/core/tests/PackageFixtures.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

using namespace package_fixtures;
using Tesk::cFile;
using Tesk::cPackage;
using Tesk::eCompression;
using Tesk::ePackageMode;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace
{

// A package over a copy of the bytes in memory.
std::unique_ptr<cPackage> packageOver(const std::vector<uint8_t>& bytes, uint32_t key = kKey)
{
    // Nothing here frees the copy; the pointer is handed to cPackage. Empty input still asks for
    // one byte, because malloc(0) may return null, and skips the memcpy, because an empty vector's
    // data() may be null.
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    return std::make_unique<cPackage>(copy, uint32_t(bytes.size()), key);
}

// An empty file gives an empty vector even if getData() is null, since adding 0 to a null pointer
// is valid.
std::vector<uint8_t> contentOf(const cFile& f)
{
    return std::vector<uint8_t>(f.getData(), f.getData() + f.getSize());
}

} // namespace

// Parameters are format version, package mode and compression choice: 2 x 2 x 3 = 12 runs.
class PackageRoundTrip : public testing::TestWithParam<std::tuple<int, ePackageMode::Enum, eCompression::Enum>>
{};

TEST_P(PackageRoundTrip, EveryFileReadsBackByteIdentical)
{
    auto [version, mode, compression] = GetParam();
    TempDir dir;
    auto files = sampleFiles();
    dir.write("data.tpk", buildPackage(files, version, compression));

    LogCapture log;
    // The key must match the one the package was built with; buildPackage uses kKey by default.
    cPackage package(dir / "data.tpk", mode, kKey);
    EXPECT_TRUE(package.isReady());
    EXPECT_EQ(package.getVersion(), version);
    ASSERT_EQ(package.getEntries().size(), files.size());
    for (const auto& f : files)
    {
        cFile file;
        ASSERT_TRUE(package.readFile(file, f.first)) << f.first;
        EXPECT_EQ(file.getState(), cFile::kStateLoaded) << f.first;
        EXPECT_EQ(contentOf(file), f.second) << f.first;
    }
    // Neither opening the package nor reading from it may log anything on the good path.
    EXPECT_TRUE(log.empty());
}

INSTANTIATE_TEST_SUITE_P(
    VersionsModesCompression, PackageRoundTrip,
    testing::Combine(testing::Values(0, 1), testing::Values(ePackageMode::HeaderInMemory, ePackageMode::FullInMemory),
                     testing::Values(eCompression::Auto, eCompression::Never, eCompression::Always)));

TEST(Package, CompressesOnlyWhereItHelpsAndStoresLowerCaseNames)
{
    auto package = packageOver(buildPackage(sampleFiles(), 0, eCompression::Auto));
    std::map<std::string, bool> compressed;
    for (const auto& e : package->getEntries())
        compressed[e.name] = e.compressed;
    EXPECT_TRUE(compressed.at("levels/track.json"));
    EXPECT_FALSE(compressed.at("sounds/noise.wav"));
    EXPECT_FALSE(compressed.at("abc.bin"));
    // Uses count() because at() would throw: the name is stored as "models/car.h3d", so the
    // mixed-case key must be absent.
    EXPECT_EQ(compressed.count("Models/Car.h3d"), 0u);

    cFile file;
    EXPECT_TRUE(package->readFile(file, "MODELS/car.H3D")) << "lookups ignore ASCII case";
    EXPECT_EQ(file.getSize(), 100);
    cFile other;
    EXPECT_FALSE(package->readFile(other, "models/missing.h3d"));
    EXPECT_EQ(other.getState(), cFile::kStateNew) << "a name the package lacks leaves the file alone";
}

TEST(Package, ScramblesAtMostTheFirstFourWords)
{
    // Only whole 4-byte words count: 3 bytes hold none, 6 bytes hold one and leave two bytes
    // plain, and 100 bytes stop at the limit of four.
    struct Case
    {
        size_t length;
        size_t scrambledWords;
    } cases[] = {{0, 0}, {3, 0}, {6, 1}, {8, 2}, {16, 4}, {100, 4}};
    for (const Case& c : cases)
    {
        // XOR over zeros leaves the key itself visible. 0x04030201 in little-endian order is the
        // byte run 1, 2, 3, 4.
        std::vector<uint8_t> block(c.length, 0);
        Tesk::scramblePackageBlock(block.data(), block.size(), 0x04030201u);
        for (size_t i = 0; i < c.length; ++i)
        {
            // i / 4 is the word and i % 4 the byte within it. For length 8, byte 5 lies in word 1
            // and must be 2; for length 6, byte 4 lies in the incomplete word 1 and must stay 0.
            uint8_t expected = i / 4 < c.scrambledWords ? uint8_t(1 + i % 4) : 0;
            EXPECT_EQ(block[i], expected) << "length " << c.length << " byte " << i;
        }
    }
}

// Builds a version-1 package by hand from the documented layout, so the reader is checked against
// the format and not only against our writer.
TEST(Package, ReadsHandBuiltVersionOnePackage)
{
    uint32_t key = 0x01020304u;
    uint8_t props[5];
    Tesk::defaultLzmaProperties(props, 4096);
    std::vector<uint8_t> hello = bytesOf("hello, package");
    std::vector<uint8_t> packed;
    ASSERT_TRUE(Tesk::encodeLzma(props, hello.data(), hello.size(), packed));
    std::vector<uint8_t> compressedBlock;
    // A compressed block is the raw size as a little-endian word, followed by the LZMA stream.
    Tesk::appendLE32(compressedBlock, uint32_t(hello.size()));
    compressedBlock.insert(compressedBlock.end(), packed.begin(), packed.end());

    // The index holds the entry count, then for each entry the name length, the name, the stored
    // size and a flag, 0xff for compressed. The size of b.txt covers its whole block, including
    // the four bytes of raw size. No offsets are stored.
    std::vector<uint8_t> index;
    Tesk::appendLE32(index, 2);
    for (auto [name, size, flag] : {std::tuple<std::string, size_t, uint8_t>{"a.txt", hello.size(), 0x00},
                                    {"b.txt", compressedBlock.size(), 0xff}})
    {
        Tesk::appendLE32(index, uint32_t(name.size()));
        index.insert(index.end(), name.begin(), name.end());
        Tesk::appendLE32(index, uint32_t(size));
        index.push_back(flag);
    }
    // The index is packed like a compressed entry, with its raw size in front, and uses the same
    // properties.
    ASSERT_TRUE(Tesk::encodeLzma(props, index.data(), index.size(), packed));
    std::vector<uint8_t> indexBlock;
    Tesk::appendLE32(indexBlock, uint32_t(index.size()));
    indexBlock.insert(indexBlock.end(), packed.begin(), packed.end());

    // Takes the block by value, so the originals stay plain and their lengths unchanged. The 14
    // bytes of hello hold three whole words, so its last two bytes are not scrambled.
    auto xorWords = [key](std::vector<uint8_t> b) {
        for (size_t i = 0; i < b.size() / 4 && i < 4; ++i)
            Tesk::storeLE32(&b[i * 4], Tesk::loadLE32(&b[i * 4]) ^ key);
        return b;
    };
    // Magic, version, the next word and the 16 extra bytes are plain. Of the five LZMA property
    // bytes the first four are XORed with the key as one word and the fifth is plain; the size of
    // the index block is XORed as well.
    std::vector<uint8_t> file = bytesOf("TPAK");
    Tesk::appendLE32(file, 1);
    Tesk::appendLE32(file, 0xdeadbeef);
    for (uint8_t i = 0; i < 16; ++i)
        file.push_back(i);
    Tesk::appendLE32(file, Tesk::loadLE32(props) ^ key);
    file.push_back(props[4]);
    Tesk::appendLE32(file, uint32_t(indexBlock.size()) ^ key);
    // The blocks must follow the order of the index, because an entry's position comes only from
    // the sizes before it.
    for (const auto& part : {xorWords(indexBlock), xorWords(hello), xorWords(compressedBlock)})
        file.insert(file.end(), part.begin(), part.end());

    auto package = packageOver(file, key);
    // The extra bytes count up from 0, so a reader that is off by even one byte would not find 15
    // here.
    EXPECT_EQ(package->getExtra()[15], 15);
    for (const char* name : {"a.txt", "b.txt"})
    {
        cFile f;
        ASSERT_TRUE(package->readFile(f, name));
        EXPECT_EQ(contentOf(f), hello) << name;
    }
}

TEST(Package, UnreadablePackagesAnswerNothing)
{
    TempDir dir;
    std::vector<uint8_t> v2 = buildPackage(sampleFiles(), 0, eCompression::Auto);
    // The version word sits at byte 4, right after the four bytes "TPAK".
    Tesk::storeLE32(&v2[4], 2);
    dir.write("v2.tpk", v2);
    dir.write("text.tpk", bytesOf("not a package at all"));

    dir.write("zero.tpk", std::vector<uint8_t>(4096, 0));

    struct Case
    {
        const char* file;
        uint32_t key;
        const char* message; // "" for none
        const char* problem;
    } cases[] = {
        {"v2.tpk", kKey, "unsupported tpk version: 2", "unsupported version 2"},
        {"text.tpk", kKey, "", "not a package (no TPAK header)"},
        {"zero.tpk", kKey, "", "not a package (no TPAK header)"},
        {"absent.tpk", kKey, "", "missing"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        cPackage package(dir / c.file, ePackageMode::FullInMemory, c.key);
        EXPECT_EQ(package.getProblem(), c.problem) << c.file;
        // Ready does not mean usable: a package that could not be opened is ready too, only
        // without entries. getProblem() tells the two apart.
        EXPECT_TRUE(package.isReady()) << c.file;
        EXPECT_TRUE(package.getEntries().empty()) << c.file;
        cFile f;
        // The version 2 package does contain abc.bin, so a failed lookup shows that its index was
        // not used.
        EXPECT_FALSE(package.readFile(f, "abc.bin")) << c.file;
        if (*c.message)
            EXPECT_EQ(log.count(c.message), 1u) << c.file;
        else
            EXPECT_TRUE(log.empty()) << c.file;
    }

    // With the wrong key the index does not decode: reported, and the package stays empty.
    LogCapture log;
    // Magic and version are not scrambled, so a wrong key passes those checks and only shows when
    // the index is decoded.
    auto wrongKey = packageOver(buildPackage(sampleFiles(), 1, eCompression::Auto), kKey ^ 0x100);
    EXPECT_TRUE(wrongKey->getEntries().empty());
    EXPECT_TRUE(log.contains("Corrupt package index"));
    EXPECT_EQ(wrongKey->getProblem(), "damaged index");
}

TEST(Package, DamagedEntriesAreMissingNotLoaded)
{
    auto files = sampleFiles();
    std::vector<uint8_t> bytes = buildPackage(files, 0, eCompression::Auto);
    // Copies the entries, since the temporary package is gone at the end of this statement.
    std::vector<Tesk::sPackageEntry> entries = packageOver(bytes)->getEntries();
    // The fifth sample file; the checks below stop the test if order or compression ever change,
    // as the edits rely on this entry.
    const Tesk::sPackageEntry& text = entries[4];
    ASSERT_EQ(text.name, "levels/track.json");
    ASSERT_TRUE(text.compressed);

    // A broken stream (an LZMA stream starts with a zero byte), a raw size larger than the stream
    // yields, and a package cut short inside its last entry.
    std::vector<uint8_t> flipped = bytes;
    // Skips the four bytes of raw size. The byte is stored scrambled, so 0xff reads as 0xff ^ 0x1d
    // = 0xe2 with the low key byte, which is still not zero.
    flipped[text.offset + 4] = 0xff;
    std::vector<uint8_t> oversized = bytes;
    // The 1 is added to the scrambled word, so the raw size need not grow by exactly 1. A low byte
    // of 0x24 is stored as 0x39; 0x3a then unscrambles to 0x27, three more.
    Tesk::storeLE32(&oversized[text.offset], Tesk::loadLE32(&oversized[text.offset]) + 1);
    // Dropping one byte cuts only the last entry, sounds/noise.wav; the index and the other
    // entries stay whole.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 1);

    struct Case
    {
        const char* what;
        // A reference, so the damaged byte vectors must outlive the table.
        const std::vector<uint8_t>& package;
        const char* name;
        const char* message;
    } cases[] = {
        {"flipped", flipped, "levels/track.json", "Corrupt package entry 'levels/track.json' in <memory>"},
        {"oversized", oversized, "levels/track.json", "Corrupt package entry 'levels/track.json' in <memory>"},
        {"truncated", truncated, "sounds/noise.wav", "Package entry 'sounds/noise.wav' lies outside <memory>"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        auto package = packageOver(c.package);
        cFile f;
        // True here means that the name is in the index, not that data was loaded; callers have to
        // look at the state as well.
        EXPECT_TRUE(package->readFile(f, c.name)) << c.what << ": the package still answers for the name";
        EXPECT_EQ(f.getState(), cFile::kStateMissing) << c.what;
        EXPECT_EQ(f.getData(), nullptr) << c.what;
        EXPECT_EQ(log.count(c.message), 1u) << c.what;
        // Damage must stay confined to its entry, so another one is read from the same package.
        cFile intact;
        EXPECT_TRUE(package->readFile(intact, "abc.bin"));
        EXPECT_EQ(contentOf(intact), bytesOf("abc")) << c.what << ": other entries still read";
    }
}

// Every prefix of a package mounts and reads without going outside the bytes: entries either
// read back exactly or are missing.
TEST(Package, EveryTruncationIsSafe)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"a", bytesOf("alpha alpha alpha alpha alpha alpha")}, {"b", noise(40, 3)}};
    std::vector<uint8_t> bytes = buildPackage(files, 1, eCompression::Auto);
    LogCapture log;
    // Runs from no bytes at all up to and including the complete package.
    for (size_t n = 0; n <= bytes.size(); ++n)
    {
        // The copy is allocated at exactly n bytes, or one for n = 0, so a read past the cut can
        // be caught by a memory checker.
        auto package = packageOver(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)));
        for (size_t i = 0; i < package->getEntries().size(); ++i)
        {
            cFile f;
            package->readEntry(f, i);
            // Cuts inside the index may leave no entries, and then this loop does not run;
            // otherwise only loaded files have content to compare.
            if (f.isLoaded())
            {
                EXPECT_EQ(contentOf(f), files[i].second) << n;
            }
        }
    }
    cFile f;
    // The temporary package ends with this statement, while f keeps the state it was given.
    packageOver(bytes)->readEntry(f, 99);
    EXPECT_EQ(f.getState(), cFile::kStateMissing) << "an index position past the entries";
}

TEST(Lzma, StopsAtTheRawSizeAndRejectsBadInput)
{
    // 1004 bytes, long enough to ask for a part of them and short enough to encode quickly.
    std::vector<uint8_t> data = bytesOf(std::string(1000, 'x') + "tail");
    uint8_t props[5];
    Tesk::defaultLzmaProperties(props, data.size());
    std::vector<uint8_t> stream;
    ASSERT_TRUE(Tesk::encodeLzma(props, data.data(), data.size(), stream));

    // Asked for fewer bytes than the stream holds, the decoder stops there without needing the end.
    std::unique_ptr<uint8_t[]> head(Tesk::decodeLzma(props, stream.data(), stream.size(), 500));
    // Null means failure. Otherwise the caller owns the array, hence the unique_ptr, and the check
    // must come before the 500 bytes are read.
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(head.get(), head.get() + 500),
              std::vector<uint8_t>(data.begin(), data.begin() + 500));

    // The first property byte is (pb * 5 + lp) * 9 + lc. With the maxima 4, 4 and 8 that is 224,
    // so 225 is the first invalid value.
    uint8_t badProps[5] = {225, 0, 0, 1, 0}; // lc/lp/pb byte out of range
    EXPECT_EQ(Tesk::decodeLzma(badProps, stream.data(), stream.size(), 10), nullptr);
    EXPECT_EQ(Tesk::decodeLzma(props, stream.data(), stream.size() / 2, uint32_t(data.size())), nullptr)
        << "short input";
    EXPECT_EQ(Tesk::decodeLzma(props, stream.data(), stream.size(), uint32_t(data.size()) + 1), nullptr)
        << "the stream ends before the claimed size";
    EXPECT_EQ(Tesk::decodeLzma(props, stream.data(), stream.size(), Tesk::kLzmaMaxRawSize + 1), nullptr);
    // Four input bytes are asked for 131073 bytes: 16384 for each of them, plus 65536, plus one.
    EXPECT_EQ(Tesk::decodeLzma(props, stream.data(), 4, 4 * 16384 + 65537), nullptr)
        << "more than LZMA can expand to is refused before decoding";

    // The most compressible data there is still decodes.
    std::vector<uint8_t> zeros(1 << 20, 0);
    // The counterpart to the refusal above: a megabyte of zeros packs extremely tightly, and the
    // expansion limit must still let such a genuine stream through.
    ASSERT_TRUE(Tesk::encodeLzma(props, zeros.data(), zeros.size(), stream));
    std::unique_ptr<uint8_t[]> back(Tesk::decodeLzma(props, stream.data(), stream.size(), uint32_t(zeros.size())));
    ASSERT_NE(back, nullptr) << stream.size() << " bytes";
    EXPECT_EQ(std::vector<uint8_t>(back.get(), back.get() + zeros.size()), zeros);
}
