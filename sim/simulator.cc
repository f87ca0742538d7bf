#include "simulator.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

#include "command.h"
#include "faults.h"
#include "line_settings.h"
#include "stop_signals.h"

namespace upssim {
namespace {

using std::chrono::milliseconds;

// The longest poll(); bounds how late a stop signal is noticed.
constexpr milliseconds kMaxWait{50};
// The flow-control byte that stops the other side's output.
constexpr char kXoff = 0x13;
// How long a hangup waits for the other side to read the last bytes.
constexpr milliseconds kReaderGrace{1000};
// How often a line that nobody has open is looked at again; small beside
// the program's 100 ms between its write and its first poll.
constexpr milliseconds kIdleLineWait{5};

}  // namespace

Simulator::Simulator(const Options& options, Pty& pty, Transcript& transcript,
                     Clock::time_point started)
    : options_(options),
      pty_(pty),
      transcript_(transcript),
      started_(started),
      state_(options.readings),
      sender_(pty.master(), options.pacing.byte_interval) {}

void Simulator::Run() {
  while (!StopRequested()) {
    const Sender::Status status = sender_.Pump(Clock::now());
    if (status == Sender::Status::kHangUp) {
      WaitForReader();
      pty_.HangUp();
      return;
    }

    pollfd pfd{pty_.master(), POLLIN, 0};
    Clock::duration wait = kMaxWait;
    if (status == Sender::Status::kBlocked) {
      pfd.events |= POLLOUT;
    } else if (const auto due = sender_.NextDue()) {
      wait = std::clamp<Clock::duration>(*due - Clock::now(), Clock::duration::zero(), kMaxWait);
    }
    // poll() counts whole milliseconds; the remainder is slept off below so
    // that bytes keep their sub-millisecond spacing.
    const auto timeout = std::chrono::duration_cast<milliseconds>(wait);
    const int ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) {
      ReadCommands();
    } else if (ready == 0 && timeout.count() == 0 && wait > Clock::duration::zero()) {
      std::this_thread::sleep_for(wait);
    }
  }
}

void Simulator::ReadCommands() {
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(pty_.master(), buf, sizeof buf);
    if (n > 0) {
      const auto now = Clock::now();
      for (const std::string& command : reader_.Feed({buf, static_cast<std::size_t>(n)})) {
        Handle(command, now);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // EIO: nobody has the line open (the program under test between two
    // opens, or not started yet). poll() keeps reporting the hang-up until
    // the next open, so wait a little instead of spinning.
    std::this_thread::sleep_for(kIdleLineWait);
    return;
  }
}

void Simulator::Handle(std::string_view text, Clock::time_point at) {
  // Read now: whoever set the line may put its old settings back on close.
  transcript_.Record(std::chrono::duration_cast<milliseconds>(at - started_), text,
                     DescribeLine(pty_.master()));
  ++commands_seen_;

  const Faults& faults = options_.faults;
  std::optional<Reply> reply;
  switch (Classify(text)) {
    case Command::kStatus: reply = ShapeStatusReply(state_.StatusReply(), faults); break;
    case Command::kToggleBeeper: state_.ToggleBeeper(); break;
    case Command::kStartTest: state_.SetTest(true); break;
    case Command::kCancelTest: state_.SetTest(false); break;
    case Command::kShutdown: state_.SetShutdown(true); break;
    case Command::kCancelShutdown: state_.SetShutdown(false); break;
    case Command::kIdentity: reply = Reply{.bytes = IdentityReply(options_.nameplate)}; break;
    case Command::kRatings: reply = Reply{.bytes = RatingReply(options_.nameplate)}; break;
    case Command::kUnknown: reply = Reply{.bytes = std::string(text) + '\r'}; break;
  }

  if (faults.silent) reply.reset();
  if (faults.hangup_after && commands_seen_ == *faults.hangup_after) {
    if (!reply) reply.emplace();
    if (reply->bytes.size() > faults.hangup_bytes) reply->bytes.resize(faults.hangup_bytes);
    reply->repeat = false;
    reply->hang_up = true;
  }
  if (faults.xoff_after && commands_seen_ == *faults.xoff_after) {
    // Set now, before the XOFF is on its way: the other side's settings
    // decide what the byte does when it arrives.
    if (!ObeyXoff(pty_.master()))
      throw std::system_error(errno, std::generic_category(), "set IXON");
    if (!reply) reply.emplace();
    reply->bytes += kXoff;
  }
  if (!reply) return;
  reply->not_before = at + faults.late.value_or(options_.pacing.turnaround);
  sender_.Enqueue(std::move(*reply));
}

void Simulator::WaitForReader() {
  // Let the last bytes pass through the pty into the slave's queue first.
  std::this_thread::sleep_for(milliseconds(20));
  const auto give_up = Clock::now() + kReaderGrace;
  while (!StopRequested() && Clock::now() < give_up) {
    const std::optional<int> unread = pty_.UnreadBySlave();
    if (unread == 0) return;
    // Unknown (the look was refused): the grace runs out in full.
    std::this_thread::sleep_for(milliseconds(unread ? 2 : 20));
  }
}

}  // namespace upssim
