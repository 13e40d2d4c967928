// The stage record of the save data: its exact size, a round trip, the order
// list's edge cases and records cut short at every byte.
#include <gtest/gtest.h>

#include "foundation/error.h"
#include "foundation/memory_stream.h"
#include "stage/stage_module.h"
#include "stage/stage_record.h"
#include "tests/graphics/fixtures.h"
#include "tests/support/log_lines.h"
#include "tests/stage/stage_fakes.h"

using namespace stagetest;

namespace {

std::string le32(int32_t v) { return test::le32(uint32_t(v)); }
// A length byte followed by the text; only short names are built with it.
std::string str(const std::string& s) { return char(s.size()) + s; }

// A record with the given names (slot order) and order list.
std::string record(const std::vector<std::string>& names, const std::vector<int32_t>& order) {
  // Two zero words, then 11 slots of name, folder and two words, then the order list and a closing
  // 0. Empty, that is 8 + 11 × 10 + 4 = 122 bytes.
  std::string r = le32(0) + le32(0);
  for (size_t i = 0; i < 11; ++i) r += str(i < names.size() ? names[i] : "") + str("") + le32(0) + le32(0);
  for (int32_t v : order) r += le32(v);
  return r + le32(0);
}

class Record : public StageTest {
protected:
  ImagePort& port(int n) { return the_stage().Slot(n); }
  std::string Save() {
    buffer_io out;
    save_stage(out);
    return std::string(out.bytes().begin(), out.bytes().end());
  }
  void Load(const std::string& bytes) {
    test::bytes_in in(bytes);
    load_stage(in);
  }
  std::vector<int> Active() { return the_stage().Order(); }
  // Everything the record holds, as one comparable text.
  std::string State() {
    // The filter's add and sub, every slot's name, folder, base and shown position, then the
    // active order.
    std::string s = std::to_string(the_stage().Filter().add) + "/" + std::to_string(the_stage().Filter().sub);
    for (int n = 0; n < kImagePorts; ++n) {
      const ImagePort& p = port(n);
      s += "|" + p.name + "," + p.dir + "," + std::to_string(p.base_x) + "," + std::to_string(p.base_y) + "," +
           std::to_string(p.x) + "," + std::to_string(p.y);
    }
    for (int i : Active()) s += " " + std::to_string(i);
    return s;
  }
};

}  // namespace

// The 122 bytes of the layout that record() builds with no names and no order.
TEST_F(Record, AnEmptyStageIs122ZeroBytes) { EXPECT_EQ(Save(), std::string(122, '\0')); }

TEST_F(Record, AStageComesBackWithSubFolderActorsOrderFilterAndPositions) {
  Action back;
  back.name = "Bhall";
  Action dir;
  dir.dir = "/night";
  the_stage().Queue(1, back);
  the_stage().Queue(1, dir);
  for (int n : {4, 2, 7}) {
    Action a;
    a.name = "actor" + std::to_string(n), a.order = Action::FRONT;
    a.mx = 10 * n, a.my = -n, a.delay = 500;  // still running when saved
    the_stage().Queue(n, a);
  }
  the_stage().Commit();
  the_stage().SetFilter(0x110000, 0x000811);
  Action to_back;
  to_back.order = Action::BACK;
  the_stage().Queue(7, to_back);
  // Saved with the BACK on slot 7 still queued and the actors still moving. Loaded back, they sit
  // at their targets: port 4 at base_x 40, port 2 at y -2.
  const std::string bytes = Save();
  EXPECT_EQ(Active(), (std::vector<int>{7, 2, 4}));
  const std::string saved = State();

  // A pending order and a cleared stage, so the load must rebuild everything it stores.
  list_next({3});
  the_stage().ClearAll();
  hooks.assigned.clear();
  Load(bytes);
  EXPECT_EQ(State(), saved);
  EXPECT_EQ(port(1).dir, "/night");
  EXPECT_EQ(port(4).base_x, 40);
  EXPECT_EQ(port(2).y, -2);
  // Loading calls the assignment hook once per named slot, in slot order.
  EXPECT_EQ(hooks.assigned, (std::vector<std::string>{"Bhall", "actor2", "actor4", "actor7"}));
  // The pending order is neither stored nor touched.
  EXPECT_EQ(the_stage().PendingOrder(), std::vector<int>{3});
  // Saving again gives the very same bytes.
  EXPECT_EQ(Save(), bytes);
}

