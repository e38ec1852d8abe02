#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The car-data file a shared car travels as: top-level tagged chunks (the engine's chunk format)
//   "HEAD"  u32 version 1, text "PXARO_CDAT"
//   "JPG\0" u32 n, n bytes of the JPEG thumbnail (zero-padded)
//   "META"  text car name, text author, u32 chassis (vehicle id)
//   "VOXL", "PALE"  the car's body as the progress stores it (absent without a body)
//   "CSUM"  u32 covered length, u32 32, 32 lower-case hex characters of
//           MD5(salt A + the first covered-length bytes + salt B)
// The salts ship with every copy of the game, so a file that passes its check is still hostile
// input: the readers bound every count and size and read only the bytes the checksum covers, and
// the checksum must cover everything before it.

struct sCarDataSalts
{
    std::string first;  // 20 printable characters ("car_data_salt")
    std::string second; // 8 printable characters ("car_data_salt2")

    static sCarDataSalts fromSettings();
};

constexpr uint32_t kCarDataVersion = 1;
constexpr const char* kCarDataMagic = "PXARO_CDAT";
// Limits of what a car-data file may hold.
constexpr uint32_t kMaxCarDataBytes = 4u << 20;
constexpr uint32_t kMaxCarDataJpegBytes = 65536;
constexpr uint32_t kMaxCarDataTextBytes = 256;

// The whole file: header, thumbnail, metadata, the body chunks (as the progress's writeCarBody
// writes them; may be empty) and the checksum.
std::vector<uint8_t> writeCarDataFile(const uint8_t* jpeg, uint32_t jpegLength, const char* name, const char* author,
                                      uint32_t chassis, const uint8_t* bodyChunks, uint32_t bodyLength,
                                      const sCarDataSalts& salts);

// What the verifying reader found. Pointers point into the caller's bytes.
struct sCarData
{
    bool verified = false; // a first "CSUM" that covers everything before it and matches
    bool rejected = false; // another magic, a size beyond the limits, or an unknown vehicle
    std::string name;
    std::string author;
    int32_t chassis = -1;
    const uint8_t* jpeg = nullptr;
    uint32_t jpegLength = 0;
    // The bytes the checksum covers: the body is imported from these only.
    uint32_t coveredLength = 0;

    bool isAccepted() const { return verified && !rejected && chassis >= 0; }
};

// Checks, then parses the covered bytes. `isKnownVehicle` names the chassis ids the game has; a
// file on any other is rejected (empty: the game data's vehicle catalog).
sCarData readCarDataFile(const uint8_t* bytes, uint32_t length, const sCarDataSalts& salts,
                         const std::function<bool(int32_t)>& isKnownVehicle = {});

// Whether the checksum holds (the first step of readCarDataFile).
bool verifyCarDataFile(const uint8_t* bytes, uint32_t length, const sCarDataSalts& salts, uint32_t* coveredLength);

// The preview reader of own uploads: no check; stops at the first chunk that is none of "HEAD",
// "JPG\0", "META". A "HEAD" with another magic drops the file.
struct sCarDataPreview
{
    bool dropped = false;
    std::string name;
    int32_t chassis = -1;
    const uint8_t* jpeg = nullptr; // null when the "JPG\0" chunk is missing or shorter than it says
    uint32_t jpegLength = 0;
};
sCarDataPreview readCarDataPreview(const uint8_t* bytes, uint32_t length);
