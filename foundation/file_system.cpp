// File-system questions, folders, listings and the program's path.
#include "foundation/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/path.h"

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folding only ASCII letters that are characters of their own; in UTF-8
    // every byte of a multibyte character is 0x80 or above, so none folds.
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

std::string folded(std::string text) {
  for (char& c : text) c = fold(c);
  return text;
}

// A folder's names as a lookup needs them, kept while the folder is
// unchanged, so a hub of calls into a big folder lists it once, not on
// every miss.
struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t changed = 0;  // the folder's last-write time, ns
  int64_t status_changed = 0;  // its ctime, ns: no tool can put it back
  uint64_t used = 0;
  struct Entry {
    std::string name;  // on disk
    std::string read;  // its CP932 reading; empty for an ASCII name
  };
  std::vector<Entry> entries;
  size_t name_bytes = 0;  // all it holds, names, keys and nodes
  // Each entry under its name and its CP932 reading, ASCII case folded.
  std::unordered_multimap<std::string, size_t> by_key;
};

// Folders kept, and the most entries and bytes (names, keys and nodes) a
// kept folder may have (a game's script folder has some thousands of short names): a
// folder larger than that is listed on every miss, as it would be without
// this, so hostile folders hold at most some tens of megabytes here.
constexpr size_t kListingsKept = 8;
constexpr size_t kEntriesKept = 50000;
constexpr size_t kNameBytesKept = size_t{8} << 20;
// A folder's time has the kernel's coarse clock: a change this soon after
// the last one may keep its time, so a listing read that soon is not kept.
// Times in whole seconds (FAT keeps 2 s steps) need a wider window.
constexpr int64_t kSettleNs = 100'000'000;
constexpr int64_t kCoarseSettleNs = 3'000'000'000;

std::mutex listings_lock;
std::unordered_map<std::string, Listing> listings;
uint64_t listings_used = 0;
std::atomic<uint64_t> listings_read{0};

int64_t wall_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The bytes a kept entry holds: its name and reading, their folded keys,
// and the entry and map nodes around them.
size_t kept_bytes(const std::string& name, const std::string& read, bool two_keys) {
  constexpr size_t kNode = sizeof(std::string) + sizeof(size_t) + 4 * sizeof(void*);
  return sizeof(Listing::Entry) + (name.size() + read.size()) * 2 + (two_keys ? 2 : 1) * kNode;
}

// Picks among the entries that mean name: the same name comes before one in
// other case; among equals the first in byte order wins.
struct Choice {
  std::string best;
  bool best_exact = false;
  void offer(const std::string& on_disk, const std::string& read, const std::string& name) {
    bool exact = false;
    if (!equal_ignoring_case(on_disk, name)) {
      if (read.empty() || !equal_ignoring_case(read, name)) return;
      exact = read == name;
    }
    if (best.empty() || (exact && !best_exact) || (exact == best_exact && on_disk < best)) {
      best = on_disk;
      best_exact = exact;
    }
  }
};

// Lists folder comparing each name with name as it is read, and fills
// keep while the folder stays within the bound (else keep is emptied and
// nulled, so a folder past it costs what a plain scan does).
bool scan_folder(const std::string& folder, const std::string& name, Choice& choice, Listing*& keep) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  ++listings_read;
  while (dirent* entry = readdir(dir)) {
    std::string on_disk = entry->d_name;
    if (on_disk == "." || on_disk == "..") continue;
    if (!keep) {
      if (equal_ignoring_case(on_disk, name)) choice.offer(on_disk, std::string(), name);
      else if (!ascii(on_disk)) choice.offer(on_disk, cp932_to_utf8(on_disk), name);
      continue;
    }
    std::string read = ascii(on_disk) ? std::string() : cp932_to_utf8(on_disk);
    choice.offer(on_disk, read, name);
    std::string key = folded(on_disk);
    const bool two_keys = !read.empty() && folded(read) != key;
    keep->name_bytes += kept_bytes(on_disk, read, two_keys);
    if (keep->entries.size() >= kEntriesKept || keep->name_bytes > kNameBytesKept) {
      *keep = Listing();
      keep = nullptr;
      continue;
    }
    const size_t index = keep->entries.size();
    if (two_keys) keep->by_key.emplace(folded(read), index);
    keep->by_key.emplace(std::move(key), index);
    keep->entries.push_back({std::move(on_disk), std::move(read)});
  }
  closedir(dir);
  return true;
}

