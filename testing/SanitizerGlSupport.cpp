// Linked into sanitizer builds of programs that open a GL context. Mesa's drivers keep a few
// allocations for the life of the process and are unloaded at exit, after which LeakSanitizer can
// no longer tell whose they were. Keeping every loaded library in memory lets it name them, and the
// suppressions below then leave Mesa's own allocations out of the report; leaks of ours still show.
#include <dlfcn.h>

extern "C" int dlclose(void*)
{
    return 0;
}

// Mesa's drivers keep dynamic thread-local storage. The runtime's record of such blocks guesses
// their bounds from a header that this C library no longer writes, so a block at a certain offset
// in its page gives a bogus range and the leak check crashes while scanning it. Without the
// records only those libraries' thread-local blocks go unscanned, and their allocations are
// suppressed below anyway.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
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
