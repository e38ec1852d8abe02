// The Ogg Vorbis decoder built from the installed library's own source into the fuzz target, so the
// fuzzer sees its branches and the sanitizers its memory; the game links the packaged library.
#include <stb_vorbis.h>
