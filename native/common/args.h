// Decoding of command arguments from the page's JSON, one decoder per native parameter type.
// The bridge decodes every argument before a command runs; a command only ever sees typed values.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace tc {

using Bytes = std::vector<std::uint8_t>;

// ArgDecoder<T>::decode(value) gives the typed value, or an error whose text says what the
// argument must be ("an integer from 0 to 65535"). Record types add their own specialisation.
template <class T>
struct ArgDecoder;

namespace detail {
// Integers only (1.0 is refused), within [lo, hi] whatever the signedness of the JSON number.
template <class I>
std::optional<I> integer_in_range(const json& v, I lo, I hi) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (std::cmp_less(u, lo) || std::cmp_greater(u, hi)) return std::nullopt;
        return static_cast<I>(u);
    }
    if (v.is_number_integer()) {
        const auto s = v.get<std::int64_t>();
        if (std::cmp_less(s, lo) || std::cmp_greater(s, hi)) return std::nullopt;
        return static_cast<I>(s);
    }
    return std::nullopt;
}
}  // namespace detail

// Identifiers (`id`, `serverId`, `serviceId`, `parentId`): signed 64-bit integers.
template <>
struct ArgDecoder<std::int64_t> {
    static Result<std::int64_t> decode(const json& v) {
        using L = std::numeric_limits<std::int64_t>;
        if (auto i = detail::integer_in_range<std::int64_t>(v, L::min(), L::max())) return *i;
        return fail("a signed 64-bit integer");
    }
};

// `port`, `cols`, `rows`, `tunnelPort`.
template <>
struct ArgDecoder<std::uint16_t> {
    static Result<std::uint16_t> decode(const json& v) {
        if (auto i = detail::integer_in_range<std::uint16_t>(v, 0, 65535)) return *i;
        return fail("an integer from 0 to 65535");
    }
};

// `downloadId`, `uploadId`.
template <>
struct ArgDecoder<std::uint64_t> {
    static Result<std::uint64_t> decode(const json& v) {
        using L = std::numeric_limits<std::uint64_t>;
        if (auto i = detail::integer_in_range<std::uint64_t>(v, 0, L::max())) return *i;
        return fail("an unsigned 64-bit integer");
    }
};

template <>
struct ArgDecoder<std::string> {
    static Result<std::string> decode(const json& v) {
        if (v.is_string()) return v.get<std::string>();
        return fail("a string");
    }
};

template <>
struct ArgDecoder<bool> {
    static Result<bool> decode(const json& v) {
        if (v.is_boolean()) return v.get<bool>();
        return fail("true or false");
    }
};

template <>
struct ArgDecoder<double> {
    static Result<double> decode(const json& v) {
        if (v.is_number()) return v.get<double>();
        return fail("a number");
    }
};

template <>
struct ArgDecoder<Bytes> {
    static Result<Bytes> decode(const json& v) {
        if (!v.is_array()) return fail("an array of integers from 0 to 255");
        Bytes out;
        out.reserve(v.size());
        for (const auto& e : v) {
            auto b = detail::integer_in_range<std::uint8_t>(e, 0, 255);
            if (!b) return fail("an array of integers from 0 to 255");
            out.push_back(*b);
        }
        return out;
    }
};

template <>
struct ArgDecoder<std::vector<std::int64_t>> {
    static Result<std::vector<std::int64_t>> decode(const json& v) {
        if (!v.is_array()) return fail("an array of signed 64-bit integers");
        std::vector<std::int64_t> out;
        out.reserve(v.size());
        for (const auto& e : v) {
            auto r = ArgDecoder<std::int64_t>::decode(e);
            if (!r) return fail("an array of signed 64-bit integers");
            out.push_back(*r);
        }
        return out;
    }
};

// Optional anything: the value, null, or the key left out.
template <class T>
struct ArgDecoder<std::optional<T>> {
    static Result<std::optional<T>> decode(const json& v) {
        if (v.is_null()) return std::optional<T>{};
        auto r = ArgDecoder<T>::decode(v);
        if (!r) return std::move(r).error();
        return std::optional<T>{std::move(*r)};
    }
};

template <class T>
inline constexpr bool is_optional_arg = false;
template <class T>
inline constexpr bool is_optional_arg<std::optional<T>> = true;

// Decodes the argument `key` of `args`, which may be absent. Refusal texts name the command and
// the key.
template <class T>
Result<T> decode_arg(const json& args, std::string_view command, std::string_view key) {
    auto it = args.find(key);
    if (it == args.end()) {
        if constexpr (is_optional_arg<T>) {
            return T{};
        } else {
            return fail("Command " + std::string(command) + ": missing argument \"" +
                        std::string(key) + "\"");
        }
    }
    auto r = ArgDecoder<T>::decode(*it);
    if (!r) {
        return fail("Command " + std::string(command) + ": argument \"" + std::string(key) +
                    "\" must be " + r.error().message());
    }
    return r;
}

// A record the page sends spread out among the other arguments rather than under a key of its
// own (a login's settings beside the terminal's size): SpreadArgs<T>::decode(args, command) reads
// its keys from the whole argument object, and the command table names none of them.
template <class T>
struct SpreadArgs;

template <class T>
concept spread_arg = requires(const json& args, std::string_view command) {
    { SpreadArgs<T>::decode(args, command) } -> std::same_as<Result<T>>;
};

// One key of a record and the member it fills: a record's field list is a list of these.
template <class R, class M>
struct ArgField {
    std::string_view key;
    M R::*member;
};

template <class R, class M>
constexpr ArgField<R, M> arg_field(std::string_view key, M R::*member) {
    return {key, member};
}

// A record decoded key by key in the order of `fields`; the first refusal is the answer.
template <class R, class... M>
Result<R> decode_fields(const json& args, std::string_view command, ArgField<R, M>... fields) {
    R out{};
    std::optional<Error> refusal;
    ([&] {
        auto r = decode_arg<M>(args, command, fields.key);
        if (!r) {
            refusal = std::move(r).error();
            return false;
        }
        out.*(fields.member) = std::move(r).value();
        return true;
    }() &&
     ...);
    if (refusal) return *std::move(refusal);
    return out;
}

}  // namespace tc
