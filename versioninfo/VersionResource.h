#pragma once
// The tree of a version resource (VS_VERSIONINFO): every node has a key, a
// value and children, packed on four-byte boundaries. The parser reads what
// it can and notes what was damaged, so that a cut or broken block still
// gives the strings that lie before the damage.

#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteView.h"

namespace orvella {

struct TVersionNode {
    std::string Key;
    uint16_t Type = 0;  // 1: the value is text, 0: binary
    std::vector<uint8_t> Value;  // the value's bytes as far as the node holds them
    std::string Text;            // the value read as NUL-terminated UTF-16 text
    std::vector<TVersionNode> Children;
};

enum TVersionFault : uint8_t {
    vfNodeCut = 1,   // a node runs past its parent or past the bytes given
    vfBadNode = 2,   // a node too short for its own header, or a key without its end
    vfTooDeep = 4,   // nodes nested deeper than any version resource goes
};

struct TVersionResource {
    bool HasRoot = false;  // false: not even the first node's header was there
    TVersionNode Root;
    uint8_t Faults = 0;
    bool Has(TVersionFault fault) const { return (Faults & fault) != 0; }
};

TVersionResource ParseVersionResource(TByteView bytes);

// The node at a path such as "\StringFileInfo\040904E4\FileVersion" ("\" is
// the root); keys are compared without regard to case. nullptr when absent.
const TVersionNode* QueryValue(const TVersionResource& resource, const std::string& path);

// One string value, looked up in the string table of the first language and
// code page of the translation table. Empty when either is missing.
std::string QueryVersionString(const TVersionResource& resource, const std::string& key);

}  // namespace orvella
