/*
 * Checks the numeric helpers of the particle code: a seeded random generator with two cursors over
 * 17 words, gradient noise with its integral, keyed curves, and 3x4 matrices with quaternions.
 * Each test builds the objects it changes and compares results with fixed numbers, a closed form
 * or a slower second computation. The generator also feeds the noise, since Build fills a set of
 * tables from a CRandom. Curves are filled by hand in one test and read from byte records through
 * an in-memory archive in another.
 */
#include "engine/pyro/CArchive.h"
#include "engine/pyro/CKeyList.h"
#include "engine/pyro/CRandom.h"
#include "engine/pyro/MatrixMath.h"
#include "engine/pyro/Noise.h"
#include "engine/pyro/tests/Bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

using Engine::CRandom;
using pyro_test::Bytes;

TEST(Random, SeedingAndDrawsFollowTheWordFormulas)
{
    // Worked out by hand from the seeding and draw formulas for the clock value 12345.
    CRandom random(12345);
    // The state is read before the first draw, so an error in seeding shows up apart from an error
    // in drawing.
    EXPECT_EQ(random.GetState()[0], 0xEE720CDCu);
    EXPECT_EQ(random.GetState()[1], 0x3E563B54u);
    EXPECT_EQ(random.GetState()[2], 0x2A321574u);
    EXPECT_EQ(random.Rand(), 1606992877u);
    EXPECT_EQ(random.Rand(), 1029996137u);
    EXPECT_EQ(random.Rand(), 2342447353u);

    CRandom a(777), b(777);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.Rand(), b.Rand());
    // Reseeding after 1000 draws has to reset all that a draw depends on, so that the next value
    // equals the first one of a fresh generator.
    b.Seed(12345);
    EXPECT_EQ(b.Rand(), 1606992877u);
}

TEST(Random, CursorsWalkWithAGrowingGapAndStartOverEvery272Draws)
{
    CRandom random(1);
    std::vector<std::pair<int, int>> walk;
    for (int i = 0; i < 20; ++i)
    {
        // The pair is stored before the draw, so walk[n] holds the cursors that draw n, counted
        // from 0, starts with.
        walk.emplace_back(random.GetCursorA(), random.GetCursorB());
        random.Rand();
    }
    EXPECT_EQ(walk[0], std::make_pair(0, 1));
    EXPECT_EQ(walk[15], std::make_pair(15, 16));
    // When the second cursor wraps from 16 to 0, the first stays at 15 for that step, which widens
    // the gap from 1 to 2.
    EXPECT_EQ(walk[16], std::make_pair(15, 0));
    EXPECT_EQ(walk[17], std::make_pair(16, 1));
    EXPECT_EQ(walk[18], std::make_pair(0, 2));

    // The gap grows by one word every 17 draws until it has gone round: after (s0, s16) the second
    // cursor wraps onto the first, and from (s0, s0) both step together to (s16, s16), where the
    // second wraps alone. The walk then starts over, every 272 draws.
    for (int i = 20; i < 17 * 17 * 4; ++i)
    {
        walk.emplace_back(random.GetCursorA(), random.GetCursorB());
        random.Rand();
    }
    EXPECT_EQ(walk[270], std::make_pair(0, 16));
    EXPECT_EQ(walk[271], std::make_pair(16, 0));
    EXPECT_EQ(walk[272], std::make_pair(0, 1));
    EXPECT_EQ(walk[272 + 271], std::make_pair(16, 0));
    std::set<int> gaps;
    for (const auto& [a, b] : walk)
    {
        // Adding 17 keeps the gap from going negative once the second cursor has wrapped: (16, 0)
        // gives (0 - 16 + 17) % 17 = 1. A gap of 0 would put both cursors on the same word.
        const int gap = (b - a + 17) % 17;
        ASSERT_NE(gap, 0);
        gaps.insert(gap);
    }
    // With 0 ruled out and 16 the largest remainder, 16 different values mean that each gap from 1
    // to 16 occurs.
    EXPECT_EQ(gaps.size(), 16u);
}

