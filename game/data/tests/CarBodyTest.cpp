/*
 * Checks how a car's voxel body is packed into bytes and read back, at three levels: bare voxel
 * and colour-table runs, the VOXL and PALE chunks of one entry, and user files saved by one
 * cUserData and loaded by another. Small helpers build the expected bytes by hand from the voxels
 * A, B and G, so encoder and decoder are held against fixed bytes and not only against each other.
 * The entry tests mostly start from a car that already has a body, because the question is often
 * whether that body is kept, refilled or replaced.
 */
#include "engine/core/cConfig.h"
#include "engine/core/cConfigChunkReader.h"
#include "engine/core/cConfigChunkWriter.h"
#include "engine/core/cFileManager.h"
#include "game/data/CarBodyCodec.h"
#include "game/data/cUserData.h"
#include "game/data/tests/BlobBytes.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/cVoxelVolume.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

using data_test::Bytes;

namespace
{

// Colour-table voxels: index 5 with 2 frames at speed 3, and the same as glass; index 0x123.
const uint32_t A = 0x01320005u;
const uint32_t B = 0x01100123u;
const uint32_t G = 0x81320005u;
// A stored code is three bytes: bits 16 to 23 of the word, then its low 16 bits, high byte first,
// with the glass bit 0x80000000 moved to 0x80 of the middle byte. B = 0x01100123 gives 10 01 23,
// and G, which differs from A in the glass bit alone, gives 32 80 05. The bit 0x01000000 is set in
// all three words but not stored, so the decoder has to put it back.
const uint8_t kCodeA[] = {0x32, 0x00, 0x05};
const uint8_t kCodeB[] = {0x10, 0x01, 0x23};
const uint8_t kCodeG[] = {0x32, 0x80, 0x05};

// Joins control bytes with the codes they call for, taken from codeList in order. The list must
// hold enough codes, since the iterator is not checked against its end.
Bytes codes(std::initializer_list<uint8_t> control, std::initializer_list<const uint8_t*> codeList)
{
    Bytes out;
    auto code = codeList.begin();
    for (uint8_t c : control)
    {
        out.u8(c);
        // The top bit marks an empty run without a code, 0x40 a repeat run with one code, and
        // neither a literal run with a code for each voxel. The low bits hold the length less one:
        // 0x41 is two equal voxels and one code, 0x02 three voxels and three codes, 0x87 eight
        // empty voxels.
        const size_t n = c & 0x80 ? 0 : c & 0x40 ? 1 : size_t(c & 0x3F) + 1;
        for (size_t k = 0; k < n; ++k, ++code)
            out.raw({(*code)[0], (*code)[1], (*code)[2]});
    }
    return out;
}

// A "VOXL" chunk as the table lays it out, with the runs' byte count and their zero fill.
Bytes voxlChunk(int32_t ox, int32_t oy, int32_t oz, int32_t sx, int32_t sy, int32_t sz, const Bytes& runs)
{
    Bytes payload;
    payload.i32(ox).i32(oy).i32(oz).i32(sx).i32(sy).i32(sz).i32(int32_t(runs.size())).append(runs).pad4();
    return Bytes().chunk("VOXL", payload);
}

Bytes paleChunk(const Bytes& runs)
{
    return Bytes().chunk("PALE", Bytes().i32(int32_t(runs.size())).append(runs).pad4());
}

// Builds a body at (-2, 0, 3) whose colour table gives two frames to entry 5, the one A and G
// point to. The words must not outnumber the sx * sy * sz cells, as the copy does not check. The
// table is needed because setCarBody ignores a body without one.
std::unique_ptr<cVoxelVolume> body(int32_t sx, int32_t sy, int32_t sz, std::initializer_list<uint32_t> words)
{
    auto volume = std::make_unique<cVoxelVolume>(-2, 0, 3, sx, sy, sz);
    std::copy(words.begin(), words.end(), volume->getVoxels());
    uint32_t table[kColorTableWords];
    initColorTable(table);
    const uint32_t frames[] = {0x0000FF, 0x00FF00};
    setColorTableEntry(table, 5, frames, 2);
    volume->setColorTable(table);
    return volume;
}

// The bytes writeCarBody gives for a car with this body.
std::vector<uint8_t> written(const cVoxelVolume& volume)
{
    cUserData p;
    p.setCarBody(p.addCar(0, eCarKind::Custom), &volume);
    Tesk::cConfigChunkWriter writer;
    p.writeCarBody(writer, 0);
    return std::vector<uint8_t>(writer.getData(), writer.getData() + writer.getSize());
}

// The run bytes of the "VOXL" chunk of written bytes, cut out of the chunk by hand.
std::vector<uint8_t> writtenRuns(const cVoxelVolume& volume)
{
    const std::vector<uint8_t> bytes = written(volume);
    // The 8-byte chunk header and six 4-byte box values come before the run byte count, and the
    // runs start 4 bytes after it. Two bytes of the count are read, so this holds for runs shorter
    // than 65536 bytes.
    const uint32_t length = uint32_t(bytes[8 + 24]) | uint32_t(bytes[8 + 25]) << 8;
    return std::vector<uint8_t>(bytes.begin() + 8 + 28, bytes.begin() + 8 + 28 + length);
}

TEST(CarBodyVoxels, RunsOfTheTablesEdgeCases)
{
    // A repeat run covers at most 64 voxels and an empty run 128, so longer stretches are split:
    // 70 times A becomes 0x7F for 64 and 0x45 for 6, and 130 empty voxels become 0xFF for 128 and
    // 0x81 for 2. A lone voxel at the end is a repeat run of 1, 0x40, while the lone B before a
    // repeat is a literal run of 1, 0x00.
    const struct
    {
        const char* what;
        std::vector<uint32_t> words;
        Bytes runs;
    } cases[] = {
        {"A A B: a last voxel forms a repeat run of 1", {A, A, B}, codes({0x41, 0x40}, {kCodeA, kCodeB})},
        {"nothing solid", std::vector<uint32_t>(8, 0), codes({0x87}, {})},
        {"130 empty voxels", std::vector<uint32_t>(130, 0), codes({0xFF, 0x81}, {})},
        {"70 equal solid voxels", std::vector<uint32_t>(70, A), codes({0x7F, 0x45}, {kCodeA, kCodeA})},
        {"glass beside the same colour", {G, A}, codes({0x40, 0x40}, {kCodeG, kCodeA})},
        {"a literal run", {A, B, A, 0, B}, codes({0x02, 0x80, 0x40}, {kCodeA, kCodeB, kCodeA, kCodeB})},
        {"a literal before a repeat", {B, A, A, 0}, codes({0x00, 0x41, 0x80}, {kCodeB, kCodeA})},
        // Face flags are not stored; the colour and glass bits are.
        {"face flags dropped", {A | 0x7E000000u, A}, codes({0x41}, {kCodeA})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encodeBodyVoxels(c.words.data(), c.words.size()), c.runs.b);
        std::vector<uint32_t> decoded(c.words.size(), 0);
        EXPECT_EQ(decodeBodyVoxels(c.runs.data(), c.runs.size(), decoded.data(), decoded.size()), eBodyDecode::Exact);
        for (size_t i = 0; i < decoded.size(); ++i)
            EXPECT_EQ(decoded[i], c.words[i] & 0x81FFFFFFu) << i;
    }
    // The same through the car's own writer, chunk header, box and fill included.
    const std::unique_ptr<cVoxelVolume> aab = body(1, 1, 3, {A, A, B});
    Bytes expected = voxlChunk(-2, 0, 3, 1, 1, 3, codes({0x41, 0x40}, {kCodeA, kCodeB}));
    const std::vector<uint8_t> bytes = written(*aab);
    // The entry may go on after the VOXL chunk, so only its opening bytes are compared. The size
    // is asserted first because the range below would otherwise pass the end.
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + expected.size()), expected.b);
    EXPECT_EQ(writtenRuns(*body(2, 2, 2, {0, 0, 0, 0, 0, 0, 0, 0})), (std::vector<uint8_t>{0x87}));
}

