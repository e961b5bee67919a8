#include "recovery/DecodeCheck.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace orvella {
namespace {

// Everything the decoder and a jump out of it touch. Plain data only: a
// longjmp out of libjpeg must not skip a destructor, so no C++ object lives
// between the setjmp and the callbacks that jump.
struct TDecodeState {
    jpeg_decompress_struct Info;
    jpeg_error_mgr Error;
    jpeg_source_mgr Source;
    jpeg_progress_mgr Progress;
    std::jmp_buf Jump;
    const TDecodeLimits* Limits;
    const uint8_t* Data;
    size_t Size;
    size_t HandedOut;    // bytes of Data given to the decoder so far
    bool Created;
    bool RanDry;         // the decoder asked for more than Data holds
    bool HeaderRead;
    bool Decoding;       // the frame was accepted; a fault now ends the check
    bool Refused;        // a limit turned the frame down
    bool Faulted;        // a fault was recorded (the first one counts)
    bool FaultIsError;   // ... and it was an error, not a warning
    uint64_t ScanData;   // where the first scan's entropy-coded data starts
    bool Completed;
    uint64_t FaultOffset;
    uint32_t FaultRow;
    char Message[JMSG_LENGTH_MAX];
};

TDecodeState* StateOf(j_common_ptr cinfo) { return static_cast<TDecodeState*>(cinfo->client_data); }

// Bytes the decoder has taken in: what it was given less what it has not read yet.
uint64_t Consumed(const TDecodeState& s) {
    if (s.RanDry) return s.Size;
    return s.HandedOut - s.Source.bytes_in_buffer;
}

void RecordFault(TDecodeState& s, const char* message) {
    if (s.Faulted) return;
    s.Faulted = true;
    s.FaultOffset = Consumed(s);
    s.FaultRow = s.Info.input_iMCU_row;
    std::snprintf(s.Message, sizeof s.Message, "%s", message);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
    TDecodeState& s = *StateOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (s.HandedOut < s.Size) {
        // All that is left at once. Smaller pieces would keep libjpeg-turbo
        // off its fast Huffman path, the one that takes an invalid code for a
        // zero without a warning; but with the usual tables almost every bit
        // pattern is a valid code, and random damage was found at the same
        // place either way, 15-25 % slower in pieces.
        const size_t n = s.Size - s.HandedOut;
        s.Source.next_input_byte = s.Data + s.HandedOut;
        s.Source.bytes_in_buffer = n;
        s.HandedOut += n;
        return TRUE;
    }
    // An end-of-image marker in place of the missing bytes: the decoder then
    // ends the way it ends any picture, and RanDry tells that it was ours.
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    s.RanDry = true;
    s.Source.next_input_byte = kEnd;
    s.Source.bytes_in_buffer = sizeof kEnd;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
    TDecodeState& s = *StateOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (count <= 0) return;
    size_t n = static_cast<size_t>(count);
    if (n <= s.Source.bytes_in_buffer) {
        s.Source.next_input_byte += n;
        s.Source.bytes_in_buffer -= n;
        return;
    }
    if (s.RanDry) {
        s.Source.bytes_in_buffer = 0;
        return;
    }
    n -= s.Source.bytes_in_buffer;
    s.Source.bytes_in_buffer = 0;
    // The next piece starts after the skipped bytes; past the end it is the
    // made-up end marker.
    s.HandedOut += std::min(n, s.Size - s.HandedOut);
}

// A fatal error: header faults before the frame was accepted, anything the
// decoder cannot go on from after.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    TDecodeState& s = *StateOf(cinfo);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    if (!s.Faulted) s.FaultIsError = true;
    RecordFault(s, text);
    std::longjmp(s.Jump, 1);
}

// Warnings (level -1) are corrupt data: the first one is where the picture
// breaks. Two speak of labels in the header, not of the picture's data.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) return;
    TDecodeState& s = *StateOf(cinfo);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    RecordFault(s, text);
    // Before the frame is accepted the header is still read to its end, for
    // the picture's size; the fault's place is kept all the same.
    if (s.Decoding) std::longjmp(s.Jump, 1);
}

void OutputMessage(j_common_ptr) {}

void MonitorProgress(j_common_ptr cinfo) {
    TDecodeState& s = *StateOf(cinfo);
    if (s.Info.input_scan_number <= 0 || static_cast<uint32_t>(s.Info.input_scan_number) <= s.Limits->MaxScans) return;
    char text[JMSG_LENGTH_MAX];
    std::snprintf(text, sizeof text, "more than %u scans", s.Limits->MaxScans);
    RecordFault(s, text);
    std::longjmp(s.Jump, 1);
}

// Coefficient memory of a frame kept whole (a picture in several scans):
// every block of every component, MCU padding included, 64 coefficients of
// two bytes each.
uint64_t CoefficientBytes(const jpeg_decompress_struct& info) {
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        blocks += (uint64_t{comp.width_in_blocks} + comp.h_samp_factor) *
                  (uint64_t{comp.height_in_blocks} + comp.v_samp_factor);
    }
    return blocks * DCTSIZE2 * sizeof(JCOEF);
}

