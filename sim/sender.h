// Sends replies over the line the way a slow serial UPS does: one byte at a
// time at a fixed interval, each reply no earlier than its start time.
#ifndef LINEWATCHER_SIM_SENDER_H_
#define LINEWATCHER_SIM_SENDER_H_

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace upssim {

using Clock = std::chrono::steady_clock;

struct Reply {
  static constexpr std::size_t kNoPause = static_cast<std::size_t>(-1);

  std::string bytes;
  Clock::time_point not_before{};
  // After this many bytes, hold back the rest for `pause`.
  std::size_t pause_after = kNoPause;
  Clock::duration pause{};
  // Start over when done, for as long as the simulator runs.
  bool repeat = false;
  // Drop the line once this reply is out.
  bool hang_up = false;
};

class Sender {
 public:
  enum class Status {
    kIdle,     // nothing queued
    kWaiting,  // the next byte is due at NextDue()
    kBlocked,  // the line took no more; wait until it is writable
    kHangUp,   // a reply marked hang_up has gone out
  };

  // `fd` is non-blocking. With a zero interval, each reply (or each part
  // around its pause) is written at once.
  Sender(int fd, std::chrono::microseconds byte_interval) : fd_(fd), interval_(byte_interval) {}

  void Enqueue(Reply reply) { queue_.push_back(std::move(reply)); }

  // When the next write is due; nothing while the queue is empty.
  std::optional<Clock::time_point> NextDue() const;

  // Writes whatever is due by `now`. Throws std::system_error if the line
  // fails.
  Status Pump(Clock::time_point now);

 private:
  int fd_;
  std::chrono::microseconds interval_;
  std::deque<Reply> queue_;
  bool started_ = false;  // the front reply has its start time fixed
  std::size_t pos_ = 0;   // bytes of the front reply already written
  Clock::time_point due_{};
  // A reply never begins before the byte interval after the previous one.
  Clock::time_point line_free_{};
};

}  // namespace upssim

#endif  // LINEWATCHER_SIM_SENDER_H_
