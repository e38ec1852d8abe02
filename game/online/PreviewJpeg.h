#pragma once

#include <cstdint>
#include <vector>

// Car thumbnails as JPEG (libjpeg-turbo): RGBA rows top first, quality 85, 4:2:0 chroma
// subsampling, optimised Huffman tables.

// Encodes width x height RGBA pixels; false when encoding fails or the JPEG would not fit
// `capacity` bytes.
bool encodePreviewJpeg(const uint8_t* rgba, int width, int height, uint32_t capacity, std::vector<uint8_t>& jpeg);

// Decodes a thumbnail into RGBA rows (alpha 255). JPEG bytes from other players are hostile: a
// picture larger than maxWidth x maxHeight is refused before anything is decoded, and so is any
// data that is not a whole JPEG.
bool decodePreviewJpeg(const uint8_t* jpeg, uint32_t length, int maxWidth, int maxHeight, std::vector<uint8_t>& rgba,
                       int& width, int& height);