TEST(CarBodyVoxels, DamagedRunsAreRefusedOrCutShort)
{
    std::vector<uint32_t> words(4, 0);
    // Refused is for bytes that cannot be decoded: a code cut off by the end of the data, or a
    // colour index of 1024 or more, such as 0x0400 in the code 00 04 00. Mismatch is for readable
    // runs whose lengths do not add up to the four voxels: 0x43 and 0x80 give 4 + 1, 0x41 gives 2
    // and 0x84 gives 5.
    const struct
    {
        const char* what;
        Bytes runs;
        eBodyDecode::Enum result;
    } cases[] = {
        {"a repeat run whose code passes the end", Bytes().raw({0x41, 0x32, 0x00}), eBodyDecode::Refused},
        {"a literal run whose codes pass the end", Bytes().raw({0x01, 0x32, 0x00, 0x05, 0x32}), eBodyDecode::Refused},
        {"a colour index of 1024", Bytes().raw({0x40, 0x00, 0x04, 0x00}), eBodyDecode::Refused},
        {"a colour index of 4095 in a literal", Bytes().raw({0x01, 0x00, 0x00, 0x01, 0x00, 0x0F, 0xFF}),
         eBodyDecode::Refused},
        {"runs that pass the last voxel", Bytes().raw({0x43, 0x32, 0x00, 0x05, 0x80}), eBodyDecode::Mismatch},
        {"runs that cover too few voxels", Bytes().raw({0x41, 0x32, 0x00, 0x05}), eBodyDecode::Mismatch},
        {"empty runs past the end", Bytes().raw({0x84}), eBodyDecode::Mismatch},
    };
    for (const auto& c : cases)
    {
        std::fill(words.begin(), words.end(), 0);
        EXPECT_EQ(decodeBodyVoxels(c.runs.data(), c.runs.size(), words.data(), words.size()), c.result) << c.what;
    }
}

