/*
 * Compresses a pattern computed from each pixel's position with libjpeg, into a buffer the library
 * allocates, then copies it into a vector and frees the buffer.
 */
#include "support/EncodedJpeg.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

namespace orvella::test {

std::vector<uint8_t> EncodeJpeg(const TEncodeOptions& options) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The standard error manager ends the program on a libjpeg error instead of returning.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = static_cast<JDIMENSION>(options.Width);
    info.image_height = static_cast<JDIMENSION>(options.Height);
    info.input_components = options.Components;
    info.in_color_space = options.Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the input fields must be set before it, and
    // quality, restarts and progression after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.Quality, TRUE);
    info.restart_in_rows = options.RestartRows;
    if (options.Progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);

    std::vector<JSAMPLE> row(static_cast<size_t>(options.Width * options.Components));
    while (info.next_scanline < info.image_height) {
        const unsigned y = info.next_scanline;
        for (int x = 0; x < options.Width; ++x)
            for (int c = 0; c < options.Components; ++c)
                row[static_cast<size_t>(x * options.Components + c)] =
                    static_cast<JSAMPLE>((x * 2 + y * (c + 1) + ((x * 7 + y * 13 + c * 5) % 23) * 5) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

}  // namespace orvella::test
