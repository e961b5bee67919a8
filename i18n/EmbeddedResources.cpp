/*
 * Finds a carried resource by a linear scan over EmbeddedResources() and returns a view over its
 * bytes, without copying them.
 */
#include "i18n/EmbeddedResources.h"

namespace orvella {

std::optional<std::string_view> FindEmbeddedResource(std::string_view name) {
    for (const TEmbeddedResource& resource : EmbeddedResources())
        if (name == resource.Name) return std::string_view(reinterpret_cast<const char*>(resource.Data), resource.Size);
    return std::nullopt;
}

}  // namespace orvella
