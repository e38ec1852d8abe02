// One car driving for 60 simulated seconds along a long triangle-mesh road, steered to stay on it and
// stepped at 1/60 s, alone and with 50 loose boxes on the road. "step" reports the cost of one step
// (world and car), "metres" how far the car drove and "triangles" the road's size. A run in which the
// car leaves the road is an error, not a figure.
#include "engine/core/cFileManager.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/physics/PhysicsWorld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr float kDt = 1.0f / 60.0f;
constexpr int kSteps = 60 * 60;
constexpr int kAcross = 9;   // vertices across the 16 m wide road
constexpr int kAlong = 3001; // one row per metre: 3 km, more than the car covers in a minute
constexpr float kHalfWidth = 8.0f;

btTransform at(float x, float y, float z)
{
    return btTransform(btQuaternion::getIdentity(), btVector3(x, y, z));
}

float roadHeight(float z)
{
    return 0.4f * std::sin((z + 20.0f) * 0.05f);
}

// A gently rolling road along +z, centred on x = 0.
std::unique_ptr<Tesk::BulletShapeStaticConcave> makeTrack()
{
    btAlignedObjectArray<btVector3> vertices;
    std::vector<int32_t> indices;
    for (int j = 0; j < kAlong; ++j)
        for (int i = 0; i < kAcross; ++i)
            vertices.push_back(
                btVector3(-kHalfWidth + 2.0f * float(i), roadHeight(float(j) - 20.0f), float(j) - 20.0f));
    for (int j = 0; j + 1 < kAlong; ++j)
        for (int i = 0; i + 1 < kAcross; ++i)
        {
            const int a = j * kAcross + i, b = a + 1, c = a + kAcross, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    auto track = std::make_unique<Tesk::BulletShapeStaticConcave>();
    track->create(btTransform::getIdentity(), nullptr, 0);
    track->setMesh(&vertices[0], vertices.size(), indices.data(), int(indices.size()));
    return track;
}

// A driver that keeps to the middle of the road: it steers against its offset from x = 0, its heading
// and its sideways speed.
float steerAlongRoad(const Tesk::BulletVehicle& car)
{
    const btTransform t = car.getChassisWorldTransform();
    const btVector3 forward = t.getBasis().getColumn(2);
    const float heading = std::atan2(forward.x(), forward.z());
    const float offset = t.getOrigin().x();
    const float sideways = car.getLinearVelocity().x();
    return std::clamp(-(0.05f * offset + 0.6f * heading + 0.02f * sideways), -0.2f, 0.2f);
}

// Whether the chassis is above the road: within its width and not fallen below its surface.
bool onRoad(const btVector3& at)
{
    return std::fabs(at.x()) < kHalfWidth - 1.0f && at.y() > roadHeight(at.z()) && at.z() < float(kAlong) - 30.0f;
}

void driveOneMinute(benchmark::State& state, int boxes)
{
    Tesk::cFileManager files(PHYSICS_BENCH_DATA_DIR, 0);
    auto track = makeTrack();
    Tesk::BulletShapeBox crate;
    const float size[3] = {1, 1, 1};
    crate.create(btTransform::getIdentity(), size, 20);
    float distance = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        Tesk::cSmartPtr<Tesk::PhysicsWorld> world(new Tesk::PhysicsWorld());
        world->init(Tesk::float3{0, -11.81f, 0}, 4, false, false);
        std::unique_ptr<Tesk::BulletRigidBody> ground(
            world->createRigidBody(track.get(), btTransform::getIdentity(), 16, 0xFFFF));
        std::vector<std::unique_ptr<Tesk::BulletRigidBody>> loose;
        for (int i = 0; i < boxes; ++i)
            loose.emplace_back(
                world->createRigidBody(&crate, at(-6.0f + float(i % 5) * 3.0f, 1.5f, 30.0f + 12.0f * float(i / 5))));
        auto car = std::make_unique<Tesk::BulletVehicle>(world.get());
        car->load("vehicles/physics/buggy.xml", at(0, 1.5f, 0));
        car->setThrottle(1);
        state.ResumeTiming();

        int left = -1;
        for (int i = 0; i < kSteps; ++i)
        {
            car->setSteering(steerAlongRoad(*car));
            world->step(1, kDt);
            car->update(kDt);
            if (left < 0 && !onRoad(car->getChassisWorldTransform().getOrigin()))
                left = i;
        }

        state.PauseTiming();
        if (left >= 0)
        {
            const btVector3 at = car->getChassisWorldTransform().getOrigin();
            state.SkipWithError(("the car left the road after " + std::to_string(float(left) * kDt) + " s, now at (" +
                                 std::to_string(at.x()) + ", " + std::to_string(at.y()) + ", " +
                                 std::to_string(at.z()) + ")")
                                    .c_str());
            break;
        }
        distance = car->getChassisWorldTransform().getOrigin().z();
        car.reset();
        loose.clear();
        ground.reset();
        state.ResumeTiming();
    }
    state.counters["step"] =
        benchmark::Counter(double(kSteps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["metres"] = distance;
    int indexCount = 0;
    track->getIndices(indexCount);
    state.counters["triangles"] = double(indexCount / 3);
}

} // namespace

static void BM_CarOnTrack(benchmark::State& state)
{
    driveOneMinute(state, 0);
}
BENCHMARK(BM_CarOnTrack)->Unit(benchmark::kMillisecond);

static void BM_CarOnTrackWith50Boxes(benchmark::State& state)
{
    driveOneMinute(state, 50);
}
BENCHMARK(BM_CarOnTrackWith50Boxes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
