/*
 * Writes a scan's DFXML report as a stream through libxml2's text writer, into a stdio file the
 * report owns. The constructor writes the document's start and creator, Source and Picture add
 * elements as the scan goes, and End writes how it ended and calls Close; the destructor calls
 * Close as well, so a report left without End still gets its open elements ended. Every byte
 * libxml2 hands out passes through TWriter::Write, and writer calls go through Check; both keep
 * only the first system error. Once Close has run, writer_ is null and Source, Picture and End
 * return at once.
 */
#include "recovery/DfxmlReport.h"

#include <libxml/xmlwriter.h>
#include <sodium.h>

#include "base/SystemFile.h"

namespace orvella {

const char* const kDfxmlNamespace = "http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML";
const char* const kOrvellaReportNamespace = "https://orvella.example/dfxml/1";

namespace {

// libxml2 takes strings as unsigned char; this cast is all the conversion there is, with no change
// of encoding.
const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The length of the UTF-8 sequence at text[i] that XML 1.0 allows, or 0.
size_t AllowedSequence(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // Below 0x80 only tab, LF, CR and bytes from 0x20 up are allowed, so 0x01 gives 0 while 0x7F
    // gives 1.
    if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    size_t length = 0;
    uint32_t code = 0;
    // The lead byte sets the sequence length and its payload bits: 0xC3 gives length 2 and code 3,
    // and a stray continuation byte such as 0x80 matches none of these and gives 0.
    if ((lead & 0xE0) == 0xC0) length = 2, code = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) length = 3, code = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) length = 4, code = lead & 0x07;
    else return 0;
    // A sequence cut off by the end of the text is refused, so the continuation loop never reads
    // past the string.
    if (text.size() - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length: C0 80 decodes to 0, below the 0x80 that two bytes need, so this overlong
    // form is refused.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF) return 0;  // overlong, or past Unicode
    // Surrogate halves and U+FFFE and U+FFFF are not characters that XML 1.0 allows, even though
    // they are well-formed UTF-8.
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

// A SHA-256 from libsodium over the whole stream, given as 64 lowercase hex digits.
std::string HexDigest(TMemoryStream& data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, static_cast<const unsigned char*>(data.Memory()),
                       static_cast<unsigned long long>(data.Size()));
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : digest) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    return text;
}

const char* DecodeResultName(TDecodeResult result) {
    switch (result) {
        case TDecodeResult::drComplete: return "complete";
        case TDecodeResult::drDamaged: return "damaged";
        case TDecodeResult::drNotDecodable: return "not_decodable";
    }
    // Reached only for a value outside the enumerators, which is then reported as the most
    // cautious result.
    return "not_decodable";
}

const char* ScanEndName(TScanEnd end) {
    switch (end) {
        case TScanEnd::seCompleted: return "completed";
        case TScanEnd::seCancelled: return "cancelled";
        case TScanEnd::seFailed: return "failed";
    }
    return "failed";
}

}  // namespace

std::string XmlSafeText(const std::string& text) {
    std::string safe;
    safe.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (const size_t length = AllowedSequence(text, i); length != 0) {
            safe.append(text, i, length);
            i += length;
            continue;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        // A refused byte is escaped on its own and the byte after it is tested afresh, so "a",
        // 0xC3, "b" becomes "a\xC3b" while the "b" is kept as it is.
        const auto b = static_cast<unsigned char>(text[i++]);
        safe += "\\x";
        safe.push_back(kHex[b >> 4]);
        safe.push_back(kHex[b & 15]);
    }
    return safe;
}

// The libxml2 writer and the calls it makes into our file: through these
// the system's error of a failed write is kept, which libxml2 itself drops.
struct TDfxmlReport::TWriter {
    xmlTextWriterPtr Writer = nullptr;

    // Returning -1 makes libxml2 treat the write as failed; the error code is read right after the
    // failed fwrite, before anything else can overwrite it.
    static int Write(void* context, const char* buffer, int length) {
        auto* report = static_cast<TDfxmlReport*>(context);
        // Cleared first so that LastFileError reflects this fwrite and not an earlier call.
        ClearFileError();
        if (std::fwrite(buffer, 1, static_cast<size_t>(length), report->file_.get()) == static_cast<size_t>(length))
            return length;
        if (report->writeError_ == 0) report->writeError_ = LastFileError();
        return -1;
    }

    // Every value goes through XmlSafeText; the writer escapes & < > " itself.
    void Element(const char* name, const std::string& value) const {
        xmlTextWriterWriteElement(Writer, X(name), X(XmlSafeText(value).c_str()));
    }
    void Attribute(const char* name, const std::string& value) const {
        xmlTextWriterWriteAttribute(Writer, X(name), X(XmlSafeText(value).c_str()));
    }
    // Numbers are written as decimal text.
    void Attribute(const char* name, uint64_t value) const { Attribute(name, std::to_string(value)); }
    void Start(const char* name) const { xmlTextWriterStartElement(Writer, X(name)); }
    void End() const { xmlTextWriterEndElement(Writer); }
};

