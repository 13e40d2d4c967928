// The view tests' compile context, statements and reference blends.
#include "tests/view/view_fakes.h"

#include <cstring>

#include "foundation/error.h"
#include "graphics/transition_kernels.h"
#include "view/image_view.h"
#include "view/transition_images.h"

namespace viewtest {

void EmitContext::Emit(ScriptCommand::Param& param) {
  Instruction carried;
  // A zero number or empty text leaves the key out, so carries cannot tell a zero from an absent
  // entry.
  for (const auto& [key, any] : param.entries) {
    if (any.number != 0) carried.entries[key].number = any.number;
    if (!any.text.empty()) carried.entries[key].text = any.text;
  }
  // Only the size of param.bytes() is kept; the update command expects 0.
  carried.bytes = param.bytes().size();
  emitted.push_back(carried);
}

void EmitContext::unexpected(const char* what) { ADD_FAILURE() << "the command used " << what; }

std::vector<Instruction> compile(const std::string& command, const ScriptCommand::Arg& words) {
  ScriptCommand* c = find_command(command);
  // An unknown command fails the test and yields no instructions.
  EXPECT_NE(c, nullptr) << command;
  EmitContext context;
  if (c) c->Compile(context, words);
  return context.emitted;
}

void run(const std::string& command, const ScriptCommand::Arg& words) {
  NoInstance instance;
  // Each emitted instruction is executed in turn with its kept entries. NoInstance fails the test
  // on any jump, call, goto or result access.
  for (const Instruction& i : compile(command, words)) {
    ScriptCommand::Param param;
    param.entries = i.entries;
    find_command(command)->Execute(instance, param);
  }
}

std::string compile_error(const std::string& command, const ScriptCommand::Arg& words) {
  try {
    compile(command, words);
  } catch (const std::exception& e) {
    return e.what();
  }
  return std::string();
}

Image reference_blend(int type, int a) {
  Image out;
  // Starting from a copy of from_image gives a full-size target for the kernels; an unknown type
  // returns that copy unblended.
  out.Copy(from_image());
  const TransitionKernels& k = scalar_transition_kernels();
  const uint8_t *f = from_image().Data(), *t = to_image().Data(), *m = mask_image().Data();
  if (type == ImageView::FADE) k.blend_fade(out.Data(), f, t, a, out.Size());
  if (type == ImageView::MASK) k.blend_mask(out.Data(), f, t, m, a, out.Size());
  if (type == ImageView::MASK_SOFT) k.blend_mask_soft(out.Data(), f, t, m, a, out.Size());
  return out;
}

}  // namespace viewtest
