// sqstdblob.cpp - stream methods, the blob class and the helpers castf2i, casti2f, swap2, swap4, swapfloat.
#include "sqstdblob.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sqstdstream.h"

// The methods every stream object (blob or file) has.
namespace sqstd {

// Only this constant's address matters: it becomes the stream base class's type tag, and
// get_stream asks sq_getinstanceup to match it.
const int stream_type_tag = 0;

namespace {

// Returns the Stream behind argument 1, or null when that argument is not an instance carrying the
// stream tag.
Stream* get_stream(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, 1, &p, const_cast<int*>(&stream_type_tag)))) return nullptr;
  return static_cast<Stream*>(p);
}

// Declares self for the method body and returns a script error when the instance has no stream or
// the stream reports itself invalid.
#define SETUP_STREAM(v)                                                   \
  Stream* self = get_stream(v);                                           \
  if (self == nullptr) return sq_throwerror(v, "invalid type tag");       \
  if (!self->IsValid()) return sq_throwerror(v, "the stream is invalid")

// Returns a new blob holding up to size bytes read from the current position; near the end of the
// stream fewer bytes come back.
SQInteger stream_readblob(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQInteger size;
  sq_getinteger(v, 2, &size);
  if (size < 0) return sq_throwerror(v, "invalid size");
  // Never allocate more than the stream can still deliver.
  SQInteger want = size, left = self->Len() - self->Tell();
  // Example: Len 10, Tell 4 and size 100 read 6 bytes. A negative remainder leaves the request
  // unclamped, and kMaxBlobSize still bounds it.
  if (left >= 0 && want > left) want = left;
  if (want > kMaxBlobSize) return sq_throwerror(v, "invalid size");
  std::vector<unsigned char> buffer(want);
  SQInteger got = want > 0 ? self->Read(buffer.data(), want) : 0;
  // Asking for 0 bytes yields an empty blob; asking for more and getting nothing is an error.
  if (got <= 0 && size > 0) return sq_throwerror(v, "no data left to read");
  SQUserPointer dest = sqstd_createblob(v, got);
  if (dest == nullptr) return sq_throwerror(v, "cannot create blob");
  if (got > 0) std::memcpy(dest, buffer.data(), got);
  return 1;
}

// Reads sizeof(T) raw bytes in host byte order; returns 0, or the error result when the stream
// delivers fewer bytes.
template <typename T>
SQInteger read_value(HSQUIRRELVM v, Stream* self, T& value) {
  if (self->Read(&value, sizeof value) != static_cast<SQInteger>(sizeof value)) return sq_throwerror(v, "io error");
  return 0;
}

SQInteger stream_readn(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQInteger format;
  sq_getinteger(v, 2, &format);
  // The format is a character code: 'l' and 'i' are both 32-bit signed, 's' and 'w' 16-bit signed
  // and unsigned, 'c' and 'b' 8-bit signed and unsigned, 'f' and 'd' float and double.
  switch (format) {
    case 'l':
    case 'i': {
      int32_t x;
      if (SQ_FAILED(read_value(v, self, x))) return SQ_ERROR;
      sq_pushinteger(v, x);
      break;
    }
    case 's': {
      int16_t x;
      if (SQ_FAILED(read_value(v, self, x))) return SQ_ERROR;
      sq_pushinteger(v, x);
      break;
    }
    case 'w': {
      uint16_t x;
      if (SQ_FAILED(read_value(v, self, x))) return SQ_ERROR;
      sq_pushinteger(v, x);
      break;
    }
    case 'c': {
      int8_t x;
      if (SQ_FAILED(read_value(v, self, x))) return SQ_ERROR;
      sq_pushinteger(v, x);
      break;
    }
    case 'b': {
      uint8_t x;
      if (SQ_FAILED(read_value(v, self, x))) return SQ_ERROR;
      sq_pushinteger(v, x);
      break;
    }
    case 'f': {
      float x;
      if (SQ_FAILED(read_value(v, self, x))) return SQ_ERROR;
      sq_pushfloat(v, x);
      break;
    }
    case 'd': {
      double x;
      if (SQ_FAILED(read_value(v, self, x))) return SQ_ERROR;
      sq_pushfloat(v, static_cast<SQFloat>(x));
      break;
    }
    default:
      return sq_throwerror(v, "invalid format");
  }
  return 1;
}

