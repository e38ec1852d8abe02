#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSmartPtr.h"
#include "engine/core/cTaskManager.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
struct Obj : Tesk::cSmartPtrBase
{
    int tick(int x) { return x + 1; }
    void hit() { ++hits; }
    int hits = 0;
};
} // namespace

static void BM_SmartPtrCopy(benchmark::State& state)
{
    Tesk::cSmartPtr<Obj> a(new Obj);
    for (auto _ : state)
    {
        Tesk::cSmartPtr<Obj> b = a;
        benchmark::DoNotOptimize(b.get());
    }
}
BENCHMARK(BM_SmartPtrCopy);

static void BM_DelegateCall(benchmark::State& state)
{
    Obj o;
    fastdelegate::FastDelegate1<int, int> d(&o, &Obj::tick);
    int v = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(v = d(v));
}
BENCHMARK(BM_DelegateCall);

// One fire over listeners whose owners are alive, the common case of widget and window events.
static void BM_EventFire(benchmark::State& state)
{
    std::vector<Tesk::cSmartPtr<Obj>> owners;
    Tesk::cEvent<fastdelegate::FastDelegate0<void>> event;
    for (int i = 0; i < state.range(0); ++i)
    {
        owners.emplace_back(new Obj);
        event.addListener(fastdelegate::FastDelegate0<void>(owners.back().get(), &Obj::hit), owners.back().get());
    }
    for (auto _ : state)
        event.fire();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EventFire)->Arg(1)->Arg(16);

// The engine's frame protocol: a frame group, an overlap group depending on it, N phase-0 tasks
// joined by the main thread, and the overlap group joined afterwards.
static void BM_TaskFrame(benchmark::State& state)
{
    Tesk::cTaskManager tm(int(state.range(1)));
    Obj work;
    fastdelegate::FastDelegate0<void> task(&work, &Obj::hit);
    for (auto _ : state)
    {
        Tesk::tWorkHandle a = tm.addWorkItem({}, 0, 0);
        Tesk::tWorkHandle c = tm.addWorkItem({}, 0, a);
        tm.finishWorkItem(c);
        for (int i = 0; i < state.range(0); ++i)
            tm.finishWorkItem(tm.addWorkItem(task, a, 0));
        tm.finishWorkItem(a);
        tm.wait(a);
        tm.wait(c);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TaskFrame)->Args({8, 0})->Args({8, 3})->UseRealTime();

BENCHMARK_MAIN();
