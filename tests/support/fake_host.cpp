// The stand-in script host and the recording commands (see fake_host.h).
#include "tests/support/fake_host.h"

#include <cstring>

#include "foundation/error.h"
#include "storyscript/variable_banks.h"
#include "tests/support/log_lines.h"

namespace storytest {

void FakeHost::LoadSource(const char* name, Buffer& out) {
  // The name is logged before the lookup, so a missing source still shows in `loaded` before
  // fatal_error ends the load.
  loaded.push_back(name);
  auto it = sources.find(name);
  if (it == sources.end()) fatal_error("ロードエラー");
  // One byte more than the text; the copy leaves that last byte as Create left it.
  out.Create(int32_t(it->second.size()) + 1);
  std::memcpy(out.Data(), it->second.data(), it->second.size());
}

bool FakeHost::FindConstant(const std::string& name, int32_t& value) {
  auto it = constants.find(name);
  if (it == constants.end()) return false;
  value = it->second;
  return true;
}

bool FakeHost::VarID(const std::string& name, uint32_t& id) {
  // Resolves through the three banks that Var fills.
  return find_variable_id(name, plain, dollar, at, id);
}

void FakeHost::SetVariable(uint32_t id, int32_t value) {
  // Every store is counted, but ids at or past kCells are dropped, and GetVariable answers 0 for
  // them.
  ++stores;
  if (id < kCells) cells[id] = value;
}

int32_t FakeHost::GetVariable(uint32_t id) {
  ++loads;
  return id < kCells ? cells[id] : 0;
}

void FakeHost::Var(const std::string& name, uint32_t id) {
  // The prefix is stripped, so "@x" and "$x" both live under "x" in their own bank; an empty name
  // goes to plain.
  if (!name.empty() && name[0] == '@') at[name.substr(1)] = id;
  else if (!name.empty() && name[0] == '$') dollar[name.substr(1)] = id;
  else plain[name] = id;
}

std::vector<std::string> Record::words() const {
  std::vector<std::string> out;
  for (;;) {
    // The next key is always the count found so far, so lookups run "0", "1", ... and stop at the
    // first missing or empty text, even if later ones exist.
    auto it = entries.find(command_hash_string(std::to_string(out.size())));
    if (it == entries.end() || it->second.text.empty()) return out;
    out.push_back(it->second.text);
  }
}

int32_t Record::number(const std::string& name) const {
  auto it = entries.find(command_hash_string(name));
  return it == entries.end() ? 0 : it->second.number;
}

std::string Record::text(const std::string& name) const {
  auto it = entries.find(command_hash_string(name));
  return it == entries.end() ? std::string() : it->second.text;
}

std::vector<Record>& records() {
  // One list shared by every recording and hook command in the process; reset_test_commands clears
  // it.
  static std::vector<Record> all;
  return all;
}

Record record_of(const std::string& command, ScriptCommand::Param& param) {
  Record r;
  r.command = command;
  r.entries = param.entries;
  // The position is taken before the bytes are copied, so it is where the stream stood when
  // Execute received it.
  r.position = param.tell();
  r.bytes.assign(param.bytes().begin(), param.bytes().end());
  return r;
}

void RecordingCommand::Compile(Context& context, const Arg& words) {
  Param param;
  constexpr FieldList<std::string> kWords{""};
  for (size_t i = 0; i < words.size(); ++i) param.Set(kWords[uint32_t(i)], words[i]);
  // The serial is the context's TextCount, and "rec" leaves out "where", so a "rec" record holds
  // only its words and serial.
  param.Set(Number{"serial"}, context.TextCount());
  if (name_ != "rec") param.Set(Text{"where"}, context.Where());
  context.Emit(param);
}

void RecordingCommand::Execute(Instance&, Param& param) {
  records().push_back(record_of(name_, param));
}

void HookCommand::Compile(Context& context, const Arg& words) {
  // An installed hook replaces the default completely, Emit included, so the statement compiles to
  // nothing unless the hook emits.
  if (compile) return compile(context, words);
  Param param;
  context.Emit(param);
}

void HookCommand::Execute(Instance& instance, Param& param) {
  // The record is made before the hook runs, so it keeps the Param as received and exists even if
  // the hook throws.
  records().push_back(record_of("hook", param));
  if (execute) execute(instance, param);
}

HookCommand& hook() {
  static HookCommand command;
  return command;
}

namespace {
RecordingCommand& test_command(int i) {
  // These four must stay in the same order as kTestCommandNames, since registration pairs them by
  // index.
  static RecordingCommand commands[] = {RecordingCommand("rec"), RecordingCommand(""), RecordingCommand("macro"),
                                        RecordingCommand("mode")};
  return commands[i];
}
const char* const kTestCommandNames[] = {"rec", "", "macro", "mode"};
bool test_commands_registered = false;
}  // namespace

void reset_test_commands() {
  // The flag keeps a second call from registering again; the clearing below happens on every call.
  if (!test_commands_registered) {
    test_commands_registered = true;
    for (int i = 0; i < 4; ++i) register_command(kTestCommandNames[i], &test_command(i));
    register_command("hook", &hook());
  }
  records().clear();
  hook().compile = nullptr;
  hook().execute = nullptr;
  hook().could_take_items = false;
}

void remove_test_commands() {
  // Clearing the flag lets the next reset_test_commands register them again.
  if (!test_commands_registered) return;
  test_commands_registered = false;
  for (int i = 0; i < 4; ++i) unregister_command(&test_command(i));
  unregister_command(&hook());
}

std::string message_of(const std::function<void()>& f) {
  // Only std::exception and its subclasses are caught; anything else thrown propagates to the
  // test.
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

std::vector<std::string> log_messages() { return test::logged_messages(); }

}  // namespace storytest
