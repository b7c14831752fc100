// A command of the bridge: its name, where it runs, and how its arguments are decoded and bound.
//
// A command is a plain function. Its parameters are either managed state (taken by reference,
// supplied by the host) or page arguments (taken by value, decoded from the camel-case keys that
// the table lists in parameter order, or, for a record spread among the arguments, from the keys
// its SpreadArgs lists). A `SessionKey` argument is the page's number for one of
// its terminals or connections, keyed by the page that sent the request. `make_command` checks at
// compile time that every page parameter has a key.
//
// A command whose answer comes later (it waits for a connection's worker) takes a
// `ReplySender<V>` as its last parameter instead of returning the answer: it hands the sender on
// and returns at once, so no thread waits for the answer. Such a command runs on the main loop;
// the bridge sends the reply frame, on the main loop, once the sender is completed.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/args.h"
#include "common/json.h"
#include "common/page.h"
#include "common/reply_sender.h"
#include "common/result.h"
#include "host/managed_state.h"

namespace tc {

enum class Runs { ui, async };

// How the page names a command: the program's commands in {"invoke": name}, the facilities of
// the shell that shows the page (its window title, file chooser, opener) in {"shell": name}.
// Each shell registers its own facilities, so the same name is served by the window or refused
// by browser mode.
enum class Called { invoke, shell };

// Takes a command's answer, once, on whichever thread has it.
using Completion = std::function<void(Result<json>)>;
// A call whose arguments are decoded and bound, ready to run on its thread. It completes at once,
// or later when the command takes a reply sender.
using BoundCall = std::function<void(Completion)>;

struct Command {
    std::string name;
    Runs runs;
    std::function<Result<BoundCall>(const json& args, ManagedState& state, PageId page)> bind;
    Called called = Called::invoke;
};

namespace detail {

template <class T>
inline constexpr bool is_state_param = std::is_lvalue_reference_v<T>;

template <class T>
inline constexpr bool is_reply_sender = false;
template <class V>
inline constexpr bool is_reply_sender<ReplySender<V>> = true;

template <class T>
inline constexpr bool is_spread_param = !is_state_param<T> && spread_arg<std::remove_cvref_t<T>>;

// Parameters the page gives no key of their own for: managed state, the reply sender, and
// records spread among the arguments.
template <class T>
inline constexpr bool is_keyless_param =
    is_state_param<T> || is_reply_sender<std::remove_cvref_t<T>> || is_spread_param<T>;

// Stands in the decoded arguments for the reply sender, which exists only once the call runs.
template <class V>
struct ReplyPlaceholder {};

template <class T>
inline constexpr bool is_optional_reply = false;
template <class V>
inline constexpr bool is_optional_reply<std::optional<V>> = true;

template <class T>
json reply_value(T&& v) {
    if constexpr (std::is_same_v<std::decay_t<T>, Unit>) {
        return nullptr;
    } else if constexpr (is_optional_reply<std::decay_t<T>>) {
        return v ? json(std::move(*v)) : json(nullptr);
    } else {
        return json(std::forward<T>(v));
    }
}

template <class T>
Result<json> to_reply(Result<T>&& r) {
    if (!r) return std::move(r).error();
    return reply_value(std::move(r).value());
}

inline Result<json> to_reply(Status&& r) {
    if (!r) return std::move(r).error();
    return json(nullptr);
}

template <class T>
T& unwrap(T* state, const Completion&) {
    return *state;
}
template <class V>
V&& unwrap(std::optional<V>& arg, const Completion&) {
    return std::move(*arg);
}
template <class V>
ReplySender<V> unwrap(ReplyPlaceholder<V>&, const Completion& done) {
    return ReplySender<V>([done](Result<V> outcome) { done(to_reply(std::move(outcome))); });
}

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Params = std::tuple<A...>;
    static constexpr size_t page_params = (size_t{0} + ... + (is_keyless_param<A> ? 0 : 1));
    static constexpr bool answers_later = std::is_void_v<R>;
    static constexpr bool last_is_reply_sender = [] {
        if constexpr (sizeof...(A) == 0) {
            return false;
        } else {
            return is_reply_sender<
                std::remove_cvref_t<std::tuple_element_t<sizeof...(A) - 1, Params>>>;
        }
    }();
};

// Position among the page parameters of parameter I (only meaningful when it is one).
template <class Params, size_t I>
constexpr size_t key_index() {
    return []<size_t... J>(std::index_sequence<J...>) {
        return (size_t{0} + ... + (is_keyless_param<std::tuple_element_t<J, Params>> ? 0 : 1));
    }
    (std::make_index_sequence<I>{});
}

}  // namespace detail

