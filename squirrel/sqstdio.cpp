// sqstdio.cpp - the file class, the standard streams, and loading/saving scripts and closures.
#include "sqstdio.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "sqstdblob.h"
#include "sqstdpath.h"
#include "sqstdstream.h"

namespace {

// Set by the host at start-up, before any script runs.
SQSTDFILEFAILUREHOOK g_file_failure_hook = nullptr;

}  // namespace

namespace sqstd {

// The hook sees the name in the form system_path gives it. When no hook is set, no conversion runs
// and no text is built.
void tell_file_failure(const std::string& name, const std::string& what, const char* reason) {
  if (g_file_failure_hook != nullptr) g_file_failure_hook((system_path(name) + ": " + what + ": " + reason).c_str());
}

// Turns an errno value into its message and passes it to the text overload.
void tell_file_failure(const std::string& name, const std::string& what, int error) {
  const std::string reason = std::strerror(error);  // a copy: the converter may call strerror too
  tell_file_failure(name, what, reason.c_str());
}

}  // namespace sqstd

namespace {

using sqstd::File;
using sqstd::Stream;
using sqstd::open_file;

// Only this variable's address matters: it is the type tag set on the file class, and get_file
// checks it so that instances of other classes are refused.
const int file_type_tag = 0;

// Returns null for a value that is not a file instance and for a file whose pointer was cleared,
// as _cloned does. The pointer is stored as Stream*, so it is cast back through Stream* to File*.
File* get_file(HSQUIRRELVM v, SQInteger idx) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, idx, &p, const_cast<int*>(&file_type_tag))) || p == nullptr) return nullptr;
  return static_cast<File*>(static_cast<Stream*>(p));
}

// Deletes the File only when the object owns it. A handle made from C with own false stays with
// its maker, and a cleared instance passes null.
SQInteger file_release(SQUserPointer p, SQInteger) {
  File* f = static_cast<File*>(static_cast<Stream*>(p));
  if (f != nullptr && f->owned_by_object) delete f;
  return 1;
}

// There are two forms. From scripts the arguments are a name and a mode, and open_file reports
// whether a failure came from a path that is not a regular file. From sqstd_createfile they are a
// user pointer and an optional ownership bool.
SQInteger file_constructor(HSQUIRRELVM v) {
  File* f = nullptr;
  if (sq_gettype(v, 2) == OT_STRING) {
    const SQChar *filename, *mode;
    sq_getstring(v, 2, &filename);
    if (sq_gettype(v, 3) != OT_STRING) return sq_throwerror(v, "invalid argument type");
    sq_getstring(v, 3, &mode);
    bool not_regular = false;
    f = open_file(filename, mode, &not_regular);
    if (f == nullptr) return sq_throwerror(v, not_regular ? "cannot open file (not a regular file)" : "cannot open file");
  } else {
    // Made from C (sqstd_createfile): an existing handle and whether the object owns it.
    SQUserPointer p = nullptr;
    sq_getuserpointer(v, 2, &p);
    SQBool own = SQFalse;
    if (sq_gettype(v, 3) == OT_BOOL) sq_getbool(v, 3, &own);
    f = static_cast<File*>(p);
    if (f == nullptr) return sq_throwerror(v, "invalid argument type");
    f->owned_by_object = own != SQFalse;
  }
  // The release hook is not set yet, so an owned File must be deleted here or it would leak.
  if (SQ_FAILED(sq_setinstanceup(v, 1, static_cast<Stream*>(f)))) {
    if (f->owned_by_object) delete f;
    return sq_throwerror(v, "cannot create file");
  }
  sq_setreleasehook(v, 1, file_release);
  return 0;
}

// A copy would close the same handle twice; files cannot be cloned.
SQInteger file_cloned(HSQUIRRELVM v) {
  // Clearing the new instance's pointer before throwing leaves it with no handle: get_file rejects
  // it and file_release skips it.
  sq_setinstanceup(v, 1, nullptr);
  return sq_throwerror(v, "cannot clone a file");
}

SQInteger file_typeof(HSQUIRRELVM v) {
  sq_pushstring(v, "file", -1);
  return 1;
}

