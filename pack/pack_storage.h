// The resource store: resources by folder and name from the pack archives,
// highest version first, else from loose folders; and the streams it fills.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/file_system.h"
#include "foundation/memory_stream.h"
#include "foundation/module.h"
#include "foundation/protect.h"
#include "foundation/stream.h"
#include "pack/pack_loader.h"

// One archive entry's bytes, owned by the stream; its name is empty.
class pack_in_cash : public memory_in {
public:
  // Takes the buffer's block over; buffer is left empty.
  explicit pack_in_cash(Buffer& buffer);

private:
  Buffer buffer_;
};

// What a lookup fills: a pack_in_cash for an archive entry, a file_in for a
// loose file (named after its file-name part).
class pack_in : public proxy_in {
public:
  ~pack_in() override = default;
};

class PackStorage : copy_protect____::protect {
public:
  PackStorage() = default;
  virtual ~PackStorage();

  // Directories are tried in the order added, each stored unchanged.
  void AddDirectory(const char* directory);
  // False (and nothing kept) when the archive does not open; never raises.
  bool AddPack(const char* path, const char* key);
  // One lookup of exactly this name: every archive, then every directory.
  // A miss leaves out as it was. A folder or name that is absolute or has a
  // ".." part is a miss: names can come from save files.
  bool Open(pack_in& out, const char* folder, const char* name);
  // Whether a lookup asks any archive, for a miss to say where it looked.
  bool HasArchives() const;
  // Whether any archive holds an entry of folder, or (name given) this one:
  // for a miss to say what the archives hold. Reads no entry.
  bool InArchives(const char* folder, const char* name = nullptr) const;

private:
  // An archive, or (with none) a loose folder.
  struct Source {
    std::unique_ptr<PackLoader> archive;
    std::string directory;
    bool Open(pack_in& out, const char* folder, const char* name) const;
  };

  // In the order they are asked: archives from the highest version down
  // (equal versions in the order added), then folders in the order added.
  std::vector<Source> sources_;
};

// False for a folder or name that Open refuses: absolute, with a drive or a
// ".." part.
bool resource_name_stays_inside(const char* name);

// A name without an extension is tried with each extension in list order,
// then bare; a name with one is tried alone. Extensions come without the dot.
bool open_resource(pack_in& out, const char* folder, const char* name, const strings& extensions);

// The program's one store, which open_resource asks: made empty by the
// shell's start-up, filled once, then only looked up.
void resource_store_module_init();
void resource_store_module_exit();
inline constexpr Module kResourceStoreUnit{"resource store", resource_store_module_init,
                                           resource_store_module_exit, 7};
PackStorage& resource_store();
