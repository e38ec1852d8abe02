/*
 * Drives the particle emitter step by step against effects built in memory and checks the
 * resulting particle state as numbers; the device passed to the library is a recording one and
 * these tests never call a render method. A fixture seeds the random generator, makes the library
 * and gives each test one prototype with one layer, which the test adjusts before it creates an
 * emitter. Time passes only through the arguments of Move and Prepare, so a test can run the usual
 * frame of Move then Prepare, or call one of them alone to isolate birth or motion. Settings stay
 * on the shared prototype and layer for the rest of a test, so later sections build on, or must
 * undo, what earlier ones set.
 */
#include "engine/pyro/CPyroFile.h"
#include "engine/pyro/CPyroParticleEmitter.h"
#include "engine/pyro/CPyroParticleLibrary.h"
#include "engine/pyro/CRandom.h"
#include "engine/pyro/Noise.h"
#include "engine/pyro/tests/RecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace PyroParticles;
using Layer = CPyroParticleLayer;
using Prototype = CPyroParticleEmitterPrototype;

namespace
{
// A library and an effect made in memory, with one prototype of one layer that lives 1 s.
class Emission : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixed seed makes the random draws repeat from run to run, which the tests with
        // statistical bounds rely on, such as the spin signs and the reach of the variations.
        Engine::GetRandom().Seed(1234);
        library.reset(static_cast<CPyroParticleLibrary*>(NewParticleLibrary(PYRO_SDK_VERSION, 0)));
        library->CreateDeviceObjects(&device, nullptr);
        file = std::make_unique<CPyroFile>(library.get());
        prototype = &file->AddPrototype();
        prototype->Name = "test";
        layer = &prototype->AddLayer();
        // Life counts fiftieths of a second: 50 is 1 s, 6.25 is 0.125 s and 15 is 0.3 s. The tests
        // below depend on this scale.
        layer->Params[Layer::Life].SetConstant(50);
    }
    void TearDown() override
    {
        // The file was built on the library's raw pointer, so it goes first. The emitters are
        // locals of the tests and are gone by now, which matters because they point at a prototype
        // the file holds.
        file.reset();
        library.reset();
    }

    // Each call gives a fresh emitter on the shared prototype, with its own particles, burst state
    // and rate remainder. Tests set the parameters first and then call this, once for each case.
    std::unique_ptr<CPyroParticleEmitter> emitter()
    {
        return std::make_unique<CPyroParticleEmitter>(prototype, nullptr);
    }

    // The particles of a layer, oldest first.
    static std::vector<const CPyroParticle*> particles(const CPyroParticleEmitter& e, size_t layerIndex = 0)
    {
        // The tail is the oldest particle and pPrev leads to the next younger one, so indices
        // follow birth order. The pointers belong to the emitter's list: fetch them again after a
        // step that may remove particles.
        std::vector<const CPyroParticle*> out;
        for (const CPyroParticle* p = e.GetLayerStates()[layerIndex].pTail; p; p = p->pPrev)
            out.push_back(p);
        return out;
    }

    // One frame as the callers run it.
    static void step(CPyroParticleEmitter& e, float& time, float dt, bool emitting = true)
    {
        // Move runs before Prepare, so particles already alive advance first and those born in
        // this step stay at their birth place until the next one. The caller's time is advanced in
        // place, which keeps successive calls on one clock.
        time += dt;
        e.Move(time, dt);
        e.Prepare(emitting, time, dt, 0, 0, 0);
    }

    pyro_test::RecordingDevice device;
    std::unique_ptr<CPyroParticleLibrary> library;
    std::unique_ptr<CPyroFile> file;
    Prototype* prototype = nullptr;
    Layer* layer = nullptr;
};
} // namespace

TEST_F(Emission, TheRateCarriesItsFractionFromStepToStepAlsoWhileNotEmitting)
{
    // 10 a second over 0.05 s is half a particle a step: the remainder goes 0.5, then 1.0, which
    // yields one birth and leaves 0, then the same again.
    layer->Params[Layer::Rate].SetConstant(10);
    auto e = emitter();
    std::vector<int> born;
    int before = 0;
    for (int i = 0; i < 4; ++i)
    {
        e->Prepare(true, 0.05f * float(i), 0.05f, 0, 0, 0);
        born.push_back(e->GetNumParticles() - before);
        before = e->GetNumParticles();
    }
    EXPECT_EQ(born, std::vector<int>({0, 1, 0, 1}));

    auto quiet = emitter();
    quiet->Prepare(false, 0, 0.05f, 0, 0, 0);
    // The fraction grows although nothing may be born. On the next step 0.5 + 0.5 makes a whole
    // particle, which is dropped instead of saved up, so switching on later does not release a
    // backlog.
    EXPECT_FLOAT_EQ(quiet->GetLayerStates()[0].fRemainder, 0.5f);
    quiet->Prepare(false, 0.05f, 0.05f, 0, 0, 0);
    EXPECT_EQ(quiet->GetNumParticles(), 0);
    EXPECT_NEAR(quiet->GetLayerStates()[0].fRemainder, 0.0f, 1e-6);

    // The rate factor multiplies, a lifeless layer emits nothing.
    prototype->Params[Prototype::RateFactor].SetConstant(100);
    // 10 a second x 100 x 0.05 s = 50 births in a single step.
    auto fast = emitter();
    fast->Prepare(true, 0, 0.05f, 0, 0, 0);
    EXPECT_EQ(fast->GetNumParticles(), 50);
    layer->Params[Layer::Life].SetConstant(0);
    auto lifeless = emitter();
    lifeless->Prepare(true, 0, 0.05f, 0, 0, 0);
    EXPECT_EQ(lifeless->GetNumParticles(), 0);
}

