#include "sender.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace upssim {
namespace {

// Bounds one Pump() so that a fast endless reply cannot starve reading.
constexpr std::size_t kMaxBytesPerPump = 4096;

}  // namespace

std::optional<Clock::time_point> Sender::NextDue() const {
  if (queue_.empty()) return std::nullopt;
  if (!started_) return std::max(queue_.front().not_before, line_free_);
  return due_;
}

Sender::Status Sender::Pump(Clock::time_point now) {
  std::size_t written_now = 0;
  while (!queue_.empty()) {
    Reply& reply = queue_.front();
    const std::size_t size = reply.bytes.size();
    if (!started_) {
      due_ = std::max(reply.not_before, line_free_);
      pos_ = 0;
      started_ = true;
    }
    if (now < due_) return Status::kWaiting;
    if (written_now >= kMaxBytesPerPump) return Status::kWaiting;

    if (pos_ < size) {
      std::size_t end = pos_ + 1;
      if (interval_.count() == 0) {
        end = pos_ < reply.pause_after ? std::min(reply.pause_after, size) : size;
      }
      const ssize_t n = ::write(fd_, reply.bytes.data() + pos_, end - pos_);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
          return Status::kBlocked;
        }
        throw std::system_error(errno, std::generic_category(), "write to pty");
      }
      pos_ += static_cast<std::size_t>(n);
      written_now += static_cast<std::size_t>(n);
      if (pos_ < end) return Status::kBlocked;

      // Keep to the nominal schedule so the rate holds on average; after a
      // long stall, start afresh rather than rush to catch up.
      due_ += interval_;
      if (due_ < now) due_ = now + interval_;
      if (pos_ == reply.pause_after && pos_ < size) due_ += reply.pause;
      if (pos_ < size) continue;
    }

    // The whole reply is out.
    if (reply.hang_up) return Status::kHangUp;
    if (reply.repeat && size > 0) {
      pos_ = 0;
      continue;
    }
    line_free_ = due_;
    queue_.pop_front();
    started_ = false;
  }
  return Status::kIdle;
}

}  // namespace upssim
