// Whatever a file at the status page's name holds: the history reader
// keeps at most a week of whole entries, and the page the program writes
// from them holds them again, its block closed by nothing in the data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/page_history.h"
#include "outputs/page_ownership.h"
#include "outputs/status_page.h"
#include "outputs/status_page_html.h"
#include "platform/fake_env.h"
#include "ups/status_reply.h"

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_page_history: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  lw::FakeEnv env;
  const int64_t now = env.unix_seconds;
  const std::vector<lw::HistoryEntry> entries = lw::ReadHistoryBlock(page);
  Require(entries.size() <= lw::kMaxHistoryEntries, "more than a week of entries");
  for (const lw::HistoryEntry& entry : entries) {
    Require(
        entry.reply.empty() || (entry.reply.size() == lw::kStatusReplyLength &&
                                lw::HasStatusReplyLayout(entry.reply) && !entry.port_name.empty()),
        "an entry with a reply of no layout");
    Require(entry.reply.empty() == entry.port_name.empty(), "a port without a reply");
    Require(entry.unix_seconds >= lw::kEarliestHistoryTime &&
                entry.unix_seconds <= lw::kLatestHistoryTime,
            "a time out of the window");
  }
  Require(lw::ReadHistoryBlock(lw::HistoryBlock(entries)) == entries,
          "the block does not read back");

  const std::string html =
      lw::StatusPageHtml(entries, now, [&env](int64_t t) { return env.LocalTimeAt(t); });
  Require(lw::IsOurPage(html), "the page written is not ours");
  Require(lw::ReadHistoryBlock(html) == entries, "the page does not hold its history");
  Require(html.size() <= lw::StatusPage::kMaxPageBytes, "a page larger than a run reads back");
  Require(html.find("<script") == std::string::npos, "a script in the page");
  return 0;
}