TEST_F(Emission, ABurstFiresOnceOnTheFirstEmittingStepEvenWhenEarlierStepsWereNot)
{
    layer->bBurst = true;
    layer->nBurstCount = 20;
    // 20 s of life, far longer than the steps below, so a change in the count can only come from
    // the burst and not from a death.
    layer->Params[Layer::Life].SetConstant(1000);
    struct Case
    {
        const char* name;
        std::vector<bool> emitting;
        std::vector<int> counts;
    } cases[] = {
        {"emitting from the start", {true, true, true}, {20, 20, 20}},
        // The game makes wheel and engine effects not emitting and switches them on later.
        {"switched on later", {false, false, true, true}, {0, 0, 20, 20}},
    };
    for (const Case& c : cases)
    {
        auto e = emitter();
        for (size_t i = 0; i < c.emitting.size(); ++i)
        {
            // The burst waits for the first step with emitting set and then counts as spent: in
            // the second case steps 0 and 1 give nothing, step 2 gives 20 and step 3 adds none.
            e->Prepare(c.emitting[i], 0.02f * float(i), 0.02f, 0, 0, 0);
            EXPECT_EQ(e->GetNumParticles(), c.counts[i]) << c.name << ", step " << i;
        }
        // Reset drops the live particles at once and rearms the burst, so the same emitter can be
        // played again.
        e->Reset();
        EXPECT_EQ(e->GetNumParticles(), 0);
        e->Prepare(true, 1, 0.02f, 0, 0, 0);
        EXPECT_EQ(e->GetNumParticles(), 20) << c.name << ": a reset burst fires again";
    }
}

