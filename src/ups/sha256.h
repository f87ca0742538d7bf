// SHA-256 and base64, for the content security policy that names the
// status page's own style by its hash.
#ifndef LINEWATCHER_UPS_SHA256_H_
#define LINEWATCHER_UPS_SHA256_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lw {

std::array<uint8_t, 32> Sha256(std::string_view bytes);

// Standard base64 with "=" padding.
std::string Base64(std::string_view bytes);

}  // namespace lw

#endif  // LINEWATCHER_UPS_SHA256_H_
