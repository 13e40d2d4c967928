// The foundation: what every other subsystem builds on.
//   error.h          errors raised after they are written to ERROR.txt
//   error_log.h      the error log: ERROR.txt and stderr, repeats counted
//   error_log_stderr.h, log_collapse.h (private) the log's stderr copy that
//                    never blocks; the collapse of repeated and flooding lines
//   run_failure.h    the run's failure record, for the exit status and stderr
//   process_record.h (private) the state that lives as long as the process
//   smart_ptr.h      the counted owning pointer; protect.h the non-copyable base
//   module.h         explicit start-up and tear-down of the units
//   stream.h         stream_base/stream_in/stream_out, proxy_in/proxy_out, short
//                    strings, 32-bit numbers
//   little_endian.h  load_le16/32/64 and store_le16/32/64 on bytes in memory
//   memory_stream.h  memory_in over a borrowed block, buffer_io over an owned vector
//   file_stream.h    file_in/file_out, set_file_position (64-bit)
//   buffer.h         Buffer: zero-filled blocks, capacity rounded up to 64 bytes
//   memory_account.h the scripts' memory bound, charged by the Buffers they hold
//   block_pool.h     the same pool's blocks by size, for the script VMs
//   saturate.h       coordinate sums and differences that stop at the 32-bit ends
//   timer.h          Timer on the wrapping millisecond tick (a seam for tests)
//   section.h        Section and Section::Lock, recursive
//   thread.h         Thread: a worker stopped by a message
//   text.h           strformat, trim, cut_word, split_any, split_lines; strings
//   codepage.h       CP932 lead bytes, to_wide/to_multibyte/char_codes, UTF-8 names
//   path.h           splitting and joining '\' paths
//   file_system.h    file tests, make_directory, the two listings, exe_path
//   file_replace.h   replacing a file whole, or leaving it as it was
//   child_process.h  running a helper program directly, no shell
#pragma once
#include "foundation/block_pool.h"
#include "foundation/buffer.h"
#include "foundation/child_process.h"
#include "foundation/codepage.h"
#include "foundation/error.h"
#include "foundation/error_log.h"
#include "foundation/file_replace.h"
#include "foundation/file_stream.h"
#include "foundation/file_system.h"
#include "foundation/little_endian.h"
#include "foundation/memory_account.h"
#include "foundation/memory_stream.h"
#include "foundation/module.h"
#include "foundation/path.h"
#include "foundation/protect.h"
#include "foundation/run_failure.h"
#include "foundation/saturate.h"
#include "foundation/section.h"
#include "foundation/smart_ptr.h"
#include "foundation/stream.h"
#include "foundation/text.h"
#include "foundation/thread.h"
#include "foundation/timer.h"
