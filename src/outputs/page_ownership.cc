/*
 * Two plain substring searches decide; the page is not parsed as HTML.
 */
#include "outputs/page_ownership.h"

#include "outputs/page_history.h"

namespace lw {

bool IsOurPage(std::string_view page) {
  const size_t head_end = page.find("</head>");
  const size_t marker = page.find(kGeneratorMeta);
  // With no "</head>", head_end is npos, the largest size_t, so a marker found anywhere passes.
  return marker != std::string_view::npos && marker < head_end &&
         page.find(kHistoryBlockStart) != std::string_view::npos;
}

}  // namespace lw
