/*
 * Checks that `Channel` is unbuffered: `Send` does not return until a `Receive` on another thread
 * has taken the value, and `Receive` blocks until a value is sent. Values, including move-only
 * ones, arrive unchanged.
 */
#include "platform/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace platform {
namespace {

// The flag is atomic because the sender thread writes it while the main thread reads it.
TEST(Channel, SenderWaitsUntilTheValueIsTaken) {
  Channel<std::map<std::string, int>> channel;
  std::atomic<bool> send_returned{false};
  std::thread sender([&] {
    channel.Send({{"A1", 41}});
    send_returned = true;
  });

  // The value is there long before it is received; the sender must still be waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(send_returned);

  const auto received = channel.Receive();
  sender.join();
  // True once joined, because `Receive` is what lets `Send` return.
  EXPECT_TRUE(send_returned);
  EXPECT_EQ(received.at("A1"), 41);
}

TEST(Channel, ReceiverWaitsForTheSender) {
  Channel<std::string> channel;
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    channel.Send("late");
  });
  EXPECT_EQ(channel.Receive(), "late");
  sender.join();
}

// A `unique_ptr` compiles and arrives intact only if both `Send` and `Receive` move the value
// rather than copy it.
TEST(Channel, CarriesMoveOnlyValues) {
  Channel<std::unique_ptr<int>> channel;
  std::thread sender([&] { channel.Send(std::make_unique<int>(7)); });
  EXPECT_EQ(*channel.Receive(), 7);
  sender.join();
}

}  // namespace
}  // namespace platform
