/*
 * Encodes a generated RGBA picture to JPEG and decodes it again, checking size, chroma sampling,
 * row order and colour within a tolerance. The second test feeds the decoder pictures beyond the
 * caller's limits, truncated data and junk, and expects a refusal with the outputs cleared.
 */
#include "game/online/PreviewJpeg.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <jpeglib.h>

namespace
{

std::vector<uint8_t> picture(int width, int height)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Red grows to the right, green grows downwards and blue is constant, so a swapped
            // axis, channel or row order shows up in one sampled pixel. At (90, 10) of 100 x 80,
            // red is 90 * 255 / 100 = 229 and green 10 * 255 / 80 = 31.
            uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t(y * 255 / height);
            p[2] = 200;
            p[3] = 255;
        }
    return rgba;
}

TEST(PreviewJpegTest, ThumbnailsAre420AndDecodeBackClose)
{
    const std::vector<uint8_t> rgba = picture(100, 80);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(encodePreviewJpeg(rgba.data(), 100, 80, 32000, jpeg));
    EXPECT_LT(jpeg.size(), 32000u);

    // The header names 4:2:0: luma sampled 2 x 2, chroma 1 x 1.
    jpeg_decompress_struct info = {};
    jpeg_error_mgr error = {};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    // libjpeg reads straight from this buffer without copying it, so jpeg must stay unchanged
    // until the decompressor is destroyed.
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(info.comp_info[0].h_samp_factor, 2);
    EXPECT_EQ(info.comp_info[0].v_samp_factor, 2);
    EXPECT_EQ(info.comp_info[1].h_samp_factor, 1);
    EXPECT_EQ(info.comp_info[2].v_samp_factor, 1);
    jpeg_destroy_decompress(&info);

    std::vector<uint8_t> back;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(decodePreviewJpeg(jpeg.data(), uint32_t(jpeg.size()), 100, 80, back, width, height));
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 80);
    // Rows top first: the pixel at (90, 10) is red-ish and little green.
    const uint8_t* p = &back[(10 * 100 + 90) * 4];
    EXPECT_NEAR(p[0], 229, 12);
    EXPECT_NEAR(p[1], 32, 12);
    EXPECT_NEAR(p[2], 200, 12);
    EXPECT_EQ(p[3], 255);

    // Too little room fails the encoding.
    EXPECT_FALSE(encodePreviewJpeg(rgba.data(), 100, 80, 100, jpeg));
    EXPECT_FALSE(encodePreviewJpeg(nullptr, 100, 80, 32000, jpeg));
}

TEST(PreviewJpegTest, HostileJpegIsRefusedBeforeDecoding)
{
    const std::vector<uint8_t> rgba = picture(300, 20);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(encodePreviewJpeg(rgba.data(), 300, 20, 60000, jpeg));
    std::vector<uint8_t> out;
    int width = 0;
    int height = 0;
    // The width of 300 is over the limit of 256. The same bytes pass below with limits of exactly
    // 300 x 20, so the limits are inclusive.
    EXPECT_FALSE(decodePreviewJpeg(jpeg.data(), uint32_t(jpeg.size()), 256, 256, out, width, height)) << "too wide";
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(decodePreviewJpeg(jpeg.data(), uint32_t(jpeg.size()), 300, 20, out, width, height));
    // Cut short, or not a JPEG at all.
    EXPECT_FALSE(decodePreviewJpeg(jpeg.data(), uint32_t(jpeg.size() / 2), 300, 20, out, width, height));
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(decodePreviewJpeg(junk, sizeof(junk), 300, 20, out, width, height));
    // The successful decode above had set the width, so zero shows that a failed call clears it.
    EXPECT_EQ(width, 0);
}

} // namespace
