/*
 * Packs a shared car into one buffer of tagged chunks and reads it back. Writing puts header,
 * thumbnail, metadata and body in front of a checksum chunk that covers them. The full read checks
 * that sum first, then parses no further than the covered length, so the parser does not meet the
 * checksum chunk. Two outcomes stay apart: an unverified file yields default fields, while a
 * verified one can still be rejected for its content. The preview read takes the same leading
 * chunks without the sum and returns what it found before it stopped.
 */
#include "game/online/CarDataFile.h"

#include "engine/core/cConfigChunkReader.h"
#include "engine/core/cConfigChunkWriter.h"
#include "engine/core/cMD5.h"
#include "engine/core/cSettings.h"
#include "game/data/CarBodyCodec.h"
#include "game/data/cGameData.h"

#include <cstring>

namespace
{

constexpr uint32_t kHead = Tesk::makeChunkTag("HEAD");
// Spelled out byte by byte because the fourth byte is zero; 'J' sits in the lowest byte, giving
// 0x0047504A.
constexpr uint32_t kJpg = uint32_t('J') | uint32_t('P') << 8 | uint32_t('G') << 16;
constexpr uint32_t kMeta = Tesk::makeChunkTag("META");
constexpr uint32_t kVoxl = Tesk::makeChunkTag("VOXL");
constexpr uint32_t kPale = Tesk::makeChunkTag("PALE");
constexpr uint32_t kCsum = Tesk::makeChunkTag("CSUM");
constexpr uint32_t kDigestLength = 32;

// Assembles the value lowest byte first, so neither host byte order nor the alignment of p
// matters. The caller must have made sure that four bytes are there. The bytes 28 00 00 00 give
// 40.
uint32_t loadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Shared by writer and verifier so that both hash the same sequence: first salt, bytes, second
// salt.
std::string digestOf(const uint8_t* bytes, uint32_t length, const sCarDataSalts& salts)
{
    return Tesk::saltedDigest(salts.first, bytes, length, salts.second);
}

// A text item within the limit; false (rejecting the file) for a longer one.
bool readText(Tesk::cConfigChunkReader& reader, std::string& out)
{
    const char* text = reader.readString("");
    // The limit counts bytes, not characters: 256 pass, 257 fail. The item has been consumed by
    // then, so a caller can go on to the next one after a failure; out keeps its old content.
    if (std::strlen(text) > kMaxCarDataTextBytes)
        return false;
    out = text;
    return true;
}

// The "JPG\0" payload: its length and bytes, or false when it states more than it holds or the limit.
bool readJpeg(Tesk::cConfigChunkReader& reader, const uint8_t*& jpeg, uint32_t& length)
{
    const uint32_t n = reader.readU32();
    // Widened to 64 bits so that a large unsigned count is compared as a positive number with the
    // bytes left.
    if (n > kMaxCarDataJpegBytes || int64_t(n) > reader.getRemaining())
        return false;
    jpeg = reader.readData(n);
    length = jpeg ? n : 0;
    // An empty thumbnail counts as good even if the reader hands back null for zero bytes; null
    // for a positive count is a failure.
    return jpeg != nullptr || n == 0;
}

// A body chunk within the progress store's limits (the import reads it again in full).
bool bodyChunkFits(Tesk::cConfigChunkReader& reader, uint32_t tag)
{
    if (tag == kVoxl)
    {
        for (int k = 0; k < 3; ++k)
        {
            const int32_t origin = reader.readInt();
            if (origin < -kMaxBodyOrigin || origin > kMaxBodyOrigin)
                return false;
        }
        for (int k = 0; k < 3; ++k)
        {
            const int32_t size = reader.readInt();
            if (size < 0 || size > kMaxBodySize)
                return false;
        }
        const int32_t runs = reader.readInt();
        // At least one run byte is demanded here, while PALE below may state zero. The comparison
        // with the remaining bytes keeps a chunk from claiming more data than it has.
        return runs >= 1 && runs <= kMaxBodyRunBytes && runs <= reader.getRemaining();
    }
    const int32_t runs = reader.readInt();
    return runs >= 0 && runs <= reader.getRemaining();
}

bool knownVehicle(int32_t id)
{
    const cGameData* data = cSingleton<cGameData>::mSingleton;
    // Without game data no vehicle counts as known, so the default check then rejects a car
    // instead of letting it through.
    return data && data->getVehicle(id) != nullptr;
}

} // namespace

sCarDataSalts sCarDataSalts::fromSettings()
{
    sCarDataSalts salts;
    if (Tesk::cSettings* settings = cSingleton<Tesk::cSettings>::mSingleton)
    {
        salts.first = settings->getString("car_data_salt");
        salts.second = settings->getString("car_data_salt2");
    }
    return salts;
}

std::vector<uint8_t> writeCarDataFile(const uint8_t* jpeg, uint32_t jpegLength, const char* name, const char* author,
                                      uint32_t chassis, const uint8_t* bodyChunks, uint32_t bodyLength,
                                      const sCarDataSalts& salts)
{
    Tesk::cConfigChunkWriter writer;
    writer.chunkBegin(kHead);
    writer.writeU32(kCarDataVersion);
    writer.writeString(kCarDataMagic);
    writer.chunkEnd();
    writer.chunkBegin(kJpg);
    writer.writeU32(jpegLength);
    if (jpeg && jpegLength > 0)
        writer.writeData(jpeg, jpegLength);
    writer.chunkEnd();
    writer.chunkBegin(kMeta);
    writer.writeString(name ? name : "");
    writer.writeString(author ? author : "");
    writer.writeU32(chassis);
    writer.chunkEnd();
    if (bodyChunks && bodyLength > 0)
        writer.write(bodyChunks, bodyLength);
    // Measured before the checksum chunk is begun, so it equals that chunk's offset, which
    // verifyCarDataFile compares it with. The digest is taken now too, since the bytes appended
    // next must not enter the hash.
    const uint32_t covered = writer.getSize();
    const std::string digest = digestOf(writer.getData(), covered, salts);
    writer.chunkBegin(kCsum);
    writer.writeU32(covered);
    writer.writeU32(kDigestLength);
    writer.write(digest.data(), kDigestLength);
    writer.chunkEnd();
    const uint8_t* data = writer.getData();
    return data ? std::vector<uint8_t>(data, data + writer.getSize()) : std::vector<uint8_t>();
}