TEST(Random, FloatDrawsStayInTheirRanges)
{
    CRandom random(99);
    float lowest = 1, highest = 0;
    for (int i = 0; i < 100000; ++i)
    {
        const float unit = random.RandUnit();
        const float sign = random.RandSigned();
        const float angle = random.RandAngle();
        // Both limits are inclusive; 6.2831855f is 2 pi as a float.
        ASSERT_TRUE(unit >= 0 && unit <= 1);
        ASSERT_TRUE(sign >= -1 && sign <= 1);
        ASSERT_TRUE(angle >= 0 && angle <= 6.2831855f);
        lowest = std::min(lowest, unit);
        highest = std::max(highest, unit);
    }
    // A constant would pass the range checks, so the draws must also come within 0.001 of both
    // ends. The fixed seed makes the outcome repeatable.
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);
}

namespace
{
// The noise at u, straight from its definition: gradient noise with the cubic fade.
double noiseAt(const Engine::CNoiseTables& tables, double u)
{
    // floor rounds down for negative u as well, which keeps t in [0, 1): u = -0.25 gives c = -1
    // and t = 0.75.
    const double c = std::floor(u);
    const double t = u - c;
    const double g0 = tables.Gradient(int64_t(c));
    const double g1 = tables.Gradient(int64_t(c) + 1);
    const double s = t * t * (3 - 2 * t);
    // Blends the ramps g0 * t and g1 * (t - 1) by s. For g0 = 0.5, g1 = 0 and t = 0.25, s is
    // 0.15625 and the result 0.125 * 0.84375, about 0.1055.
    return g0 * t + s * (g1 * (t - 1) - g0 * t);
}

// Simpson's rule, piecewise per cell (the noise is smooth within a cell).
double integrate(const Engine::CNoiseTables& tables, double a, double b)
{
    double sum = 0;
    for (double lo = a; lo < b;)
    {
        // Stops at the next whole number or at b: 0.5 to 2.25 is split at 1 and 2. floor(lo) + 1
        // is above lo even for a whole lo, so the loop moves on.
        const double hi = std::min(b, std::floor(lo) + 1);
        // Simpson's weights 1, 4, 2, ..., 4, 1 need an even number of intervals.
        const int n = 64;
        const double h = (hi - lo) / n;
        // The last sample sits just below hi, because at a whole hi floor would pick the next
        // cell.
        double part = noiseAt(tables, lo) + noiseAt(tables, hi - 1e-12);
        for (int i = 1; i < n; ++i)
            part += noiseAt(tables, lo + i * h) * (i % 2 ? 4 : 2);
        sum += part * h / 3;
        lo = hi;
    }
    return sum;
}
} // namespace

TEST(Noise, TablesArePermutationAndGradientsAndLeaveRandAlone)
{
    std::srand(7);
    const int expected = std::rand();
    std::srand(7);
    const Engine::CNoiseTables& tables = Engine::GetNoiseTables();
    // Building a second set here makes sure a Build runs between srand and rand, even if the
    // shared tables already exist.
    Engine::CNoiseTables fresh;
    CRandom generator(5);
    fresh.Build(generator);
    EXPECT_EQ(std::rand(), expected);

    for (const Engine::CNoiseTables* t : {&tables, static_cast<const Engine::CNoiseTables*>(&fresh)})
    {
        std::set<int> seen(t->perm, t->perm + 512);
        // 512 different values between 0 and 511 can only be a permutation.
        EXPECT_EQ(seen.size(), 512u);
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), 511);
        for (float g : t->grad)
        {
            ASSERT_TRUE(g >= -1 && g < 1);
            // Gradients are whole multiples of 1/512, which a float holds exactly, so no tolerance
            // is needed.
            ASSERT_EQ(g * 512, std::floor(g * 512));
        }
    }
    // Gradients repeat every 512 indices, also below zero: -1 matches 511 and 1027 matches 3.
    EXPECT_EQ(tables.Gradient(-1), tables.Gradient(511));
    EXPECT_EQ(tables.Gradient(1024 + 3), tables.Gradient(3));
}

