// Arbitrary format strings over a fixed set of values: no crash and bounded output.
// Input: format string, NUL, then one byte per value choosing its type.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sqstdformat.h"

namespace {

class Args : public sqstd::FormatArgs {
public:
  explicit Args(std::string kinds) : kinds_(std::move(kinds)) {}
  size_t count() const override { return kinds_.size(); }
  bool integer(size_t i, SQInteger& out) const override {
    if (kinds_[i] % 3 == 2) return false;
    out = kinds_[i] % 3 == 0 ? -2147483647 - 1 : static_cast<SQInteger>(static_cast<unsigned char>(kinds_[i]) * 7919);
    return true;
  }
  bool real(size_t i, SQFloat& out) const override {
    if (kinds_[i] % 3 == 2) return false;
    out = kinds_[i] % 3 == 0 ? 3.4e38f : -1.5e-38f;
    return true;
  }
  bool string(size_t i, std::string& out) const override {
    if (kinds_[i] % 3 != 2) return false;
    out.assign(static_cast<unsigned char>(kinds_[i]), 'x');
    return true;
  }

private:
  std::string kinds_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string fmt = input.substr(0, split);
  std::string kinds = split == std::string::npos ? std::string() : input.substr(split + 1);
  std::string out;
  if (sqstd::format(fmt.data(), fmt.size(), Args(kinds), out) == nullptr) {
    // Each conversion is at most a few hundred bytes; the rest is copied text.
    if (out.size() > fmt.size() + 400 * (kinds.size() + 1)) std::abort();
  }
  return 0;
}
