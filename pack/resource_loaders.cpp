// The text resource loader (see resource_loaders.h).
#include "pack/resource_loaders.h"

#include <cstring>

#include "foundation/text.h"
#include "pack/pack_storage.h"

bool load_text_resource(std::string& out, const char* folder, const char* name) {
  pack_in in;
  if (!open_resource(in, folder, name, strings{"txt"})) return false;
  const int32_t size = in.size() > 0 ? in.size() : 0;
  // Bytes a short read does not deliver stay zero, and so end the text there.
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), size);
  out.assign(bytes.data(), strnlen(bytes.data(), bytes.size()));
  return true;
}