// A blob that could not grow names the cause; a file's short write is the reference's "io error".
SQInteger write_failed(HSQUIRRELVM v, Stream* self) {
  return sq_throwerror(v, self->OutOfMemory() ? SQ_OUT_OF_MEMORY : "io error");
}

// Writes all bytes of the blob argument and returns their count; an empty blob writes nothing and
// returns 0.
SQInteger stream_writeblob(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQUserPointer data = nullptr;
  if (SQ_FAILED(sqstd_getblob(v, 2, &data))) return sq_throwerror(v, "invalid parameter");
  SQInteger size = sqstd_getblobsize(v, 2);
  if (size > 0 && self->Write(data, size) != size) return write_failed(v, self);
  sq_pushinteger(v, size);
  return 1;
}

template <typename T>
SQInteger write_value(HSQUIRRELVM v, Stream* self, T value) {
  if (self->Write(&value, sizeof value) != static_cast<SQInteger>(sizeof value)) return write_failed(v, self);
  return 0;
}

// Argument 2 is fetched both as an integer and as a float, and the format picks which one is
// narrowed; 300 with 'b', for example, writes the byte 44, its low 8 bits.
SQInteger stream_writen(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQInteger format, i;
  SQFloat f;
  sq_getinteger(v, 3, &format);
  sq_getinteger(v, 2, &i);
  sq_getfloat(v, 2, &f);
  SQRESULT r;
  switch (format) {
    case 'l':
    case 'i': r = write_value(v, self, static_cast<int32_t>(i)); break;
    case 's': r = write_value(v, self, static_cast<int16_t>(i)); break;
    case 'w': r = write_value(v, self, static_cast<uint16_t>(i)); break;
    case 'c': r = write_value(v, self, static_cast<int8_t>(i)); break;
    case 'b': r = write_value(v, self, static_cast<uint8_t>(i)); break;
    case 'f': r = write_value(v, self, static_cast<float>(f)); break;
    case 'd': r = write_value(v, self, static_cast<double>(f)); break;
    default: return sq_throwerror(v, "invalid format");
  }
  // Returns no value on success.
  return SQ_FAILED(r) ? SQ_ERROR : 0;
}

// Origin defaults to the start; 'e', 'c' and 'b' select end, current and start. The stream's own
// Seek result is returned.
SQInteger stream_seek(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQInteger offset, origin = SQ_SEEK_SET;
  sq_getinteger(v, 2, &offset);
  if (sq_gettop(v) > 2) {
    SQInteger o;
    sq_getinteger(v, 3, &o);
    switch (o) {
      case 'e': origin = SQ_SEEK_END; break;
      case 'c': origin = SQ_SEEK_CUR; break;
      case 'b': origin = SQ_SEEK_SET; break;
      default: return sq_throwerror(v, "invalid origin");
    }
  }
  sq_pushinteger(v, self->Seek(offset, origin));
  return 1;
}

SQInteger stream_tell(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  sq_pushinteger(v, self->Tell());
  return 1;
}

SQInteger stream_len(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  sq_pushinteger(v, self->Len());
  return 1;
}

SQInteger stream_flush(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  // Returns 1 on success and nothing, which a script sees as null, when Flush reports failure.
  if (self->Flush() != 0) return 0;
  sq_pushinteger(v, 1);
  return 1;
}

SQInteger stream_eos(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  // Returns 1 at end of stream, otherwise nothing.
  if (!self->EOS()) return 0;
  sq_pushinteger(v, 1);
  return 1;
}

// Each entry holds the name, the function, the parameter-count check (negative means at least that
// many) and the type mask, where x is an instance and n a number; register_functions applies them.
const SQRegFunction stream_methods[] = {
    {"readblob", stream_readblob, 2, "xn"}, {"readn", stream_readn, 2, "xn"},
    {"writeblob", stream_writeblob, -2, "xx"}, {"writen", stream_writen, 3, "xnn"},
    {"seek", stream_seek, -2, "xnn"},       {"tell", stream_tell, 1, "x"},
    {"len", stream_len, 1, "x"},            {"eos", stream_eos, 1, "x"},
    {"flush", stream_flush, 1, "x"},        {nullptr, nullptr, 0, nullptr},
};

const char kStreamBaseKey[] = "std_stream";

}  // namespace

