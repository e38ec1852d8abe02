#pragma once

#include <cstdio>

// Included by exactly one source of each fuzz target: it supplies the target's start-up hook.
// Fuzz targets log on every bad input; standard output (where log lines go) is kept quiet so the
// fuzzer's own report on standard error stays readable and runs stay fast.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);
    return 0;
}
