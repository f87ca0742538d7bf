// syslog: ident "linewatcher", facility daemon, the priority of the
// event's level, and the event's ID at the start of its text, so that
// journald and rsyslog file it as any daemon's message. The text goes in
// UTF-8, as both of them keep it, whatever the locale's codeset.
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>

#include <cstring>
#include <string>

#include "platform/fd.h"
#include "platform/system_log.h"
#include "platform/text.h"

namespace lw {
namespace {

// Where the C library sends its messages.
constexpr char kSyslogSocket[] = "/dev/log";

// syslog(3) never tells of a message it could not hand over, so whether
// anything takes messages at the socket is asked first, the way the C
// library connects: as a datagram socket, else as a stream.
bool SyslogListens() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, kSyslogSocket, sizeof kSyslogSocket);
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    const Fd fd(socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
    if (fd.valid() &&
        connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      return true;
  }
  return false;
}

int PriorityOf(SystemEvent::Level level) {
  switch (level) {
    case SystemEvent::Level::kError: return LOG_ERR;
    case SystemEvent::Level::kWarning: return LOG_WARNING;
    case SystemEvent::Level::kInformation: break;
  }
  return LOG_INFO;
}

}  // namespace

bool ReportToSystemLog(const SystemEvent& event) {
  if (!SyslogListens()) return false;
  static const std::string ident = ToUtf8(kSystemEventSource);  // openlog keeps the pointer
  const std::string message = ToUtf8(DecimalText(event.id) + u" " + event.text);
  openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
  syslog(PriorityOf(event.level), "%s", message.c_str());
  closelog();
  return true;
}

}  // namespace lw
