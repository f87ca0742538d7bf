/*
 * Converts between UTF-16 strings and the bytes of a codeset, through iconv unless the codec
 * counts as UTF-8, when ToUtf8 and FromUtf8 do the work. Convert is the loop around iconv and
 * handles UTF-16 as little-endian bytes, which ToUtf16Le and FromUtf16Le pack and unpack. The
 * encoders and decoders differ in the substitute they pass it: text gets a replacement, names an
 * escape that can be undone.
 */
#include "platform/locale_codec.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>

#include "platform/text.h"

namespace lw {
namespace {

// What goes out in place of input iconv cannot convert, and how much
// input that stands for.
struct Substitute {
  std::string bytes;
  size_t skip;
};

// Runs `in` through iconv; at each stretch it cannot convert (invalid,
// unconvertible or cut short) `substitute` says what to put out and how
// far to skip.
template <typename SubstituteFn>
std::string Convert(const char* from, const char* to, std::string in, SubstituteFn substitute) {
  iconv_t cd = iconv_open(to, from);
  // A codeset iconv does not know gives an empty string, just as empty input does.
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out;
  char* src = in.data();
  size_t src_left = in.size();
  char buffer[512];
  while (src_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    // E2BIG only means that buffer is full: src and src_left have moved on, so the next round
    // continues there. Other errors leave src at the offending input, with the output before it
    // already appended.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      const Substitute s = substitute(src, src_left);
      out += s.bytes;
      src += s.skip;
      // A skip of 0 would repeat the same error forever, and one above src_left would wrap the
      // count.
      src_left -= s.skip;
    }
  }
  iconv_close(cd);
  return out;
}

std::string ToUtf16Le(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) out.push_back(char(c & 0xFF)), out.push_back(char(c >> 8));
  return out;
}

std::u16string FromUtf16Le(const std::string& bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  // An odd last byte has no partner and is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        static_cast<unsigned char>(bytes[i + 1]) << 8));
  return out;
}

char16_t UnitAt(const char* p) {
  return static_cast<char16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                      << 8);
}

// A character the codeset cannot hold: '?' for it, a surrogate pair
// counting as one character.
Substitute Unencodable(const char* p, size_t left) {
  const char16_t unit = UnitAt(p);
  // U+1F600 is D83D DE00, so 4 bytes are skipped for one '?'; a lone half skips 2.
  const bool pair = unit >= 0xD800 && unit <= 0xDBFF && left >= 4 && UnitAt(p + 2) >= 0xDC00 &&
                    UnitAt(p + 2) <= 0xDFFF;
  return {"?", std::min<size_t>(pair ? 4 : 2, left)};
}

}  // namespace

LocaleCodec::LocaleCodec(std::string_view codeset) {
  std::string name(codeset);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  utf8_ = name.empty() || name == "UTF-8" || name == "UTF8" || name == "ANSI_X3.4-1968" ||
          name == "ASCII" || name == "US-ASCII";
  if (!utf8_) codeset_ = codeset;
}

std::string LocaleCodec::Encode(std::u16string_view text) const {
  if (utf8_) return ToUtf8(text);
  return Convert("UTF-16LE", codeset_.c_str(), ToUtf16Le(text), Unencodable);
}

std::u16string LocaleCodec::Decode(std::string_view bytes) const {
  if (utf8_) return FromUtf8(bytes);
  return FromUtf16Le(
      Convert(codeset_.c_str(), "UTF-16LE", std::string(bytes), [](const char*, size_t) {
        return Substitute{"\xFD\xFF", 1};
      }));
}

std::string LocaleCodec::EncodeName(std::u16string_view name) const {
  if (utf8_) return ToUtf8(name, Utf8Mode::kName);
  return Convert("UTF-16LE", codeset_.c_str(), ToUtf16Le(name), [](const char* p, size_t left) {
    const char16_t unit = UnitAt(p);
    // U+DCE9 goes out as the byte E9, and its 2 input bytes are skipped.
    if (unit >= 0xDC80 && unit <= 0xDCFF) return Substitute{std::string(1, char(unit & 0xFF)), 2};
    return Unencodable(p, left);
  });
}

std::u16string LocaleCodec::DecodeName(std::string_view bytes) const {
  if (utf8_) return FromUtf8(bytes, Utf8Mode::kName);
  return FromUtf16Le(
      Convert(codeset_.c_str(), "UTF-16LE", std::string(bytes), [](const char* p, size_t) {
        // An ASCII byte stands for itself; any other
        // becomes its escape, U+DC00 + the byte.
        const unsigned char b = static_cast<unsigned char>(*p);
        const char high = b < 0x80 ? '\0' : '\xDC';
        // Byte E9 becomes E9 DC, the unit U+DCE9. The list form keeps a zero high byte, where a C
        // string would end.
        return Substitute{std::string{char(b), high}, 1};
      }));
}

const LocaleCodec& UserLocaleCodec() {
  static const LocaleCodec codec([] {
    // Must come before nl_langinfo, which reports the codeset of the locale now in force.
    setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    return std::string(codeset ? codeset : "");
  }());
  return codec;
}

}  // namespace lw