TEST_F(Emission, GridsPlaceOneParticlePerPointOfTheShape)
{
    layer->bBurst = true;
    // The burst count applies to each grid point, so with 1 the number of particles equals the
    // number of points.
    layer->nBurstCount = 1;
    prototype->bGrid = true;
    prototype->Params[Prototype::ShapeWidth].SetConstant(100);
    prototype->Params[Prototype::ShapeHeight].SetConstant(40);
    const float kPi = 3.14159265f;
    struct Point
    {
        float x, y, z;
    };
    struct Case
    {
        const char* name;
        int shape, g1, g2;
        float shapeAngle;
        // Points span the full shape, ends included: width 100 over five points is a spacing of
        // 100 / 4 = 25. In the rectangle x runs fastest, then y. The filled ellipse splits its
        // half width of 50 over two rings, at 25 and 50.
        std::vector<Point> expected; // newest last
    } cases[] = {
        {"line", Prototype::SHAPE_LINE, 5, 1, 0, {{-50, 0, 0}, {-25, 0, 0}, {0, 0, 0}, {25, 0, 0}, {50, 0, 0}}},
        {"turned line", Prototype::SHAPE_LINE, 3, 1, kPi / 2, {{0, -50, 0}, {0, 0, 0}, {0, 50, 0}}},
        {"rectangle", Prototype::SHAPE_RECTANGLE, 2, 2, 0, {{-50, -20, 0}, {50, -20, 0}, {-50, 20, 0}, {50, 20, 0}}},
        // Ellipses lie in the x-z plane; the filled one's rings grow outwards.
        {"ellipse", Prototype::SHAPE_ELLIPSE, 4, 1, 0, {{50, 0, 0}, {0, 0, 20}, {-50, 0, 0}, {0, 0, -20}}},
        {"filled ellipse",
         Prototype::SHAPE_FILLED_ELLIPSE,
         2,
         2,
         0,
         {{25, 0, 0}, {-25, 0, 0}, {50, 0, 0}, {-50, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        prototype->nShape = c.shape;
        prototype->nGridCount1 = c.g1;
        prototype->nGridCount2 = c.g2;
        prototype->Params[Prototype::ShapeAngle].SetConstant(c.shapeAngle);
        auto e = emitter();
        // An emitter away from the origin, with a different value on each axis, shows that the
        // shape's offsets are added to the emitter position and that no axes are swapped.
        e->Prepare(true, 0, 0.02f, 10, 20, 30);
        const std::vector<const CPyroParticle*> ps = particles(*e);
        ASSERT_EQ(ps.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < ps.size(); ++i)
        {
            EXPECT_NEAR(ps[i]->Position[0], 10 + c.expected[i].x, 0.01) << c.name << " " << i;
            EXPECT_NEAR(ps[i]->Position[1], 20 + c.expected[i].y, 0.01) << c.name << " " << i;
            EXPECT_NEAR(ps[i]->Position[2], 30 + c.expected[i].z, 0.01) << c.name << " " << i;
        }
    }

    // Reverse on both sides doubles a line's points: every other one flies the mirrored way.
    prototype->nShape = Prototype::SHAPE_LINE;
    prototype->nGridCount1 = 3;
    prototype->bReverse = prototype->bBothSides = true;
    prototype->Params[Prototype::ShapeAngle].SetConstant(0);
    auto e = emitter();
    e->Prepare(true, 0, 0.02f, 0, 0, 0);
    const std::vector<const CPyroParticle*> ps = particles(*e);
    ASSERT_EQ(ps.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        // The integer division pairs the particles: 0 and 1 sit at -50, 2 and 3 at 0, 4 and 5 at
        // 50. Within each pair the second one is the mirrored twin.
        EXPECT_NEAR(ps[i]->Position[0], -50 + 50 * float(i / 2), 0.01) << i;
        // The line's particles leave at a right angle to it: (0, 1), mirrored (0, -1).
        EXPECT_NEAR(ps[i]->Direction[1], i % 2 ? -1 : 1, 1e-3) << i;
    }
}

TEST_F(Emission, VariationsSpreadBirthValuesOverTheirRanges)
{
    layer->Params[Layer::Rate].SetConstant(1000);
    const struct
    {
        // The ranges start at base x (1 - v), held at 0, and are 2 x base x v wide. 10 with 0.5
        // gives 5 to 15; 10 with 3 would start at -20, so it starts at 0 and keeps its width of
        // 60.
        float base, variation, lo, hi;
    } cases[] = {{10, 0.5f, 5, 15}, {10, 3, 0, 60}, {10, 0, 10, 10}};
    for (const auto& c : cases)
    {
        layer->Params[Layer::SizeX].SetConstant(c.base);
        layer->Params[Layer::SizeXVariation].SetConstant(c.variation);
        auto e = emitter();
        // One step of a full second at 1000 a second gives the whole sample at once, with no Move
        // or later step that could age or remove particles.
        e->Prepare(true, 0, 1, 0, 0, 0);
        float lo = 1e9f, hi = -1e9f;
        for (const CPyroParticle* p : particles(*e))
        {
            lo = std::min(lo, p->fBirthWidth);
            hi = std::max(hi, p->fBirthWidth);
        }
        EXPECT_GE(lo, c.lo - 1e-3f) << c.variation;
        EXPECT_LE(hi, c.hi + 1e-3f) << c.variation;
        // A thousand draws reach close to both ends.
        EXPECT_LT(lo, c.lo + (c.hi - c.lo) * 0.02f + 1e-3f) << c.variation;
        // A thousand even draws miss the outer 2 percent of a range with a chance of 0.98 to the
        // power 1000, about 2 in a billion. For variation 0 the range has no width and only the
        // 1e-3 tolerance lets the comparison pass.
        EXPECT_GT(hi, c.hi - (c.hi - c.lo) * 0.02f - 1e-3f) << c.variation;
    }

    // Opacity varies downwards only: opacity x (1 - v x r).
    layer->Params[Layer::Opacity].SetConstant(0.8f);
    layer->Params[Layer::OpacityVariation].SetConstant(0.5f);
    auto e = emitter();
    e->Prepare(true, 0, 1, 0, 0, 0);
    for (const CPyroParticle* p : particles(*e))
    {
        // With 0.8 and a variation of 0.5 the extremes are 0.8 x (1 - 0.5) = 0.4 and 0.8 itself;
        // it never rises above the set opacity.
        EXPECT_GE(p->fBirthOpacity, 0.4f - 1e-6f);
        EXPECT_LE(p->fBirthOpacity, 0.8f + 1e-6f);
    }

    // Random spin direction keeps the magnitude and flips the sign for about half the steps.
    layer->Params[Layer::Spin].SetConstant(3);
    layer->bRandomSpinDirection = true;
    // One birth a step with a life of 1 s leaves about 50 particles after the 2 s played, so about
    // 25 should be negative. The bounds of 15 and 35 leave room for chance.
    layer->Params[Layer::Rate].SetConstant(50);
    auto spinning = emitter();
    float time = 0;
    for (int i = 0; i < 100; ++i)
        step(*spinning, time, 0.02f);
    int negative = 0;
    for (const CPyroParticle* p : particles(*spinning))
    {
        EXPECT_FLOAT_EQ(std::fabs(p->fBirthSpin), 3);
        negative += p->fBirthSpin < 0;
    }
    EXPECT_GT(negative, 15);
    EXPECT_LT(negative, 35);
}

TEST_F(Emission, AParticleLeavesTheStepAfterItsLifeEndsUnlessASubEmitterStillPlays)
{
    layer->bBurst = true;
    layer->nBurstCount = 1;
    layer->Params[Layer::Life].SetConstant(6.25f); // 0.125 s
    // 1/32 and 0.125 are exact in binary, so the fourth age equals the life to the bit. With a
    // step such as 0.02 rounding could move the death by a step and the exact comparisons below
    // would not hold.
    const float dt = 1.0f / 32;
    auto e = emitter();
    float time = 0;
    e->Prepare(true, time, dt, 0, 0, 0);
    std::vector<int> alive, listed;
    for (int i = 0; i < 6; ++i)
    {
        step(*e, time, dt);
        listed.push_back(e->GetNumParticles());
        // HasParticles is asked first because front() on an empty list is undefined; once the
        // particle is gone this records 0.
        alive.push_back(e->HasParticles() && particles(*e).front()->bAlive);
    }
    // Ages of 1 to 6 steps: alive below 0.125 s, dead at it, gone the step after.
    EXPECT_EQ(alive, std::vector<int>({1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(listed, std::vector<int>({1, 1, 1, 1, 0, 0}));

    // With a sub-emitter started at its death that bursts three particles of 0.3 s, it stays until
    // those are gone.
    Prototype& debris = layer->AddSubEmitter();
    debris.nAttachMode = Prototype::ATTACH_DEATH;
    Layer& pieces = debris.AddLayer();
    pieces.bBurst = true;
    pieces.nBurstCount = 3;
    // 0.3 s is 9.6 steps of 1/32 s, so the pieces are first found dead on the tenth step after
    // their birth.
    pieces.Params[Layer::Life].SetConstant(15);
    auto withDebris = emitter();
    time = 0;
    withDebris->Prepare(true, time, dt, 0, 0, 0);
    int steps = 0;
    // Negative means no death seen yet, so only the first step with a dead particle sets it.
    float deathTime = -1;
    // The limit of 100 steps ends the loop if the particles never go, so a fault shows as a failed
    // check and not as a hang.
    while (withDebris->HasParticles() && steps < 100)
    {
        step(*withDebris, time, dt);
        ++steps;
        // The list holds only the layer's own particles; the pieces live in the sub-emitter. It
        // may be empty here, since the step just run can have removed the last one.
        const CPyroParticle* p = particles(*withDebris).empty() ? nullptr : particles(*withDebris).front();
        if (p && !p->bAlive && deathTime < 0)
        {
            deathTime = time;
            EXPECT_EQ(withDebris->GetNumParticles(), 4); // the dead particle and the three pieces
        }
    }
    EXPECT_EQ(deathTime, 0.125f);
    // The pieces die on the first step 0.3 s after the death (10 steps), leave the step after, and the
    // dead particle goes on the next.
    EXPECT_EQ(time, 0.125f + 12 * dt);
}

TEST_F(Emission, DeadParticlesWhoseSubEmittersNeverEmptyDoNotPileUp)
{
    // Particles of 0.2 s at 50 a second, each carrying sub-emitters that would play for ever: a
    // trail started at birth that keeps emitting, an immortal glow started at birth and a plume
    // started at death that keeps emitting. Played for 20 s, the particle count and the pool stay
    // where the first seconds took them.
    layer->Params[Layer::Rate].SetConstant(50);
    layer->Params[Layer::Life].SetConstant(10);
    Prototype& trail = layer->AddSubEmitter();
    Layer& trailLayer = trail.AddLayer();
    trailLayer.Params[Layer::Rate].SetConstant(100);
    trailLayer.Params[Layer::Life].SetConstant(10);
    Prototype& glow = layer->AddSubEmitter();
    Layer& glowLayer = glow.AddLayer();
    glowLayer.bImmortal = true;
    glowLayer.bBurst = true;
    glowLayer.Params[Layer::Life].SetConstant(1);
    Prototype& plume = layer->AddSubEmitter();
    plume.nAttachMode = Prototype::ATTACH_DEATH;
    Layer& plumeLayer = plume.AddLayer();
    plumeLayer.Params[Layer::Rate].SetConstant(100);
    plumeLayer.Params[Layer::Life].SetConstant(10);

    auto e = emitter();
    float time = 0;
    int countAt2s = 0, blocksAt2s = 0, most = 0;
    for (int i = 1; i <= 1000; ++i)
    {
        step(*e, time, 0.02f);
        most = std::max(most, e->GetNumParticles());
        // Step 100 is 2 s in, ten lifetimes, by which time births and removals should balance. The
        // later figures are measured against this one.
        if (i == 100)
        {
            countAt2s = e->GetNumParticles();
            // The block count is asked of the pool and not of this emitter. It shows memory growth
            // that a steady particle count could hide, and one extra block is allowed for later
            // peaks.
            blocksAt2s = CPyroParticlePool::GetNumBlocks();
        }
    }
    // Guards the upper bounds below: if next to nothing had been emitted they would hold without
    // proving anything.
    EXPECT_GT(countAt2s, 20);
    EXPECT_LE(e->GetNumParticles(), countAt2s * 3 / 2);
    EXPECT_LE(most, countAt2s * 3 / 2);
    EXPECT_LE(CPyroParticlePool::GetNumBlocks(), blocksAt2s + 1);
    // About 10 alive, and the dead ones of the last third of a second whose riders still play out.
    EXPECT_LT(int(particles(*e).size()), 40);
}

TEST_F(Emission, AnimationFramesPlayLoopAndBounce)
{
    CPyroBitmap& bitmap = file->AddBitmap();
    for (int i = 0; i < 4; ++i)
        bitmap.AddFrame();
    bitmap.fFrameRate = 10;
    // Forward play wraps from 3 to 0, while a single loop then rests on the start frame. Ping-pong
    // turns without showing an end frame twice: 0 1 2 3 2 1, then 0 again. A start of 9 is held to
    // the last frame, 3, and goes on from there.
    const struct
    {
        const char* name;
        int loops;
        bool pingPong, reverse;
        int start;
        std::vector<int> frames; // at 0, 0.1, 0.2 ... s
    } cases[] = {
        {"once", 1, false, false, 0, {0, 1, 2, 3, 0, 0, 0}},
        {"endless", 0, false, false, 0, {0, 1, 2, 3, 0, 1, 2}},
        {"from frame 2", 0, false, false, 2, {2, 3, 0, 1, 2, 3, 0}},
        {"start past the end", 0, false, false, 9, {3, 0, 1, 2, 3, 0, 1}},
        {"ping-pong", 0, true, false, 0, {0, 1, 2, 3, 2, 1, 0}},
        {"ping-pong once", 1, true, false, 0, {0, 1, 2, 3, 2, 1, 0}},
        {"reverse", 0, false, true, 0, {3, 2, 1, 0, 3, 2, 1}},
    };
    for (const auto& c : cases)
    {
        bitmap.nLoopCount = c.loops;
        bitmap.bPingPong = c.pingPong;
        bitmap.bReverse = c.reverse;
        std::vector<int> frames;
        // Each sample lies 1 ms past a frame boundary, so rounding of 0.1 x i cannot drop it into
        // the frame before.
        for (int i = 0; i < 7; ++i)
            frames.push_back(bitmap.GetAnimationFrame(c.start, 0.1f * float(i) + 0.001f));
        EXPECT_EQ(frames, c.frames) << c.name;
    }
    bitmap.bPingPong = bitmap.bReverse = false;
    // Without a frame rate the picture stands still: the start frame comes back whatever the time.
    bitmap.fFrameRate = 0;
    EXPECT_EQ(bitmap.GetAnimationFrame(2, 5), 2);

    // Particles step through the frames by their age.
    bitmap.fFrameRate = 10;
    bitmap.nLoopCount = 0;
    layer->pBitmap = &bitmap;
    layer->bBurst = true;
    layer->nBurstCount = 1;
    auto e = emitter();
    float time = 0;
    e->Prepare(true, 0, 0.02f, 0, 0, 0);
    // 16 steps of 0.02 s make an age of 0.32 s, and 0.32 x 10 = 3.2 falls in frame 3. The life of
    // 1 s keeps the particle alive.
    for (int i = 0; i < 16; ++i)
        step(*e, time, 0.02f);
    EXPECT_EQ(particles(*e).front()->nFrame, 3); // 0.32 s old
}

TEST_F(Emission, ParticlesFlyAlongTheirDirectionBentByGravityAndAir)
{
    layer->bBurst = true;
    layer->nBurstCount = 1;
    layer->Params[Layer::Velocity].SetConstant(100);
    layer->Params[Layer::Weight].SetConstant(0.02f);
    prototype->Params[Prototype::EmissionAngle].SetConstant(0); // along +x
    const float dt = 0.02f;

    for (bool is3D : {false, true})
    {
        prototype->b3D = is3D;
        // 3D cones open around +z before the direction matrix turns them; this one turns +z to +x, so
        // that both cases fly along +x.
        layer->Params[Layer::ConeMin].SetConstant(0);
        layer->Params[Layer::ConeMax].SetConstant(0);
        auto e = emitter();
        const float turn[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
        e->SetDirectionMatrix(turn);
        e->Prepare(true, 0, dt, 0, 0, 0);
        const CPyroParticle& p = *particles(*e).front();
        EXPECT_NEAR(p.Direction[0], 1, 1e-3) << is3D;
        // Gravity bends the direction by 50 x dt x weight x 25 a step: down the screen in 2D (+y),
        // down in the scene in 3D (-y).
        const float bend = 50 * dt * 0.02f * 25 * (is3D ? -1 : 1);
        // The bend is 50 x 0.02 x 0.02 x 25 = 0.5 and is there right after Prepare, with the x
        // part still 1: the direction is not brought back to unit length.
        EXPECT_NEAR(p.Direction[1], bend, 1e-6) << is3D;
        float time = 0;
        // Move comes first in the step and uses the direction (1, 0.5) left by the first Prepare,
        // giving (2, 1) in 2D. A further bend in this step's Prepare does not affect the position
        // yet.
        step(*e, time, dt);
        EXPECT_NEAR(p.Position[0], dt * 100, 1e-3) << is3D;
        EXPECT_NEAR(p.Position[1], dt * 100 * bend, 1e-4) << is3D;
    }
    // The sections below expect 2D motion along +x again, so the flag left by the loop has to be
    // cleared.
    prototype->b3D = false;

    // Air: the emitter's air vector times the particle's air factor, added to the velocity.
    layer->Params[Layer::Velocity].SetConstant(0);
    layer->Params[Layer::Weight].SetConstant(0);
    layer->Params[Layer::Air].SetConstant(0.5f);
    auto e = emitter();
    // With velocity and weight at 0 the air alone moves the particle: 40 x 0.5 x 0.02 = 0.4 in x
    // and -0.2 in y.
    e->SetAirVector(40, -20, 0);
    e->Prepare(true, 0, dt, 0, 0, 0);
    float time = 0;
    step(*e, time, dt);
    const CPyroParticle& p = *particles(*e).front();
    EXPECT_NEAR(p.Position[0], 40 * 0.5f * dt, 1e-5);
    EXPECT_NEAR(p.Position[1], -20 * 0.5f * dt, 1e-5);

    // Speed over life and the particle scale multiply the motion.
    layer->Params[Layer::Air].SetConstant(0);
    layer->Params[Layer::Velocity].SetConstant(100);
    layer->Params[Layer::VelocityOverLife].SetConstant(0.5f);
    // The factors multiply: 100 x 0.5 x 2 x 0.02 s = 2 units.
    prototype->Params[Prototype::ParticleScale].SetConstant(2);
    auto scaled = emitter();
    scaled->Prepare(true, 0, dt, 0, 0, 0);
    time = 0;
    step(*scaled, time, dt);
    EXPECT_NEAR(particles(*scaled).front()->Position[0], 100 * 0.5f * 2 * dt, 1e-4);
}

TEST_F(Emission, NoiseOrbitAndAttractionMoveAsTheirFormulasSay)
{
    layer->bBurst = true;
    layer->nBurstCount = 1;
    layer->Params[Layer::Velocity].SetConstant(100);
    layer->Params[Layer::Noise].SetConstant(30);
    auto e = emitter();
    e->Prepare(true, 0, 0.02f, 0, 0, 0);
    const CPyroParticle& p = *particles(*e).front();
    const float before[2] = {p.Position[0], p.Position[1]};
    const float dx = p.Direction[0] * 100, dy = p.Direction[1] * 100;
    // Move is called alone so that no Prepare can change the direction between the two readings.
    e->Move(0.5f, 0.02f);
    // The noise is integrated over the step and not sampled at one time. The window starts at 2.5
    // x time plus the particle's own phase and is 2.5 x 0.02 = 0.05 long.
    const float w = 2.5f * 0.5f + p.fNoisePhase, end = w + 2.5f * 0.02f;
    const float nx = 30 * 0.01f * Engine::NoiseIntegral(w, end);
    // The shift of 450 reads another stretch of the same noise, so y does not simply repeat x.
    // Each result adds to the step's 0.02 s as a factor on that axis' velocity.
    const float ny = 30 * 0.01f * Engine::NoiseIntegral(w + 450, end + 450);
    EXPECT_NEAR(p.Position[0] - before[0], (0.02f + nx) * dx, 1e-4);
    EXPECT_NEAR(p.Position[1] - before[1], (0.02f + ny) * dy, 1e-4);

    // Orbit turns the offset from the birth position; attraction shrinks it.
    layer->Params[Layer::Noise].SetConstant(0);
    layer->Params[Layer::Velocity].SetConstant(0);
    layer->nDirectionMode = Layer::DIRECTION_FIXED;
    layer->nOrientation = Layer::ORIENTATION_AXES;
    const float kHalfPi = 1.5707963f;
    // Over 0.5 s the orbit makes a quarter turn, taking (10, 0) to (0, 10), and adds the same
    // angle to the quad. Attraction 1 scales the offset by 1 - 1 x 0.5, giving 5. Together they
    // give (0, 5).
    struct
    {
        float orbit, attraction;
        float x, y, angle;
    } cases[] = {{kHalfPi / 0.5f, 0, 0, 10, kHalfPi}, {0, 1, 5, 0, 0}, {kHalfPi / 0.5f, 1, 0, 5, kHalfPi}};
    for (const auto& c : cases)
    {
        layer->Params[Layer::Orbit].SetConstant(c.orbit);
        layer->Params[Layer::Attraction].SetConstant(c.attraction);
        auto orbiting = emitter();
        orbiting->Prepare(true, 0, 0.5f, 0, 0, 0);
        CPyroParticle& q = *orbiting->GetLayerStates()[0].pHead;
        q.Position[0] = 10; // 10 to the right of where it was born
        // Orbit's variation is the orbit itself: undo it so the step is exact.
        q.fOrbit = c.orbit;
        q.fAttraction = c.attraction;
        orbiting->Move(0.5f, 0.5f);
        EXPECT_NEAR(q.Position[0], c.x, 1e-4) << c.orbit << " " << c.attraction;
        EXPECT_NEAR(q.Position[1], c.y, 1e-4) << c.orbit << " " << c.attraction;
        EXPECT_NEAR(q.fAngle, c.angle, 1e-5) << c.orbit << " " << c.attraction;
    }
}

TEST_F(Emission, QuadAnglesAndDirectionsFollowTheDirectionModes)
{
    layer->Params[Layer::Rate].SetConstant(100);
    // This angle is in degrees, while the emission angle and spread are in radians. The spread is
    // the full width: 1 with 0.5 covers 0.75 to 1.25.
    layer->nDirectionAngle = 90;
    prototype->Params[Prototype::EmissionAngle].SetConstant(1);
    prototype->Params[Prototype::EmissionSpread].SetConstant(0.5f);
    const float kDegree = 0.0174533f;
    for (int mode : {Layer::DIRECTION_FIXED, Layer::DIRECTION_RELATIVE, Layer::DIRECTION_RANDOM})
    {
        layer->nDirectionMode = mode;
        auto e = emitter();
        e->Prepare(true, 0, 1, 0, 0, 0);
        for (const CPyroParticle* p : particles(*e))
        {
            const float direction = std::atan2(p->Direction[1], p->Direction[0]);
            EXPECT_GE(direction, 0.75f - 1e-5f);
            EXPECT_LE(direction, 1.25f + 1e-5f);
            if (mode == Layer::DIRECTION_FIXED)
                EXPECT_FLOAT_EQ(p->fAngle, 90 * kDegree);
            else if (mode == Layer::DIRECTION_RELATIVE)
                EXPECT_NEAR(p->fAngle, 90 * kDegree + direction, 1e-5);
            else
                EXPECT_TRUE(p->fAngle >= 0 && p->fAngle <= 6.2832f);
        }
    }

    // 3D: a cone of 0.3 to 0.5 radians around +z (before the direction matrix).
    prototype->b3D = true;
    // The limits are given the wrong way round on purpose of the check: the larger one is the
    // minimum, and the directions must still fall between 0.3 and 0.5.
    layer->Params[Layer::ConeMin].SetConstant(0.5f);
    layer->Params[Layer::ConeMax].SetConstant(0.3f);
    auto e = emitter();
    e->Prepare(true, 0, 1, 0, 0, 0);
    for (const CPyroParticle* p : particles(*e))
    {
        // For a unit direction the z part is the cosine of its angle to +z.
        const float fromZ = std::acos(p->Direction[2]);
        EXPECT_GE(fromZ, 0.3f - 1e-3f);
        EXPECT_LE(fromZ, 0.5f + 1e-3f);
    }
}

TEST_F(Emission, ASpawnCallbackSeesAndChangesEachNewbornParticle)
{
    layer->bBurst = true;
    layer->nBurstCount = 3;
    struct Seen
    {
        int calls = 0;
        float emitterX = 0;
    } seen;
    auto e = emitter();
    e->SetParticleCallback(
        [](CPyroParticleSpawnInfo* info, void* data) {
            auto* s = static_cast<Seen*>(data);
            s->emitterX = info->ex;
            // The position handed in already includes the emitter, so x becomes 107, 207 and 307.
            // The stored offset is 100, 200 and 300, which shows that it is taken after the
            // callback has made its changes.
            info->x += 100 * float(++s->calls);
            info->angle = 2;
            info->ey = -50;
        },
        &seen);
    e->Prepare(true, 0, 0.02f, 7, 0, 0);
    EXPECT_EQ(seen.calls, 3);
    EXPECT_EQ(seen.emitterX, 7);
    const std::vector<const CPyroParticle*> ps = particles(*e);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ps[i]->Position[0], 7 + 100 * float(i + 1));
        EXPECT_EQ(ps[i]->Offset[0], 100 * float(i + 1));
        EXPECT_EQ(ps[i]->fAngle, 2);
        EXPECT_EQ(ps[i]->EmitterPosition[1], -50);
    }
}

TEST_F(Emission, ColourGradientsRepeatAndRandomGradientsPickOnce)
{
    CPyroColorGradient gradient;
    gradient.Keys = {{0, {0, 0, 0, 0}}, {1, {1, 0.5f, 0.25f, 1}}};
    float c[4];
    gradient.GetColor(0.5f, c);
    EXPECT_FLOAT_EQ(c[0], 0.5f);
    gradient.nRepeat = 3;
    gradient.GetColor(0.5f, c); // fmod(1.5, 1)
    EXPECT_FLOAT_EQ(c[0], 0.5f);
    // The repeat multiplies the time before wrapping: 0.4 x 3 = 1.2 wraps to 0.2, so red is 0.2
    // and green 0.2 x 0.5 = 0.1.
    gradient.GetColor(0.4f, c); // fmod(1.2, 1)
    EXPECT_NEAR(c[0], 0.2f, 1e-6);
    EXPECT_NEAR(c[1], 0.1f, 1e-6);
    // Times before the first key take its colour, even with repeats set.
    gradient.GetColor(-1, c);
    EXPECT_EQ(c[3], 0);
    gradient.nRepeat = 1;
    // With a single repeat nothing wraps: a time past the end holds the last key.
    gradient.GetColor(2, c);
    EXPECT_EQ(c[2], 0.25f);
    gradient.Keys.resize(1);
    gradient.GetColor(0.7f, c);
    EXPECT_EQ(c[0], 0);

    // Over a particle's life, and once at random.
    layer->Color.Keys = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
    layer->bBurst = true;
    layer->nBurstCount = 1;
    for (bool random : {false, true})
    {
        layer->Color.bRandom = random;
        auto e = emitter();
        float time = 0;
        e->Prepare(true, time, 0.02f, 0, 0, 0);
        // The reference stays good through the steps because the particle is alive for 1 s and
        // only 0.5 s are played.
        const CPyroParticle& p = *particles(*e).front();
        const float first = p.Color[0];
        for (int i = 0; i < 25; ++i)
            step(*e, time, 0.02f);
        if (random)
            EXPECT_EQ(p.Color[0], first);
        else
            EXPECT_NEAR(p.Color[0], 0.5f, 1e-4); // half way through its second
    }
}

TEST_F(Emission, SubEmittersRideOnTheirParticlesAndCountWithTheirEmitter)
{
    layer->bBurst = true;
    layer->nBurstCount = 2;
    layer->Params[Layer::Velocity].SetConstant(100);
    Prototype& trail = layer->AddSubEmitter();
    Layer& trailLayer = trail.AddLayer();
    trailLayer.Params[Layer::Rate].SetConstant(50);
    // 2 s of life, so no trail particle dies during the 0.2 s played and the totals below are
    // plain birth counts.
    trailLayer.Params[Layer::Life].SetConstant(100);
    auto e = emitter();
    float time = 0;
    e->Prepare(true, time, 0.02f, 0, 0, 0);
    for (int i = 0; i < 10; ++i)
        step(*e, time, 0.02f);
    const std::vector<const CPyroParticle*> ps = particles(*e);
    ASSERT_EQ(ps.size(), 2u);
    int subParticles = 0;
    for (const CPyroParticle* p : ps)
    {
        ASSERT_EQ(p->SubEmitters.size(), 1u);
        const CPyroParticleEmitter& sub = *p->SubEmitters[0].pEmitter;
        EXPECT_EQ(sub.GetParent(), e.get());
        EXPECT_EQ(p->SubEmitters[0].fStartTime, 0);
        subParticles += sub.GetNumParticles();
        // Its newest particle was born where the particle was at the last step.
        const CPyroParticle& newest = *sub.GetLayerStates()[0].pHead;
        // The two match only if the sub-emitter is placed after its particle has moved in the same
        // step.
        EXPECT_NEAR(newest.Position[0], p->Position[0], 1e-3);
        EXPECT_NEAR(newest.Position[1], p->Position[1], 1e-3);
    }
    EXPECT_EQ(subParticles, 2 * 11); // one a step for 11 steps, each
    // The emitter's count takes in its sub-emitters: 2 + 22 = 24.
    EXPECT_EQ(e->GetNumParticles(), 2 + subParticles);
}

TEST_F(Emission, ImmortalParticlesKeepTheirStartValues)
{
    layer->bImmortal = true;
    layer->bBurst = true;
    layer->nBurstCount = 1;
    layer->Params[Layer::SizeX].SetConstant(2);
    layer->Params[Layer::SizeXOverLife].SetConstant(3); // read at life fraction 0 only
    auto e = emitter();
    // Asked before the first Prepare, so the answer comes from the settings and not from live
    // particles.
    EXPECT_TRUE(e->IsEndless());
    float time = 0;
    e->Prepare(true, time, 0.02f, 0, 0, 0);
    for (int i = 0; i < 500; ++i)
        step(*e, time, 0.02f);
    ASSERT_EQ(e->GetNumParticles(), 1);
    EXPECT_TRUE(particles(*e).front()->bAlive);
    // The width is 2 x 3 = 6 after 10 s, ten times the life set on the layer.
    EXPECT_EQ(particles(*e).front()->fWidth, 6);
}

TEST_F(Emission, CollisionObjectsBounceParticlesWithinTheStep)
{
    // A floor at y = 10 that reflects the vertical velocity.
    struct Floor : IPyroCollisionObject
    {
        // Returns 0 for no hit within the remaining time. On a hit it moves the particle to the
        // contact point, turns both velocity and direction, reports the time used and returns 1.
        // The check for downward motion keeps the particle, now resting on the floor at y = 10,
        // from hitting again.
        int32_t Collide(float, float remaining, float, float, float* position, float* velocity, float* direction,
                        int32_t, float* time, int32_t) override
        {
            ++asked;
            if (velocity[1] <= 0 || position[1] + velocity[1] * remaining < 10)
                return 0;
            const float t = (10 - position[1]) / velocity[1];
            *time = t;
            position[0] += velocity[0] * t;
            position[1] = 10;
            velocity[1] = -velocity[1];
            direction[1] = -direction[1];
            return 1;
        }
        int asked = 0;
    } floor;
    layer->bBurst = true;
    layer->nBurstCount = 1;
    layer->Params[Layer::Velocity].SetConstant(100);
    prototype->Params[Prototype::EmissionAngle].SetConstant(0.6435011f); // direction (0.8, 0.6)
    auto e = emitter();
    e->AddCollisionObject(&floor);
    e->Prepare(true, 0, 0.02f, 0, 0, 0);
    CPyroParticle& p = *e->GetLayerStates()[0].pHead;
    p.Position[1] = 5;
    // One Move of 0.25 s spans the whole bounce: from y = 5 at 60 a second the floor is reached
    // after 1/12 s, and the other 1/6 s carries it up by 10 to y = 0. x is not affected and
    // reaches 20.
    e->Move(0.02f, 0.25f);
    // 60 units a second down: the floor after 1/12 s, then 1/6 s back up.
    EXPECT_NEAR(p.Position[0], 80 * 0.25f, 1e-3);
    EXPECT_NEAR(p.Position[1], 10 - 60 * (0.25f - 1.0f / 12), 1e-3);
    EXPECT_NEAR(p.Direction[1], -0.6f, 1e-5);
    EXPECT_GE(floor.asked, 1);
}
