/*
 * Turns the two aggregated columns back into vectors: an unreadable id costs only itself, while
 * one bad name fails the whole list.
 */
#include "catalogue/related_lists.h"

#include "catalogue/texts.h"
#include "common/json.h"
#include "common/text_parse.h"

namespace tc {

std::vector<std::int64_t> split_related_ids(const std::optional<std::string>& concatenated) {
    std::vector<std::int64_t> ids;
    if (!concatenated) return ids;
    for (std::string_view piece : split(*concatenated, ',')) {
        if (auto id = parse_decimal<std::int64_t>(piece, /*plus_allowed=*/true)) ids.push_back(*id);
    }
    return ids;
}

Result<std::vector<std::string>> parse_related_names(std::string_view json_array) {
    // With exceptions off, malformed text yields a discarded value, which is not an array, so it
    // ends in the same error as valid JSON of another kind, such as {}.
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