bool verifyCarDataFile(const uint8_t* bytes, uint32_t length, const sCarDataSalts& salts, uint32_t* coveredLength)
{
    if (!bytes || length > kMaxCarDataBytes)
        return false;
    // The first "CSUM" at the top level; every chunk before it must lie whole inside the file.
    uint32_t pos = 0;
    // pos never exceeds length, so the unsigned subtraction cannot wrap. Fewer than eight bytes
    // cannot hold a chunk header, and running out without a checksum is a failure.
    while (length - pos >= 8)
    {
        const uint32_t tag = loadU32(bytes + pos);
        const uint32_t size = loadU32(bytes + pos + 4);
        // Written as a subtraction because pos + 8 + size could overflow for a huge size. In a
        // 100-byte file with pos at 60, 32 is the largest size that passes.
        if (size > length - pos - 8)
            return false;
        if (tag == kCsum)
        {
            // Two 32-bit fields and 32 digest characters make 40 bytes, so the reads up to pos +
            // 48 stay inside the chunk.
            if (size < 8 + kDigestLength)
                return false;
            const uint32_t covered = loadU32(bytes + pos + 8);
            // It must cover exactly what lies before it: a shorter cover would leave bytes unchecked.
            if (covered != pos || loadU32(bytes + pos + 12) != kDigestLength)
                return false;
            const std::string digest = digestOf(bytes, covered, salts);
            if (std::memcmp(digest.data(), bytes + pos + 16, kDigestLength) != 0)
                return false;
            if (coveredLength)
                *coveredLength = covered;
            return true;
        }
        pos += 8 + size;
    }
    return false;
}

sCarData readCarDataFile(const uint8_t* bytes, uint32_t length, const sCarDataSalts& salts,
                         const std::function<bool(int32_t)>& isKnownVehicle)
{
    sCarData data;
    data.verified = verifyCarDataFile(bytes, length, salts, &data.coveredLength);
    if (!data.verified)
        return data;
    Tesk::cConfigChunkReader reader(bytes, data.coveredLength, false);
    uint32_t tag = 0;
    uint32_t size = 0;
    while (!data.rejected && reader.chunkBegin(tag, size))
    {
        if (tag == kHead)
        {
            reader.readU32(); // the version is not checked
            if (std::strcmp(reader.readString(""), kCarDataMagic) != 0)
                data.rejected = true;
        }
        else if (tag == kJpg && !readJpeg(reader, data.jpeg, data.jpegLength))
        {
            // The thumbnail is not needed to import the car: a bad one is only not shown.
            data.jpeg = nullptr;
            data.jpegLength = 0;
        }
        else if (tag == kMeta)
        {
            const bool texts = readText(reader, data.name) && readText(reader, data.author);
            // A missing chassis reads as all ones and becomes -1, which isAccepted refuses. An id
            // above 0x7FFFFFFF turns negative too, with the same effect.
            data.chassis = int32_t(reader.readU32(uint32_t(-1)));
            // The plain assignment cannot clear an earlier rejection, since the loop stops as soon
            // as one is set.
            data.rejected = !texts;
        }
        else if (tag == kVoxl || tag == kPale)
            data.rejected = !bodyChunkFits(reader, tag);
        reader.chunkEnd();
    }
    if (!data.rejected && data.chassis >= 0 &&
        !(isKnownVehicle ? isKnownVehicle(data.chassis) : knownVehicle(data.chassis)))
        data.rejected = true;
    return data;
}

sCarDataPreview readCarDataPreview(const uint8_t* bytes, uint32_t length)
{
    sCarDataPreview preview;
    if (!bytes || length > kMaxCarDataBytes)
    {
        preview.dropped = true;
        return preview;
    }
    Tesk::cConfigChunkReader reader(bytes, length, false);
    uint32_t tag = 0;
    uint32_t size = 0;
    while (reader.chunkBegin(tag, size))
    {
        bool goOn = true;
        if (tag == kHead)
        {
            reader.readU32();
            if (std::strcmp(reader.readString(""), kCarDataMagic) != 0)
            {
                preview.dropped = true;
                goOn = false;
            }
        }
        else if (tag == kJpg)
        {
            if (!readJpeg(reader, preview.jpeg, preview.jpegLength))
            {
                preview.jpeg = nullptr;
                preview.jpegLength = 0;
            }
        }
        else if (tag == kMeta)
        {
            std::string author;
            // A name that is too long is blanked, but reading goes on because the chassis follows
            // both texts. The author is read just to get past it.
            if (!readText(reader, preview.name))
                preview.name.clear();
            readText(reader, author);
            preview.chassis = int32_t(reader.readU32(uint32_t(-1)));
        }
        else
            goOn = false;
        reader.chunkEnd();
        if (!goOn)
            break;
    }
    return preview;
}