TEST(CarBodyPalette, RunsOfTheTableAndTheirDamage)
{
    uint32_t table[kColorTableWords];
    initColorTable(table);
    const uint32_t frames[] = {0x112233, 0x445566};
    setColorTableEntry(table, 5, frames, 2);
    Bytes expected;
    // Entry 0 is not stored, so 0x83 passes over entries 1 to 4, and 0x02 gives entry 5 two frames
    // of three bytes each. Seven times 0xFF then passes over 7 * 128 = 896 entries and 0xF9 over
    // the last 122: 4 + 1 + 896 + 122 = 1023.
    expected.raw({0x83, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    for (int i = 0; i < 7; ++i)
        expected.u8(0xFF);
    expected.u8(0xF9);
    EXPECT_EQ(encodeColorTableRuns(table), expected.b);

    // Not initialised, so the checks on entries 0 and 6 rely on the decoder writing the whole
    // table, including entries the runs pass over.
    uint32_t decoded[kColorTableWords];
    EXPECT_EQ(decodeColorTableRuns(expected.data(), expected.size(), decoded), eBodyDecode::Exact);
    EXPECT_EQ(decoded[0], 0x01FFFFFFu) << "entry 0 is white";
    // An entry takes 8 words, so entry 5 starts at word 40. Its first word carries the frame count
    // in the top byte above the first colour; the second frame is a bare colour.
    EXPECT_EQ(decoded[5 * 8], 0x02112233u);
    EXPECT_EQ(decoded[5 * 8 + 1], 0x445566u);
    EXPECT_EQ(colorTableFrameCount(decoded, 6), 0u);

    // A count of 9 is more than the 8 words of an entry can hold, two frames need 6 bytes where 4
    // follow, eight times 0xFF passes over 1024 entries where 1023 are stored, and 0x84 alone
    // covers 5.
    const struct
    {
        const char* what;
        Bytes runs;
    } damaged[] = {
        {"nine frames", Bytes().raw({0x09, 1, 2, 3})},
        {"a frame cut off", Bytes().raw({0x84, 0x02, 1, 2, 3, 4})},
        {"an entry past 1023", Bytes().raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 1, 2, 3})},
        {"runs that stop early", Bytes().raw({0x84})},
    };
    for (const auto& d : damaged)
        EXPECT_EQ(decodeColorTableRuns(d.runs.data(), d.runs.size(), decoded), eBodyDecode::Mismatch) << d.what;
    // An entry of no frames sets nothing but still takes its place.
    const Bytes none = Bytes().raw({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD});
    // The entry without frames counts as one: 1 + 7 * 128 + 126 = 1023, so the runs still end
    // exactly.
    EXPECT_EQ(decodeColorTableRuns(none.data(), none.size(), decoded), eBodyDecode::Exact);
    EXPECT_EQ(colorTableFrameCount(decoded, 1), 0u);
    const Bytes cut = Bytes().raw({0x83, 0x01, 1, 2, 3, 0x09});
    EXPECT_EQ(decodeColorTableRuns(cut.data(), cut.size(), decoded), eBodyDecode::Mismatch);
    EXPECT_EQ(decoded[5 * 8], 0x01010203u) << "what was decoded before the damage stays";
}