// Adds each entry as a named native closure to the table or class on top of the stack; the list
// ends at the entry with a null name.
void register_functions(HSQUIRRELVM v, const SQRegFunction* functions) {
  for (const SQRegFunction* f = functions; f->name != nullptr; ++f) {
    sq_pushstring(v, f->name, -1);
    sq_newclosure(v, f->f, 0);
    sq_setparamscheck(v, f->nparamscheck, f->typemask);
    sq_setnativeclosurename(v, -1, f->name);
    sq_newslot(v, -3, SQFalse);
  }
}

// Scripts see the stream base class as "stream" beside the io and blob libraries.
SQRESULT declare_stream_globals(HSQUIRRELVM v) {
  // The key goes below the class so that sq_newslot at -3 stores into the table beneath both; on
  // failure the key is popped and the stack is as before.
  sq_pushstring(v, "stream", -1);
  if (SQ_FAILED(push_stream_base_class(v))) {
    sq_pop(v, 1);
    return SQ_ERROR;
  }
  sq_newslot(v, -3, SQFalse);
  return SQ_OK;
}

// Pushes the stream base class, building it and caching it in the registry under kStreamBaseKey on
// first use; either way one value is left on the stack.
SQRESULT push_stream_base_class(HSQUIRRELVM v) {
  sq_pushregistrytable(v);
  SQInteger top = sq_gettop(v);
  sq_pushstring(v, kStreamBaseKey, -1);
  if (SQ_SUCCEEDED(sq_rawget(v, -2))) {
    sq_remove(v, -2);
    return SQ_OK;
  }
  // On a miss the stack is cut back to the registry, dropping what the failed lookup left.
  sq_settop(v, top);
  sq_reseterror(v);  // a first registration leaves no error behind
  sq_pushstring(v, kStreamBaseKey, -1);
  // The class has no base; its tag is what get_stream matches.
  sq_newclass(v, SQFalse);
  sq_settypetag(v, -1, const_cast<int*>(&stream_type_tag));
  register_functions(v, stream_methods);
  sq_newslot(v, -3, SQFalse);
  // The class is fetched back from the registry so the result is the stored class, and the
  // registry below it is then removed.
  sq_pushstring(v, kStreamBaseKey, -1);
  SQRESULT r = sq_rawget(v, -2);
  sq_remove(v, -2);
  return r;
}

}  // namespace sqstd


namespace {

using sqstd::Blob;
using sqstd::Stream;

// As with stream_type_tag, only the address is used, here to recognise blob instances.
const int blob_type_tag = 0;
const char kBlobClassKey[] = "std_blob";

// Instance pointers are stored as Stream*, so the cast goes through Stream to reach Blob; attach
// and blob_release use the same path.
Blob* get_blob(HSQUIRRELVM v, SQInteger idx) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, idx, &p, const_cast<int*>(&blob_type_tag))) || p == nullptr) return nullptr;
  return static_cast<Blob*>(static_cast<Stream*>(p));
}

#define SETUP_BLOB(v)                                             \
  Blob* self = get_blob(v, 1);                                    \
  if (self == nullptr) return sq_throwerror(v, "invalid type tag")

// Release hook set by attach; it deletes the Blob when the instance is released.
SQInteger blob_release(SQUserPointer p, SQInteger) {
  delete static_cast<Blob*>(static_cast<Stream*>(p));
  return 1;
}

// Gives b to the instance at idx; if that fails b is deleted here, so the caller never owns it
// afterwards.
SQRESULT attach(HSQUIRRELVM v, SQInteger idx, Blob* b) {
  if (SQ_FAILED(sq_setinstanceup(v, idx, static_cast<Stream*>(b)))) {
    delete b;
    return sq_throwerror(v, "cannot create blob");
  }
  sq_setreleasehook(v, idx, blob_release);
  return 0;
}

