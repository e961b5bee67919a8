/*
 * Both fillers share one template. It walks the format once, copies the text between marks and
 * puts the values in, in order, until either the marks or the values run out.
 */
#include "i18n/Placeholders.h"

namespace orvella {

namespace {

template <typename Values, typename Show>
std::string Fill(const std::string& format, std::string_view mark, const Values& values, Show show) {
    std::string text;
    auto next = values.begin();
    size_t start = 0;
    for (size_t found; next != values.end() && (found = format.find(mark, start)) != std::string::npos;
         start = found + mark.size(), ++next) {
        text.append(format, start, found - start);
        text.append(show(*next));
    }
    text.append(format, start, std::string::npos);
    return text;
}

}  // namespace

std::string FillPlaceholders(const std::string& format, std::initializer_list<long long> values) {
    return Fill(format, "%d", values, [](long long value) { return std::to_string(value); });
}

std::string FillTextPlaceholders(const std::string& format, std::initializer_list<std::string> values) {
    return Fill(format, "%s", values, [](const std::string& value) { return value; });
}

}  // namespace orvella
