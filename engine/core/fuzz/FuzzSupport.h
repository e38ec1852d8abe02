#pragma once

#include <cstddef>
#include <cstdio>

// Included by exactly one source of each fuzz target: it supplies the target's start-up hook.
// Fuzz targets log on every bad input; standard output (where log lines go) is kept quiet so the
// fuzzer's own report on standard error stays readable and runs stay fast.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

namespace fuzz_support
{
// Larger inputs are not tried: the game's files are far smaller, and huge inputs only slow a run.
constexpr size_t kMaxInput = size_t(1) << 20;

// A broken expectation is a finding: the run stops there and keeps the input.
inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}
} // namespace fuzz_support
