#include "platform/file_attributes.h"

namespace lw {

bool IsPlainFile(uint32_t attributes) {
  return attributes != kInvalidAttributes &&
         (attributes & (kAttributeDirectory | kAttributeDevice | kAttributeReparsePoint)) == 0;
}

uint32_t WritableAttributes(uint32_t attributes) {
  const uint32_t writable = attributes & ~kAttributeReadOnly;
  return writable == 0 ? kAttributeNormal : writable;
}

}  // namespace lw
