/*
 * Reads a DFXML report back through libxml2's tree. ReadDfxmlReport parses the whole file, walks
 * only the root's direct children and hands each fileobject to ReadFileObject, which also adds to
 * the report's count of unrecognised elements. CutRuns and Sha256Hex then let a test rebuild each
 * file from the volume and compare its digest with the reported one.
 */
#include "support/DfxmlReading.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sodium.h>

#include <cstring>

#include "recovery/DfxmlReport.h"
#include "support/FileContents.h"

namespace orvella::test {

namespace {

// Matches by namespace href and local name, so the prefix never matters and an element without a
// namespace never matches.
bool Is(const xmlNode* node, const char* ns, const char* name) {
    return node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}
bool IsDfxml(const xmlNode* node, const char* name) { return Is(node, kDfxmlNamespace, name); }
bool IsOurs(const xmlNode* node, const char* name) { return Is(node, kOrvellaReportNamespace, name); }

// Gives the text of the node and all its descendants joined; a null result reads as empty.
std::string Content(const xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string value = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return value;
}

std::map<std::string, std::string> Attributes(const xmlNode* node) {
    std::map<std::string, std::string> values;
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
        xmlChar* text = xmlNodeListGetString(node->doc, a->children, 1);
        values[reinterpret_cast<const char*>(a->name)] = text ? reinterpret_cast<const char*>(text) : "";
        xmlFree(text);
    }
    return values;
}

// A missing value counts as 0. std::stoull throws when the text has no leading number and ignores
// anything after the leading digits.
uint64_t Number(const std::string& text) { return text.empty() ? 0 : std::stoull(text); }

TReportedFile ReadFileObject(const xmlNode* object, int& unknown) {
    TReportedFile file;
    for (const xmlNode* n = object->children; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (IsDfxml(n, "filename")) file.Name = Content(n);
        else if (IsDfxml(n, "filesize")) file.Size = Number(Content(n));
        else if (IsDfxml(n, "hashdigest") && Attributes(n)["type"] == "sha256") file.Sha256 = Content(n);
        else if (IsOurs(n, "decode")) file.Decode = Attributes(n), file.DecodeText = Content(n);
        else if (IsOurs(n, "partial")) file.Partial = Content(n) == "true";
        else if (IsDfxml(n, "byte_runs")) {
            for (const xmlNode* r = n->children; r != nullptr; r = r->next) {
                if (r->type != XML_ELEMENT_NODE) continue;
                if (!IsDfxml(r, "byte_run")) { ++unknown; continue; }
                auto a = Attributes(r);
                // A missing attribute reads as an empty string and so as 0.
                file.Runs.push_back({Number(a["file_offset"]), Number(a["img_offset"]), Number(a["len"])});
            }
        } else ++unknown;
    }
    return file;
}

}  // namespace

TReadReport ReadDfxmlReport(const std::filesystem::path& path) {
    TReadReport report;
    const std::string text = ReadAll(path);
    // A missing file reads as empty and fails here. NONET keeps the parser off the network, and
    // the two silencing flags keep its complaints off the console while xmlGetLastError still
    // holds the last one.
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) {
        const xmlError* error = xmlGetLastError();
        report.Error = error && error->message ? error->message : "not XML";
        return report;
    }
    const xmlNode* root = xmlDocGetRootElement(doc);
    report.WellFormed = root != nullptr && IsDfxml(root, "dfxml");
    if (!report.WellFormed) report.Error = "the root is not DFXML's dfxml";
    // The children are read even when the root is wrong. Unknown children of creator and source
    // are not counted.
    for (const xmlNode* n = root ? root->children : nullptr; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (IsDfxml(n, "creator")) {
            for (const xmlNode* c = n->children; c != nullptr; c = c->next) {
                if (IsDfxml(c, "program")) report.Program = Content(c);
                else if (IsDfxml(c, "version")) report.Version = Content(c);
                else if (IsDfxml(c, "execution_environment"))
                    for (const xmlNode* e = c->children; e != nullptr; e = e->next)
                        if (IsDfxml(e, "command_line")) report.CommandLine = Content(e);
            }
        } else if (IsDfxml(n, "source")) {
            for (const xmlNode* c = n->children; c != nullptr; c = c->next) {
                if (IsDfxml(c, "image_filename")) report.ImageFilename = Content(c);
                else if (IsDfxml(c, "image_size")) report.ImageSize = Number(Content(c));
                else if (IsDfxml(c, "sectorsize")) report.SectorSize = static_cast<uint32_t>(Number(Content(c)));
            }
        } else if (IsDfxml(n, "fileobject")) {
            report.Files.push_back(ReadFileObject(n, report.UnknownElements));
        } else if (IsOurs(n, "scan_end")) {
            report.ScanEnd = Attributes(n);
        } else {
            ++report.UnknownElements;
        }
    }
    // Every value was copied into a std::string, so nothing in the report refers to the freed
    // tree.
    xmlFreeDoc(doc);
    return report;
}

std::vector<uint8_t> CutRuns(const std::vector<uint8_t>& volume, const std::vector<TReportedRun>& runs) {
    std::vector<uint8_t> file;
    for (const TReportedRun& run : runs) {
        // Each run must start where the bytes gathered so far end. The length is checked against
        // the room left after ImgOffset, so the sum cannot overflow. Example: runs (0, 100, 50)
        // and (50, 400, 10) on a 1000-byte volume give 60 bytes; a second run at FileOffset 60
        // gives empty, as does an empty list.
        if (run.FileOffset != file.size() || run.ImgOffset > volume.size() || run.Len > volume.size() - run.ImgOffset)
            return {};
        file.insert(file.end(), volume.begin() + static_cast<ptrdiff_t>(run.ImgOffset),
                    volume.begin() + static_cast<ptrdiff_t>(run.ImgOffset + run.Len));
    }
    return file;
}

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    std::string hex;
    // Lowercase hex, high nibble first: 64 characters in all.
    for (unsigned char b : digest) {
        static constexpr char kHex[] = "0123456789abcdef";
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

}  // namespace orvella::test