template <auto F, class... Keys>
Command make_command(std::string name, Runs runs, Keys... key_list) {
    using Sig = detail::Signature<decltype(F)>;
    using Params = typename Sig::Params;
    static_assert(Sig::page_params == sizeof...(Keys),
                  "every page parameter of a command needs exactly one argument key");
    static_assert(
        !Sig::answers_later || Sig::last_is_reply_sender,
        "a command that returns nothing answers through a ReplySender, its last parameter");
    std::array<std::string_view, sizeof...(Keys)> keys{key_list...};

    auto bind = [name, keys](const json& args, ManagedState& state,
                             PageId page) -> Result<BoundCall> {
        return [&]<size_t... I>(std::index_sequence<I...>)->Result<BoundCall> {
            std::optional<Error> refusal;
            // Decodes one parameter: managed state by pointer, page arguments by value.
            [[maybe_unused]] auto decode_one = [&]<size_t P>(std::integral_constant<size_t, P>) {
                using T = std::tuple_element_t<P, Params>;
                if constexpr (detail::is_reply_sender<std::remove_cvref_t<T>>) {
                    return detail::ReplyPlaceholder<typename std::remove_cvref_t<T>::Value>{};
                } else if constexpr (detail::is_state_param<T>) {
                    auto* held = state.find<std::remove_cvref_t<T>>();
                    if (!held && !refusal) refusal = fail("Command " + name + " is not ready yet");
                    return held;
                } else if constexpr (detail::is_spread_param<T>) {
                    using V = std::remove_cvref_t<T>;
                    if (refusal) return std::optional<V>{};
                    auto r = SpreadArgs<V>::decode(args, name);
                    if (!r) {
                        refusal = std::move(r).error();
                        return std::optional<V>{};
                    }
                    return std::optional<V>{std::move(r).value()};
                } else {
                    using V = std::remove_cvref_t<T>;
                    using Decoded =
                        std::conditional_t<std::is_same_v<V, SessionKey>, std::int64_t, V>;
                    if (refusal) return std::optional<V>{};
                    auto r = decode_arg<Decoded>(args, name, keys[detail::key_index<Params, P>()]);
                    if (!r) {
                        refusal = std::move(r).error();
                        return std::optional<V>{};
                    }
                    if constexpr (std::is_same_v<V, SessionKey>) {
                        return std::optional<V>{SessionKey{page, *r}};
                    } else {
                        return std::optional<V>{std::move(r).value()};
                    }
                }
            };
            // Braced initialisation keeps the decoding in parameter order.
            auto decoded = std::tuple{decode_one(std::integral_constant<size_t, I>{})...};
            if (refusal) return *std::move(refusal);
            return BoundCall([decoded = std::move(decoded)](Completion done) mutable {
                if constexpr (Sig::answers_later) {
                    F(detail::unwrap(std::get<I>(decoded), done)...);
                } else {
                    done(detail::to_reply(F(detail::unwrap(std::get<I>(decoded), done)...)));
                }
            });
        }
        (std::make_index_sequence<std::tuple_size_v<Params>>{});
    };
    return Command{std::move(name), runs, std::move(bind)};
}

// A facility of the shell. It runs on the main loop, where the window lives.
template <auto F, class... Keys>
Command make_shell_command(std::string name, Keys... key_list) {
    Command c = make_command<F>(std::move(name), Runs::ui, key_list...);
    c.called = Called::shell;
    return c;
}

}  // namespace tc