// The entry of folder that name (UTF-8) means: one in other ASCII case, or
// one whose name is CP932 bytes (as unpacked from a Windows archive) that
// read as name. Both readings are tried on every non-ASCII entry, since
// CP932 bytes can be valid UTF-8 too (ﾃｽ is C3 BD).
std::string find_ignoring_case(const std::string& folder, const std::string& name) {
  struct stat st;
  if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  const int64_t changed = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  const int64_t status_changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  const bool coarse = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
  std::lock_guard<std::mutex> hold(listings_lock);
  auto kept = listings.find(folder);
  if (kept != listings.end() &&
      (kept->second.device != st.st_dev || kept->second.inode != st.st_ino || kept->second.changed != changed ||
       kept->second.status_changed != status_changed)) {
    listings.erase(kept);
    kept = listings.end();
  }
  Choice choice;
  if (kept == listings.end()) {
    const bool settled = wall_ns() - std::max(changed, status_changed) >= (coarse ? kCoarseSettleNs : kSettleNs);
    Listing fresh;
    Listing* keep = settled ? &fresh : nullptr;
    if (!scan_folder(folder, name, choice, keep)) return std::string();
    if (keep) {
      if (listings.size() >= kListingsKept) {
        listings.erase(std::min_element(listings.begin(), listings.end(), [](const auto& a, const auto& b) {
          return a.second.used < b.second.used;
        }));
      }
      fresh.device = st.st_dev;
      fresh.inode = st.st_ino;
      fresh.changed = changed;
      fresh.status_changed = status_changed;
      fresh.used = ++listings_used;
      listings.emplace(folder, std::move(fresh));
    }
    return choice.best;
  }
  Listing& listing = kept->second;
  listing.used = ++listings_used;
  const auto [first, last] = listing.by_key.equal_range(folded(name));
  for (auto it = first; it != last; ++it) {
    const Listing::Entry& entry = listing.entries[it->second];
    choice.offer(entry.name, entry.read, name);
  }
  return choice.best;
}

std::string resolve_case(const std::string& path) {
  std::string resolved;
  size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    resolved = "/";
    i = 1;
  }
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(i, end - i);
    std::string candidate = resolved + component;
    if (!component.empty() && component != "." && component != ".." && !exists(candidate)) {
      std::string found = find_ignoring_case(resolved, component);
      if (found.empty()) return resolved + path.substr(i);  // a miss: the rest stays as given
      candidate = resolved + found;
    }
    resolved = candidate;
    if (end == path.size()) break;
    resolved += '/';
    i = end + 1;
  }
  return resolved;
}

// CP932 characters with '*' (any run) and '?' (one character); ASCII letters
// match ignoring case.
bool match(const char* pattern, const char* name) {
  while (*pattern) {
    if (*pattern == '*') {
      while (*pattern == '*') ++pattern;
      if (!*pattern) return true;
      for (const char* n = name;; n += is_lead_byte(static_cast<uint8_t>(*n)) && n[1] ? 2 : 1) {
        if (match(pattern, n)) return true;
        if (!*n) return false;
      }
    }
    if (!*name) return false;
    size_t pn = is_lead_byte(static_cast<uint8_t>(*pattern)) && pattern[1] ? 2 : 1;
    size_t nn = is_lead_byte(static_cast<uint8_t>(*name)) && name[1] ? 2 : 1;
    if (!(*pattern == '?' && pn == 1)) {
      if (pn != nn || fold(pattern[0]) != fold(name[0]) || (pn == 2 && pattern[1] != name[1])) return false;
    }
    pattern += pn;
    name += nn;
  }
  return !*name;
}

