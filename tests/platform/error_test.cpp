/*
 * Tests `Error`: an empty value means success. `Wrapf` keeps the wrapped error as a cause that
 * `Is` and `As` can see, while `Errorf` copies only its text. Errors made with `New` compare by
 * identity, never by text.
 */
#include "platform/error.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// A payload type, so `As<HttpFailure>` can show whether the payload survives wrapping.
struct HttpFailure {
  int code;
};

TEST(Error, EmptyIsSuccess) {
  Error e;
  EXPECT_TRUE(e.ok());
  // Conversion to bool is true only for a real error, so `if (error)` tests for failure.
  EXPECT_FALSE(e);
  EXPECT_EQ(e.text(), "");
  EXPECT_TRUE(e.cause().ok());
}

TEST(Error, WrapKeepsCauseAndTextDropsIt) {
  const Error root = Error::WithPayload("boom", HttpFailure{404});
  // `root` is passed twice: once as the cause and once as the argument that fills "{}".
  const Error wrapped = Wrapf(root, "outer: {}", root);
  const Error flattened = Errorf("outer: {}", root);

  EXPECT_EQ(wrapped.text(), "outer: boom");
  EXPECT_EQ(flattened.text(), wrapped.text());
  EXPECT_TRUE(wrapped.Is(root));
  EXPECT_FALSE(flattened.Is(root));
  ASSERT_NE(wrapped.As<HttpFailure>(), nullptr);
  EXPECT_EQ(wrapped.As<HttpFailure>()->code, 404);
  EXPECT_EQ(flattened.As<HttpFailure>(), nullptr);
}

// Two errors with the same text are still different sentinels, so `Is` cannot be fooled by
// matching messages.
TEST(Error, SentinelsCompareByIdentityNotText) {
  const Error sentinel = Error::New("authentication failure");
  const Error lookalike = Error::New("authentication failure");
  EXPECT_TRUE(sentinel.Is(sentinel));
  EXPECT_FALSE(lookalike.Is(sentinel));
}

}  // namespace
}  // namespace platform
