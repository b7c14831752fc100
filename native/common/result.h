// The value-or-error-text type every command and most helpers return.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tc {

// An error is plain text. A command may also reject with no text at all (the page then sees null);
// `reason` is empty in that case.
struct Error {
    std::optional<std::string> reason;

    static Error text(std::string t) { return Error{std::move(t)}; }
    static Error none() { return Error{std::nullopt}; }
    const std::string& message() const {
        static const std::string empty;
        return reason ? *reason : empty;
    }
};

inline Error fail(std::string text) {
    return Error::text(std::move(text));
}

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& { return std::get<1>(v_); }
    Error&& error() && { return std::get<1>(std::move(v_)); }

  private:
    std::variant<T, Error> v_;
};

struct Unit {};

// A result with no value: success or an error.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const& { return *error_; }
    Error&& error() && { return std::move(*error_); }

  private:
    std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace tc
