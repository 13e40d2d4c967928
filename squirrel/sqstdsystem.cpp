// sqstdsystem.cpp - getenv, system, clock, time, date, remove and rename.
#include "sqstdsystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "sqstdpath.h"
#include "sqstdstream.h"

namespace {

// A non-string gives an empty string; the length comes from sq_getsize rather than a NUL.
std::string string_arg(HSQUIRRELVM v, SQInteger idx) {
  const SQChar* s = nullptr;
  sq_getstring(v, idx, &s);
  return s != nullptr ? std::string(s, sq_getsize(v, idx)) : std::string();
}

SQInteger system_getenv(HSQUIRRELVM v) {
  const char* value = std::getenv(string_arg(v, 2).c_str());
  // An unset variable returns nothing, so the script gets null.
  if (value == nullptr) return 0;
  sq_pushstring(v, value, -1);
  return 1;
}

// The command line names files, so it crosses into the system as UTF-8 (its backslashes are
// the shell's business and stay).
SQInteger system_system(HSQUIRRELVM v) {
  std::string command = string_arg(v, 2);
  std::fflush(nullptr);  // output written so far comes before the command's
  // Pushes std::system's result unchanged.
  sq_pushinteger(v, std::system(sqstd::system_text(command).c_str()));
  return 1;
}

SQInteger system_clock(HSQUIRRELVM v) {
  // Processor time used so far, in seconds.
  sq_pushfloat(v, static_cast<SQFloat>(std::clock()) / static_cast<SQFloat>(CLOCKS_PER_SEC));
  return 1;
}

SQInteger system_time(HSQUIRRELVM v) {
  sq_pushinteger(v, static_cast<SQInteger>(std::time(nullptr)));
  return 1;
}

// Removing a file that is not there is how scripts tidy up: not told.
SQInteger system_remove(HSQUIRRELVM v) {
  const std::string name = string_arg(v, 2);
  // Success returns null; any failure throws, but only a failure other than ENOENT is told.
  if (std::remove(sqstd::system_path(name).c_str()) == 0) return 0;
  const int error = errno;
  if (error != ENOENT) sqstd::tell_file_failure(name, "cannot remove", error);
  return sq_throwerror(v, "remove() failed");
}

SQInteger system_rename(HSQUIRRELVM v) {
  const std::string from = string_arg(v, 2), to = string_arg(v, 3);
  if (std::rename(sqstd::system_path(from).c_str(), sqstd::system_path(to).c_str()) == 0) return 0;
  const int error = errno;  // before the converter runs again
  sqstd::tell_file_failure(from, "cannot rename to " + sqstd::system_path(to), error);
  return sq_throwerror(v, "rename() failed");
}

void set_field(HSQUIRRELVM v, const char* name, SQInteger value) {
  sq_pushstring(v, name, -1);
  sq_pushinteger(v, value);
  sq_newslot(v, -3, SQFalse);
}

SQInteger system_date(HSQUIRRELVM v) {
  std::time_t t = std::time(nullptr);
  // 'l' reads local time; the third argument 'u' switches to UTC, and any other value stays local.
  SQInteger format = 'l';
  // The time comes only from a second argument, and the format is read only when a time is also
  // given.
  if (sq_gettop(v) > 1) {
    SQInteger given;
    sq_getinteger(v, 2, &given);
    t = static_cast<std::time_t>(given);
    if (sq_gettop(v) > 2) sq_getinteger(v, 3, &format);
  }
  std::tm fields;
  // The _r variants fill the caller's fields rather than a shared buffer.
  bool ok = format == 'u' ? gmtime_r(&t, &fields) != nullptr : localtime_r(&t, &fields) != nullptr;
  if (!ok) return sq_throwerror(v, "crt api failure");
  sq_newtable(v);
  set_field(v, "sec", fields.tm_sec);
  set_field(v, "min", fields.tm_min);
  set_field(v, "hour", fields.tm_hour);
  set_field(v, "day", fields.tm_mday);
  // tm_mon counts from 0 for January; the year gets 1900 added, so a time of 0 in UTC gives 1970.
  set_field(v, "month", fields.tm_mon);
  set_field(v, "year", fields.tm_year + 1900);
  set_field(v, "wday", fields.tm_wday);
  set_field(v, "yday", fields.tm_yday);
  return 1;
}

const SQRegFunction system_functions[] = {
    {"getenv", system_getenv, 2, ".s"}, {"system", system_system, 2, ".s"},
    {"date", system_date, -1, ".nn"},   {"clock", system_clock, 1, nullptr},
    {"time", system_time, 1, nullptr},  {"remove", system_remove, 2, ".s"},
    {"rename", system_rename, 3, ".ss"}, {nullptr, nullptr, 0, nullptr},
};

}  // namespace

extern "C" SQRESULT sqstd_register_systemlib(HSQUIRRELVM v) {
  sqstd::register_functions(v, system_functions);
  return SQ_OK;
}
