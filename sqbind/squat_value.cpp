// The value serialiser: script values to and from the engine's streams, the
// format of "Save"/"Load" files that players exchange, so reading trusts no
// count and writing never recurses without end.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/memory_stream.h"
#include "foundation/stream.h"
#include "sqbind/squat.h"

namespace {

// Deeper containers are written as null and end the data when read.
constexpr int kMaxDepth = 128;
// Every array or table entry holds at least a key tag and a value tag.
constexpr int64_t kEntryBytes = 8;

SQInteger closure_write_fn(SQUserPointer up, SQUserPointer data, SQInteger size) {
  return static_cast<stream_out*>(up)->write(data, size);
}

class ValueWriter {
public:
  ValueWriter(Squat& squat, stream_out& out) : squat_(squat), vm_(squat.vm), out_(out) {}

  bool Run() {
    // An empty stack has no top to look at: it saves as null.
    if (sq_gettop(vm_) <= 0) U32(OT_NULL);
    else Value(1);
    if (short_) log_message("%s: %s", "Squat::WriteValue", "write error");
    return !short_;
  }

private:
  void Bytes(const void* data, int32_t size) {
    if (size > 0 && out_.write(data, size) != size) short_ = true;
  }
  void U32(uint32_t v) {
    uint8_t b[4];
    store_le32(b, v);
    Bytes(b, 4);
  }
  void Once(bool& done, const char* what) {
    if (!done) log_message("%s: %s", "Squat::WriteValue", what);
    done = true;
  }

  void Value(int depth);
  void Container(SQObjectType type, int depth);
  void Closure();

  Squat& squat_;
  HSQUIRRELVM vm_;
  stream_out& out_;
  std::vector<const void*> path_;  // the containers being written, outermost first
  bool short_ = false, cycle_logged_ = false, depth_logged_ = false;
};

void ValueWriter::Value(int depth) {
  const SQObjectType type = sq_gettype(vm_, -1);
  switch (type) {
    case OT_BOOL: {
      U32(type);
      const uint8_t b = squat_.GetBool(-1, false) ? 1 : 0;
      Bytes(&b, 1);
      break;
    }
    case OT_INTEGER:
      U32(type);
      U32(static_cast<uint32_t>(squat_.GetInt(-1, 0)));
      break;
    case OT_FLOAT: {
      U32(type);
      const float f = squat_.GetFloat(-1, 0);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      U32(bits);
      break;
    }
    case OT_STRING: {
      // A short string: up to the first NUL, at most 255 bytes.
      U32(type);
      const char* text = squat_.GetString(-1, "");
      const uint8_t length = static_cast<uint8_t>(std::min<size_t>(std::strlen(text), 255));
      Bytes(&length, 1);
      Bytes(text, length);
      break;
    }
    case OT_ARRAY:
    case OT_TABLE: Container(type, depth); break;
    case OT_CLOSURE: Closure(); break;
    default: U32(type); break;  // read back as null
  }
}

void ValueWriter::Container(SQObjectType type, int depth) {
  HSQOBJECT self;
  sq_getstackobj(vm_, -1, &self);
  const void* id = self._unVal.pRefCounted;
  for (const void* outer : path_) {
    if (outer == id) {
      Once(cycle_logged_, "a value contains itself");
      return U32(OT_NULL);
    }
  }
  if (depth > kMaxDepth) {
    Once(depth_logged_, "values nested too deep");
    return U32(OT_NULL);
  }
  const SQInteger count = sq_getsize(vm_, -1);
  U32(type);
  U32(static_cast<uint32_t>(count));
  if (count == 0) return;
  path_.push_back(id);
  sq_pushnull(vm_);
  while (SQ_SUCCEEDED(sq_next(vm_, -2))) {
    sq_push(vm_, -2);
    Value(depth + 1);
    sq_pop(vm_, 1);
    Value(depth + 1);
    sq_pop(vm_, 2);
  }
  sq_pop(vm_, 1);
  path_.pop_back();
}

void ValueWriter::Closure() {
  // Written only when whole, so a failure cannot leave half a closure behind.
  buffer_io bytes;
  if (SQ_SUCCEEDED(sq_writeclosure(vm_, closure_write_fn, static_cast<stream_out*>(&bytes)))) {
    U32(OT_CLOSURE);
    Bytes(bytes.bytes().data(), bytes.size());
    return;
  }
  U32(OT_NULL);
  Squat::Section section(squat_);
  squat_.ReportError("Squat::WriteValue");
}

class ValueReader {
public:
  ValueReader(Squat& squat, stream_in& in) : vm_(squat.vm), in_(in) {}

