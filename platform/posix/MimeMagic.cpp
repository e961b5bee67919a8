/*
 * Parses the binary magic file of update-mime-database into sections of indented rules, and
 * matches a file's leading bytes against them. TMagicCursor makes every read through a
 * bounds-checked view. ReadSectionHeader and ReadRule build the sections, and Load stops at the
 * first malformed line, keeping the sections finished before it. Match tests sections by priority,
 * and a section matches when any of its top-level rule trees does. Load also records how many
 * leading bytes the rules can reach, capped at 1 MiB, so callers need read no more.
 */
#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>

#include "base/ByteView.h"
#include "platform/posix/MimeDatabase.h"

namespace orvella {

namespace {

// Compared without the array's closing zero, so the embedded zero and the newline both count.
constexpr char kMagicHeader[] = "MIME-Magic\0\n";
// A magic file larger than 16 MiB is ignored entirely.
constexpr size_t kMaxMagicFile = 16 << 20;
constexpr size_t kMaxBytesNeeded = 1 << 20;
// Deeper indents are rejected as malformed, which also bounds the recursion depth of
// RuleTreeMatches.
constexpr uint32_t kMaxIndent = 64;

// Walks the magic file; every read goes through the checked view.
class TMagicCursor {
public:
    explicit TMagicCursor(const std::string& bytes)
        : view_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}

    bool AtEnd() const { return pos_ >= view_.Size(); }
    // Peeks without moving, so the rule loop can see a '[' and leave it for ReadSectionHeader.
    bool Next(char wanted) const {
        uint8_t c = 0;
        return view_.U8(pos_, c) && c == static_cast<uint8_t>(wanted);
    }
    bool Expect(char wanted) {
        if (!Next(wanted)) return false;
        ++pos_;
        return true;
    }
    bool Skip(const void* text, size_t n) {
        if (!view_.Matches(pos_, text, n)) return false;
        pos_ += n;
        return true;
    }
    // Decimal digits, at least one.
    bool Number(uint32_t& value) {
        value = 0;
        size_t digits = 0;
        for (uint8_t c = 0; view_.U8(pos_, c) && c >= '0' && c <= '9'; ++pos_, ++digits) {
            // A value above 429496728 fails before another digit is added, so value*10+9 never
            // passes 32 bits.
            if (value > (UINT32_MAX - 9) / 10) return false;
            value = value * 10 + (c - '0');
        }
        return digits > 0;
    }
    bool Bytes(size_t n, std::string& out) {
        if (!view_.Holds(pos_, n)) return false;
        out.assign(reinterpret_cast<const char*>(view_.Data()) + pos_, n);
        pos_ += n;
        return true;
    }
    bool BigEndianLength(uint16_t& value) {
        if (!view_.U16BE(pos_, value)) return false;
        pos_ += 2;
        return true;
    }
    // The end character is left unread for Expect; a newline or the end of the data ends the text
    // as a failure.
    bool TextUpTo(char end, std::string& out) {
        out.clear();
        for (uint8_t c = 0; view_.U8(pos_, c); ++pos_) {
            if (c == static_cast<uint8_t>(end)) return true;
            if (c == '\n') return false;
            out += static_cast<char>(c);
        }
        return false;
    }

private:
    TByteView view_;
    size_t pos_ = 0;
};

// Values stored as host-order words are kept big-endian in the file.
void SwapWords(std::string& bytes, uint32_t wordSize) {
    // On little-endian hosts each whole 2- or 4-byte word is reversed, so with "~4" the bytes 00
    // 00 00 01 become 01 00 00 00; a trailing partial word and any other word size are left alone.
    if (std::endian::native != std::endian::little || (wordSize != 2 && wordSize != 4)) return;
    for (auto word = bytes.begin(); bytes.end() - word >= static_cast<std::ptrdiff_t>(wordSize); word += wordSize)
        std::reverse(word, word + wordSize);
}

bool ReadSectionHeader(TMagicCursor& cursor, TMimeMagic::TSection& section) {
    // Expects "[priority:type]\n", for example "[50:image/png]\n"; an empty type fails the header.
    return cursor.Expect('[') && cursor.Number(section.Priority) && cursor.Expect(':') &&
           cursor.TextUpTo(']', section.Type) && cursor.Expect(']') && cursor.Expect('\n') && !section.Type.empty();
}

// [indent]>offset=<length><value>[&<mask>][~word-size][+range]\n
bool ReadRule(TMagicCursor& cursor, TMimeMagic::TRule& rule) {
    // The indent is optional: a line starting with '>' keeps indent 0, otherwise digits giving at
    // most 64 must come first.
    if (!cursor.Next('>') && (!cursor.Number(rule.Indent) || rule.Indent > kMaxIndent)) return false;
    uint16_t length = 0;
    if (!cursor.Expect('>') || !cursor.Number(rule.Offset) || !cursor.Expect('=') || !cursor.BigEndianLength(length) ||
        !cursor.Bytes(length, rule.Value))
        return false;
    // The mask, when present, has the same length as the value.
    if (cursor.Expect('&') && !cursor.Bytes(length, rule.Mask)) return false;
    uint32_t wordSize = 1;
    if (cursor.Expect('~') && !cursor.Number(wordSize)) return false;
    // A range of 0 would test no offset at all, so it fails the rule.
    if (cursor.Expect('+') && (!cursor.Number(rule.Range) || rule.Range == 0)) return false;
    SwapWords(rule.Value, wordSize);
    SwapWords(rule.Mask, wordSize);
    return cursor.Expect('\n');
}

bool RuleMatches(const TMimeMagic::TRule& rule, const TByteView& data) {
    const size_t length = rule.Value.size();
    // The value is tried at Range offsets starting at Offset, so "+8" on offset 4 tries 4 to 11;
    // later offsets lie further in, so the first one the data cannot hold ends the search.
    for (uint64_t i = 0; i < rule.Range; ++i) {
        const uint64_t at = uint64_t{rule.Offset} + i;
        if (!data.Holds(static_cast<size_t>(at), length)) return false;
        bool same = true;
        for (size_t k = 0; k < length && same; ++k) {
            const uint8_t mask = rule.Mask.empty() ? 0xFF : static_cast<uint8_t>(rule.Mask[k]);
            // Only the bits set in the mask are compared.
            same = ((data.Data()[at + k] ^ static_cast<uint8_t>(rule.Value[k])) & mask) == 0;
        }
        if (same) return true;
    }
    return false;
}

// A rule matches with one of the rules nested right under it, if it has any.
bool RuleTreeMatches(const std::vector<TMimeMagic::TRule>& rules, size_t index, const TByteView& data) {
    if (!RuleMatches(rules[index], data)) return false;
    const uint32_t indent = rules[index].Indent;
    bool hasChildren = false;
    // Nested rules follow their parent with a larger indent; only those exactly one deeper are
    // direct children, and deeper ones are checked by the recursion. With indents 0, 1, 2, 1 the
    // first rule's children are the second and the fourth.
    for (size_t j = index + 1; j < rules.size() && rules[j].Indent > indent; ++j) {
        if (rules[j].Indent != indent + 1) continue;
        hasChildren = true;
        if (RuleTreeMatches(rules, j, data)) return true;
    }
    // A rule with no children matches on its own; a rule with children also needs one of them to
    // match.
    return !hasChildren;
}

bool SectionMatches(const TMimeMagic::TSection& section, const TByteView& data) {
    for (size_t i = 0; i < section.Rules.size(); ++i)
        if (section.Rules[i].Indent == 0 && RuleTreeMatches(section.Rules, i, data)) return true;
    return false;
}

}  // namespace

