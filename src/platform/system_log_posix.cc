// syslog: ident "linewatcher", facility daemon, the priority of the
// event's level, and the event's ID at the start of its text, so that
// journald and rsyslog file it as any daemon's message. The text goes in
// UTF-8, as both of them keep it, whatever the locale's codeset.
//
// The message is sent to /dev/log by the program itself, in the C
// library's format, rather than through syslog(3): a daemon that has
// stopped reading (rsyslog on a full disk, syslog-ng behind on a stream
// socket) would hold syslog(3) for ever, and the run with it, before its
// end line and last saves and with the run's lock held.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/fd.h"
#include "platform/io_posix.h"
#include "platform/system_log.h"
#include "platform/text.h"

namespace lw {
namespace {

// Where the C library sends its messages.
constexpr char kSyslogSocket[] = "/dev/log";
// The most that handing over one message may take.
constexpr int64_t kSyslogWaitMs = 1000;

int PriorityOf(SystemEvent::Level level) {
  switch (level) {
    case SystemEvent::Level::kError: return LOG_ERR;
    case SystemEvent::Level::kWarning: return LOG_WARNING;
    case SystemEvent::Level::kInformation: break;
  }
  return LOG_INFO;
}

// "<PRI>Mmm dd hh:mm:ss linewatcher[PID]: TEXT", as syslog(3) writes it:
// the month's name in English, the day padded with a blank, local time.
std::string SyslogLine(int priority, const std::string& text) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char head[64];
  snprintf(head, sizeof head, "<%d>%s %2d %02d:%02d:%02d ", LOG_DAEMON | priority,
           kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return head + ToUtf8(kSystemEventSource) + "[" + std::to_string(getpid()) + "]: " + text;
}

// Waits until `fd` may be written, up to `deadline` on the monotonic clock.
bool WaitWritable(int fd, int64_t deadline) {
  for (;;) {
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// A socket of `type` connected to `address`, without blocking: a stream
// listener that no longer accepts has its backlog full, where a blocking
// connect would wait for ever. Tried again until `deadline`.
Fd Connected(int type, const sockaddr_un& address, int64_t deadline) {
  for (;;) {
    Fd fd(socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return Fd();
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      return fd;
    if (errno != EAGAIN || MonotonicMs() >= deadline) return Fd();
    poll(nullptr, 0, 20);
  }
}

// Hands `message` over to the socket at `path`: as one datagram, or on a
// stream socket with a NUL after it, as the C library frames it. False
// when nothing listens there or it takes past `deadline`.
bool SendSyslogMessage(const char* path, const std::string& message, int64_t deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    const Fd fd = Connected(type, address, deadline);
    if (!fd.valid()) continue;
    const std::string bytes = type == SOCK_STREAM ? message + '\0' : message;
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(fd.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        // A datagram goes whole or not at all.
        sent += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == ENOBUFS)) {
        if (!WaitWritable(fd.get(), deadline)) return false;
      } else {
        return false;
      }
    }
    return true;
  }
  return false;
}

}  // namespace

bool ReportToSystemLog(const SystemEvent& event) {
  const std::string text = ToUtf8(DecimalText(event.id) + u" " + event.text);
  return SendSyslogMessage(kSyslogSocket, SyslogLine(PriorityOf(event.level), text),
                           MonotonicMs() + kSyslogWaitMs);
}

}  // namespace lw
