#pragma once
// Text files as Windows tools write them: a byte-order mark names UTF-8 or
// UTF-16, and a file without one is in the ANSI code page. A file read this
// way is written back in the encoding it came in, mark included.

#include <string>

namespace orvella {

enum class TTextEncoding { Ansi, Utf8Bom, Utf16LE, Utf16BE };

struct TDecodedText {
    TTextEncoding Encoding = TTextEncoding::Ansi;
    std::string Utf8;  // without the byte-order mark
};

// Detects the mark and decodes the rest to UTF-8. An odd last byte of a
// UTF-16 text is dropped.
TDecodedText DecodeText(const std::string& bytes);

// The bytes of text in encoding, led by that encoding's mark.
std::string EncodeText(const std::string& utf8, TTextEncoding encoding);

}  // namespace orvella
