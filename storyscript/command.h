// Story commands: the name hash, the process-wide registry and the framework
// through which every command compiles its statement and executes it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "foundation/memory_stream.h"

// The hash a command or a parameter is stored under in the byte code.
constexpr uint32_t command_hash(const char* name) {
  uint32_t h = 0;
  for (; *name; ++name) h = h * 37 + static_cast<unsigned char>(*name);
  return h;
}
// Hashes up to the first zero byte, as the compiled code and parameters do.
uint32_t command_hash_string(const std::string& name);

class ScriptCommand {
public:
  // The value of one parameter.
  struct Any {
    int32_t number = 0;
    std::string text;
    // Set by Param::Get: lets a test see a field that is written and never read.
    mutable bool read = false;
  };

  template <class T>
  class FieldList;

  // One named parameter of a command, a number (Field<int32_t>) or a text
  // (Field<std::string>), travelling under its name's hash. A command
  // declares each of its fields once, as a constant its Compile and its
  // Execute both name, so a misspelt field does not compile.
  template <class T>
  class Field {
  public:
    consteval explicit Field(const char* name) : hash(command_hash(name)) {}
    uint32_t hash;

  private:
    friend class FieldList<T>;
    constexpr Field(uint32_t h, int) : hash(h) {}
  };
  using Number = Field<int32_t>;
  using Text = Field<std::string>;

  // The fields "<prefix>0", "<prefix>1", ... of a list.
  template <class T>
  class FieldList {
  public:
    consteval explicit FieldList(const char* prefix) : hash(command_hash(prefix)) {}
    constexpr Field<T> operator[](uint32_t i) const {
      char digits[10];
      int n = 0;
      do digits[n++] = char('0' + i % 10);
      while ((i /= 10) != 0);
      uint32_t h = hash;
      while (n > 0) h = h * 37 + static_cast<unsigned char>(digits[--n]);
      return Field<T>(h, 0);
    }

  private:
    uint32_t hash;
  };

  // Raw bytes in the stream, or named entries; only one of the two travels.
  class Param : public buffer_io {
  public:
    void Set(Number field, int32_t value) { entries[field.hash].number = value; }
    void Set(Text field, std::string value) { entries[field.hash].text = std::move(value); }
    // A field never set reads as 0 or "" and is not added.
    int32_t Get(Number field) const;
    const std::string& Get(Text field) const;
    std::map<uint32_t, Any> entries;
  };

  // One member of a command's record S bound to the field it travels in: a
  // number (int32_t, bool) or a text member, or a list behind its count.
  template <class S, class M>
  struct Member {
    using Kind = std::conditional_t<std::is_same_v<M, std::string>, std::string, int32_t>;
    Field<Kind> field;
    M S::*member;
    void Write(Param& param, const S& record) const { param.Set(field, Kind(record.*member)); }
    void Read(const Param& param, S& record) const {
      if constexpr (std::is_same_v<M, bool>)
        record.*member = param.Get(field) != 0;
      else
        record.*member = param.Get(field);
    }
  };
  template <class S, class T>
  struct ListMember {
    Number count;
    FieldList<T> items;
    std::vector<T> S::*member;
    void Write(Param& param, const S& record) const {
      const std::vector<T>& list = record.*member;
      param.Set(count, int32_t(list.size()));
      for (size_t i = 0; i < list.size(); ++i) param.Set(items[uint32_t(i)], list[i]);
    }
    void Read(const Param& param, S& record) const {
      std::vector<T>& list = record.*member;
      const int32_t n = param.Get(count);
      list.clear();
      for (int32_t i = 0; i < n; ++i) list.push_back(param.Get(items[uint32_t(i)]));
    }
  };