const SQRegFunction file_methods[] = {
    {"constructor", file_constructor, 3, "xs|ps|b"},
    {"_typeof", file_typeof, 1, "x"},
    {"_cloned", file_cloned, 2, "xx"},
    {nullptr, nullptr, 0, nullptr},
};

const char kFileClassKey[] = "std_file";

// Needs sqstd_register_iolib to have stored the class. On success only the class is left above the
// old top, because the registry is removed. On failure the stack is restored and an error is
// thrown.
SQRESULT push_file_class(HSQUIRRELVM v) {
  SQInteger top = sq_gettop(v);
  sq_pushregistrytable(v);
  sq_pushstring(v, kFileClassKey, -1);
  if (SQ_SUCCEEDED(sq_rawget(v, -2))) {
    sq_remove(v, -2);
    return SQ_OK;
  }
  sq_settop(v, top);
  return sq_throwerror(v, "the io library is not registered");
}

// This and write_callback adapt a File to the signature sq_readclosure and sq_writeclosure expect.
SQInteger read_callback(SQUserPointer file, SQUserPointer buffer, SQInteger size) {
  return static_cast<File*>(file)->Read(buffer, size);
}

SQInteger write_callback(SQUserPointer file, SQUserPointer buffer, SQInteger size) {
  return static_cast<File*>(file)->Write(buffer, size);
}

// Leaves the compiled closure as the return value. printerror is false when the second argument is
// omitted.
SQInteger global_loadfile(HSQUIRRELVM v) {
  const SQChar* filename;
  sq_getstring(v, 2, &filename);
  SQBool printerror = SQFalse;
  if (sq_gettop(v) >= 3) sq_getbool(v, 3, &printerror);
  return SQ_SUCCEEDED(sqstd_loadfile(v, filename, printerror)) ? 1 : SQ_ERROR;
}

SQInteger global_dofile(HSQUIRRELVM v) {
  const SQChar* filename;
  sq_getstring(v, 2, &filename);
  SQBool printerror = SQFalse;
  if (sq_gettop(v) >= 3) sq_getbool(v, 3, &printerror);
  sq_push(v, 1);  // the script runs with the caller's 'this'
  return SQ_SUCCEEDED(sqstd_dofile(v, filename, SQTrue, printerror)) ? 1 : SQ_ERROR;
}

SQInteger global_writeclosuretofile(HSQUIRRELVM v) {
  const SQChar* filename;
  sq_getstring(v, 2, &filename);
  return SQ_SUCCEEDED(sqstd_writeclosuretofile(v, filename)) ? 1 : SQ_ERROR;
}

const SQRegFunction io_globals[] = {
    {"dofile", global_dofile, -2, ".sb"},
    {"loadfile", global_loadfile, -2, ".sb"},
    {"writeclosuretofile", global_writeclosuretofile, 3, ".sc"},
    {nullptr, nullptr, 0, nullptr},
};

// Expects the target table on top. It pushes the name and the file object and then sets the slot.
// On failure only the name is popped, so the table gets no entry for that stream.
void register_std_stream(HSQUIRRELVM v, const char* name, FILE* fp) {
  sq_pushstring(v, name, -1);
  File* f = new (std::nothrow) File(fp, false);
  if (f == nullptr || SQ_FAILED(sqstd_createfile(v, f, SQTrue))) {
    delete f;
    sq_pop(v, 1);
    return;
  }
  sq_newslot(v, -3, SQFalse);
}

}  // namespace

extern "C" {

void sqstd_setfilefailurehook(SQSTDFILEFAILUREHOOK f) { g_file_failure_hook = f; }

// Calls the file class with the root table as 'this', the handle and the ownership flag. On
// success the new instance replaces the class at the top; on failure the stack is cut back to its
// old top.
SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own) {
  SQInteger top = sq_gettop(v);
  if (SQ_FAILED(push_file_class(v))) return SQ_ERROR;
  sq_pushroottable(v);
  sq_pushuserpointer(v, file);
  sq_pushbool(v, own);
  if (SQ_SUCCEEDED(sq_call(v, 3, SQTrue, SQFalse))) {
    sq_remove(v, -2);  // the class
    return SQ_OK;
  }
  sq_settop(v, top);
  return SQ_ERROR;
}

SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE* file) {
  File* f = get_file(v, idx);
  if (f == nullptr) return sq_throwerror(v, "not a file");
  *file = f;
  return SQ_OK;
}

// Peeks at two bytes. If they form SQ_BYTECODE_STREAM_TAG, read low byte first, it rewinds and
// loads bytecode. Otherwise it reads the whole file as source and keeps the bytes it already read.
// A one-byte file gives a one-byte source.
SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar* filename, SQBool printerror) {
  File* f = open_file(filename, "rb");
  if (f == nullptr) return sq_throwerror(v, "cannot open the file");
  unsigned char tag[2] = {0, 0};
  SQInteger got = f->Read(tag, 2);
  SQRESULT r;
  if (got == 2 && (tag[0] | tag[1] << 8) == SQ_BYTECODE_STREAM_TAG) {
    f->Seek(0, SQ_SEEK_SET);
    r = sq_readclosure(v, read_callback, f);
  } else {
    std::string source(reinterpret_cast<char*>(tag), got > 0 ? got : 0);
    char buffer[4096];
    SQInteger n;
    while ((n = f->Read(buffer, sizeof buffer)) > 0) source.append(buffer, n);
    size_t start = source.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a UTF-8 signature is not code
    r = sq_compilebuffer(v, source.data() + start, static_cast<SQInteger>(source.size() - start), filename,
                         printerror);
  }
  delete f;
  return r;
}

// Expects 'this' on top. After loading, the stack is this, closure, and the copy makes it this,
// closure, this. With retval the call leaves the result above the closure, so -2 is the closure;
// without retval the closure is at -1.
SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar* filename, SQBool retval, SQBool printerror) {
  if (SQ_FAILED(sqstd_loadfile(v, filename, printerror))) return SQ_ERROR;
  sq_push(v, -2);  // 'this': the table below the closure
  if (SQ_SUCCEEDED(sq_call(v, 1, retval, SQTrue))) {
    sq_remove(v, retval ? -2 : -1);  // the closure
    return SQ_OK;
  }
  sq_pop(v, 1);
  return SQ_ERROR;
}

SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar* filename) {
  // The "wb+" mode creates or truncates the file. The closure written is the one on top of the
  // stack.
  File* f = open_file(filename, "wb+");
  if (f == nullptr) return sq_throwerror(v, "cannot open the file");
  SQRESULT r = sq_writeclosure(v, write_callback, f);
  delete f;
  return r;
}

SQRESULT sqstd_register_iolib(HSQUIRRELVM v) {
  SQInteger top = sq_gettop(v);
  // Files read and write blobs: the class must exist even when scripts were not given "blob".
  sq_pushregistrytable(v);
  sq_pushstring(v, "std_blob", -1);
  // A failed lookup leaves an error behind, and sq_reseterror clears it before the class is made.
  if (SQ_FAILED(sq_rawget(v, -2))) {
    sq_settop(v, top);
    sq_reseterror(v);
    if (SQ_FAILED(sqstd::make_blob_class(v))) return SQ_ERROR;
  }
  sq_settop(v, top);
  sq_pushstring(v, "file", -1);
  if (SQ_FAILED(sqstd::push_stream_base_class(v))) {
    sq_settop(v, top);
    return SQ_ERROR;
  }
  // The new class derives from the stream base class pushed above, under the key "file" that sits
  // below it.
  sq_newclass(v, SQTrue);
  sq_settypetag(v, -1, const_cast<int*>(&file_type_tag));
  sqstd::register_functions(v, file_methods);
  sq_pushregistrytable(v);
  sq_pushstring(v, kFileClassKey, -1);
  // The stack here is target table, "file", class, registry, key. This copies the class so that
  // the registry keeps it while the original is later set into the target table.
  sq_push(v, -3);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  sq_newslot(v, -3, SQFalse);
  register_std_stream(v, "stdout", stdout);
  register_std_stream(v, "stdin", stdin);
  register_std_stream(v, "stderr", stderr);
  sqstd::register_functions(v, io_globals);
  SQRESULT r = sqstd::declare_stream_globals(v);
  sq_settop(v, top);
  return r;
}

}  // extern "C"
