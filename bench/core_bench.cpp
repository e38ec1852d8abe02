#include "engine/core/FastDelegate.h"
#include "engine/core/cSmartPtr.h"

#include <benchmark/benchmark.h>

namespace
{
struct Obj : Tesk::cSmartPtrBase
{
    int tick(int x) { return x + 1; }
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

BENCHMARK_MAIN();
