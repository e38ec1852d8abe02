#include "engine/core/cPackage.h"
#include "engine/core/cPath.h"
#include "engine/core/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The seeds are packages made with this key.
constexpr uint32_t kFuzzKey = 0x5ec0a11du;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(bytes, data, size);
    Tesk::cPackage package(bytes, uint32_t(size), kFuzzKey);
    const auto& entries = package.getEntries();
    for (size_t i = 0; i < entries.size() && i < 64; ++i)
    {
        Tesk::cFile file;
        package.readEntry(file, i);
        if (file.isLoaded() && file.getSize() > 0)
            file.getData()[file.getSize() - 1] ^= 1; // the whole size is there
        // Every stored name is found again, unless a writer broke the rule of lower-case names.
        Tesk::cFile byName;
        if (Tesk::toLowerAscii(entries[i].name) == entries[i].name && !package.readFile(byName, entries[i].name))
            __builtin_trap();
    }
    return 0;
}
