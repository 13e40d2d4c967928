// The commands "imgx" (drawing order) and "filter" (colour filter).
#include "stage/order_commands.h"

#include "foundation/text.h"
#include "stage/image_action.h"
#include "storyscript/word_numbers.h"

namespace {

// The fields of "imgx": the count and the slots, the one to end on top at 0.
constexpr ScriptCommand::Number kSize{"size"};
constexpr ScriptCommand::FieldList<int32_t> kIds{"id"};
// The fields of "filter".
constexpr ScriptCommand::Number kAdd{"add"}, kSub{"sub"};

bool equal_nocase(const std::string& a, const char* b) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return i == a.size() && !b[i];
}

struct Tint {
  const char* word;
  int32_t add, sub;
};

const Tint kTints[] = {
    {"夜", 0x33, 0},            // night: bluer
    {"夕", 0x110000, 0x000811},  // evening: redder, less green and blue
    {"闇", 0, 0x444444},         // darkness
};

}  // namespace

void ImgxCommand::Compile(Context& context, const Arg& words) {
  Param param;
  const int32_t count = static_cast<int32_t>(words.size());
  param.Set(kSize, count);
  // The last word lands in entry 0, so the first word ends on top.
  for (int32_t i = 0; i < count; ++i)
    param.Set(kIds[uint32_t(count - 1 - i)], clamp32(int64_t(read_integer(words[size_t(i)])) + 1));
  context.Emit(param);
}

void ImgxCommand::Execute(Instance&, Param& param) {
  finish_all_actions();
  const int32_t size = param.Get(kSize);
  if (size == 0) {
    Action clear;
    clear.order = Action::CLEAR;
    for (int i = 2; i < kImagePorts; ++i) image_actions()[i].queue.push_back(clear);
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(size); ++i) {
    const uint32_t v = static_cast<uint32_t>(param.Get(kIds[i]));
    if (v < uint32_t(kImagePorts)) pending_ports().push_back(&image_ports()[v]);
  }
}

void FilterCommand::Compile(Context& context, const Arg& words) {
  const std::string word = words.empty() ? std::string() : words[0];
  Param param;
  for (const Tint& tint : kTints) {
    if (!equal_nocase(word, tint.word)) continue;
    param.Set(kAdd, tint.add);
    param.Set(kSub, tint.sub);
    break;
  }
  context.Emit(param);
}

void FilterCommand::Execute(Instance&, Param& param) {
  set_color_filter(param.Get(kAdd), param.Get(kSub));
}