// Null when memory runs out (the VM's bound included).
Blob* new_blob(HSQUIRRELVM v, const Blob* original = nullptr) {
  try {
    // With original this is a copy of it; otherwise a new Blob built for v.
    return original ? new Blob(*original) : new Blob(v);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The optional argument 2 is the initial size, checked against 0 and kMaxBlobSize before any
// allocation.
SQInteger blob_constructor(HSQUIRRELVM v) {
  SQInteger size = 0;
  if (sq_gettop(v) > 1) sq_getinteger(v, 2, &size);
  if (size < 0) return sq_throwerror(v, "cannot create blob with negative size");
  if (size > sqstd::kMaxBlobSize) return sq_throwerror(v, "cannot create blob: size too large");
  Blob* b = new_blob(v);
  if (b == nullptr || !b->Resize(size)) {
    delete b;
    return sq_throwerror(v, "cannot create blob: out of memory");
  }
  return attach(v, 1, b);
}

// clone() copies the bytes: the copy must never share (and later free) the original's buffer.
SQInteger blob_cloned(HSQUIRRELVM v) {
  // The new instance (argument 1) starts with no pointer, so until attach succeeds it does not
  // refer to the original's Blob; argument 2 is the original.
  sq_setinstanceup(v, 1, nullptr);
  Blob* original = get_blob(v, 2);
  if (original == nullptr) return sq_throwerror(v, "invalid type tag");
  Blob* copy = new_blob(v, original);
  if (copy == nullptr) return sq_throwerror(v, "cannot create blob: out of memory");
  return attach(v, 1, copy);
}

SQInteger blob_resize(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  SQInteger size;
  sq_getinteger(v, 2, &size);
  // A failure caused by running out of memory is reported as such; any other as "resize failed".
  if (!self->Resize(size)) return sq_throwerror(v, self->OutOfMemory() ? SQ_OUT_OF_MEMORY : "resize failed");
  return 0;
}

SQInteger blob_swap2(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  self->Swap2();
  return 0;
}

SQInteger blob_swap4(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  self->Swap4();
  return 0;
}

// Indexed assignment stores one byte, keeping only the low 8 bits of the value (258 stores 2), and
// returns the value argument.
SQInteger blob_set(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  SQInteger idx, value;
  sq_getinteger(v, 2, &idx);
  sq_getinteger(v, 3, &value);
  if (idx < 0 || idx >= self->Len()) return sq_throwerror(v, "index out of range");
  self->Data()[idx] = static_cast<unsigned char>(value);
  sq_push(v, 3);
  return 1;
}

SQInteger blob_get(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  SQInteger idx;
  sq_getinteger(v, 2, &idx);
  if (idx < 0 || idx >= self->Len()) return sq_throwerror(v, "index out of range");
  sq_pushinteger(v, self->Data()[idx]);
  return 1;
}

// Iteration starts with null at index 0, and each later call gets the previous index; a blob of
// length 3 yields 0, 1, 2 and then nothing, which ends the loop. An empty blob yields nothing at
// once.
SQInteger blob_nexti(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  SQInteger next = 0;
  if (sq_gettype(v, 2) != OT_NULL) {
    if (sq_gettype(v, 2) != OT_INTEGER) return sq_throwerror(v, "internal error (_nexti) wrong argument type");
    sq_getinteger(v, 2, &next);
    ++next;
  }
  if (next < 0 || next >= self->Len()) return 0;
  sq_pushinteger(v, next);
  return 1;
}

SQInteger blob_typeof(HSQUIRRELVM v) {
  sq_pushstring(v, "blob", -1);
  return 1;
}

// Reinterprets the float's bits as an integer with no numeric conversion; casti2f does the
// reverse.
SQInteger global_castf2i(HSQUIRRELVM v) {
  SQFloat f;
  sq_getfloat(v, 2, &f);
  SQInteger i;
  std::memcpy(&i, &f, sizeof i);
  sq_pushinteger(v, i);
  return 1;
}

SQInteger global_casti2f(HSQUIRRELVM v) {
  SQInteger i;
  sq_getinteger(v, 2, &i);
  SQFloat f;
  std::memcpy(&f, &i, sizeof f);
  sq_pushfloat(v, f);
  return 1;
}

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t swap_bytes4(uint32_t x) {
  return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
}

// Only the low 16 bits take part; the result is the swapped 16-bit value.
SQInteger global_swap2(HSQUIRRELVM v) {
  SQInteger i;
  sq_getinteger(v, 2, &i);
  uint32_t x = static_cast<uint32_t>(i) & 0xFFFFu;
  // For example, 0x1234 gives 0x3412, and 0x12345 is cut to 0x2345 and gives 0x4523.
  sq_pushinteger(v, static_cast<SQInteger>(((x & 0xFFu) << 8) | (x >> 8)));
  return 1;
}

SQInteger global_swap4(HSQUIRRELVM v) {
  SQInteger i;
  sq_getinteger(v, 2, &i);
  sq_pushinteger(v, static_cast<SQInteger>(swap_bytes4(static_cast<uint32_t>(i))));
  return 1;
}

// Reverses the byte order of the float's first four bytes and returns the result read back as a
// float.
SQInteger global_swapfloat(HSQUIRRELVM v) {
  SQFloat f;
  sq_getfloat(v, 2, &f);
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  bits = swap_bytes4(bits);
  std::memcpy(&f, &bits, sizeof f);
  sq_pushfloat(v, f);
  return 1;
}

const SQRegFunction blob_methods[] = {
    {"constructor", blob_constructor, -1, "xn"}, {"resize", blob_resize, 2, "xn"},
    {"swap2", blob_swap2, 1, "x"},               {"swap4", blob_swap4, 1, "x"},
    {"_set", blob_set, 3, "xnn"},                {"_get", blob_get, 2, "xn"},
    {"_typeof", blob_typeof, 1, "x"},            {"_nexti", blob_nexti, 2, "x"},
    {"_cloned", blob_cloned, 2, "xx"},           {nullptr, nullptr, 0, nullptr},
};

const SQRegFunction blob_globals[] = {
    {"castf2i", global_castf2i, 2, ".n"}, {"casti2f", global_casti2f, 2, ".n"},
    {"swap2", global_swap2, 2, ".n"},     {"swap4", global_swap4, 2, ".n"},
    {"swapfloat", global_swapfloat, 2, ".n"}, {nullptr, nullptr, 0, nullptr},
};

// Pushes the cached blob class and returns SQ_OK; on a miss it builds nothing, restores the stack,
// clears the lookup error and returns SQ_ERROR.
SQRESULT push_blob_class(HSQUIRRELVM v) {
  SQInteger top = sq_gettop(v);
  sq_pushregistrytable(v);
  sq_pushstring(v, kBlobClassKey, -1);
  if (SQ_SUCCEEDED(sq_rawget(v, -2))) {
    sq_remove(v, -2);
    return SQ_OK;
  }
  sq_settop(v, top);
  sq_reseterror(v);
  return SQ_ERROR;
}

}  // namespace

// The blob class lives in the registry, so sqstd_createblob (and file.readblob) work whether or
// not "blob" was registered for scripts, and whatever a script does to that name.
SQRESULT sqstd::make_blob_class(HSQUIRRELVM v) {
  if (SQ_FAILED(push_stream_base_class(v))) return SQ_ERROR;
  // With SQTrue, sq_newclass takes the stream base class pushed above as its base and leaves the
  // new class in its place.
  sq_newclass(v, SQTrue);
  sq_settypetag(v, -1, const_cast<int*>(&blob_type_tag));
  register_functions(v, blob_methods);
  sq_pushregistrytable(v);
  sq_pushstring(v, kBlobClassKey, -1);
  // Stores a copy of the class in the registry under kBlobClassKey, then pops the registry,
  // leaving the class on the stack for the caller.
  sq_push(v, -3);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  return SQ_OK;
}

extern "C" {

// Stores the data pointer of the blob at idx; a non-blob raises an error and leaves *ptr
// unchanged.
SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr) {
  Blob* b = get_blob(v, idx);
  if (b == nullptr) return sq_throwerror(v, "invalid type tag");
  *ptr = b->Data();
  return SQ_OK;
}

SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx) {
  Blob* b = get_blob(v, idx);
  // -1 marks a non-blob, and no error is raised.
  return b == nullptr ? -1 : b->Len();
}

// Builds a blob of size bytes by calling the registry class with the root table as this, leaves
// the instance on the stack and returns its bytes; on any failure the stack is restored and null
// returned.
SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size) {
  SQInteger top = sq_gettop(v);
  if (SQ_FAILED(push_blob_class(v))) return nullptr;
  sq_pushroottable(v);
  sq_pushinteger(v, size);
  if (SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse))) {
    sq_remove(v, -2);  // the class
    Blob* b = get_blob(v, -1);
    if (b != nullptr) return b->Data();
  }
  sq_settop(v, top);
  return nullptr;
}

SQRESULT sqstd_register_bloblib(HSQUIRRELVM v) {
  sq_pushstring(v, "blob", -1);
  // Uses the cached class when present, otherwise builds it; only when both fail is the key
  // popped.
  if (SQ_FAILED(push_blob_class(v)) && SQ_FAILED(sqstd::make_blob_class(v))) {
    sq_pop(v, 1);
    return SQ_ERROR;
  }
  sq_newslot(v, -3, SQFalse);
  // castf2i, casti2f and the swap helpers go into the same table as "blob".
  sqstd::register_functions(v, blob_globals);
  return SQ_OK;
}

}  // extern "C"
