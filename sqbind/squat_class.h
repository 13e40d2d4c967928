// Engine classes as Squirrel classes: each instance owns one engine object T,
// made when the class's "constructor" runs and deleted by the release hook
// when Squirrel frees the instance. One native per class dispatches every
// method, each closure carrying its method as a free variable, so the VM
// holds the methods and nothing outlives it; the type tag keeps a method from
// running on an instance of another class.
#pragma once
#include <cstring>
#include <string>

#include "sqbind/script_memory.h"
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

// The T of the instance at idx, when it is an instance of T's class or of a
// script class derived from it and holds one; null otherwise (the VM's last
// error then says why).
template <class T>
T* instance_object(HSQUIRRELVM vm, SQInteger idx) {
  SQUserPointer object = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, idx, &object, type_tag<T>()))) return nullptr;
  return static_cast<T*>(object);
}

// A constructor's first step: the instance at index 1 gets a new T that it
// owns from here on. Only an instance of T's class (or of a script class
// derived from it) may receive one: anything else it held would be deleted,
// or read, as the wrong type, so it gives null; the class object itself fails
// too. A constructor run again on a live instance replaces its object.
template <class T>
T* attach_new_object(HSQUIRRELVM vm) {
  SQUserPointer old = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, 1, &old, type_tag<T>()))) return nullptr;
  T* object = new T;
  sq_setinstanceup(vm, 1, object);
  sq_setreleasehook(vm, 1, release_hook<T>);
  delete static_cast<T*>(old);
  return object;
}

// A new class carrying tag, bound under its name in the root table; natives
// follow. The stack top is restored when the binder ends.
class ClassBinder : public Squat {
public:
  ClassBinder(HSQUIRRELVM vm, const char* name, SQUserPointer tag) : Squat(vm, false), section_(*this) {
    sq_pushroottable(vm);
    root_ = sq_gettop(vm);
    if (SQ_FAILED(sq_newclass(vm, SQFalse))) ReportError("Squat::NewClass");
    class_ = sq_gettop(vm);
    sq_settypetag(vm, class_, tag);
    sq_pushstring(vm, name, -1);
    sq_push(vm, class_);
    if (SQ_FAILED(sq_newslot(vm, root_, SQFalse))) ReportError("Squat::Bind");
  }
  // A null mask with the count SQ_MATCHTYPEMASKSTRING checks nothing.
  void Native(const char* name, SQFUNCTION fn, const char* mask = nullptr,
              SQInteger count = SQ_MATCHTYPEMASKSTRING) {
    Func(class_, name, fn, mask, count);
  }
  // The same with size bytes kept in the closure (as userdata), which the
  // native finds on top of its stack, above its arguments.
  void NativeWith(const char* name, SQFUNCTION fn, const void* bytes, size_t size, const char* mask,
                  SQInteger count) {
    sq_pushstring(vm, name, -1);
    std::memcpy(sq_newuserdata(vm, static_cast<SQUnsignedInteger>(size)), bytes, size);
    sq_newclosure(vm, fn, 1);
    sq_setnativeclosurename(vm, -1, name);
    sq_setparamscheck(vm, count, mask);
    if (SQ_FAILED(sq_newslot(vm, class_, SQFalse))) ReportError("Squat::Func");
  }

private:
  Section section_;
  SQInteger root_ = 0;
  SQInteger class_ = 0;
};

template <class T>
class SquatClass {
public:
  // The VM of the current call: index 1 is the instance, arguments from 2.
  class Param : public Squat {
  public:
    explicit Param(HSQUIRRELVM vm) : Squat(vm, false) {}
  };

  using Method = int (*)(T&, Param&);

  // Binds the class under its name in the root table; methods follow.
  class Binder : public ClassBinder {
  public:
    Binder(HSQUIRRELVM vm, const char* name) : ClassBinder(vm, name, type_tag<T>()) {}
    // A null mask with the count SQ_MATCHTYPEMASKSTRING checks nothing.
    void Method(const char* name, typename SquatClass::Method method, const char* mask, SQInteger count) {
      const bool constructor = std::strcmp(name, "constructor") == 0;
      NativeWith(name, constructor ? Construct : Dispatch, &method, sizeof method, mask, count);
    }
  };

  static SQInteger Dispatch(HSQUIRRELVM vm);

private:
  static SQInteger Construct(HSQUIRRELVM vm);
  // The closure's method, taken off the top of the stack so the method sees
  // only its arguments.
  static typename SquatClass::Method TakeMethod(HSQUIRRELVM vm);
};

template <class T>
typename SquatClass<T>::Method SquatClass<T>::TakeMethod(HSQUIRRELVM vm) {
  SQUserPointer bytes = nullptr;
  typename SquatClass::Method method = nullptr;
  if (SQ_SUCCEEDED(sq_getuserdata(vm, -1, &bytes, nullptr))) std::memcpy(&method, bytes, sizeof method);
  sq_pop(vm, 1);
  return method;
}

template <class T>
SQInteger SquatClass<T>::Dispatch(HSQUIRRELVM vm) {
  const typename SquatClass::Method method = TakeMethod(vm);
  if (!method) return -1;
  // Another bound class's instance fails here with "invalid type tag".
  T* object = instance_object<T>(vm, 1);
  if (!object) return -1;
  Param param(vm);
  ChargeScope charged(script_memory_account());
  return method(*object, param);
}

template <class T>
SQInteger SquatClass<T>::Construct(HSQUIRRELVM vm) {
  const typename SquatClass::Method method = TakeMethod(vm);
  if (!method) return -1;
  T* object = attach_new_object<T>(vm);  // a Timer starts here, in its own constructor
  if (!object) return -1;
  // From here the instance owns the object, whatever the method returns.
  Param param(vm);
  ChargeScope charged(script_memory_account());
  return method(*object, param);
}
