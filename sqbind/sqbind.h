// The Squirrel binding core: how the engine talks to its one Squirrel VM.
//   squat.h           Squat (VM handle, Section, getters, registration,
//                     calls, the value serialiser), system_vm, get_config,
//                     set_config, call_script_hook
//   hooks.h           the compile-error, runtime-error and print hooks
//   squat_class.h     SquatClass<T>: engine classes as Squirrel classes
//   sqfile_stream.h   a stream over a file a script opened
//   path_converter.h  scripts' file names as the system's paths
//   script_memory.h   the bound on the VM's memory
#pragma once
#include "sqbind/hooks.h"
#include "sqbind/path_converter.h"
#include "sqbind/script_memory.h"
#include "sqbind/sqfile_stream.h"
#include "sqbind/squat.h"
#include "sqbind/squat_class.h"
