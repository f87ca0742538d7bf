// Base64, for the content security policy that names the status page's
// own style by its hash.
#ifndef LINEWATCHER_OUTPUTS_BASE64_H_
#define LINEWATCHER_OUTPUTS_BASE64_H_

#include <string>
#include <string_view>

namespace lw {

// Standard base64 with "=" padding.
std::string Base64(std::string_view bytes);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_BASE64_H_
