/*
 * Decodes a JPEG with libjpeg into RGB at a reduced DCT scale, then box-averages it down to the
 * requested side. DecodeThumbnail sets up TThumbState, whose error, progress and client_data hooks
 * turn every libjpeg failure and the scan limit into a longjmp back into Decode. After Decode
 * returns, the caller reads Created, Started, Pixels and Rows to decide whether to shrink and
 * whether to destroy the decoder. The pixel buffer lives in libjpeg's image pool, so it must be
 * shrunk before jpeg_destroy_decompress frees it.
 */
#include "recovery/Thumbnail.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "base/SystemFile.h"

extern "C" {
#include <jpeglib.h>
}

namespace orvella {
namespace {

// A picture larger than this on a side is not worth a thumbnail: no camera
// makes one, and the decoder's rows grow with it.
constexpr uint32_t kMaxDimension = 30000;
// Set as the decoder's max_memory_to_use in Decode: 64 MiB.
constexpr long kMaxMemory = 64l << 20;
// Past this many scans, MonitorProgress abandons the decode as if it had failed.
constexpr int kMaxScans = 30;

// Plain data only: a longjmp out of libjpeg must not skip a destructor.
struct TThumbState {
    jpeg_decompress_struct Info;
    jpeg_error_mgr Error;
    jpeg_progress_mgr Progress;
    std::jmp_buf Jump;
    bool Created;
    bool Started;
    uint8_t* Pixels;      // output_width * output_height * 3, made once the size is known
    JDIMENSION Rows;      // rows decoded into Pixels
};

TThumbState* StateOf(j_common_ptr cinfo) { return static_cast<TThumbState*>(cinfo->client_data); }

// Replaces libjpeg's default, which would end the process, with a jump back to the setjmp in
// Decode.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) { std::longjmp(StateOf(cinfo)->Jump, 1); }
void Silent(j_common_ptr, int) {}
void SilentOutput(j_common_ptr) {}

// Many scans, each walking the whole frame, would make one picture take long.
void MonitorProgress(j_common_ptr cinfo) {
    auto* info = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (info->input_scan_number > kMaxScans) std::longjmp(StateOf(cinfo)->Jump, 1);
}

// The smallest of libjpeg's scales (1/8 .. 1/1) whose longer side is still maxSide or more.
unsigned ScaleDenominator(uint32_t longSide, int maxSide) {
    // With longSide 4000 and maxSide 256, 4000/8 rounds up to 500, which is at least 256, so the
    // denominator is 8.
    for (unsigned denom : {8u, 4u, 2u})
        if ((longSide + denom - 1) / denom >= static_cast<uint32_t>(maxSide)) return denom;
    return 1;
}

void Decode(TThumbState* s, const uint8_t* data, size_t size, int maxSide) {
    j_decompress_ptr cinfo = &s->Info;
    // A longjmp lands here with the fields set so far; any rows already decoded stay in Pixels.
    if (setjmp(s->Jump)) return;
    jpeg_create_decompress(cinfo);
    s->Created = true;
    cinfo->mem->max_memory_to_use = kMaxMemory;
    cinfo->progress = &s->Progress;
    s->Progress.progress_monitor = MonitorProgress;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(std::min<size_t>(size, ULONG_MAX)));
    jpeg_read_header(cinfo, TRUE);
    // Checked after the header but before the decode starts, so an absurd size never gets an
    // output buffer.
    if (cinfo->image_width == 0 || cinfo->image_height == 0 || cinfo->image_width > kMaxDimension ||
        cinfo->image_height > kMaxDimension)
        return;
    cinfo->scale_num = 1;
    cinfo->scale_denom = ScaleDenominator(std::max(cinfo->image_width, cinfo->image_height), maxSide);
    cinfo->out_color_space = JCS_RGB;
    // A fast integer DCT and plain upsampling, because the output is shrunk afterwards anyway.
    cinfo->dct_method = JDCT_IFAST;
    cinfo->do_fancy_upsampling = FALSE;
    jpeg_start_decompress(cinfo);
    s->Started = true;
    const size_t stride = size_t{cinfo->output_width} * 3;
    s->Pixels = static_cast<uint8_t*>((*cinfo->mem->alloc_large)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                                  stride * cinfo->output_height));
    // A mid-grey fill, so rows never reached on a cut-off picture show grey.
    std::memset(s->Pixels, 0x80, stride * cinfo->output_height);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = s->Pixels + stride * cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
        // Updated after each row, so a longjmp part way through still records how many rows are
        // valid.
        s->Rows = cinfo->output_scanline;
    }
}

