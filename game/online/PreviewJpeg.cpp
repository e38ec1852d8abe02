/*
 * Converts thumbnails between RGBA pixels and JPEG bytes in memory with libjpeg. Both functions
 * install the same error manager, set a jump point, and then go through the library's fixed order
 * of create, configure, start, rows, finish and destroy. A fatal libjpeg error jumps back to that
 * point, where the codec object is destroyed and false returned. Warnings are only counted, and
 * the decoder turns a count above zero into a failure.
 */
#include "game/online/PreviewJpeg.h"

#include <cstdio>
#include <csetjmp>
#include <cstdlib>

#include <jpeglib.h>

namespace
{

constexpr int kQuality = 85;

// libjpeg reports errors through a jump back to the call; nothing is printed.
struct sJpegError
{
    // Must stay the first member: libjpeg knows only this part, and onJpegError casts its address
    // back to the whole structure.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return, hence the jump; the setjmp frame must still be
// active when it runs.
void onJpegError(j_common_ptr info)
{
    longjmp(reinterpret_cast<sJpegError*>(info->err)->jump, 1);
}

// Nothing is printed; warnings (level -1: data cut short or corrupt) are counted.
void onJpegMessage(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

} // namespace

// The capacity is compared with the finished size, so a picture that does not fit is still
// compressed in full. On failure `jpeg` is left empty.
bool encodePreviewJpeg(const uint8_t* rgba, int width, int height, uint32_t capacity, std::vector<uint8_t>& jpeg)
{
    jpeg.clear();
    if (!rgba || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return false;
    jpeg_compress_struct info = {};
    sJpegError error = {};
    // The error manager is installed before the codec object is created, because creation itself
    // can report an error.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &onJpegError;
    error.manager.emit_message = &onJpegMessage;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates and enlarges this buffer with malloc, and destroying the codec object does
    // not release it; that is why std::free follows separately.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    // Four bytes are read per pixel, but JPEG has no alpha channel, so the fourth is lost.
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    // The defaults depend on the input colour space set above and overwrite the sampling factors,
    // so this belongs between the two.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kQuality, TRUE);
    // 4:2:0: luma at full resolution, both chroma planes halved in each direction.
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 2;
    info.comp_info[1].h_samp_factor = info.comp_info[1].v_samp_factor = 1;
    info.comp_info[2].h_samp_factor = info.comp_info[2].v_samp_factor = 1;
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        // Rows are tightly packed: at width 100, row 3 starts at byte 1200. The cast only
        // satisfies the library's type; compression does not write to the row.
        JSAMPROW row = const_cast<JSAMPROW>(rgba + size_t(info.next_scanline) * size_t(width) * 4);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const bool fits = size > 0 && size <= capacity;
    if (fits)
        jpeg.assign(buffer, buffer + size);
    std::free(buffer);
    return fits;
}

bool decodePreviewJpeg(const uint8_t* jpeg, uint32_t length, int maxWidth, int maxHeight, std::vector<uint8_t>& rgba,
                       int& width, int& height)
{
    rgba.clear();
    width = height = 0;
    if (!jpeg || length == 0)
        return false;
    jpeg_decompress_struct info = {};
    sJpegError error = {};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &onJpegError;
    error.manager.emit_message = &onJpegMessage;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        rgba.clear();
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg, length);
    // The size comes from the header alone, so an oversized picture is turned away before the
    // pixel buffer is allocated. A picture of exactly maxWidth x maxHeight passes.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
        info.image_width > JDIMENSION(maxWidth) || info.image_height > JDIMENSION(maxHeight))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Reading the header chooses a default output format, so this one must be set after it and
    // before decompression starts.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    // The output size is valid only once decompression has started. A 100 x 50 picture has a
    // stride of 400 and takes 20000 bytes.
    const size_t stride = size_t(info.output_width) * 4;
    rgba.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = rgba.data() + size_t(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Data that ends before the picture does is a warning to libjpeg; it is a broken thumbnail here.
    const bool whole = info.err->num_warnings == 0;
    width = int(info.output_width);
    height = int(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (!whole)
    {
        rgba.clear();
        width = height = 0;
    }
    return whole;
}
