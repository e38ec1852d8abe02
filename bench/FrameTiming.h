#pragma once

#include <GLES2/gl2.h>

#include <chrono>
#include <ctime>
#include <sys/resource.h>

// The calling thread's CPU time, in milliseconds.
inline double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// CPU time of every thread of the process, in milliseconds.
inline double processCpuMs()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
}

// The wall clock, in milliseconds.
inline double wallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One drawn frame: adds the calling thread's CPU time inside `draw` to `cpuMs` and the wall time
// until GL has finished the frame (the rasteriser's threads included) to `frameMs`.
template <class Draw> void timeGlFrame(Draw&& draw, double& cpuMs, double& frameMs)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuMs();
    draw();
    cpuMs += threadCpuMs() - cpuStart;
    glFinish();
    frameMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
