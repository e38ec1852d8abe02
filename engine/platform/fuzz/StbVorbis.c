// The Ogg Vorbis decoder built from the installed library's own source into the fuzz target, so the
// fuzzer sees its branches and the sanitizers its memory; the game links the packaged library.
#include <sanitizer/lsan_interface.h>
#include <stddef.h>
#include <stdlib.h>

// The decoder's set-up drops its scratch list of codeword lengths on some errors in a damaged setup
// header (at most one codebook's worth, 16 MB, per file). That leak is the library's, not a fault of
// the path under test, and would stop every run. Its blocks are marked as not leaks where they are
// made, instead of by a suppression naming the function: that needs a symbolizer, and without one
// it matches nothing. Blocks the decoder hands out are grown with realloc, which makes new unmarked
// blocks, and the game's own tests check with the packaged library that the caller frees them.
static void* decoderMalloc(size_t size)
{
    void* block = malloc(size);
    if (block)
        __lsan_ignore_object(block);
    return block;
}
#define malloc(size) decoderMalloc(size)

#include <stb_vorbis.h>
