// The string intern table and hash tables against simple models, through
// growth, removal in random order and the large-block path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sqstate.h"
#include "sqtable.h"
#include "sqvm.h"
#include "squirrel/squirrel.h"
#include "tests/squirrel/print_capture.h"

namespace {

class SqContainers : public ::testing::Test {
 protected:
  void SetUp() override { v = sq_open(1024); }
  void TearDown() override { sq_close(v); }
  SQSharedState* ss() { return v->_ss; }
  HSQUIRRELVM v = nullptr;
};

TEST_F(SqContainers, InternTableFindsEveryLiveStringAfterRandomRemovals) {
  // Enough strings to grow the table several times; removals in random
  // order close gaps inside probe runs, also where a run wraps around.
  const int n = 60000;
  std::vector<std::string> text(n);
  std::vector<SQObjectPtr> held(n);
  for (int i = 0; i < n; i++) {
    text[i] = "s" + std::to_string(i * 7919);
    held[i] = SQObjectPtr(ss()->Str(text[i].c_str()));
  }
  std::mt19937 rng(12345);
  std::vector<int> order(n);
  for (int i = 0; i < n; i++) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  for (int round = 0; round < 3; round++) {
    for (int k = 0; k < n / 4; k++) held[order[(size_t)(round * (n / 4) + k)]].Null();
    for (int i = 0; i < n; i++) {
      const std::string& s = text[i];
      SQString* found = ss()->_strings.Find(s.data(), (SQInteger)s.size(), sq_internhash(s.data(), (SQInteger)s.size()));
      if (held[i]._type == OT_STRING)
        ASSERT_EQ(found, _string(held[i])) << s;
      else
        ASSERT_EQ(found, nullptr) << s;
    }
  }
  // Interning again gives the live object, or a fresh one that is found.
  for (int i = 0; i < n; i += 97) {
    SQString* again = ss()->Str(text[i].c_str());
    if (held[i]._type == OT_STRING) {
      EXPECT_EQ(again, _string(held[i]));
    }
    held[i] = SQObjectPtr(again);
  }
}

TEST_F(SqContainers, InternTableProbeRunsThatWrapAroundSurviveRemovals) {
  SQStringTable& table = ss()->_strings;
  std::vector<SQObjectPtr> filler;
  for (int i = 0; filler.size() < 3000; i++) filler.emplace_back(ss()->Str(("f" + std::to_string(i)).c_str()));
  const SQUnsignedInteger mask = table._mask;
  // Strings whose home is one of the last four slots: their run wraps.
  std::vector<std::string> text;
  for (int i = 0; text.size() < 64; i++) {
    std::string s = "w" + std::to_string(i);
    if (table.Slot(sq_internhash(s.data(), (SQInteger)s.size())) + 4 > mask) text.push_back(s);
  }
  std::vector<SQObjectPtr> held;
  for (const std::string& s : text) held.emplace_back(ss()->Str(s.c_str()));
  ASSERT_EQ(table._mask, mask);  // no growth: the run really wraps
  std::mt19937 rng(99);
  std::vector<size_t> order(text.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  for (size_t k = 0; k < order.size(); k++) {
    held[order[k]].Null();
    for (size_t i = 0; i < text.size(); i++) {
      SQString* found = table.Find(text[i].data(), (SQInteger)text[i].size(),
                                   sq_internhash(text[i].data(), (SQInteger)text[i].size()));
      ASSERT_EQ(found, held[i]._type == OT_STRING ? _string(held[i]) : nullptr) << text[i] << " after " << k;
    }
  }
}

TEST_F(SqContainers, TableMatchesAMapThroughInsertsDeletesAndGrowth) {
  // 150,000 integer keys need a node array of several megabytes.
  SQObjectPtr holder(SQTable::Create(ss(), 0));
  SQTable* t = _table(holder);
  std::map<int, int> model;
  std::mt19937 rng(777);
  for (int step = 0; step < 400000; step++) {
    int key = (int)(rng() % 150000);
    int op = (int)(rng() % 4);
    if (op < 3) {
      t->NewSlot(SQObjectPtr((SQInteger)key), SQObjectPtr((SQInteger)step));
      model[key] = step;
    } else {
      EXPECT_EQ(t->Remove(SQObjectPtr((SQInteger)key)), model.erase(key) == 1);
    }
  }
  ASSERT_EQ((size_t)t->CountUsed(), model.size());
  for (int key = 0; key < 150000; key++) {
    SQObjectPtr val;
    auto it = model.find(key);
    ASSERT_EQ(t->Get(SQObjectPtr((SQInteger)key), val), it != model.end()) << key;
    if (it != model.end()) {
      ASSERT_EQ(_integer(val), it->second);
    }
  }
  // Iteration visits each live key once.
  size_t seen = 0;
  SQObjectPtr k, val;
  for (SQInteger idx = 0; (idx = t->Next(idx, k, val)) >= 0;) {
    ASSERT_EQ(model.at((int)_integer(k)), _integer(val));
    seen++;
  }
  EXPECT_EQ(seen, model.size());
}

TEST_F(SqContainers, TablesKeepTheirValuesAliveAndReleaseThemOnce) {
  // String keys and table values hold references; growth moves them, and
  // deleting or clearing drops each exactly once (ASan checks the rest).
  SQObjectPtr holder(SQTable::Create(ss(), 0));
  SQTable* t = _table(holder);
  for (int i = 0; i < 5000; i++) {
    std::string key = "key" + std::to_string(i);
    t->NewSlot(SQObjectPtr(ss()->Str(key.c_str())), SQObjectPtr(SQTable::Create(ss(), 0)));
  }
  for (int i = 0; i < 5000; i += 2) t->Remove(SQObjectPtr(ss()->Str(("key" + std::to_string(i)).c_str())));
  SQTable* copy = t->Clone();
  SQObjectPtr copyholder(copy);
  EXPECT_EQ(copy->CountUsed(), 2500);
  SQObjectPtr val;
  EXPECT_TRUE(copy->Get(SQObjectPtr(ss()->Str("key4999")), val));
  EXPECT_EQ(val._type, OT_TABLE);
  EXPECT_FALSE(copy->Get(SQObjectPtr(ss()->Str("key4998")), val));
  t->ClearAll();
  EXPECT_EQ(t->CountUsed(), 0);
  EXPECT_TRUE(copy->Get(SQObjectPtr(ss()->Str("key1")), val));
}

std::string& g_printed = sqtest::Printed();
using sqtest::CapturePrint;

TEST_F(SqContainers, KeysBuiltAtRunTimeAreFoundWhereverTheyWereInserted) {
  // Lookups skip tables for strings never used as a key; every way a
  // string becomes a key must count, and a key that died and came back is
  // a new string.
  g_printed.clear();
  sq_setprintfunc(v, CapturePrint);
  const char* code =
      "local k = \"ke\" + \"y\";\n"
      "local lit = { key = 1 };\n"
      "class C { key = 2; function f() { return 3; } }\n"
      "local t = {}\nt[\"k\" + \"ey\"] <- 4;\n"
      "local c = clone t;\n"
      "local d = delegate lit : {};\n"
      "print((k in lit) + \" \" + (k in C) + \" \" + C()[k] + \" \" + C()[\"f\" + \"\"]() + \" \" + t[k] + \" \" + c[k] + \" \" + (k in d) + \" \" + d[k]);\n"
      "delete t[k]; k = null; lit = null; C = null; c = null; d = null;\n"
      "print(\" \" + ((\"ke\" + \"y\") in t));\n"
      "t[\"ke\" + \"y\"] <- 5; print(\" \" + t[\"k\" + \"ey\"]);\n";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, code, (SQInteger)std::strlen(code), "keys", SQTrue)));
  sq_pushroottable(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue)));
  EXPECT_EQ(g_printed, "true true 2 3 4 4 true 1 false 5");
}

}  // namespace
