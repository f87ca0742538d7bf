#include "line_settings.h"

#include <termios.h>

namespace upssim {
namespace {

struct Speed {
  speed_t code;
  const char* bits_per_second;
};

constexpr Speed kSpeeds[] = {
    {B0, "0"},           {B50, "50"},         {B75, "75"},         {B110, "110"},
    {B134, "134"},       {B150, "150"},       {B200, "200"},       {B300, "300"},
    {B600, "600"},       {B1200, "1200"},     {B1800, "1800"},     {B2400, "2400"},
    {B4800, "4800"},     {B9600, "9600"},     {B19200, "19200"},   {B38400, "38400"},
    {B57600, "57600"},   {B115200, "115200"}, {B230400, "230400"}, {B460800, "460800"},
    {B921600, "921600"},
};

std::string SpeedText(speed_t code) {
  for (const Speed& s : kSpeeds) {
    if (s.code == code) return s.bits_per_second;
  }
  return "?";
}

char DataBits(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5: return '5';
    case CS6: return '6';
    case CS7: return '7';
    default: return '8';
  }
}

char Parity(tcflag_t cflag) {
  if (!(cflag & PARENB)) return 'N';
  return (cflag & PARODD) ? 'O' : 'E';
}

}  // namespace

std::string DescribeLine(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return "?";
  std::string text = SpeedText(::cfgetospeed(&tio));
  text += ' ';
  text += DataBits(tio.c_cflag);
  text += Parity(tio.c_cflag);
  text += (tio.c_cflag & CSTOPB) ? '2' : '1';
  return text;
}

bool ObeyXoff(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  tio.c_iflag |= IXON;
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace upssim
