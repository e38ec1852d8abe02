// The loopback test server comes from a prebuilt, uninstrumented library: the thread sanitizer cannot
// see how it hands connections between its own threads, so it would report its internals as races.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcpp-httplib.so\n";
}
