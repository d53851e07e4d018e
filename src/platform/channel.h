// A one-shot rendezvous channel: one thread hands exactly one value to another.
//
// Send blocks until the receiver has taken the value; Receive blocks until a value is sent.
// There is no buffer and no closing. Each side is called once per channel; the channel must
// outlive both calls.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

template <class T>
class Channel {
 public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  void Send(T value) {
    std::unique_lock lock(mutex_);
    slot_.emplace(std::move(value));
    changed_.notify_all();
    changed_.wait(lock, [this] { return taken_; });
  }

  T Receive() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return slot_.has_value(); });
    T value = std::move(*slot_);
    slot_.reset();
    taken_ = true;
    changed_.notify_all();
    return value;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<T> slot_;
  bool taken_ = false;
};

}  // namespace platform
