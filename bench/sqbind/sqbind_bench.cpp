// The binding's costs: saving and loading a large table of mixed values, and
// a method call through the class binding against a plain native call.
#include <benchmark/benchmark.h>

#include <cstring>

#include "foundation/memory_stream.h"
#include "sqbind/squat_class.h"

namespace {

// Compiles code, calls it with the root table as its this, and keeps the returned value. It then
// removes the closure below that value, so each call leaves exactly one value on the stack.
void run(HSQUIRRELVM vm, const char* code) {
  sq_compilebuffer(vm, code, SQInteger(std::strlen(code)), "bench", SQTrue);
  sq_pushroottable(vm);
  sq_call(vm, 1, SQTrue, SQTrue);
  sq_remove(vm, -2);
}

// 10,000 entries: integers, floats, strings, bools, small arrays and tables.
const char* kTable =
    "local t = {};\n"
    "for (local i = 0; i < 10000; i++) {\n"
    "  switch (i % 6) {\n"
    "    case 0: t[i] <- i * 7; break;\n"
    "    case 1: t[\"f\" + i] <- i * 0.5; break;\n"
    "    case 2: t[\"s\" + i] <- \"text number \" + i; break;\n"
    "    case 3: t[i] <- (i % 4 == 1); break;\n"
    "    case 4: t[i] <- [i, \"x\", 1.5]; break;\n"
    "    default: t[\"t\" + i] <- {a = i, b = \"b\"}; break;\n"
    "  }\n"
    "}\n"
    "return t;";

void BM_WriteReadTable10k(benchmark::State& state) {
  Squat squat(sq_open(1024), true);
  // The built table stays at the top of the stack for the whole benchmark, and each iteration
  // serializes that same value.
  run(squat.vm, kTable);
  int64_t bytes = 0;
  for (auto _ : state) {
    buffer_io io;
    squat.WriteValue(io);
    io.seek(0);
    squat.ReadValue(io);
    // The value read back is popped, so the stack has the same height at the start of every
    // iteration and the original table stays on top.
    sq_pop(squat.vm, 1);
    // Summed over iterations, this gives SetBytesProcessed the throughput of one write plus one
    // read of the serialized table.
    bytes += io.size();
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_WriteReadTable10k)->Unit(benchmark::kMillisecond);

struct Counter {
  int32_t value = 0;
};

// Pushes nothing and returns 0, so construction adds no result of its own.
int counter_constructor(Counter&, SquatClass<Counter>::Param&) { return 0; }
// Does the same work as plain_native: it increments a counter and pushes it, and returns 1 for the
// one return value. This keeps the two benchmarks differing only in the call path.
int counter_get(Counter& c, SquatClass<Counter>::Param& p) {
  sq_pushinteger(p.vm, ++c.value);
  return 1;
}

SQInteger plain_native(HSQUIRRELVM vm) {
  static int32_t value = 0;
  sq_pushinteger(vm, ++value);
  return 1;
}

// The call loop both cases share: the callee and this are at 1 and 2.
void call_loop(benchmark::State& state, HSQUIRRELVM vm) {
  // Each pass pushes copies of the callee and this, calls with one parameter and keeps the result.
  // It then pops the result and the spare callee copy, so slots 1 and 2 stay in place for the next
  // pass.
  for (auto _ : state) {
    sq_push(vm, 1);
    sq_push(vm, 2);
    sq_call(vm, 1, SQTrue, SQFalse);
    sq_pop(vm, 2);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BoundMethodCall(benchmark::State& state) {
  Squat squat(sq_open(1024), true);
  {
    SquatClass<Counter>::Binder binder(squat.vm, "Counter");
    binder.Method("constructor", counter_constructor, nullptr, SQ_MATCHTYPEMASKSTRING);
    binder.Method("Get", counter_get, "x", SQ_MATCHTYPEMASKSTRING);
  }
  // The order matters: the method must land at slot 1 and the instance at slot 2, where call_loop
  // expects the callee and this.
  run(squat.vm, "return Counter.Get;");
  run(squat.vm, "return Counter();");
  call_loop(state, squat.vm);
}
BENCHMARK(BM_BoundMethodCall);

void BM_PlainNativeCall(benchmark::State& state) {
  Squat squat(sq_open(1024), true);
  // The closure goes to slot 1 and the root table to slot 2, matching the layout call_loop uses.
  sq_newclosure(squat.vm, plain_native, 0);
  sq_pushroottable(squat.vm);
  call_loop(state, squat.vm);
}
BENCHMARK(BM_PlainNativeCall);

}  // namespace

BENCHMARK_MAIN();