TEST(Noise, IntegralMatchesTheNoiseIntegratedNumerically)
{
    const Engine::CNoiseTables& tables = Engine::GetNoiseTables();
    const struct
    {
        float x0, x1;
    } cases[] = {{0.25f, 0.75f}, {0.5f, 2.25f}, {-3.5f, 1.25f}, {2.0f, 9.5f}, {-700.125f, -1.5f}, {40.5f, 41.0f}};
    for (const auto& c : cases)
    {
        // NoiseIntegral works on the noise shifted by 10000, so the numeric limits get the same
        // shift, added in double to keep the fractions.
        const double expected = integrate(tables, double(c.x0) + 10000, double(c.x1) + 10000);
        EXPECT_NEAR(Engine::NoiseIntegral(c.x0, c.x1), expected, 2e-3) << c.x0 << " .. " << c.x1;
        // Swapped limits give the same value, not its negative.
        EXPECT_EQ(Engine::NoiseIntegral(c.x0, c.x1), Engine::NoiseIntegral(c.x1, c.x0));
    }
    // One whole cell: 0.15 (g0 - g1) of its edges.
    const float whole = Engine::NoiseIntegral(3.0f, 4.0f);
    // Over a cell t * (1 - s) integrates to 1/2 - 3/4 + 2/5 = 0.15 and (t - 1) * s to -0.15, hence
    // the single factor.
    EXPECT_NEAR(whole, 0.15f * (tables.Gradient(10003) - tables.Gradient(10004)), 1e-5f);
    EXPECT_EQ(Engine::NoiseIntegral(1.5f, 1.5f), 0.0f);
    // An infinite or NaN limit yields 0, while huge finite limits must still give a finite result.
    EXPECT_EQ(Engine::NoiseIntegral(INFINITY, 1.0f), 0.0f);
    EXPECT_EQ(Engine::NoiseIntegral(NAN, 1.0f), 0.0f);
    EXPECT_TRUE(std::isfinite(Engine::NoiseIntegral(-3e30f, 3e30f)));
}

TEST(KeyList, ValuesHoldFlatOutsideTheKeysAndInterpolateLinearlyOrSmoothly)
{
    // The keys are (0, 1) and (1, 3). At 0.25 the linear value is 1 + 2 * 0.25 = 1.5; smoothing
    // turns 0.25 into 0.0625 * 2.5 = 0.15625, which gives 1.3125.
    const struct
    {
        bool smooth;
        float x, value;
    } cases[] = {{false, -1, 1}, {false, 0, 1},          {false, 0.25f, 1.5f}, {false, 0.5f, 2}, {false, 1, 3},
                 {false, 2, 3},  {true, 0.25f, 1.3125f}, {true, 0.5f, 2},      {true, -1, 1},    {true, 2, 3}};
    for (const auto& c : cases)
    {
        Engine::CKeyList list;
        Engine::CKeyList::CKey* keys = list.CreateKeyList(2);
        keys[0] = {0, 1};
        keys[1] = {1, 3};
        list.SetSmooth(c.smooth);
        EXPECT_FLOAT_EQ(list.GetValue(c.x), c.value) << (c.smooth ? "smooth" : "linear") << " at " << c.x;
    }

    Engine::CKeyList empty;
    EXPECT_EQ(empty.GetValue(0.5f), 0.0f);
    Engine::CKeyList constant;
    constant.SetConstant(4.5f);
    EXPECT_EQ(constant.GetValue(-10), 4.5f);

    // More than three keys live on the heap; a copy owns its own.
    Engine::CKeyList many;
    Engine::CKeyList::CKey* keys = many.CreateKeyList(5);
    for (int i = 0; i < 5; ++i)
        keys[i] = {float(i), float(i * i)};
    Engine::CKeyList copy(many);
    // Clearing the source first would expose a shared array. At 3.5 the copy lies halfway between
    // 9 and 16.
    many.Clear();
    EXPECT_EQ(copy.GetNumKeys(), 5);
    EXPECT_FLOAT_EQ(copy.GetValue(3.5f), 12.5f);
}