// Each pixel of the thumbnail is the average of the decoded pixels it covers.
TThumbnail Shrink(const uint8_t* pixels, uint32_t width, uint32_t height, int maxSide) {
    TThumbnail thumb;
    const double factor = std::min(1.0, static_cast<double>(maxSide) / std::max(width, height));
    // Rounded to nearest and at least 1: a 4000x3000 picture with maxSide 256 gives factor 0.064
    // and a 256x192 thumbnail.
    thumb.Width = std::max(1, static_cast<int>(width * factor + 0.5));
    thumb.Height = std::max(1, static_cast<int>(height * factor + 0.5));
    thumb.Rgb.resize(static_cast<size_t>(thumb.Width) * thumb.Height * 3);
    for (int y = 0; y < thumb.Height; ++y) {
        const uint32_t y0 = static_cast<uint32_t>(uint64_t{height} * y / thumb.Height);
        // The max keeps every span at least one source row wide, so n is never zero.
        const uint32_t y1 = std::max(y0 + 1, static_cast<uint32_t>(uint64_t{height} * (y + 1) / thumb.Height));
        for (int x = 0; x < thumb.Width; ++x) {
            const uint32_t x0 = static_cast<uint32_t>(uint64_t{width} * x / thumb.Width);
            const uint32_t x1 = std::max(x0 + 1, static_cast<uint32_t>(uint64_t{width} * (x + 1) / thumb.Width));
            uint64_t sum[3] = {0, 0, 0};
            for (uint32_t sy = y0; sy < y1; ++sy)
                for (uint32_t sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c) sum[c] += pixels[(size_t{sy} * width + sx) * 3 + c];
            const uint64_t n = uint64_t{y1 - y0} * (x1 - x0);
            for (int c = 0; c < 3; ++c)
                thumb.Rgb[(static_cast<size_t>(y) * thumb.Width + x) * 3 + c] = static_cast<uint8_t>(sum[c] / n);
        }
    }
    return thumb;
}

}  // namespace

TThumbnail DecodeThumbnail(const uint8_t* data, size_t size, int maxSide) {
    // Bad arguments give the empty thumbnail without touching libjpeg.
    if (data == nullptr || size == 0 || maxSide <= 0) return {};
    TThumbState state;
    // Zeroing makes Created, Started, Pixels and Rows start as false, null and 0 before Decode can
    // jump out.
    std::memset(&state, 0, sizeof state);
    state.Info.err = jpeg_std_error(&state.Error);
    state.Error.error_exit = ErrorExit;
    state.Error.emit_message = Silent;
    state.Error.output_message = SilentOutput;
    state.Info.client_data = &state;
    Decode(&state, data, size, maxSide);
    TThumbnail thumb;
    // A picture of which not a row could be decoded shows as damaged.
    if (state.Started && state.Pixels != nullptr && state.Rows > 0)
        thumb = Shrink(state.Pixels, state.Info.output_width, state.Info.output_height, maxSide);
    // Only after Shrink: destroying the decoder frees the image pool that holds Pixels.
    if (state.Created) jpeg_destroy_decompress(&state.Info);
    return thumb;
}

TThumbnail DecodeThumbnail(const std::string& path, int maxSide, uint64_t maxFileBytes) {
    std::FILE* file = OpenFileUtf8(path, TFileAccess::faRead);
    if (file == nullptr) return {};
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 16];
    size_t n = 0;
    // Stops at maxFileBytes and trims the last chunk to fit; a read error ends the loop the same
    // way end of file does.
    while (bytes.size() < maxFileBytes && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + std::min<uint64_t>(n, maxFileBytes - bytes.size()));
    std::fclose(file);
    return DecodeThumbnail(bytes.data(), bytes.size(), maxSide);
}

}  // namespace orvella