  // A command's fields, each listed once with the member of its record S it
  // carries: Compile writes the record with Write, Execute gets it back with
  // Read, so a field cannot be written and then forgotten.
  template <class S, class... Members>
  class Record {
  public:
    constexpr explicit Record(Members... members) : members_(members...) {}
    void Write(Param& param, const S& record) const {
      std::apply([&](const auto&... m) { (m.Write(param, record), ...); }, members_);
    }
    S Read(const Param& param) const {
      S record;
      std::apply([&](const auto&... m) { (m.Read(param, record), ...); }, members_);
      return record;
    }

  private:
    std::tuple<Members...> members_;
  };

  // A record's table, fields<S>(...) over field<S>("name", &S::member) and
  // list<S>("count", "prefix", &S::member); a member of a base of S is S's.
  template <class S, class M, class B>
  static consteval Member<S, M> field(const char* name, M B::*member) {
    return {Field<typename Member<S, M>::Kind>(name), static_cast<M S::*>(member)};
  }
  template <class S, class T, class B>
  static consteval ListMember<S, T> list(const char* count, const char* prefix, std::vector<T> B::*member) {
    return {Number(count), FieldList<T>(prefix), static_cast<std::vector<T> S::*>(member)};
  }
  template <class S, class... Members>
  static constexpr Record<S, Members...> fields(Members... members) {
    return Record<S, Members...>(members...);
  }

  // The statement's words after the command word (text pieces for "").
  class Arg : public std::vector<std::string> {
  public:
    using std::vector<std::string>::vector;
  };

  // The compiler as a command sees it; valid only during Compile.
  class Context {
  public:
    virtual std::string Where() = 0;
    virtual std::string Name() = 0;
    virtual int32_t TextCount() = 0;
    virtual void BeginBlock() = 0;
    virtual void BeginSwitch() = 0;
    virtual void ReadText(std::string& out) = 0;
    virtual void ReadLines(std::vector<std::string>& out) = 0;
    virtual void Emit(Param& param) = 0;

  protected:
    ~Context() = default;
  };

  // The running instance as a command sees it; valid only during Execute.
  // Jump replaces the instance (the host keeps it until the slice ends): it
  // must be the command's last act.
  class Instance {
  public:
    virtual void Jump(const std::string& name) = 0;
    virtual void Call(const std::string& name) = 0;
    virtual void Goto(const std::string& label) = 0;
    virtual void SetResult(int32_t value) = 0;
    virtual int32_t GetResult() = 0;

  protected:
    ~Instance() = default;
  };

  virtual void Compile(Context& context, const Arg& words) = 0;
  virtual void Execute(Instance& instance, Param& param) = 0;
  // True for a command that took no item lines but would with a function of
  // two parameters: a .case right after it was likely meant for its items.
  virtual bool CouldTakeItems() const { return false; }

  // Hash of the name it was last registered under.
  uint32_t hash = 0;

protected:
  // A command lives in its unit's state, or in the registry that keeps it
  // (keep_command, which deletes it as its own type); never through this base.
  ~ScriptCommand() = default;
};

using CommandTable = std::map<uint32_t, ScriptCommand*>;

CommandTable& command_table();
// The first command under a hash stays; a later one is only logged, even the
// same command again: a module registers once per start-up and its exit
// unregisters what it registered.
void register_command(const std::string& name, ScriptCommand* command);
// Removes the command from the hash it was registered under; nothing when
// another command holds that hash or none does.
void unregister_command(const ScriptCommand* command);
// For a unit whose commands are all its state: the registry makes the
// command and keeps it until unregister_kept_command(name), so the unit needs
// no global of its own. Refused as register_command refuses, the command is
// dropped at once.
void keep_command(const std::string& name, ScriptCommand* command, void (*destroy)(ScriptCommand*));
template <class T>
void register_kept_command(const std::string& name) {
  keep_command(name, new T, [](ScriptCommand* command) { delete static_cast<T*>(command); });
}
// Unregisters and destroys the command kept under name; nothing when none is.
void unregister_kept_command(const std::string& name);
ScriptCommand* find_command(const std::string& name);
ScriptCommand* find_command_by_hash(uint32_t hash);