// A car with a body that the tests replace by reading entries.
struct BodyFixture
{
    cUserData progress;
    std::unique_ptr<cVoxelVolume> old = body(1, 1, 2, {A, B});
    testing_support::LogCapture log;

    // Runs after all members are built, so log also catches what setCarBody reports. read() and
    // current() take the first car added to have index 0.
    BodyFixture() { progress.setCarBody(progress.addCar(0, eCarKind::Custom), old.get()); }
    void read(const Bytes& entry)
    {
        Tesk::cConfigChunkReader reader(entry.data(), entry.size(), true);
        progress.readCarBody(reader, 0);
    }
    const cVoxelVolume* current() const { return progress.getCarBody(0); }
};

TEST(CarBodyEntries, ReadingInstallsTheBodyWithFacesAndTable)
{
    BodyFixture f;
    Bytes entry;
    entry.append(voxlChunk(-1, 2, -3, 2, 1, 1, codes({0x40, 0x40}, {kCodeG, kCodeA})))
        .chunk("NOTE", Bytes().u32(7))
        .append(paleChunk(Bytes().raw({0x83, 0x01, 0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF9})));
    f.read(entry);
    EXPECT_TRUE(f.log.empty());
    const cVoxelVolume* v = f.current();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getOriginX(), -1);
    EXPECT_EQ(v->getOriginZ(), -3);
    EXPECT_EQ(v->getSizeX(), 2);
    // Glass shows its face toward the opaque block; the opaque block keeps its face toward the glass.
    EXPECT_EQ(v->getVoxels()[0], G | 0x7E000000u & ~0x02000000u);
    // The codes carry no face bits, so these were worked out on reading. The opaque block has all
    // six bits of 0x7E000000, while the word expected for the glass block lacks 0x02000000; &
    // binds tighter than |, so that mask applies to the face bits and not to G.
    EXPECT_EQ(v->getVoxels()[1], A | 0x7E000000u);
    ASSERT_NE(v->getColorTable(), nullptr);
    EXPECT_EQ(v->getColorTable()[5 * 8], 0x01102030u);
}

TEST(CarBodyEntries, DamagedEntriesKeepTheOldBody)
{
    // Each VOXL chunk is wrong in its box, its run byte count or its codes. The last two are
    // written out by hand because voxlChunk counts the bytes it is given and so cannot claim 400
    // or 1000001 bytes that are not there.
    const struct
    {
        const char* what;
        Bytes entry;
    } cases[] = {
        {"origin -101", voxlChunk(-101, 0, 0, 1, 1, 1, codes({0x40}, {kCodeA}))},
        {"origin 101", voxlChunk(0, 0, 101, 1, 1, 1, codes({0x40}, {kCodeA}))},
        {"size 201", voxlChunk(0, 0, 0, 1, 201, 1, codes({0x40}, {kCodeA}))},
        {"a negative size", voxlChunk(0, 0, 0, -1, 1, 1, codes({0x40}, {kCodeA}))},
        {"no run data", voxlChunk(0, 0, 0, 1, 1, 1, Bytes())},
        {"a repeat code cut off", voxlChunk(0, 0, 0, 1, 1, 1, Bytes().raw({0x40, 0x32}))},
        {"a colour index past the table", voxlChunk(0, 0, 0, 1, 1, 1, Bytes().raw({0x40, 0x00, 0x0C, 0x00}))},
        {"more run bytes than the chunk holds",
         Bytes().chunk("VOXL", Bytes().i32(0).i32(0).i32(0).i32(1).i32(1).i32(1).i32(400).raw({0x40, 0x32, 0, 5}))},
        {"a run byte count of 1000001",
         Bytes().chunk("VOXL", Bytes().i32(0).i32(0).i32(0).i32(1).i32(1).i32(1).i32(1000001))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        BodyFixture f;
        const cVoxelVolume* before = f.current();
        Bytes entry = c.entry;
        // This table is well formed, with 7 * 128 + 127 = 1023 entries passed over, and would
        // leave entry 5 without frames if it were read. The old body has two frames there, so
        // finding 2 afterwards proves that reading stopped at the bad chunk.
        entry.append(paleChunk(Bytes().raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE})));
        f.read(entry);
        EXPECT_EQ(f.current(), before);
        EXPECT_EQ(f.current()->getSizeY(), 1);
        EXPECT_EQ(f.current()->getColorTable()[5 * 8] >> 24, 2u) << "the rest of the entry was not read";
        EXPECT_TRUE(f.log.contains("chassis file read error: buffer under/overrun"));
    }
}

