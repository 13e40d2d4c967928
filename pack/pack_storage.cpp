// PackStorage: resources from archives and loose folders (see pack_storage.h).
#include "pack/pack_storage.h"

#include <algorithm>

#include "foundation/codepage.h"
#include "foundation/error.h"
#include "foundation/file_stream.h"
#include "foundation/module.h"
#include "foundation/path.h"

namespace {

// A name that stays inside the folder it is looked up in: not absolute, no
// drive, no ".." part. A 0x5C trail byte is no separator.
bool stays_inside(const char* text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  // A leading slash of either kind means an absolute name. An empty name passes, since it has no
  // parts.
  if (p[0] == '/' || p[0] == '\\') return false;
  const uint8_t* part = p;
  for (;; ++p) {
    if (*p == 0 || *p == '/' || *p == '\\') {
      // Only a part that is exactly two dots is refused: "a/../b" fails, while "..a" and "a.."
      // pass.
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*p == 0) return true;
      part = p + 1;
    } else if (*p == ':') {
      // A colon anywhere is refused as a drive.
      return false;
    } else if (is_lead_byte(*p) && p[1] != 0) {
      // A lead byte skips its trail, so a trail byte equal to a slash, backslash or colon counts
      // as text. A lead byte just before the terminator skips nothing.
      ++p;
    }
  }
}

std::unique_ptr<PackStorage> the_store;

}  // namespace

pack_in_cash::pack_in_cash(Buffer& buffer) : memory_in(nullptr, 0) {
  // The bytes are swapped in, not copied; data_ and size_ point at bytes owned here.
  buffer_.Swap(buffer);
  data_ = buffer_.Data();
  size_ = buffer_.Size();
}

PackStorage::~PackStorage() = default;

void PackStorage::AddDirectory(const char* directory) { sources_.push_back({nullptr, directory}); }

bool PackStorage::AddPack(const char* path, const char* key) {
  auto loader = std::make_unique<PackLoader>();
  if (!loader->Open(path, key)) return false;
  // Behind every archive of the same or a higher version, before the folders.
  auto at = sources_.begin();
  // version_comp(new, old) means new > old, so the scan passes every archive of the same or higher
  // version and stops at the first lower one or the first folder. With versions 5 and 3 present, a
  // 4 goes between them and another 3 goes after the old one.
  while (at != sources_.end() && at->archive && !PackLoader::version_comp()(loader.get(), at->archive.get()))
    ++at;
  sources_.insert(at, {std::move(loader), std::string()});
  return true;
}

bool PackStorage::Source::Open(pack_in& out, const char* folder, const char* name) const {
  if (archive) {
    Buffer bytes;
    if (!archive->Find(folder, name, bytes)) return false;
    out.held() = smart_ptr<stream_in>(new pack_in_cash(bytes));
    return true;
  }
  // A folder source opens the file only when the folder is a directory and the file exists in it.
  std::string path = join_path(directory, folder);
  if (!is_directory(path)) return false;
  path = join_path(path, name);
  if (!file_exists(path)) return false;
  out.held() = smart_ptr<stream_in>(new file_in(path));
  return true;
}

bool PackStorage::HasArchives() const {
  return std::any_of(sources_.begin(), sources_.end(), [](const Source& source) { return source.archive != nullptr; });
}

bool PackStorage::InArchives(const char* folder, const char* name) const {
  return std::any_of(sources_.begin(), sources_.end(),
                     [&](const Source& source) { return source.archive && source.archive->Has(folder, name); });
}

bool PackStorage::Open(pack_in& out, const char* folder, const char* name) {
  if (!stays_inside(folder) || !stays_inside(name)) return false;
  // The first source holding the entry wins, so higher versions shadow lower ones and archives
  // shadow folders.
  for (const Source& source : sources_)
    if (source.Open(out, folder, name)) return true;
  return false;
}

bool resource_name_stays_inside(const char* name) { return stays_inside(name); }

bool open_resource(pack_in& out, const char* folder, const char* name, const strings& extensions) {
  PackStorage& store = resource_store();
  // Without an extension, each of extensions is tried in order before the bare name. With one,
  // only the name as given is tried.
  if (path_extension(name).empty()) {
    for (const std::string& extension : extensions)
      if (store.Open(out, folder, change_extension(name, extension).c_str())) return true;
  }
  return store.Open(out, folder, name);
}

// Each run of the unit starts with an empty store.
void resource_store_module_init() { the_store = std::make_unique<PackStorage>(); }

void resource_store_module_exit() {
  the_store.reset();
}

PackStorage& resource_store() {
  return unit_state(the_store, "resource_store");
}
