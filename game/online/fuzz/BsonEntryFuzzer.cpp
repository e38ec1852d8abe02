#include "engine/core/fuzz/FuzzSupport.h"
#include "game/online/DbRecords.h"

#include <cstdint>

// Any bytes as a document the database returned: read as a car entry without reading outside it,
// and whatever is taken stays within its bounds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bson_t* document = bson_new_from_data(data, size);
    if (!document)
        return 0;
    const sContentEntry entry = parseContentEntry(document);
    if (entry.data.size() > kMaxPreviewBytes || int32_t(entry.data.size()) != entry.dataLength)
        __builtin_trap();
    if (!entry.id.empty() && entry.id.size() != 24)
        __builtin_trap();
    documentId(document);
    bson_destroy(document);
    return 0;
}
