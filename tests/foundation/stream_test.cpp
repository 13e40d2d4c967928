// Short strings and the forwarding stream proxy_in.
#include "foundation/stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "foundation/file_stream.h"
#include "foundation/memory_stream.h"
#include "tests/support/temp_dir.h"

namespace {

// Copies the bytes a buffer_io has collected into a string for comparison.
std::string bytes_of(const buffer_io& io) { return std::string(io.bytes().begin(), io.bytes().end()); }

// The stored form is one length byte followed by that many bytes, and write_string returns the
// count of text bytes stored. A zero byte inside the text is kept as data.
TEST(ShortString, RoundTripsAndCutsAt255) {
  struct Case {
    std::string text;
    std::string stored;
    std::string back;
  };
  std::string long_text(300, 'x');
  // With a 300-byte text only the first 255 bytes are stored after 0xFF. The 'y' at index 254
  // survives and the 'z' at index 255 is cut.
  long_text[254] = 'y';
  long_text[255] = 'z';
  const Case cases[] = {
      {"", std::string(1, '\0'), ""},
      {"abc", "\x03" "abc", "abc"},
      {std::string("a\0b", 3), std::string("\x03" "a\0b", 4), std::string("a\0b", 3)},
      {long_text, "\xFF" + long_text.substr(0, 255), long_text.substr(0, 255)},
  };
  for (const Case& c : cases) {
    buffer_io io;
    EXPECT_EQ(write_string(io, c.text), static_cast<int32_t>(c.back.size()));
    EXPECT_EQ(bytes_of(io), c.stored);
    io.seek(0);
    EXPECT_EQ(read_string(io), c.back);
    // The read must stop at the end of the stored bytes and take nothing beyond them.
    EXPECT_EQ(io.rest(), 0) << "exactly the stored bytes are consumed";
  }
}

TEST(ShortString, ShortStreamGivesZerosAndEmptyStreamGivesEmpty) {
  // The length byte says 5 but only "ab" follows. The result is still 5 bytes long, with the
  // missing ones zero. A stream with no length byte gives "".
  const char data[] = "\x05" "ab";
  memory_in in(data, 3);
  EXPECT_EQ(read_string(in), std::string("ab\0\0\0", 5));
  memory_in empty(data, 0);
  EXPECT_EQ(read_string(empty), "");
}

// An empty proxy_in acts as an empty stream. read returns 0 and leaves the buffer untouched, the
// queries give "" or 0, and seek and skip change nothing.
TEST(ProxyIn, EmptyAnswersAsEmptyStream) {
  proxy_in proxy;
  char buf[100] = {'k'};
  EXPECT_EQ(proxy.read(buf, 100), 0);
  EXPECT_EQ(buf[0], 'k');
  EXPECT_STREQ(proxy.name(), "");
  EXPECT_EQ(proxy.size(), 0);
  EXPECT_EQ(proxy.rest(), 0);
  EXPECT_EQ(proxy.tell(), 0);
  proxy.seek(5);
  proxy.skip(-3);
  EXPECT_EQ(proxy.tell(), 0);
}

// Both proxies hold the same memory_in, so a seek or read through either moves the position the
// other sees. Resetting a's reference empties only a, because b keeps its own.
TEST(ProxyIn, ForwardsAndSharesTheHeldStream) {
  const char data[] = "0123456789";
  proxy_in a(smart_ptr<stream_in>(new memory_in(data, 10)));
  a.seek(4);
  // A second owner of the held stream shares its position.
  proxy_in b(a.held());
  EXPECT_EQ(b.tell(), 4);
  char buf[3];
  EXPECT_EQ(b.read(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "456");
  EXPECT_EQ(a.tell(), 7);
  EXPECT_EQ(a.rest(), 3);
  EXPECT_EQ(a.size(), 10);
  a.skip(-7);
  EXPECT_EQ(b.tell(), 0);
  a.held().reset();
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(b.size(), 10);
}

TEST(ProxyIn, HoldingAFileReportsItsNamePositionAndSize) {
  test::write_file("data.bin", "hello world");
  // The proxy keeps its own reference to the file_in's held stream. Name, size and position still
  // work after the temporary file_in is destroyed.
  proxy_in proxy(file_in("data.bin").held());
  proxy.skip(6);
  EXPECT_STREQ(proxy.name(), "data.bin");
  EXPECT_EQ(proxy.size(), 11);
  EXPECT_EQ(proxy.tell(), 6);
}

// Unlike proxy_in, an empty proxy_out raises. write, seek and skip report 97, the non-const ->
// number, and the four queries report 99, the const -> number.
TEST(ProxyOut, EmptyRaisesLogicErrorOnEveryOperation) {
  proxy_out proxy;
  const char byte = 0;
  struct Case {
    const char* what;
    std::function<void()> call;
    int number;
  };
  const Case cases[] = {
      {"write", [&] { proxy.write(&byte, 1); }, 97},
      {"seek", [&] { proxy.seek(0); }, 97},
      {"skip", [&] { proxy.skip(0); }, 97},
      {"name", [&] { proxy.name(); }, 99},
      {"size", [&] { proxy.size(); }, 99},
      {"rest", [&] { proxy.rest(); }, 99},
      {"tell", [&] { proxy.tell(); }, 99},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << " did not raise";
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "logical error: operator smart_ptr<X>::->[" + std::to_string(c.number) + "]")
          << c.what;
    }
  }
}

TEST(ProxyOut, ForwardsToTheHeldStream) {
  auto* io = new buffer_io;
  proxy_out proxy{smart_ptr<stream_out>(io)};
  EXPECT_EQ(proxy.write("abcdef", 6), 6);
  // Six bytes are written, then seek(1) and skip(2) give position 3, with 3 of the 6 bytes left.
  proxy.seek(1);
  proxy.skip(2);
  EXPECT_EQ(proxy.tell(), 3);
  EXPECT_EQ(proxy.rest(), 3);
  EXPECT_EQ(proxy.size(), 6);
  EXPECT_STREQ(proxy.name(), "");
}

}  // namespace