TEST(CarBodyEntries, ShortOrLongRunsAreLoggedAndUsed)
{
    {
        BodyFixture f;
        // One voxel's run for a box of 2 * 2 * 1 = 4 cells is a Mismatch and not Refused, so the
        // new body is still installed.
        f.read(voxlChunk(0, 0, 0, 2, 2, 1, codes({0x40}, {kCodeA})));
        ASSERT_NE(f.current(), nullptr);
        EXPECT_EQ(f.current()->getSizeX(), 2);
        EXPECT_EQ(f.current()->getVoxels()[0] & 0x81FFFFFFu, A);
        EXPECT_EQ(f.current()->getVoxels()[3], 0u) << "the rest stays empty";
        EXPECT_EQ(f.log.count("chassis file read error: buffer under/overrun"), 1u);
        EXPECT_EQ(f.current()->getColorTable(), nullptr) << "a new body, and no PALE for it";
    }
    {
        BodyFixture f;
        Bytes payload;
        // The count of 4 covers one control byte and one code, which fill the single voxel. The
        // last four bytes are then left over in the chunk, which is logged but does not cost the
        // body.
        payload.i32(0).i32(0).i32(0).i32(1).i32(1).i32(1).i32(4).append(codes({0x40}, {kCodeA})).u32(0xDEAD);
        f.read(Bytes().chunk("VOXL", payload));
        EXPECT_EQ(f.current()->getSizeX(), 1);
        EXPECT_EQ(f.log.count("chassis file read error: buffer under/overrun"), 1u) << "bytes left in the chunk";
    }
    {
        BodyFixture f;
        const cVoxelVolume* before = f.current();
        // 0x82 passes over entries 1 to 3, entry 4 gets one frame, and the runs stop far short of
        // 1023. What was decoded is used all the same, and entry 5 loses the two frames it had.
        f.read(paleChunk(Bytes().raw({0x82, 0x01, 1, 2, 3})));
        EXPECT_EQ(f.current(), before) << "a table goes into the body the car has";
        EXPECT_EQ(f.current()->getColorTable()[4 * 8], 0x01010203u);
        EXPECT_EQ(colorTableFrameCount(f.current()->getColorTable(), 5), 0u) << "the whole table is replaced";
        EXPECT_EQ(f.log.count("chassis file read error: buffer under/overrun"), 1u);
    }
    {
        cUserData bare;
        bare.addCar(0, eCarKind::Custom);
        Bytes entry = paleChunk(Bytes().raw({0xFF}));
        Tesk::cConfigChunkReader reader(entry.data(), entry.size(), true);
        bare.readCarBody(reader, 0);
        EXPECT_EQ(bare.getCarBody(0), nullptr) << "a table alone makes no body";
    }
}

