#include "korvane/StartArguments.h"

#include <charconv>

namespace korvane {

std::optional<int> InRange(int index, int count) {
    if (index < 0 || index >= count) return std::nullopt;
    return index;
}

std::optional<int> ConnectArgument(const std::vector<std::string>& args, int count) {
    if (args.empty() || args[0].rfind("-c", 0) != 0) return std::nullopt;
    const std::string& a = args[0];
    const char* first = a.data() + 2;
    const char* last = a.data() + a.size();
    if (first != last && *first == '+') ++first;
    int n = 0;
    auto [end, ec] = std::from_chars(first, last, n);
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return InRange(n, count);
}

} // namespace korvane