TEST(KeyList, ReadsBothKeySizesAndMergesTwoEqualKeys)
{
    const struct
    {
        int version;
        // A record is a key count, the keys as position and value, and a smoothing flag that is
        // there even when the count is 0.
        std::vector<uint8_t> bytes;
        int keys;
        bool smooth;
        float at05;
    } cases[] = {
        // From version 0x16000 on, each key carries five more words that are skipped.
        {0x24000, Bytes().le32(2).f32(0).f32(5).zeros(20).f32(1).f32(5).zeros(20).le32(0), 1, false, 5},
        {0x24000, Bytes().le32(2).f32(0).f32(5).zeros(20).f32(1).f32(6).zeros(20).le32(1), 2, true, 5.5f},
        {0x15000, Bytes().le32(2).f32(0).f32(2).f32(1).f32(4).le32(0), 2, false, 3},
        {0x24000, Bytes().le32(0).le32(0), 0, false, 0},
    };
    for (const auto& c : cases)
    {
        Engine::CMemoryFile file(c.bytes.data(), int64_t(c.bytes.size()));
        Engine::CArchive archive(file);
        Engine::CKeyList list;
        // Reading has to replace this constant: the record without keys must evaluate to 0, not
        // 99.
        list.SetConstant(99);
        list.ReadKeyList(archive, c.version);
        // The record must be consumed exactly, or whatever follows it in a longer stream would be
        // read from the wrong place.
        EXPECT_EQ(file.Tell(), int64_t(c.bytes.size()));
        EXPECT_EQ(list.GetNumKeys(), c.keys);
        EXPECT_EQ(list.IsSmooth(), c.smooth);
        EXPECT_FLOAT_EQ(list.GetValue(0.5f), c.at05);
    }
}

TEST(MatrixMath, QuaternionRotationsScalesAndProductsActOnColumns)
{
    // Treats the point as the column (x, y, z, 1), so the fourth matrix column is the translation.
    auto apply = [](const Engine::CMatrix34& m, float x, float y, float z) {
        std::vector<float> out(3);
        for (int i = 0; i < 3; ++i)
            out[i] = m.m[i][0] * x + m.m[i][1] * y + m.m[i][2] * z + m.m[i][3];
        return out;
    };
    auto near = [](const std::vector<float>& got, std::vector<float> expected) {
        for (int i = 0; i < 3; ++i)
            if (std::fabs(got[i] - expected[i]) > 1e-5f)
                return false;
        return true;
    };

    // A quarter turn about +z takes +x to +y; the axis need not be unit length.
    const Engine::CQuaternion q = Engine::QuatFromAxisAngle({float(M_PI / 2), 0, 0, 2});
    Engine::CMatrix34 rotate = Engine::QuatToMatrix(Engine::QuatFromAxisAngle({float(M_PI / 2), 0, 0, 1}));
    EXPECT_NEAR(q.w, std::cos(M_PI / 4), 1e-6);
    // The axis length carries through to the quaternion: length 2 doubles z, while w depends on
    // the angle alone.
    EXPECT_NEAR(q.z, 2 * std::sin(M_PI / 4), 1e-6);
    EXPECT_TRUE(near(apply(rotate, 1, 0, 0), {0, 1, 0}));

    Engine::CMatrix34 move;
    Engine::MatrixZero(move);
    move.m[0][0] = move.m[1][1] = move.m[2][2] = 1;
    Engine::MatrixTranslate(move, 5, 0, -1);
    // rotate * move: move first, then rotate.
    EXPECT_TRUE(near(apply(Engine::MatrixMultiply(rotate, move), 1, 0, 0), {0, 6, -1}));
    // Rotating first takes (1, 0, 0) to (0, 1, 0), and the move then adds (5, 0, -1).
    EXPECT_TRUE(near(apply(Engine::MatrixMultiply(move, rotate), 1, 0, 0), {5, 1, -1}));

    Engine::CMatrix34 scaled;
    Engine::MatrixCopy(scaled, move);
    Engine::MatrixScale(scaled, 2, 3, 4, 10);
    // The first three factors scale the axes and the fourth the translation: x is 2 + 10 * 5 = 52
    // and z is 4 - 10 = -6.
    EXPECT_TRUE(near(apply(scaled, 1, 1, 1), {52, 3, -6}));
}
