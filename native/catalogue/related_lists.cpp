#include "catalogue/related_lists.h"

#include <charconv>

#include "catalogue/texts.h"
#include "common/json.h"

namespace tc {

namespace {

std::optional<std::int64_t> decimal_id(std::string_view piece) {
    // from_chars takes a "-" but no "+"; a "+" must be followed by digits alone.
    if (piece.starts_with('+')) {
        piece.remove_prefix(1);
        if (piece.starts_with('-')) return std::nullopt;
    }
    std::int64_t v = 0;
    const char* end = piece.data() + piece.size();
    auto [at, ec] = std::from_chars(piece.data(), end, v);
    if (piece.empty() || ec != std::errc() || at != end) return std::nullopt;
    return v;
}

}  // namespace

std::vector<std::int64_t> split_related_ids(const std::optional<std::string>& concatenated) {
    std::vector<std::int64_t> ids;
    if (!concatenated) return ids;
    std::string_view rest = *concatenated;
    for (;;) {
        const auto comma = rest.find(',');
        if (auto id = decimal_id(rest.substr(0, comma))) ids.push_back(*id);
        if (comma == std::string_view::npos) return ids;
        rest.remove_prefix(comma + 1);
    }
}

Result<std::vector<std::string>> parse_related_names(std::string_view json_array) {
    const json parsed = json::parse(json_array, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_array()) return fail(texts::related_names_unreadable("not a JSON array"));
    std::vector<std::string> names;
    names.reserve(parsed.size());
    for (const json& name : parsed) {
        if (!name.is_string()) return fail(texts::related_names_unreadable("a name is not text"));
        names.push_back(name.get<std::string>());
    }
    return names;
}

}  // namespace tc
