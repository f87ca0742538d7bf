// The banner and the usage text, printed straight to standard output.
#ifndef LINEWATCHER_APP_USAGE_TEXT_H_
#define LINEWATCHER_APP_USAGE_TEXT_H_

#include <string>
#include <vector>

namespace lw {

const std::vector<std::u16string>& BannerLines();  // 3 lines
const std::vector<std::u16string>& UsageLines();   // 21 lines

}  // namespace lw

#endif  // LINEWATCHER_APP_USAGE_TEXT_H_
