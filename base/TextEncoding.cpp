/*
 * Turns file bytes into UTF-8 plus the encoding they came in, and back again. DecodeText tests the
 * UTF-8 mark, then either UTF-16 mark, and treats everything else as ANSI. EncodeText puts the
 * matching mark in front. Passing DecodeText's Encoding to EncodeText restores the file's form.
 */
#include "base/TextEncoding.h"

#include <cstdint>

#include "base/AnsiText.h"
#include "base/UnicodeText.h"

namespace orvella {

namespace {

const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kUtf16LEMark = "\xFF\xFE";
const std::string kUtf16BEMark = "\xFE\xFF";

const uint8_t* Bytes(const std::string& text, size_t offset) {
    return reinterpret_cast<const uint8_t*>(text.data()) + offset;
}

}  // namespace

TDecodedText DecodeText(const std::string& bytes) {
    if (bytes.starts_with(kUtf8Mark)) return {TTextEncoding::Utf8Bom, bytes.substr(kUtf8Mark.size())};
    if (bytes.starts_with(kUtf16LEMark) || bytes.starts_with(kUtf16BEMark)) {
        const bool bigEndian = bytes.starts_with(kUtf16BEMark);
        // Counts the units after the two mark bytes, with an odd trailing byte cut off: 7 bytes
        // give 2 units.
        const size_t units = (bytes.size() - 2) / 2;
        return {bigEndian ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE, Utf16ToUtf8(Bytes(bytes, 2), units, bigEndian)};
    }
    return {TTextEncoding::Ansi, AnsiToUtf8(Bytes(bytes, 0), bytes.size())};
}

std::string EncodeText(const std::string& utf8, TTextEncoding encoding) {
    switch (encoding) {
        case TTextEncoding::Utf8Bom:
            return kUtf8Mark + utf8;
        case TTextEncoding::Utf16LE:
            return kUtf16LEMark + Utf8ToUtf16(utf8, false);
        case TTextEncoding::Utf16BE:
            return kUtf16BEMark + Utf8ToUtf16(utf8, true);
        // Ansi, like any value outside the listed cases, falls through to the ANSI conversion with
        // no mark.
        case TTextEncoding::Ansi:
            break;
    }
    return Utf8ToAnsi(utf8);
}

}  // namespace orvella
