// The commands "imgx" (drawing order) and "filter" (colour filter).
#include "stage/order_commands.h"

#include "foundation/text.h"
#include "stage/stage_module.h"
#include "storyscript/word_numbers.h"

namespace {

using C = ScriptCommand;

// The fields of "imgx": the count and the slots, the one to end on top at 0.
struct Order {
  std::vector<int32_t> ids;
};
constexpr auto kOrderFields = C::fields<Order>(C::list<Order>("size", "id", &Order::ids));

// The fields of "filter".
struct Filter {
  int32_t add = 0, sub = 0;
};
constexpr auto kFilterFields =
    C::fields<Filter>(C::field<Filter>("add", &Filter::add), C::field<Filter>("sub", &Filter::sub));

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
  Order order;
  // The last word lands in entry 0, so the first word ends on top.
  for (auto word = words.rbegin(); word != words.rend(); ++word)
    order.ids.push_back(clamp32(int64_t(read_integer(*word)) + 1));
  Param param;
  kOrderFields.Write(param, order);
  context.Emit(param);
}

void ImgxCommand::Execute(Instance&, Param& param) {
  Stage& stage = the_stage();
  stage.FinishActions();
  const Order order = kOrderFields.Read(param);
  if (order.ids.empty()) {
    Action clear;
    clear.order = Action::CLEAR;
    for (int i = 2; i < kImagePorts; ++i) stage.Queue(i, clear);
  }
  for (const int32_t id : order.ids) stage.ListNext(id);
}

void FilterCommand::Compile(Context& context, const Arg& words) {
  const std::string word = words.empty() ? std::string() : words[0];
  Filter filter;
  for (const Tint& tint : kTints) {
    if (!equal_nocase(word, tint.word)) continue;
    filter = {tint.add, tint.sub};
    break;
  }
  Param param;
  kFilterFields.Write(param, filter);
  context.Emit(param);
}

void FilterCommand::Execute(Instance&, Param& param) {
  const Filter filter = kFilterFields.Read(param);
  the_stage().SetFilter(filter.add, filter.sub);
}
