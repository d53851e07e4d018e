// Error values: every fallible operation returns one beside its result.
//
// An empty Error means success and costs one null pointer. A failure has a text and,
// when it was made by wrapping, keeps its cause so that callers can look down the chain
// for a typed error (a payload) or a particular sentinel.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace platform {

class Error {
 public:
  // Success.
  Error() = default;

  // A failure with `text` and no cause.
  static Error New(std::string text);
  // A failure with `text` that keeps `cause` retrievable (wrapping). A success cause is dropped.
  static Error Wrap(std::string text, Error cause);
  // A failure whose text is `text` and which carries a typed value, findable with As<T>().
  template <class T>
  static Error WithPayload(std::string text, T payload);

  bool ok() const { return impl_ == nullptr; }
  explicit operator bool() const { return impl_ != nullptr; }  // true on failure

  // The failure's text; empty on success.
  const std::string& text() const;
  // The wrapped cause; an empty Error when there is none.
  const Error& cause() const;

  // True when this error or one of its causes is `target` itself (the same failure value).
  bool Is(const Error& target) const;

  // The first payload of type T found down the chain, or nullptr.
  template <class T>
  const T* As() const;

 private:
  struct Impl;
  explicit Error(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

  std::shared_ptr<const Impl> impl_;
};

struct Error::Impl {
  std::string text;
  Error cause;
  std::any payload;
};

template <class T>
Error Error::WithPayload(std::string text, T payload) {
  return Error(std::make_shared<const Impl>(Impl{std::move(text), {}, std::any(std::move(payload))}));
}

template <class T>
const T* Error::As() const {
  for (const Error* e = this; e->impl_ != nullptr; e = &e->impl_->cause) {
    if (const T* p = std::any_cast<T>(&e->impl_->payload)) return p;
  }
  return nullptr;
}

// A failure whose text is the formatted arguments; no cause ("%s"/"%v" of an error keep only
// its text).
template <class... Args>
[[nodiscard]] Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error::New(fmt::format(format, std::forward<Args>(args)...));
}

// A failure that wraps `cause` ("%w"): the text is the formatted arguments, which normally
// include the cause itself so that its text appears in place.
template <class... Args>
[[nodiscard]] Error Wrapf(const Error& cause, fmt::format_string<Args...> format,
                          Args&&... args) {
  return Error::Wrap(fmt::format(format, std::forward<Args>(args)...), cause);
}

// A result together with its error; read it with structured bindings.
template <class T>
struct [[nodiscard]] Result {
  T value{};
  Error error;
};

}  // namespace platform

// An Error formats as its text.
template <>
struct fmt::formatter<platform::Error> : fmt::formatter<std::string_view> {
  auto format(const platform::Error& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.text(), ctx);
  }
};
