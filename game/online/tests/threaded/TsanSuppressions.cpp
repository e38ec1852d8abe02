// The loopback servers, libcurl and the database driver are prebuilt, uninstrumented libraries: the
// thread sanitizer cannot see how they hand data between their own threads and would report their
// internals as races. Our own code around them stays checked.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcpp-httplib.so\n"
           "called_from_lib:libcurl.so\n"
           "called_from_lib:libmongoc-1.0.so\n"
           "called_from_lib:libbson-1.0.so\n"
           "called_from_lib:libicuuc.so\n" // the driver's SCRAM-SHA-256 prepares passwords with ICU
           "mutex:initDriver\n";
}
