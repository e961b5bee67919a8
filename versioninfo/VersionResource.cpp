#include "versioninfo/VersionResource.h"

#include <algorithm>
#include <cstdio>

#include "base/UnicodeText.h"

namespace orvella {

namespace {

constexpr size_t kHeaderSize = 6;  // length, value length, type: three 16-bit words
constexpr int kMaxDepth = 8;       // root, StringFileInfo, table, string: four levels in use

size_t Align4(size_t offset) { return (offset + 3) & ~size_t{3}; }

// Reads the nodes of one block. Every position it reads lies inside bytes_:
// a node's end is clamped to its parent's, and the root's to the view.
class TNodeReader {
public:
    explicit TNodeReader(TByteView bytes) : bytes_(bytes) {}

    // Reads the node at start, which must end by limit. Answers false when
    // not even its header is usable; end is where the node stops.
    bool ReadNode(size_t start, size_t limit, int depth, TVersionNode& node, size_t& end) {
        uint16_t length = 0, valueLength = 0;
        if (start > limit || limit - start < kHeaderSize || !bytes_.U16LE(start, length) ||
            !bytes_.U16LE(start + 2, valueLength) || !bytes_.U16LE(start + 4, node.Type)) {
            faults_ |= vfNodeCut;
            return false;
        }
        if (length < kHeaderSize) {
            faults_ |= vfBadNode;
            return false;
        }
        end = start + length;
        if (end > limit) {
            faults_ |= vfNodeCut;
            end = limit;
        }
        size_t keyEnd = 0;
        if (!ReadText(start + kHeaderSize, end, node.Key, keyEnd)) {
            faults_ |= vfBadNode;
            return true;
        }
        const size_t valueStart = std::min(Align4(keyEnd), end);
        const size_t valueEnd = ReadValue(valueStart, end, valueLength, node);
        ReadChildren(Align4(valueEnd), end, depth, node);
        return true;
    }

    uint8_t Faults() const { return faults_; }

private:
    // Text values count their length in characters, binary ones in bytes.
    size_t ReadValue(size_t valueStart, size_t end, uint16_t valueLength, TVersionNode& node) {
        const size_t valueBytes = node.Type == 1 ? size_t{valueLength} * 2 : valueLength;
        size_t valueEnd = valueStart + valueBytes;
        if (valueEnd > end) {
            faults_ |= vfNodeCut;
            valueEnd = end;
        }
        if (bytes_.Holds(valueStart, valueEnd - valueStart))
            node.Value.assign(bytes_.Data() + valueStart, bytes_.Data() + valueEnd);
        size_t textEnd = 0;
        if (valueLength > 0) ReadText(valueStart, end, node.Text, textEnd);
        return valueEnd;
    }

    void ReadChildren(size_t position, size_t end, int depth, TVersionNode& node) {
        while (position < end) {
            if (depth >= kMaxDepth) {
                faults_ |= vfTooDeep;
                return;
            }
            TVersionNode child;
            size_t childEnd = 0;
            if (!ReadNode(position, end, depth + 1, child, childEnd)) return;
            node.Children.push_back(std::move(child));
            position = Align4(childEnd);
        }
    }

    // UTF-16 text from start up to its NUL, which must come before end.
    // Answers whether the NUL was found; after stands just past it.
    bool ReadText(size_t start, size_t end, std::string& text, size_t& after) const {
        size_t pos = start;
        bool terminated = false;
        for (uint16_t unit = 0; pos + 2 <= end && bytes_.U16LE(pos, unit); pos += 2) {
            if (unit == 0) {
                terminated = true;
                break;
            }
        }
        // Every unit up to pos was read through the view just now.
        text = Utf16ToUtf8(bytes_.Data() + start, (pos - start) / 2, false);
        after = terminated ? pos + 2 : end;
        return terminated;
    }

    TByteView bytes_;
    uint8_t faults_ = 0;
};

bool SameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

const TVersionNode* FindChild(const TVersionNode& node, const std::string& key) {
    for (const TVersionNode& child : node.Children)
        if (SameKey(child.Key, key)) return &child;
    return nullptr;
}

}  // namespace

TVersionResource ParseVersionResource(TByteView bytes) {
    TVersionResource resource;
    TNodeReader reader(bytes);
    size_t end = 0;
    resource.HasRoot = reader.ReadNode(0, bytes.Size(), 0, resource.Root, end);
    resource.Faults = reader.Faults();
    return resource;
}

const TVersionNode* QueryValue(const TVersionResource& resource, const std::string& path) {
    if (!resource.HasRoot) return nullptr;
    const TVersionNode* node = &resource.Root;
    size_t pos = 0;
    while (node != nullptr && pos < path.size()) {
        const size_t next = std::min(path.find('\\', pos), path.size());
        if (next > pos) node = FindChild(*node, path.substr(pos, next - pos));
        pos = next + 1;
    }
    return node;
}

std::string QueryVersionString(const TVersionResource& resource, const std::string& key) {
    const TVersionNode* translation = QueryValue(resource, "\\VarFileInfo\\Translation");
    if (translation == nullptr) return "";
    const TByteView table(translation->Value.data(), translation->Value.size());
    uint16_t language = 0, codePage = 0;
    if (!table.U16LE(0, language) || !table.U16LE(2, codePage)) return "";
    char tableName[9];
    std::snprintf(tableName, sizeof tableName, "%.4X%.4X", language, codePage);
    const TVersionNode* value = QueryValue(resource, "\\StringFileInfo\\" + std::string(tableName) + "\\" + key);
    return value != nullptr ? value->Text : "";
}

}  // namespace orvella
