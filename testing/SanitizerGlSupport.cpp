// Linked into sanitizer builds of programs that open a GL context. Mesa's drivers keep a few
// allocations for the life of the process and are unloaded at exit, after which LeakSanitizer can
// no longer tell whose they were. Keeping every loaded library in memory lets it name them, and the
// suppressions below then leave Mesa's own allocations out of the report; leaks of ours still show.
#include <dlfcn.h>

extern "C" int dlclose(void*)
{
    return 0;
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\n"
           "leak:kms_swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libEGL_mesa\n"
           "leak:libglapi\n"
           "leak:libgbm\n"
           "leak:libGLX_mesa\n"
           // SDL's desktop session helpers keep their connection for the life of the process.
           "leak:libdbus-1\n";
}
