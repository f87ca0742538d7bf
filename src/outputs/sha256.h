// SHA-256, for the content security policy that names the status page's
// own style by its hash.
#ifndef LINEWATCHER_OUTPUTS_SHA256_H_
#define LINEWATCHER_OUTPUTS_SHA256_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace lw {

std::array<uint8_t, 32> Sha256(std::string_view bytes);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_SHA256_H_