void TMimeMagic::Load(const std::string& magicFile) {
    std::ifstream in(magicFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Too large a file loads nothing.
    if (bytes.size() > kMaxMagicFile) return;

    TMagicCursor cursor(bytes);
    if (!cursor.Skip(kMagicHeader, sizeof kMagicHeader - 1)) return;
    while (!cursor.AtEnd()) {
        TSection section;
        if (!ReadSectionHeader(cursor, section)) return;
        // Rules continue until a '[' starts the next section; a failed rule also drops the section
        // being read.
        while (!cursor.AtEnd() && !cursor.Next('[')) {
            TRule rule;
            if (!ReadRule(cursor, rule)) return;
            // One past the last byte reached: offset 4, range 8 and a 2-byte value give 4+8-1+2 =
            // 13 bytes. The sum is taken in 64 bits so a large offset cannot wrap, and is then
            // capped.
            const uint64_t extent = uint64_t{rule.Offset} + rule.Range - 1 + rule.Value.size();
            bytesNeeded_ = std::max(bytesNeeded_, static_cast<size_t>(std::min<uint64_t>(extent, kMaxBytesNeeded)));
            section.Rules.push_back(std::move(rule));
        }
        sections_.push_back(std::move(section));
    }
}

std::string TMimeMagic::Match(const uint8_t* data, size_t size) const {
    const TByteView view(data, size);
    const TSection* best = nullptr;
    for (const TSection& section : sections_)
        if ((best == nullptr || section.Priority > best->Priority) && SectionMatches(section, view)) best = &section;
    return best != nullptr ? best->Type : "";
}

}  // namespace orvella