TEST(CarBodyEntries, SetCarBodyCopiesAndMarksTheCarPending)
{
    cUserData p;
    const int32_t car = p.addCar(0, eCarKind::Custom);
    const std::unique_ptr<cVoxelVolume> first = body(1, 1, 2, {A, B});
    first->setName("body");
    p.setCarBody(car, first.get());
    cVoxelVolume* stored = p.getCarBody(car);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, first.get()) << "the caller keeps its own";
    EXPECT_EQ(p.getPendingBodies(), (std::vector<int32_t>{car}));

    const std::unique_ptr<cVoxelVolume> same = body(1, 1, 2, {B, 0});
    same->setName("body");
    p.setCarBody(car, same.get());
    EXPECT_EQ(p.getCarBody(car), stored) << "same box and name: overwritten in place";
    EXPECT_EQ(stored->getVoxels()[0], B);
    EXPECT_EQ(p.getPendingBodies().size(), 1u);

    // This body has another size and was not given the name, so it replaces the old one. The
    // pointer stored is not used from here on; the body is asked for anew.
    const std::unique_ptr<cVoxelVolume> other = body(2, 1, 2, {A, A, A, A});
    p.setCarBody(car, other.get());
    EXPECT_EQ(p.getCarBody(car)->getSizeX(), 2);

    cVoxelVolume plain(0, 0, 0, 1, 1, 1);
    p.setCarBody(car, &plain);
    p.setCarBody(car, nullptr);
    p.setCarBody(7, other.get());
    EXPECT_EQ(p.getCarBody(car)->getSizeX(), 2) << "a body without colour table is ignored";
    EXPECT_EQ(p.getCarBody(7), nullptr);
}

// After an edit only the cells of its box are copied into a stored body of the same box, so the
// stored body equals the edited one when the box holds every change; another box copies all.
TEST(CarBodyEntries, AnEditStoresTheCellsOfItsBox)
{
    cUserData p;
    const int32_t car = p.addCar(0, eCarKind::Custom);
    // 3 x 2 x 2 cells at (-2, 0, 3).
    const std::unique_ptr<cVoxelVolume> edited = body(3, 2, 2, {A, A, A, A, A, A, A, A, A, A, A, A});
    p.setCarBody(car, edited.get());
    cVoxelVolume* stored = p.getCarBody(car);
    ASSERT_NE(stored, nullptr);

    // Two changes; the box names only the one at (-1, 1, 4), and a new table frame.
    edited->setVoxel(-1, 1, 4, B);
    edited->setVoxel(0, 0, 3, G);
    const uint32_t frame = 0x00ABCDEF;
    // Changes the table inside the edited body. The call below carries the table over whole, so a
    // colour edit needs no cells in the box.
    setColorTableEntry(edited->getColorTable(), 9, &frame, 1);
    sVoxelCellBox box;
    box.add(-1, 1, 4);
    p.setCarBody(car, edited.get(), box);
    ASSERT_EQ(p.getCarBody(car), stored) << "kept in place";
    uint32_t w = 0;
    EXPECT_TRUE(stored->getVoxel(-1, 1, 4, w));
    EXPECT_EQ(w, B);
    EXPECT_TRUE(stored->getVoxel(0, 0, 3, w));
    EXPECT_EQ(w, A) << "outside the box: not copied";
    EXPECT_EQ(std::vector<uint32_t>(stored->getColorTable(), stored->getColorTable() + kColorTableWords),
              std::vector<uint32_t>(edited->getColorTable(), edited->getColorTable() + kColorTableWords));

    // A box reaching past the body is clipped; an empty one copies only the table.
    sVoxelCellBox wide;
    // The two corners span -50 to 50 on each axis. Clipped, the box still holds every cell of the
    // body, so the change to G at (0, 0, 3) arrives now too.
    wide.add(-50, -50, -50);
    wide.add(50, 50, 50);
    p.setCarBody(car, edited.get(), wide);
    EXPECT_EQ(std::vector<uint32_t>(stored->getVoxels(), stored->getVoxels() + 12),
              std::vector<uint32_t>(edited->getVoxels(), edited->getVoxels() + 12));
    edited->setVoxel(-2, 0, 3, 0);
    p.setCarBody(car, edited.get(), sVoxelCellBox());
    EXPECT_TRUE(stored->getVoxel(-2, 0, 3, w));

    // Another box: the whole body, whatever the cells.
    const std::unique_ptr<cVoxelVolume> other = body(1, 1, 2, {B, G});
    // box still names (-1, 1, 4), which lies outside this 1 x 1 x 2 body; its voxels are stored
    // all the same because the sizes differ.
    p.setCarBody(car, other.get(), box);
    ASSERT_EQ(p.getCarBody(car)->getVoxelCount(), 2u);
    EXPECT_EQ(p.getCarBody(car)->getVoxels()[1], G);
    EXPECT_EQ(p.getPendingBodies(), (std::vector<int32_t>{car}));
}

