#pragma once
// The language packs and their catalogue, carried inside the program as
// generated data (EmbedPacks.cmake), each found by its name.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvella {

struct TEmbeddedResource {
    const char* Name;  // "LANGUAGES", or a language identifier such as "GERMAN"
    const unsigned char* Data;
    size_t Size;
};

// Every resource, in name order (the catalogue first).
std::span<const TEmbeddedResource> EmbeddedResources();

// The bytes of the resource of that name (exact, case-sensitive), or nothing.
std::optional<std::string_view> FindEmbeddedResource(std::string_view name);

}  // namespace orvella
