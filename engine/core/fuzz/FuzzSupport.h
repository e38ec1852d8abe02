#pragma once

#include <cstdio>

// Fuzz targets log on every bad input; keep standard output (where log lines go) quiet so the
// fuzzer's own report on standard error stays readable and runs stay fast.
inline void silenceLogOutput() { std::freopen("/dev/null", "w", stdout); }