TEST_F(Record, OnlyActorSlotsAreWrittenToTheOrderList) {
  for (int n : {2, 3, 4}) the_stage().Assign(n, ("a" + std::to_string(n)).c_str());
  set_order({3, 0, 2, 1, 4, 3});
  const std::string bytes = Save();
  // Slots 0 and 1 are dropped while the duplicate 3 stays, so the last 20 bytes are the words 3,
  // 2, 4, 3 and the closing 0.
  EXPECT_EQ(bytes.substr(bytes.size() - 20), le32(3) + le32(2) + le32(4) + le32(3) + le32(0));
  Load(bytes);
  // On load a duplicate keeps its last place, so 3 moves after 4.
  EXPECT_EQ(Active(), (std::vector<int>{2, 4, 3}));
}

TEST_F(Record, OrderListsFromOtherWritersAreReadAsFarAsTheyMakeSense) {
  // Unlisted named actors go first in slot order and listed ones follow. Entries outside slots 2
  // to 10 are skipped.
  const struct {
    const char* label;
    std::vector<std::string> names;
    std::vector<int32_t> order;
    std::vector<int> active;
  } cases[] = {
      {"listed last wins", {"", "", "a", "b", "c"}, {2, 3, 2}, {4, 3, 2}},
      {"unlisted named actors stay below", {"", "", "a", "b", "c"}, {3}, {2, 4, 3}},
      {"others skipped", {"", "", "a", "b"}, {1, -5, 11, 3, 99}, {2, 3}},
      {"slot 1 wins over slot 0", {"v", "Bx", "a"}, {}, {2}},
  };
  for (const auto& c : cases) {
    Load(record(c.names, c.order));
    EXPECT_EQ(Active(), c.active) << c.label;
  }
  // These reflect the last case: of a name in slot 0 and a background in slot 1, only slot 1's is
  // kept.
  EXPECT_EQ(port(0).name, "");
  EXPECT_EQ(port(1).name, "Bx");
}

TEST_F(Record, LongNamesAreStoredCutTo255Bytes) {
  the_stage().Assign(2, std::string(300, 'n').c_str());
  port(2).dir = "/" + std::string(299, 'd');
  Load(Save());
  // The 300-byte name comes back as 255 bytes, and the folder as "/" plus 254, also 255.
  EXPECT_EQ(port(2).name, std::string(255, 'n'));
  EXPECT_EQ(port(2).dir, "/" + std::string(254, 'd'));
}

// Every prefix of a good record is damaged: it must fail with the save-data
// error, leave the stage as it was and call no hook.
TEST_F(Record, ARecordCutAtAnyByteFailsCleanly) {
  the_stage().Assign(1, "Broom");
  port(1).dir = "/sub";
  the_stage().Assign(3, "girl");
  the_stage().Assign(5, "boy");
  port(5).base_x = port(5).x = -120;
  the_stage().SetFilter(0x33, 0);
  const std::string bytes = Save();
  const std::string before = State();
  hooks.assigned.clear();
  // Cuts run from 0 up to one byte short of the whole record, each one a damaged record.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_THROW(Load(bytes.substr(0, cut)), std::runtime_error) << cut;
    ASSERT_EQ(State(), before) << cut;
  }
  EXPECT_TRUE(hooks.assigned.empty());
  // The error is logged plainly for the first cut, then summed up as repeated for the other size -
  // 1 cuts.
  flush_error_log();
  const auto log = test::logged_messages();
  EXPECT_EQ(log, (std::vector<std::string>{"セーブデータが壊れている", "repeated " + std::to_string(bytes.size() - 1) +
                                                                     " times: セーブデータが壊れている"}));
  // The whole record still loads after all the failures.
  Load(bytes);
  EXPECT_EQ(State(), before);
}