TDfxmlReport::TDfxmlReport(TFilePtr file, const TReportCreator& creator) : file_(std::move(file)) {
    // No close callback is given, so the file stays in file_ and is flushed and closed only in
    // Close.
    xmlOutputBufferPtr output = xmlOutputBufferCreateIO(&TWriter::Write, nullptr, this, nullptr);
    if (output == nullptr) throw std::bad_alloc();
    writer_ = new TWriter;
    writer_->Writer = xmlNewTextWriter(output);  // owns output from here on, also when it fails
    if (writer_->Writer == nullptr) {
        delete writer_;
        writer_ = nullptr;
        throw std::bad_alloc();
    }
    const TWriter& w = *writer_;
    xmlTextWriterSetIndent(w.Writer, 1);
    xmlTextWriterSetIndentString(w.Writer, X("  "));
    Check(xmlTextWriterStartDocument(w.Writer, "1.0", "UTF-8", nullptr));
    w.Start("dfxml");
    w.Attribute("xmlns", kDfxmlNamespace);
    w.Attribute("xmlns:orvella", kOrvellaReportNamespace);
    w.Attribute("version", "1.0");
    w.Start("creator");
    w.Attribute("version", "1.0");
    w.Element("program", creator.Program);
    w.Element("version", creator.Version);
    w.Start("execution_environment");
    w.Element("command_line", creator.CommandLine);
    w.End();
    w.End();
    // Flushed at once, so the file holds the document's start even if the scan ends without End.
    Check(xmlTextWriterFlush(w.Writer));
}

TDfxmlReport::~TDfxmlReport() { Close(); }

// libxml2 calls return a negative value on failure; only the first failure is recorded.
void TDfxmlReport::Check(int written) {
    if (written < 0 && writeError_ == 0) writeError_ = LastFileError();
}

void TDfxmlReport::Source(const TReportSource& source) {
    // Null after Close, so a call after End writes nothing.
    if (writer_ == nullptr) return;
    const TWriter& w = *writer_;
    w.Start("source");
    w.Element("image_filename", source.ImageFilename);
    w.Element("image_size", std::to_string(source.ImageSize));
    w.Element("sectorsize", std::to_string(source.SectorSize));
    w.End();
    Check(xmlTextWriterFlush(w.Writer));
}

void TDfxmlReport::Picture(const TSavedPicture& picture) {
    if (writer_ == nullptr) return;
    const TWriter& w = *writer_;
    const TFoundPicture& found = picture.Found;
    w.Start("fileobject");
    w.Element("filename", picture.Name);
    w.Element("filesize", std::to_string(found.Data.Size()));
    w.Start("byte_runs");
    // Runs follow each other in the file: runs of 4096 and 2000 bytes get file_offset 0 and 4096.
    uint64_t fileOffset = 0;
    for (const TByteRun& run : found.Runs) {
        w.Start("byte_run");
        w.Attribute("file_offset", fileOffset);
        w.Attribute("img_offset", run.VolumeOffset);
        w.Attribute("len", run.Length);
        w.End();
        fileOffset += run.Length;
    }
    w.End();
    w.Start("hashdigest");
    w.Attribute("type", "sha256");
    // Written without XmlSafeText, since a hex digest contains nothing but ASCII.
    xmlTextWriterWriteString(w.Writer, X(HexDigest(found.Data).c_str()));
    w.End();
    if (found.Check != nullptr) {
        const TDecodeCheck& check = *found.Check;
        w.Start("orvella:decode");
        w.Attribute("result", DecodeResultName(check.Result));
        // Size and rows are written only for a decodable picture, and the break only for a damaged
        // one.
        if (check.Result != TDecodeResult::drNotDecodable) {
            w.Attribute("width", check.Width);
            w.Attribute("height", check.Height);
            w.Attribute("mcu_rows", check.McuRows);
        }
        if (check.Result == TDecodeResult::drDamaged) {
            w.Attribute("break_offset", check.BreakOffset);
            w.Attribute("break_mcu_row", check.BreakMcuRow);
        }
        if (!check.Reason.empty()) xmlTextWriterWriteString(w.Writer, X(XmlSafeText(check.Reason).c_str()));
        w.End();
    }
    if (found.Partial) w.Element("orvella:partial", "true");
    w.End();
    // Out of the writer's buffer at each picture: what a killed run leaves
    // describes every picture but the last few.
    Check(xmlTextWriterFlush(w.Writer));
}

void TDfxmlReport::End(const TScanOutcome& outcome) {
    if (writer_ == nullptr) return;
    const TWriter& w = *writer_;
    w.Start("orvella:scan_end");
    w.Attribute("end", ScanEndName(outcome.End));
    // The cast picks the uint64_t overload of Attribute.
    w.Attribute("pictures_saved", static_cast<uint64_t>(outcome.PicturesSaved));
    w.Attribute("unreadable_sectors", outcome.UnreadableSectors);
    w.End();
    // After Close, writer_ is null, so the destructor's own Close only finds the file already
    // gone.
    Close();
}

// Ends every element still open, then hands everything to the file and
// closes it; the first error on the way is kept.
void TDfxmlReport::Close() {
    if (writer_ != nullptr) {
        // EndDocument ends every element still open, so even a report cut short by an exception is
        // well-formed.
        Check(xmlTextWriterEndDocument(writer_->Writer));
        xmlFreeTextWriter(writer_->Writer);  // flushes and frees its output buffer
        delete writer_;
        writer_ = nullptr;
    }
    if (file_) {
        ClearFileError();
        // fflush and fclose are checked apart, so an error that comes only while emptying stdio's
        // buffer is still recorded.
        const bool flushed = std::fflush(file_.get()) == 0;
        if (!flushed && writeError_ == 0) writeError_ = LastFileError();
        ClearFileError();
        // release() passes ownership to fclose so TFilePtr does not close the file a second time;
        // file_ is empty afterwards, so a second Close does nothing.
        if (std::fclose(file_.release()) != 0 && writeError_ == 0) writeError_ = LastFileError();
    }
}

}  // namespace orvella
