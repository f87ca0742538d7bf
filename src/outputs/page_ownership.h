// Whether a file at the page's name is a status page of ours, which a run
// may read and replace: its head names the program as its generator, and
// it holds the history block.
#ifndef LINEWATCHER_OUTPUTS_PAGE_OWNERSHIP_H_
#define LINEWATCHER_OUTPUTS_PAGE_OWNERSHIP_H_

#include <string_view>

namespace lw {

// The start of the generator's marker; the page writes its version after it.
inline constexpr char kGeneratorMeta[] = "<meta name=\"generator\" content=\"linewatcher";

// A page of ours carries the generator's marker in its head and the history
// block.
bool IsOurPage(std::string_view page);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_PAGE_OWNERSHIP_H_
