#include "base/IniFile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

#include "base/Exceptions.h"
#include "base/SystemFile.h"
#include "base/TextCase.h"

namespace orvella {

namespace {

// Blanks and control characters; bytes of a multi-byte UTF-8 character are never among them.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

int DigitValue(char c, int base) {
    int value = base;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

// A signed decimal number, or a hexadecimal one after "0x"/"0X", that fits an int.
bool ParseInteger(const std::string& text, int& result) {
    size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++pos;
    int base = 10;
    if (text.size() - pos > 2 && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    if (pos == text.size()) return false;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = DigitValue(text[pos], base);
        if (digit < 0) return false;
        magnitude = magnitude * base + digit;
        if (magnitude > limit) return false;
    }
    result = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

// The file's bytes, or nothing when there is no such file; any other failure
// (a folder of that name, no permission, a device or FIFO, more than
// kMaxFileBytes) raises, so that a file that could not be read is never
// taken for an empty one and overwritten.
std::string ReadFileBytes(const std::string& fileName) {
    ClearFileError();
    std::FILE* file = OpenRegularFileUtf8(fileName);
    if (file == nullptr) {
        const int error = LastFileError();
        if (IsNotFoundError(error)) return {};
        if (error == NotRegularFileError()) throw EOSError(error, "\"" + fileName + "\" is not a regular file");
        throw EOSError(error, "Cannot open file \"" + fileName + "\"");
    }
    std::string bytes;
    char buffer[16384];
    size_t count = 0;
    // One byte past the bound tells a file that is too large, however it grows meanwhile.
    while (bytes.size() <= TMemIniFile::kMaxFileBytes &&
           (count = std::fread(buffer, 1, std::min(sizeof buffer, TMemIniFile::kMaxFileBytes + 1 - bytes.size()), file)) > 0)
        bytes.append(buffer, count);
    const int error = std::ferror(file) != 0 ? LastFileError() : 0;
    std::fclose(file);
    if (error != 0) throw EOSError(error, "Cannot read file \"" + fileName + "\"");
    if (bytes.size() > TMemIniFile::kMaxFileBytes)
        throw EOSError(FileTooLargeError(), "\"" + fileName + "\" is larger than " +
                                                std::to_string(TMemIniFile::kMaxFileBytes) + " bytes");
    return bytes;
}

// A new temporary file; one of that name left by a write that was cut short,
// or put in the way as a link, is removed (never followed) and made anew once.
std::FILE* CreateTemporary(const std::string& temporary) {
    ClearFileError();
    std::FILE* file = CreateNewFileUtf8(temporary);
    if (file == nullptr && IsAlreadyExistsError(LastFileError())) {
        RemoveFileUtf8(temporary);  // a folder stays, and the second try fails
        ClearFileError();
        file = CreateNewFileUtf8(temporary);
    }
    return file;
}

// Writes under a temporary name beside the file and renames that over it,
// so a failed write never leaves a truncated settings file behind.
void ReplaceFile(const std::string& fileName, const std::string& bytes) {
    if (fileName.empty()) throw EOSError(NotFoundError(), "Cannot create a file without a name");
    const std::string temporary = fileName + ".tmp";
    std::FILE* file = CreateTemporary(temporary);
    if (file == nullptr) throw EOSError(LastFileError(), "Cannot create file \"" + fileName + "\"");
    ClearFileError();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    int error = written ? 0 : LastFileError();
    if (std::fclose(file) != 0 && error == 0) error = LastFileError();
    if (error == 0) error = ReplaceFileUtf8(temporary, fileName);
    if (error != 0) {
        RemoveFileUtf8(temporary);
        throw EOSError(error, "Cannot create file \"" + fileName + "\"");
    }
}

}  // namespace

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    TDecodedText text = DecodeText(ReadFileBytes(fileName_));
    encoding_ = text.Encoding;
    Parse(text.Utf8);
}

TMemIniFile TMemIniFile::FromBytes(const std::string& bytes) {
    TMemIniFile ini;
    TDecodedText text = DecodeText(bytes);
    ini.encoding_ = text.Encoding;
    ini.Parse(text.Utf8);
    return ini;
}

void TMemIniFile::Parse(const std::string& utf8Text) {
    TSection* current = nullptr;
    size_t start = 0;
    while (start < utf8Text.size()) {
        // A line ends at CR LF, LF or a lone CR.
        size_t end = utf8Text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = utf8Text.size();
        const std::string line = Trim(utf8Text.substr(start, end - start));
        start = end + (utf8Text.compare(end, 2, "\r\n") == 0 ? 2 : 1);

        if (line.empty() || line[0] == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = &SectionForWriting(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        if (current == nullptr) continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            current->Lines.push_back({line, "", false});
        else
            current->Lines.push_back({Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), true});
    }
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const std::string& section) const {
    const auto found = sectionIndex_.find(LowerCase(section));
    return found != sectionIndex_.end() ? &sections_[found->second] : nullptr;
}

const TMemIniFile::TLine* TMemIniFile::FindKey(const std::string& section, const std::string& key) const {
    const TSection* s = FindSection(section);
    if (s == nullptr) return nullptr;
    for (const TLine& line : s->Lines)
        if (line.HasValue && SameText(line.Key, key)) return &line;
    return nullptr;
}

// A section named twice in a file is one section: its later lines join the first.
// The index keeps this one look-up per section header, so that a file of
// many sections reads in linear time.
TMemIniFile::TSection& TMemIniFile::SectionForWriting(const std::string& section) {
    const auto [entry, added] = sectionIndex_.try_emplace(LowerCase(section), sections_.size());
    if (added) sections_.push_back({section, {}});
    return sections_[entry->second];
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
    const TLine* line = FindKey(section, key);
    return line != nullptr ? line->Value : defaultValue;
}

int TMemIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
    const TLine* line = FindKey(section, key);
    int value = defaultValue;
    if (line == nullptr || !ParseInteger(line->Value, value)) return defaultValue;
    return value;
}

bool TMemIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TMemIniFile::SectionExists(const std::string& section) const { return FindSection(section) != nullptr; }

std::vector<std::pair<std::string, std::string>> TMemIniFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> values;
    if (const TSection* s = FindSection(section))
        for (const TLine& line : s->Lines) values.emplace_back(line.Key, line.Value);
    return values;
}

std::vector<std::string> TMemIniFile::ReadSectionLines(const std::string& section) const {
    std::vector<std::string> lines;
    if (const TSection* s = FindSection(section))
        for (const TLine& line : s->Lines) lines.push_back(line.HasValue ? line.Key + "=" + line.Value : line.Key);
    return lines;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    TSection& s = SectionForWriting(section);
    for (TLine& line : s.Lines) {
        if (line.HasValue && SameText(line.Key, key)) {
            line.Value = value;
            return;
        }
    }
    s.Lines.push_back({key, value, true});
}

void TMemIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

std::string TMemIniFile::ComposeText() const {
    std::string text;
    for (const TSection& s : sections_) {
        text += "[" + s.Name + "]\r\n";
        for (const TLine& line : s.Lines) text += (line.HasValue ? line.Key + "=" + line.Value : line.Key) + "\r\n";
        text += "\r\n";
    }
    return text;
}

void TMemIniFile::UpdateFile() const { ReplaceFile(fileName_, EncodeText(ComposeText(), encoding_)); }

void TMemIniFile::SetFileName(std::string fileName) { fileName_ = std::move(fileName); }

}  // namespace orvella
