/*
 * Runs IsOurPage over a page built by StatusPageHtml and over small hand-made texts that lack one
 * of the two parts or hold the marker outside the head.
 */
#include "outputs/page_ownership.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "outputs/page_history.h"
#include "outputs/status_page_html.h"
#include "platform/fake_env.h"

namespace lw {
namespace {

TEST(IsOurPage, OnlyAPageWithTheMarkerInItsHeadAndTheBlockIsOurs) {
  FakeEnv env;
  const std::string ours = StatusPageHtml(
      {HistoryEntry{1364979907, u"COM3", u"(220.5 000.0 220.5 012 50.0 13.6 30.0 00001001\r"}},
      1364990000, [&env](int64_t t) { return env.LocalTimeAt(t); });
  const std::string block = std::string(kHistoryBlockStart) + "1\n-->";
  const std::string meta = "<meta name=\"generator\" content=\"linewatcher 0.1\">";
  // The second case cuts the page just before "</head>", so it expects StatusPageHtml to have put
  // both the marker and the block ahead of that point.
  const std::pair<std::string, bool> cases[] = {
      {ours, true},
      {ours.substr(0, ours.find("</head>") - 1), true},  // cut, yet with both
      {"<head>" + meta + block + "</head>", true},
      {"<head>" + meta + "</head>", false},
      {"<head></head><body>" + meta + block, false},
      {"<head>" + block + "</head>", false},
      {"<html><head><meta name=\"generator\" content=\"other\"></head>" + block, false},
      {"plain text", false},
  };
  // The cases have no names, so a failure prints the page itself.
  for (const auto& [page, is_ours] : cases) EXPECT_EQ(IsOurPage(page), is_ours) << page;
}

}  // namespace
}  // namespace lw
