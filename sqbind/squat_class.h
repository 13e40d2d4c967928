// Engine classes as Squirrel classes: each instance owns one engine object T,
// made when the class's "constructor" runs and deleted by the release hook
// when Squirrel frees the instance. One native per class dispatches every
// method by the name its closure was registered under; the type tag keeps a
// method from running on an instance of another class.
#pragma once
#include <map>
#include <string>

#include "sqbind/squat.h"

// Each bound type's own tag: the address of a static that belongs to it alone.
template <class T>
SQUserPointer type_tag() {
  static const char tag = 0;
  return const_cast<char*>(&tag);
}

template <class T>
SQInteger release_hook(SQUserPointer object, SQInteger) {
  delete static_cast<T*>(object);
  return 1;
}

template <class T>
class SquatClass {
public:
  // The VM of the current call: index 1 is the instance, arguments from 2.
  class Param : public Squat {
  public:
    explicit Param(HSQUIRRELVM vm) : Squat(vm, false) {}
  };

  using Method = int (*)(T&, Param&);
  using MethodMap = std::map<std::string, Method>;

  static MethodMap& Methods() {
    static MethodMap methods;
    return methods;
  }

  // Binds the class under its name in the root table; methods follow. The
  // stack top is restored when the binder ends.
  class Binder : public Squat {
  public:
    Binder(HSQUIRRELVM vm, const char* name);
    // A null mask with the count SQ_MATCHTYPEMASKSTRING checks nothing.
    void Method(const char* name, typename SquatClass::Method method, const char* mask, SQInteger count);

  private:
    Section section_;
    SQInteger root_ = 0;
    SQInteger class_ = 0;
  };

  static SQInteger Dispatch(HSQUIRRELVM vm);

private:
  static SQInteger Construct(HSQUIRRELVM vm, typename SquatClass::Method method);
};

template <class T>
SquatClass<T>::Binder::Binder(HSQUIRRELVM vm_, const char* name) : Squat(vm_, false), section_(*this) {
  sq_pushroottable(vm);
  root_ = sq_gettop(vm);
  if (SQ_FAILED(sq_newclass(vm, SQFalse))) ReportError("Squat::NewClass");
  class_ = sq_gettop(vm);
  sq_settypetag(vm, class_, type_tag<T>());
  sq_pushstring(vm, name, -1);
  sq_push(vm, class_);
  if (SQ_FAILED(sq_newslot(vm, root_, SQFalse))) ReportError("Squat::Bind");
}

template <class T>
void SquatClass<T>::Binder::Method(const char* name, typename SquatClass::Method method, const char* mask,
                                   SQInteger count) {
  Func(class_, name, Dispatch, mask, count);
  Methods()[name] = method;
}

template <class T>
SQInteger SquatClass<T>::Dispatch(HSQUIRRELVM vm) {
  SQStackInfos si{};
  if (SQ_FAILED(sq_stackinfos(vm, 0, &si)) || !si.funcname) return -1;
  const std::string name = si.funcname;
  const auto it = Methods().find(name);
  if (it == Methods().end()) return -1;
  if (name == "constructor") return Construct(vm, it->second);
  SQUserPointer object = nullptr;
  // Another bound class's instance fails here with "invalid type tag".
  if (SQ_FAILED(sq_getinstanceup(vm, 1, &object, type_tag<T>())) || !object) return -1;
  Param param(vm);
  return it->second(*static_cast<T*>(object), param);
}

template <class T>
SQInteger SquatClass<T>::Construct(HSQUIRRELVM vm, typename SquatClass::Method method) {
  // Only an instance of this class (or a script class derived from it) may
  // receive a T: anything else it held would be deleted, or read, as the
  // wrong type. The class object itself fails here too.
  SQUserPointer old = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, 1, &old, type_tag<T>()))) return -1;
  T* object = new T;  // a Timer starts here, in its own constructor
  sq_setinstanceup(vm, 1, object);
  sq_setreleasehook(vm, 1, release_hook<T>);
  // A constructor run again on a live instance replaces its object.
  delete static_cast<T*>(old);
  // From here the instance owns the object, whatever the method returns.
  Param param(vm);
  return method(*object, param);
}
