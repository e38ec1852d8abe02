#include "engine/core/cMD5.h"
#include "engine/core/fuzz/FuzzSupport.h"
#include "game/online/CarDataFile.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Any bytes as a car-data file, through the verifying reader and the preview reader. The salts ship
// with the game, so the interesting inputs are those that pass the check: half of the inputs get a
// valid checksum chunk appended over their bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const sCarDataSalts salts{"abcdefghij0123456789", "ZYXWVUTS"};
    if (size > kMaxCarDataBytes)
        return 0;
    const auto anyVehicle = [](int32_t id) { return id >= 0 && id < 64; };
    const sCarData plain = readCarDataFile(data, uint32_t(size), salts, anyVehicle);
    if (plain.jpeg && (plain.jpeg < data || plain.jpeg + plain.jpegLength > data + size))
        __builtin_trap();
    const sCarDataPreview preview = readCarDataPreview(data, uint32_t(size));
    if (preview.jpeg && (preview.jpeg < data || preview.jpeg + preview.jpegLength > data + size))
        __builtin_trap();

    // The same bytes (cut to whole words) with a good checksum: whatever is accepted names a known
    // vehicle and was read from covered bytes only.
    std::vector<uint8_t> signedFile(data, data + (size & ~size_t(3)));
    // A checksum chunk over exactly these bytes.
    const uint32_t covered = uint32_t(signedFile.size());
    const std::string digest = Tesk::saltedDigest(salts.first, signedFile.data(), covered, salts.second);
    const uint8_t head[16] = {'C',
                              'S',
                              'U',
                              'M',
                              40,
                              0,
                              0,
                              0,
                              uint8_t(covered),
                              uint8_t(covered >> 8),
                              uint8_t(covered >> 16),
                              uint8_t(covered >> 24),
                              32,
                              0,
                              0,
                              0};
    signedFile.insert(signedFile.end(), head, head + 16);
    signedFile.insert(signedFile.end(), digest.begin(), digest.end());
    const sCarData checked = readCarDataFile(signedFile.data(), uint32_t(signedFile.size()), salts, anyVehicle);
    // (The bytes may hold a good checksum chunk of their own: the first one counts.)
    if (checked.isAccepted() && (!anyVehicle(checked.chassis) || checked.coveredLength > covered))
        __builtin_trap();
    if (checked.name.size() > kMaxCarDataTextBytes || checked.author.size() > kMaxCarDataTextBytes)
        __builtin_trap();
    return 0;
}
