#pragma once

#include <cstdint>
#include <memory>

namespace Engine
{

// Decodes the image files embedded in effects into RGBA pixels. The format is told by the first
// bytes: TGA, PSD and DDS have readers of their own, JFIF JPEG and PNG go to stb_image. Readers
// report bad or unsupported data by returning false; they never read or write outside the input
// or their pixels, and refuse images larger than kMaxSide x kMaxSide or kMaxPixels pixels.
class CBitmapIO
{
public:
    static const int32_t kMaxSide = 16384;
    static const int64_t kMaxPixels = int64_t(1) << 24;

    // The decoder's input stream. Seek origins: 0 from the start, 1 from the current position.
    class CFile
    {
    public:
        virtual ~CFile() = default;
        virtual int64_t Read(void* pBuffer, int64_t nBytes) = 0;
        virtual int64_t Write(const void*, int64_t) { return 0; }
        virtual int64_t GetSize() = 0;
        virtual int64_t Seek(int64_t nOffset, int32_t nOrigin) = 0;
        virtual int64_t Tell() = 0;
    };

    // One decoded image: width x height pixels of red, green, blue, alpha bytes, rows top-down.
    // Empty (0 x 0, no pixels) after a failed decode.
    class CImageData
    {
    public:
        int32_t GetWidth() const { return m_nWidth; }
        int32_t GetHeight() const { return m_nHeight; }
        const uint8_t* GetPixels() const { return m_pPixels.get(); }
        uint8_t* GetPixels() { return m_pPixels.get(); }
        // Hands the pixels (new[]-allocated) to the caller and leaves the image empty.
        uint8_t* DetachPixels();

        // Drops any old pixels and makes room for width x height zeroed ones; false, leaving the
        // image empty, for a size outside the limits.
        bool Allocate(int64_t nWidth, int64_t nHeight);
        void Free();

    private:
        int32_t m_nWidth = 0;
        int32_t m_nHeight = 0;
        std::unique_ptr<uint8_t[]> m_pPixels;
    };

    enum EFormat
    {
        FORMAT_UNKNOWN = 0,
        FORMAT_JPEG = 1,
        FORMAT_JPEG2000 = 2,
        FORMAT_TGA = 3,
        FORMAT_DDS = 4,
        FORMAT_PSD = 5,
        FORMAT_PNG = 6
    };

    // Looks at the first bytes and returns to where the stream was, except after a TGA header,
    // which the TGA reader then takes as read.
    static int32_t DetectFormat(CFile& file);
    // Detects and decodes; nAlpha (0 ... 255) is the alpha of pixels of formats without alpha.
    static bool LoadImage(CImageData& image, CFile& file, int32_t nAlpha);
    static bool LoadDDS(CImageData& image, CFile& file);

    // The readers by format. The TGA reader starts after the header; the others at the start.
    struct CTgaHeader
    {
        uint8_t idLength, colorMapType, imageType;
        uint16_t colorMapFirst, colorMapLength;
        uint8_t colorMapBits;
        int16_t width, height;
        uint8_t bitsPerPixel, descriptor;
    };
    static bool ReadTgaHeader(CFile& file, CTgaHeader& header);
    static bool LoadTGA(CImageData& image, CFile& file, const CTgaHeader& header, int32_t nAlpha);
    static bool LoadPSD(CImageData& image, CFile& file, int32_t nAlpha);
    // Whatever stb_image decodes (PNG, JPEG, GIF, ...), to RGBA; a PNG whose chunks run past the
    // stream is refused before anything is allocated for it.
    static bool LoadWithStb(CImageData& image, CFile& file);
};

} // namespace Engine
