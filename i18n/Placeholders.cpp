#include "i18n/Placeholders.h"

namespace orvella {

std::string FillPlaceholders(const std::string& format, std::initializer_list<long long> values) {
    std::string text;
    auto next = values.begin();
    size_t start = 0;
    for (size_t found; next != values.end() && (found = format.find("%d", start)) != std::string::npos;
         start = found + 2, ++next) {
        text.append(format, start, found - start);
        text.append(std::to_string(*next));
    }
    text.append(format, start, std::string::npos);
    return text;
}

}  // namespace orvella