struct Entry {
  std::string name;  // CP932
  int64_t time;
};

// The matching files of join_path(directory, pattern), sorted by name.
std::vector<Entry> enumerate(const std::string& directory, const std::string& pattern) {
  std::string joined = join_path(directory, pattern);
  std::string folder = path_directory(joined);
  std::string mask = path_file_name(joined);
  // The common "*.*" also means names without a dot.
  if (mask == "*.*") mask = "*";
  std::vector<Entry> entries;
  if (mask.empty()) return entries;
  std::string sys_folder = folder.empty() ? std::string(".") : system_path(folder);
  DIR* dir = opendir(sys_folder.c_str());
  if (!dir) return entries;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string name = utf8_to_cp932(entry->d_name);
    if (!match(mask.c_str(), name.c_str())) continue;
    struct stat st;
    if (stat((sys_folder + "/" + entry->d_name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    entries.push_back({name, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace

std::string system_path(const std::string& path) {
  std::string utf8 = cp932_to_utf8(path);
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  if (utf8.empty() || exists(utf8)) return utf8;
  return resolve_case(utf8);
}

uint64_t folder_listings_read() { return listings_read; }

std::string name_from_system(const std::string& name) { return names_from_system(name).front(); }

std::vector<std::string> names_from_system(const std::string& name) {
  // Valid UTF-8 is read as UTF-8 (through the escape where CP932 lacks a
  // character: café); bytes that are CP932 and come back as the same bytes
  // are that CP932 name too, or only that; anything else keeps its bytes
  // through the escape. Each reading opens the same file.
  const bool utf8 = valid_utf8(name);
  const bool cp932 = !ascii(name) && utf8_to_cp932(cp932_to_utf8(name)) == name;
  std::vector<std::string> readings;
  if (utf8 || !cp932) readings.push_back(utf8_to_cp932(name));
  if (cp932 && (readings.empty() || readings.front() != name)) readings.push_back(name);
  return readings;
}

bool is_directory(const std::string& path) {
  std::string sys = system_path(strip_trailing_backslash(path));
  struct stat st;
  return !sys.empty() && stat(sys.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool file_exists(const std::string& path) {
  std::string sys = system_path(path);
  struct stat st;
  return !sys.empty() && stat(sys.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool make_directory(const std::string& path) {
  std::string sys = system_path(strip_trailing_backslash(path));
  return !sys.empty() && mkdir(sys.c_str(), 0777) == 0;
}

bool change_directory(const std::string& path) {
  std::string sys = system_path(strip_trailing_backslash(path));
  return !sys.empty() && chdir(sys.c_str()) == 0;
}

void list_files(strings& list, const std::string& directory, const std::string& pattern) {
  for (Entry& e : enumerate(directory, pattern)) list.push_back(std::move(e.name));
}

bool compare_filetime(int64_t a, int64_t b) { return a > b; }

void list_files_by_time(strings& list, const std::string& directory, const std::string& pattern) {
  std::multimap<int64_t, std::string, std::function<bool(int64_t, int64_t)>> by_time(compare_filetime);
  for (Entry& e : enumerate(directory, pattern)) by_time.emplace(e.time, std::move(e.name));
  for (auto& [time, name] : by_time) list.push_back(std::move(name));
}

std::string exe_path() {
  std::string buf(4096, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      break;
    }
    buf.resize(buf.size() * 2);
  }
  std::string path = utf8_to_cp932(buf);
  // Engine paths use '\'; CP932 from the conversion has no '/' trail bytes.
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

bool write_all(int fd, const void* data, size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = ::write(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}
