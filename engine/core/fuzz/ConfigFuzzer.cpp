#include "engine/core/cConfig.h"
#include "engine/core/cMD5.h"
#include "engine/core/fuzz/FuzzSupport.h"

#include <cstdint>
#include <vector>

// The input is a configuration copy without its trailer; the correct trailer is appended so the
// record parser, not the digest, meets the fuzzed bytes. Whatever loads must save and load back
// to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* kSalt = "fuzzfuzzfuzzfuzzfuzz1";
    static const char* kSalt2 = "fuzzfuz2";
    std::vector<uint8_t> copy(data, data + size);
    std::string digest = Tesk::saltedDigest(kSalt, copy.data(), copy.size(), kSalt2);
    copy.insert(copy.end(), digest.begin(), digest.end());

    Tesk::cConfig config("fuzz.dat", kSalt, kSalt2, Tesk::cUserStorage("/nonexistent"));
    config.loadCopy(data, size); // unsealed: almost always rejected, never read out of bounds
    if (!config.loadCopy(copy.data(), copy.size()))
        return 0;
    std::vector<uint8_t> saved = config.buildCopy(config.getSaveCounter());
    Tesk::cConfig again("fuzz.dat", kSalt, kSalt2, Tesk::cUserStorage("/nonexistent"));
    if (!again.loadCopy(saved.data(), saved.size()) || again.buildCopy(again.getSaveCounter()) != saved)
        __builtin_trap();
    return 0;
}
