// Text in the codeset of the user's locale (POSIX), in two flavours.
//
// Text for people (files, the console) is converted as well as the
// codeset allows. Names the system hands over or takes back (argv, paths,
// device names) are bytes that need not be valid in the codeset: each byte
// that does not decode becomes a lone low surrogate U+DC80..U+DCFF, which
// encodes back to that very byte, so a name always round-trips.
#ifndef LINEWATCHER_PLATFORM_LOCALE_CODEC_H_
#define LINEWATCHER_PLATFORM_LOCALE_CODEC_H_

#include <string>
#include <string_view>

namespace lw {

class LocaleCodec {
 public:
  // `codeset` as nl_langinfo(CODESET) gives it; empty or plain ASCII
  // counts as UTF-8, since the messages are Russian.
  explicit LocaleCodec(std::string_view codeset);

  bool utf8() const { return utf8_; }

  // A character the codeset cannot hold becomes '?'; a byte that is not
  // valid in it becomes U+FFFD.
  std::string Encode(std::u16string_view text) const;
  std::u16string Decode(std::string_view bytes) const;

  // Byte-exact: EncodeName(DecodeName(b)) == b for any bytes b.
  std::string EncodeName(std::u16string_view name) const;
  std::u16string DecodeName(std::string_view bytes) const;

 private:
  bool utf8_ = true;
  std::string codeset_;
};

// The codec of the locale the environment names (LANG, LC_ALL, ...). The
// first call sets the process's locale from the environment.
const LocaleCodec& UserLocaleCodec();

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_LOCALE_CODEC_H_