// Turns down, before anything of the frame's size is allocated, a frame
// whose claimed size would need more than the limits allow.
bool Refuse(TDecodeState& s) {
    jpeg_decompress_struct& info = s.Info;
    const TDecodeLimits& limits = *s.Limits;
    const uint64_t w = info.image_width, h = info.image_height;
    const uint64_t scaled = (w + 7) / 8 * ((h + 7) / 8) * static_cast<uint64_t>(info.num_components);
    if (w > limits.MaxDimension || h > limits.MaxDimension)
        std::snprintf(s.Message, sizeof s.Message, "%llux%llu is over the largest side of %u",
                      static_cast<unsigned long long>(w), static_cast<unsigned long long>(h), limits.MaxDimension);
    else if (scaled > limits.MaxScaledBytes)
        std::snprintf(s.Message, sizeof s.Message, "%llu bytes at 1/8 scale are over the limit of %llu",
                      static_cast<unsigned long long>(scaled), static_cast<unsigned long long>(limits.MaxScaledBytes));
    else if (jpeg_has_multiple_scans(&info) && CoefficientBytes(info) > limits.MaxMemory)
        std::snprintf(s.Message, sizeof s.Message, "%llu bytes of coefficients are over the memory limit of %llu",
                      static_cast<unsigned long long>(CoefficientBytes(info)),
                      static_cast<unsigned long long>(limits.MaxMemory));
    else
        return false;
    s.Refused = true;
    return true;
}

void SetUp(TDecodeState& s) {
    j_decompress_ptr cinfo = &s.Info;
    cinfo->err = jpeg_std_error(&s.Error);
    s.Error.error_exit = ErrorExit;
    s.Error.emit_message = EmitMessage;
    s.Error.output_message = OutputMessage;
    cinfo->client_data = &s;
}

// The decoding itself. Returns through the end or through a longjmp from a
// callback; either way s says what happened.
void RunDecoder(TDecodeState* s) {
    j_decompress_ptr cinfo = &s->Info;
    if (setjmp(s->Jump)) return;
    jpeg_create_decompress(cinfo);
    s->Created = true;
    cinfo->mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(s->Limits->MaxMemory, LONG_MAX));
    s->Source.init_source = InitSource;
    s->Source.fill_input_buffer = FillInput;
    s->Source.skip_input_data = SkipInput;
    s->Source.resync_to_restart = jpeg_resync_to_restart;
    s->Source.term_source = TermSource;
    cinfo->src = &s->Source;
    s->Progress.progress_monitor = MonitorProgress;
    cinfo->progress = &s->Progress;

    jpeg_read_header(cinfo, TRUE);
    s->HeaderRead = true;
    s->ScanData = Consumed(*s);
    if (s->Faulted || Refuse(*s)) return;

    // At 1/8 scale each block comes out as its DC value alone: the entropy
    // decoding is the whole work, and the rows held are an eighth of a side.
    cinfo->scale_num = 1;
    cinfo->scale_denom = 8;
    cinfo->do_fancy_upsampling = FALSE;
    cinfo->dct_method = JDCT_IFAST;
    s->Decoding = true;
    jpeg_start_decompress(cinfo);
    const JDIMENSION stride = cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components);
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, stride, 1);
    while (cinfo->output_scanline < cinfo->output_height) jpeg_read_scanlines(cinfo, row, 1);
    // The markers up to the end of the picture: bytes between the last row
    // and the end marker are corrupt data too.
    jpeg_finish_decompress(cinfo);
    s->Completed = true;
}

TDecodeCheck Outcome(const TDecodeState& s) {
    TDecodeCheck check;
    if (s.HeaderRead) {
        check.Width = s.Info.image_width;
        check.Height = s.Info.image_height;
        check.McuRows = s.Info.total_iMCU_rows;
    }
    check.Reason = s.Message;
    if (!s.HeaderRead || s.Refused) return check;
    // An error before the first scan's data was touched is one of the
    // frame's set-up (a table missing, a component the scan does not know).
    if (s.FaultIsError && s.FaultOffset <= s.ScanData) return check;
    check.Result = TDecodeResult::drDamaged;
    if (s.Faulted) {
        check.BreakOffset = s.FaultOffset;
        check.BreakMcuRow = s.FaultRow;
    } else if (s.RanDry || !s.Completed) {
        // The decoder took our made-up end marker for the picture's own
        // without a complaint: the data ended between two scans.
        check.BreakOffset = s.Size;
        check.BreakMcuRow = s.Info.input_iMCU_row;
        check.Reason = "the data ends before the end-of-image marker";
    } else {
        check.Result = TDecodeResult::drComplete;
        check.BreakOffset = Consumed(s);
        check.BreakMcuRow = check.McuRows;
    }
    return check;
}

}  // namespace

TDecodeCheck CheckPictureDecodes(const uint8_t* data, size_t size, const TDecodeLimits& limits) {
    if (size == 0 || data == nullptr) {
        TDecodeCheck check;
        check.Reason = "no data";
        return check;
    }
    TDecodeState state;
    std::memset(&state, 0, sizeof state);
    state.Limits = &limits;
    state.Data = data;
    state.Size = size;
    SetUp(state);
    RunDecoder(&state);
    TDecodeCheck check = Outcome(state);
    if (state.Created) jpeg_destroy_decompress(&state.Info);
    return check;
}

}  // namespace orvella
