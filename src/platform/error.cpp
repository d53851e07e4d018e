/*
 * Builds failures on shared immutable Impl objects and walks their cause chains; Is matches by
 * Impl identity, never by text, so only copies of the same failure value match.
 */
#include "platform/error.h"

namespace platform {

Error Error::New(std::string text) {
  return Error(std::make_shared<const Impl>(Impl{std::move(text), {}, {}}));
}

Error Error::Wrap(std::string text, Error cause) {
  return Error(std::make_shared<const Impl>(Impl{std::move(text), std::move(cause), {}}));
}

const std::string& Error::text() const {
  static const std::string kEmpty;
  return impl_ ? impl_->text : kEmpty;
}

const Error& Error::cause() const {
  static const Error kNone;
  return impl_ ? impl_->cause : kNone;
}

bool Error::Is(const Error& target) const {
  // An empty target matches only a success.
  if (target.impl_ == nullptr) return impl_ == nullptr;
  for (const Error* e = this; e->impl_ != nullptr; e = &e->impl_->cause) {
    if (e->impl_ == target.impl_) return true;
  }
  return false;
}

}  // namespace platform
