// Port lists as they go into a log line: the names the system lists (any
// text at all) joined into one comma form.
// Input: the items' characters one byte each, items parted by 0xFF.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/ups_search.h"

namespace {

using Items = std::vector<std::u16string>;

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_comma_form: %s\n", what);
  std::abort();
}

bool Plain(const std::u16string& item) {
  for (char16_t c : item)
    if (c == u'"' || c == u',' || (c >= 1 && c <= 32)) return false;
  return true;
}

// Reads a comma form back: items parted by ',', a quoted item's doubled
// quotes single again. Nothing when the text is no comma form.
std::optional<Items> ReadBack(const std::u16string& text) {
  Items items;
  if (text.empty()) return items;
  size_t i = 0;
  for (;;) {
    std::u16string item;
    if (i < text.size() && text[i] == u'"') {
      for (++i;; ++i) {
        if (i == text.size()) return std::nullopt;  // no closing quote
        if (text[i] != u'"') {
          item.push_back(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == u'"') {
          item.push_back(u'"');
          ++i;
        } else {
          break;
        }
      }
      ++i;  // the closing quote
      if (i < text.size() && text[i] != u',') return std::nullopt;
    } else {
      for (; i < text.size() && text[i] != u','; ++i) {
        if (text[i] == u'"') return std::nullopt;
        item.push_back(text[i]);
      }
    }
    items.push_back(std::move(item));
    if (i == text.size()) return items;
    ++i;  // the comma
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Items items;
  if (size > 0) {
    items.emplace_back();
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == 0xFF)
        items.emplace_back();
      else
        items.back().push_back(data[i]);
    }
  }

  const std::u16string text = lw::CommaForm(items);

  bool all_plain = true;
  std::u16string joined;
  for (size_t i = 0; i < items.size(); ++i) {
    all_plain = all_plain && Plain(items[i]);
    if (i > 0) joined += u',';
    joined += items[i];
  }
  if (all_plain && !(items.size() == 1 && items[0].empty()))
    Require(text == joined, "plain items are not just joined by commas");

  // The form is unambiguous: it reads back as the very list.
  Require(ReadBack(text) == items, "the comma form does not read back as its list");
  return 0;
}
