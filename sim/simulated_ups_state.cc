#include "simulated_ups_state.h"

#include <string_view>

namespace upssim {
namespace {

std::string Fit(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace

std::string UpsState::StatusReply() const {
  const Readings& r = readings_;
  return "(" + r.input_voltage + ' ' + r.input_fault_voltage + ' ' + r.output_voltage + ' ' +
         r.load + ' ' + r.frequency + ' ' + r.battery_voltage + ' ' + r.temperature + ' ' + r.bits +
         '\r';
}

void UpsState::ToggleBeeper() {
  char& beeper = Bit(0);
  beeper = beeper == '1' ? '0' : '1';
}

std::string IdentityReply(const Nameplate& plate) {
  return "#" + Fit(plate.maker, Nameplate::kMakerWidth) + ' ' +
         Fit(plate.model, Nameplate::kModelWidth) + ' ' +
         Fit(plate.version, Nameplate::kVersionWidth) + '\r';
}

std::string RatingReply(const Nameplate& plate) {
  return "#" + plate.rated_voltage + ' ' + plate.rated_current + ' ' + plate.rated_battery + ' ' +
         plate.rated_frequency + '\r';
}

}  // namespace upssim