TEST(CarBodyEntries, BodiesSaveAndLoadWithTheProgress)
{
    testing_support::TempDir dir;
    Tesk::cFileManager files(dir.path(), 0u, dir / "user");
    Tesk::cConfig config("config.dat", "salt", "salt2", Tesk::cUserStorage(dir / "user"));
    std::vector<uint32_t> words(5 * 4 * 3);
    // A fixed mix of cells: i = 0 and 7 are empty, 1 and 2 are A, 3 and 9 are B, 6 and 12 are G.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = i % 7 == 0 ? 0 : (i % 3 ? A : (i % 2 ? B : G));
    auto painted = std::make_unique<cVoxelVolume>(-2, 0, 3, 5, 4, 3);
    std::copy(words.begin(), words.end(), painted->getVoxels());
    // Reading works out the face bits anew, so the original needs them as well before whole words
    // can be compared further down.
    painted->updateFaceFlags();
    uint32_t table[kColorTableWords];
    initColorTable(table);
    const uint32_t frames[] = {0x102030, 0x405060, 0x708090};
    setColorTableEntry(table, 5, frames, 3);
    setColorTableEntry(table, 0x123, frames, 1);
    painted->setColorTable(table);
    const std::unique_ptr<cVoxelVolume> noTable = body(1, 1, 1, {A});
    noTable->clearColorTable();
    {
        testing_support::LogCapture log;
        cUserData p;
        // With nothing saved yet, load() still supplies car 0: it is given a body next, and three
        // cars come back after two calls of addCar.
        p.load();
        p.setCarBody(0, painted.get());
        const int32_t bare = p.addCar(1, eCarKind::Custom);
        p.addCar(2, eCarKind::Custom);
        // The temporary body is gone after this statement, so the call relies on setCarBody
        // storing a copy.
        p.setCarBody(2, body(1, 1, 1, {A}).get());
        p.save(false);
        EXPECT_TRUE(p.getPendingBodies().empty());
        EXPECT_TRUE(files.loadUserData("chassis_" + std::to_string(p.getCar(bare)->fileNumber) + ".dat")->isLoaded());
        EXPECT_EQ(files.loadUserData("chassis_1.dat")->getSize(), 0) << "a car without body: an empty entry";
        EXPECT_TRUE(log.empty());
    }
    // An entry emptied since holds no body: the stale one is not used.
    files.saveUserData("chassis_2.dat", nullptr, 0);
    cUserData loaded;
    loaded.load();
    ASSERT_EQ(loaded.getCarCount(), 3);
    const cVoxelVolume* back = loaded.getCarBody(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getOriginX(), -2);
    EXPECT_EQ(back->getSizeZ(), 3);
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(back->getVoxels()[i], painted->getVoxels()[i]) << i;
    ASSERT_NE(back->getColorTable(), nullptr);
    EXPECT_TRUE(std::equal(table, table + kColorTableWords, back->getColorTable()));
    EXPECT_EQ(loaded.getCarBody(1), nullptr);
    EXPECT_EQ(loaded.getCarBody(2), nullptr);

    testing_support::LogCapture log;
    loaded.setCarBody(1, painted.get());
    // The table is taken from the stored copy afterwards, since setCarBody would have ignored a
    // body that came without one.
    loaded.getCarBody(1)->clearColorTable();
    Tesk::cConfigChunkWriter writer;
    loaded.writeCarBody(writer, 1);
    EXPECT_EQ(log.count("Missing palette data"), 1u);
    const std::vector<uint8_t> bytes(writer.getData(), writer.getData() + writer.getSize());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VOXL");
    Tesk::cConfigChunkReader reader(bytes.data(), uint32_t(bytes.size()), true);
    uint32_t tag = 0, size = 0;
    ASSERT_TRUE(reader.chunkBegin(tag, size));
    // Leaves the VOXL chunk, so that the next chunkBegin looks behind it and meets the end of the
    // data.
    reader.chunkEnd();
    EXPECT_FALSE(reader.chunkBegin(tag, size)) << "VOXL only";
}

} // namespace