  bool Run() {
    Value(0);
    return !ended_;
  }

  // After the first short read or bad count nothing more is read.
  bool Bytes(void* data, int32_t size) {
    if (ended_) return false;
    if (in_.read(data, size) != size) ended_ = true;
    return !ended_;
  }

private:
  bool U32(uint32_t& v) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = load_le32(b);
    return true;
  }

  void Value(int depth);
  void Container(uint32_t tag, int depth);
  void Closure();
  // A value cut short or damaged is given up whole.
  void Null() { sq_pushnull(vm_); }

  HSQUIRRELVM vm_;
  stream_in& in_;
  // Bytes the entries still owed by the open containers need at least, so
  // the counts of nested containers together never exceed the input.
  int64_t reserved_ = 0;
  bool ended_ = false;
};

void ValueReader::Value(int depth) {
  uint32_t tag, v;
  if (!U32(tag)) return Null();
  switch (tag) {
    case OT_BOOL: {
      uint8_t b;
      if (!Bytes(&b, 1)) return Null();
      return sq_pushbool(vm_, b != 0);
    }
    case OT_INTEGER:
      if (!U32(v)) return Null();
      return sq_pushinteger(vm_, static_cast<SQInteger>(v));
    case OT_FLOAT: {
      if (!U32(v)) return Null();
      float f;
      std::memcpy(&f, &v, 4);
      return sq_pushfloat(vm_, f);
    }
    case OT_STRING: {
      uint8_t length;
      char text[256];
      if (!Bytes(&length, 1) || !Bytes(text, length)) return Null();
      text[length] = '\0';
      return sq_pushstring(vm_, text, -1);
    }
    case OT_ARRAY:
    case OT_TABLE: return Container(tag, depth + 1);
    case OT_CLOSURE: return Closure();
    default: return Null();
  }
}

void ValueReader::Container(uint32_t tag, int depth) {
  uint32_t raw;
  if (!U32(raw)) return Null();
  const int32_t count = static_cast<int32_t>(raw);
  if (depth > kMaxDepth || count < 0 || count * kEntryBytes > in_.rest() - reserved_) {
    ended_ = true;
    return Null();
  }
  if (tag == OT_ARRAY) sq_newarray(vm_, count);
  else sq_newtable(vm_);
  const int64_t outer = reserved_;
  for (int32_t i = 0; i < count && !ended_; ++i) {
    reserved_ = outer + (count - 1 - i) * kEntryBytes;
    Value(depth);
    Value(depth);
    // A key the container refuses (null, an index outside the array) is dropped.
    const SQRESULT r = tag == OT_ARRAY ? sq_set(vm_, -3) : sq_newslot(vm_, -3, SQFalse);
    if (SQ_FAILED(r)) sq_pop(vm_, 2);
  }
  reserved_ = outer;
  if (ended_) {
    sq_pop(vm_, 1);
    Null();
  }
}

// Closure bytes pass through the reader, so a closure cut short ends the data too.
SQInteger closure_read_fn(SQUserPointer up, SQUserPointer data, SQInteger size) {
  return static_cast<ValueReader*>(up)->Bytes(data, size) ? size : 0;
}

void ValueReader::Closure() {
  // Our closure reader validates everything before it builds anything; when
  // it fails, null keeps the enclosing pairs in step.
  if (ended_ || SQ_FAILED(sq_readclosure(vm_, closure_read_fn, this))) Null();
}

}  // namespace

bool Squat::WriteValue(stream_out& out) { return ValueWriter(*this, out).Run(); }

bool Squat::ReadValue(stream_in& in) { return ValueReader(*this, in).Run(); }
