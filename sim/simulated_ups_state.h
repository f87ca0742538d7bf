// What the simulated UPS knows about itself and how it words its answers.
#ifndef LINEWATCHER_SIM_SIMULATED_UPS_STATE_H_
#define LINEWATCHER_SIM_SIMULATED_UPS_STATE_H_

#include <cstddef>
#include <string>
#include <utility>

namespace upssim {

// The measured values of the status reply, each kept exactly as it goes on
// the wire. The option parser guarantees the widths below, which add up to
// the 47-byte status reply.
struct Readings {
  static constexpr std::size_t kVoltageWidth = 5;
  static constexpr std::size_t kLoadWidth = 3;
  static constexpr std::size_t kShortWidth = 4;  // frequency, battery, temperature
  static constexpr std::size_t kBitsWidth = 8;

  std::string input_voltage = "220.5";
  std::string input_fault_voltage = "000.0";
  std::string output_voltage = "220.5";
  std::string load = "012";
  std::string frequency = "50.0";
  std::string battery_voltage = "13.6";
  std::string temperature = "30.0";
  std::string bits = "00001001";  // b7 first, b0 last
};

// Identity and ratings, answered to "I" and "F".
struct Nameplate {
  static constexpr std::size_t kMakerWidth = 15;
  static constexpr std::size_t kModelWidth = 10;
  static constexpr std::size_t kVersionWidth = 10;

  std::string maker = "SIMULATED UPS";
  std::string model = "LW-1000";
  std::string version = "1.0";
  std::string rated_voltage = "220.0";
  std::string rated_current = "004";
  std::string rated_battery = "12.00";
  std::string rated_frequency = "50.0";
};

// The readings plus the three status bits that commands change.
class UpsState {
 public:
  explicit UpsState(Readings readings) : readings_(std::move(readings)) {}

  // "(" and the eight fields separated by blanks, then CR.
  std::string StatusReply() const;

  void ToggleBeeper();
  void SetShutdown(bool on) { Bit(1) = on ? '1' : '0'; }
  void SetTest(bool on) { Bit(2) = on ? '1' : '0'; }

 private:
  // Bit n counts from the right end of the bit field.
  char& Bit(std::size_t n) { return readings_.bits[readings_.bits.size() - 1 - n]; }

  Readings readings_;
};

// "#" maker model version CR, each padded with blanks or cut to its width.
std::string IdentityReply(const Nameplate& plate);

// "#" voltage current battery frequency CR, values as given.
std::string RatingReply(const Nameplate& plate);

}  // namespace upssim

#endif  // LINEWATCHER_SIM_SIMULATED_UPS_STATE_H_
