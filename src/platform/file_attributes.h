// What a file's attribute bits (GetFileAttributesW, which never follows a
// link) say about whether a save may clear the entry away. Plain numbers,
// so the decision is tested on every build.
#ifndef LINEWATCHER_PLATFORM_FILE_ATTRIBUTES_H_
#define LINEWATCHER_PLATFORM_FILE_ATTRIBUTES_H_

#include <cstdint>

namespace lw {

// The FILE_ATTRIBUTE_* bits that matter here, and the "nothing found"
// answer, as Windows defines them.
inline constexpr uint32_t kAttributeReadOnly = 0x1;
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeDevice = 0x40;
inline constexpr uint32_t kAttributeNormal = 0x80;
inline constexpr uint32_t kAttributeReparsePoint = 0x400;
inline constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;

// A plain file: found, and neither a directory, a device nor a reparse
// point (a symbolic link or a junction, whatever it points to).
bool IsPlainFile(uint32_t attributes);

// The attributes that make a read-only file writable, the others kept; a
// file left with none is "normal", the one value that stands for none.
uint32_t WritableAttributes(uint32_t attributes);

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_FILE_ATTRIBUTES_H_
