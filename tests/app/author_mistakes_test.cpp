// The program as a game author meets it: small game folders, each with one
// mistake an author makes, run by the real program without a display. Each
// row gives the exit status, the messages of ERROR.txt (time stamps cut) and
// what stderr says after them: every message is said on stderr as it is
// logged, so a failure is seen where a terminal sees it, and every message
// names its script, line and word.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "foundation/codepage.h"
#include "pack/pack_hash.h"
#include "tests/support/log_lines.h"
#include "tests/support/minimal_game.h"
#include "tests/support/pack_writer.h"
#include "tests/support/process.h"
#include "tests/support/story_text.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The minimal boot script shared by every row. Rows either append lines to it or edit it with
// replace_all, so those rows depend on its exact text: if the searched text is not in it,
// replace_all returns it unchanged.
const char* const kBoot = test::kMinimalBoot;

const char kStart[] = ".system boot.nut\n.load story\n";
// The UTF-8 signature bytes. They are put in front of files written raw ('!' paths), so the rows
// can check how a signed file is read.
const char kBom[] = "\xEF\xBB\xBF";

// A PSD header as ImageMagick writes by default: 16 bits per channel, RGB.
std::string psd_16_bit() {
  // The length 26 is given explicitly because the literal holds NUL bytes. Without it, std::string
  // would stop at the first "\0" and keep only four bytes. Eight zero bytes follow the header, for
  // 34 bytes in all.
  return std::string("8BPS\0\1\0\0\0\0\0\0\0\3\0\0\0\4\0\0\0\4\0\x10\0\3", 26) + std::string(8, '\0');
}

// Returns `text` with each `from` replaced by `to`, for example "GAME/ERROR.txt" with GAME set to
// "/w/game" gives "/w/game/ERROR.txt". Every caller passes a non-empty `from`.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// One author mistake. It holds the game folder to write, the exit status and closing stderr
// expected, and the messages ERROR.txt must hold, in order.
struct Row {
  // It names the case in failure output (PrintTo). Its text up to the first ':' also becomes the
  // test's name (row_name).
  const char* what;
  // Path in the game folder to its bytes, UTF-8 text converted to CP932
  // unless the path starts with '!' (written as it is).
  std::map<std::string, std::string> files;
  // The expected exit status. For traced rows, it is compared with what run_traced returns.
  int status;
  // What stderr says after the log's messages (each said once, in order, as
  // "tavi: MESSAGE"): the closing line of a failed run, "GAME/" standing for
  // the game folder; none when it would repeat the last message.
  std::string closing;
  // Every message of ERROR.txt in order; "%N" matches a count.
  std::vector<std::string> log;
  // Extra "NAME=value" variables, added after the base environment the test sets. Any "GAME" in
  // them is replaced by the game folder's path, as in FONTCONFIG_FILE=GAME/fonts.conf.
  std::vector<std::string> env = {};
  // Run under a tracer, as a debugger runs it: no ERROR.txt, and `closing`
  // is the whole of stderr.
  bool traced = false;
  // Symbolic links made in the game folder: path to target.
  std::map<std::string, std::string> links = {};
};

// Found by googletest through argument-dependent lookup. A failing row is printed by its `what`
// alone instead of as raw bytes of its maps and vectors.
void PrintTo(const Row& row, std::ostream* out) { *out << row.what; }

// Chapters 1 to `count`, each of about `bytes`, each calling the next at its
// end; its text is compiled whole and skipped when run.
std::map<std::string, std::string> chapters(int count, size_t bytes) {
  // Keys start with '!', so the chapters are written as generated, without CP932 conversion.
  std::map<std::string, std::string> files;
  // One generated text serves every chapter, so forty chapters cost one call to story_text.
  const std::string text = test::story_text(bytes);
  for (int i = 1; i <= count; ++i) {
    // The last chapter has no .call, which ends the chain. With count 40, chapter40 returns and
    // the story checks that n reached 40.
    const std::string next = i < count ? ".call chapter" + std::to_string(i + 1) + "\n" : "";
    // Each chapter counts itself in n, then jumps over its long text with .goto end. The text is
    // still compiled whole but never run.
    files["!script/chapter" + std::to_string(i) + ".txt"] = "?n = n + 1\n.goto end\n" + text + "#end\n" + next;
  }
  return files;
}

// Escapes text for a regular expression, "%N" standing for a count.
std::string count_pattern(const std::string& text) {
  // Builds a pattern for a full match. "%N" becomes "[0-9]+" and regex metacharacters are escaped,
  // for example "loop[2]: %N 段" becomes "loop\[2\]: [0-9]+ 段". Bytes of UTF-8 letters pass through
  // as they are.
  std::string pattern;
  for (size_t at = 0; at < text.size(); ++at) {
    // compare with length 2 also works on the last character, since compare clamps the count to
    // the text's end. A lone '%' followed by anything but 'N' stays literal.
    if (text.compare(at, 2, "%N") == 0) {
      pattern += "[0-9]+";
      // Skips the 'N' of "%N"; the loop's own ++at steps past it.
      ++at;
    } else {
      if (std::strchr("\\^$.|?*+()[]{}", text[at])) pattern += '\\';
      pattern += text[at];
    }
  }
  return pattern;
}

// The whole text must match, so a message with extra words fails. An empty `expected` matches only
// an empty text, which is how rows say that nothing follows the log.
bool matches(const std::string& text, const std::string& expected) {
  return std::regex_match(text, std::regex(count_pattern(expected)));
}

std::vector<Row> rows() {
  // The two files every game needs. Their paths lack '!', so both are converted to CP932 when
  // written.
  const std::map<std::string, std::string> base = {{"script/start.txt", kStart}, {"system/boot.nut", kBoot}};
  // Copies the base and adds the row's files. A row's key equal to a base key replaces that file,
  // as the rows that edit system/boot.nut do.
  auto with = [&](std::map<std::string, std::string> more) {
    std::map<std::string, std::string> files = base;
    for (auto& [path, bytes] : more) files[path] = bytes;
    return files;
  };
  // The game's scripts in an archive, beside a loose folder named like the
  // script folder.
  test::PackSpec pack;
  pack.key = pack_game_key();
  // The archive holds start.txt and a misspelt stroy.txt but no story.txt. The archive row
  // therefore expects stroy.txt to be offered as a look-alike, and no hint about the loose
  // scripts/ folder.
  pack.folders = {{"script", {{"start.txt", kStart}, {"stroy.txt", ".quit\n"}}}};
  // Kept in one string because each appears in both a row's closing line and its log, which must
  // read the same.
  const std::string refused = "a name with a .. part or an absolute name is refused";
  const std::string no_tags = "タグ[sighs]: 未定義のコマンド「mode」; a word in [ ] in story text is a tag, run by com.macro "
                              "between com.mode calls";
  const std::string no_switch = "対応するブロックが無い: .case outside any .switch, .system block or item list";
  // Order matters only for naming: row_name prefixes each test with its index in this list.
  return {
      {"a typo in story.txt",
       with({{"script/story.txt", "「こんにちは」\n.if\n.end\n"}}),
       1,
       "tavi: run error: start[2]: compile error: story[2]: 式が必要; see GAME/ERROR.txt\n",
       {"式が必要", "compile error: story[2]", "run error: start[2]"}},
      {"a typo in boot.nut: the story's text has no command, the first line logged names the cause",
       with({{"system/boot.nut", std::string(kBoot) + "function Broken( {\n"}, {"script/story.txt", "「こんにちは」\n"}}),
       1,
       "tavi: run error: start[2]: compile error: story[1]: 未定義のコマンド：テキストのコマンド（com[\"\"]）; first logged: "
       "compile error: start[1] boot.nut(9) expected 'IDENTIFIER'; see GAME/ERROR.txt\n",
       {"compile error: start[1] boot.nut(9) expected 'IDENTIFIER'", "Squat::Compile: expected 'IDENTIFIER'",
        "Squat::Call: attempt to call 'null'", "未定義のコマンド：テキストのコマンド（com[\"\"]）", "compile error: story[1]",
        "run error: start[2]"}},
      {"no text command: named at the text's line, not the line after it",
       with({{"system/boot.nut", replace_all(kBoot, "com[\"\"] = function(lines) {};\n", "")},
             {"script/story.txt", "; one\n「一」\n「二」\n\n.quit\n"}}),
       1,
       "tavi: run error: start[2]: compile error: story[2]: 未定義のコマンド：テキストのコマンド（com[\"\"]）; see "
       "GAME/ERROR.txt\n",
       {"未定義のコマンド：テキストのコマンド（com[\"\"]）", "compile error: story[2]", "run error: start[2]"}},
      {"an .if left open: named at its own line, not the end of the file",
       with({{"script/story.txt", "「一」\n.if 1\n.loop\n.break\n.end\n「二」\n\n\n"}}),
       1,
       "tavi: run error: start[2]: compile error: story[2]: 「if」にendが無い; inside it, 「loop」 at story[3] took the "
       ".end at story[5]; see GAME/ERROR.txt\n",
       {"「if」にendが無い; inside it, 「loop」 at story[3] took the .end at story[5]", "compile error: story[2]",
        "run error: start[2]"}},
      {"an .if without its .end inside a .loop: the .if is named with the .end it took",
       with({{"script/story.txt", "; the loop\n.loop\n.if 1\n「一」\n.break\n「二」\n.end\n.quit\n"}}),
       1,
       "tavi: run error: start[2]: compile error: story[2]: 「loop」にendが無い; inside it, 「if」 at story[3] took the "
       ".end at story[7]; see GAME/ERROR.txt\n",
       {"「loop」にendが無い; inside it, 「if」 at story[3] took the .end at story[7]", "compile error: story[2]",
        "run error: start[2]"}},
      {"a .system block without its .end: named at its own line",
       with({{"script/story.txt", "; the title\n.system\nlocal a = 1;\n.quit\n"}}),
       1,
       "tavi: run error: start[2]: compile error: story[2]: 「system」にendが無い; see GAME/ERROR.txt\n",
       {"「system」にendが無い", "compile error: story[2]", "run error: start[2]"}},
      {"a com.choice of one parameter before .case lines",
       with({{"system/boot.nut", std::string(kBoot) + "com.choice = function(args) { return 0; };\n"},
             {"script/story.txt", ".choice\nはい\nいいえ\n.case 0\n.quit\n.end\n.quit\n"}}),
       1,
       "tavi: run error: start[2]: compile error: story[4]: 対応するブロックが無い: .case outside any .switch, .system "
       "block or item list; .choice at story[1] opened none (a com command takes item lines when its function takes "
       "two parameters: function(args, items)); see GAME/ERROR.txt\n",
       {"対応するブロックが無い: .case outside any .switch, .system block or item list; .choice at story[1] opened none "
        "(a com command takes item lines when its function takes two parameters: function(args, items))",
        "compile error: story[4]", "run error: start[2]"}},
      {"a folder scripts/ instead of script/",
       {{"scripts/start.txt", kStart}, {"system/boot.nut", kBoot}},
       1,
       "",
       {"ロードエラー「start」: no GAME/script/start.txt; there is no folder GAME/script, but there is GAME/scripts: "
        "story scripts go in a folder named script"}},
      {"start.txt saved as start.txt.txt",
       {{"script/start.txt.txt", kStart}, {"system/boot.nut", kBoot}},
       1,
       "",
       {"ロードエラー「start」: no GAME/script/start.txt; there is GAME/script/start.txt.txt"}},
      {"a Squirrel recursion without end: its place is logged as for any error",
       with({{"script/story.txt", "; x\n.system\nfunction down(n) { return 1 + down(n + 1); }\ndown(0);\n.end\n.quit\n"}}),
       0,
       "",
       {"error on: story[2] down(1)", "Squat::Call: stack overflow"}},
      // The scripts' memory bound, set small here (TAVI_SCRIPT_MEMORY, MiB)
      // so the runaways are quick: each ends as "out of memory" at its
      // place, with a line saying the bound; the story goes on to its
      // .quit and the run fails. Beside them what real scripts do passes:
      // the same recursion 1,500 deep, and 500 MB held on purpose under the
      // default bound.
      {"a recursion that lengthens a string at each level runs out of memory",
       with({{"script/story.txt", "; x\n.system\nfunction title(t) { title(\"Night Train - \" + t); }\ntitle(\"\");\n"
                                  ".end\n.quit\n"}}),
       1,
       "",
       {"error on: story[2] title(1)", "the scripts hold %N MiB of their bound of 64 MiB (TAVI_SCRIPT_MEMORY=MiB sets it)",
        "Squat::Call: out of memory"},
       {"TAVI_SCRIPT_MEMORY=64"}},
      {"an array that grows without end runs out of memory",
       with({{"script/story.txt", "; x\n.system\nfunction fill() {\n  local a = [];\n  while (true) a.append(a.len());\n}\n"
                                  "fill();\n.end\n.quit\n"}}),
       1,
       "",
       {"error on: story[2] fill(3)", "the scripts hold %N MiB of their bound of 64 MiB (TAVI_SCRIPT_MEMORY=MiB sets it)",
        "Squat::Call: out of memory"},
       {"TAVI_SCRIPT_MEMORY=64"}},
      {"a table that grows without end runs out of memory",
       with({{"script/story.txt", "; x\n.system\nfunction slots() {\n  local t = {};\n  for (local n = 0; ; n++) t[\"k\" + n] <- n;\n}\n"
                                  "slots();\n.end\n.quit\n"}}),
       1,
       "",
       {"error on: story[2] slots(3)", "the scripts hold %N MiB of their bound of 64 MiB (TAVI_SCRIPT_MEMORY=MiB sets it)",
        "Squat::Call: out of memory"},
       {"TAVI_SCRIPT_MEMORY=64"}},
      {"the same recursion 1,500 deep under the same bound",
       with({{"script/story.txt", "; x\n.system\nfunction title(t, n) {\n  if (n == 0) return t.len();\n"
                                  "  return title(\"Night Train - \" + t, n - 1) + 0;\n}\n"
                                  "if (title(\"\", 1500) != 21000) throw \"wrong depth\";\n.end\n.quit\n"}}),
       0,
       "",
       {},
       {"TAVI_SCRIPT_MEMORY=64"}},
      {"a game that holds 500 MB on purpose, and a million values",
       with({{"script/story.txt", "; x\n.system\nlocal s = \"0123456789abcdef\";\nwhile (s.len() < (1 << 20)) s += s;\n"
                                  "local kept = [];\nfor (local i = 0; i < 500; i++) kept.append(s + i);\n"
                                  "local values = array(1000000, 0);\n"
                                  "if (kept.len() != 500 || values.len() != 1000000) throw \"lost\";\n.end\n.quit\n"}}),
       0,
       "",
       {}},
      {"a script memory bound that is no number: said, and the default holds",
       with({{"script/story.txt", "; x\n.quit\n"}}),
       0,
       "",
       {"TAVI_SCRIPT_MEMORY=64M: not a number of MiB from 32 to 1073741824; the scripts' bound stays %N MiB"},
       {"TAVI_SCRIPT_MEMORY=64M"}},
      {"a script memory bound too large: the largest accepted is said",
       with({{"script/story.txt", "; x\n.quit\n"}}),
       0,
       "",
       {"TAVI_SCRIPT_MEMORY=1073741825: not a number of MiB from 32 to 1073741824; the scripts' bound stays %N MiB"},
       {"TAVI_SCRIPT_MEMORY=1073741825"}},
      {"an empty script memory bound is no setting: nothing said",
       with({{"script/story.txt", "; x\n.quit\n"}}),
       0,
       "",
       {},
       {"TAVI_SCRIPT_MEMORY="}},
      {"a missing script",
       base,
       1,
       "tavi: run error: start[2]: ロードエラー「story」: no GAME/script/story.txt; see GAME/ERROR.txt\n",
       {"ロードエラー「story」: no GAME/script/story.txt", "run error: start[2]"}},
      {"scripts from an archive: a look-alike among its names, no folder hint",
       {{"!data.dat", test::build_pack(pack)}, {"scripts/story.txt", ".quit\n"}, {"system/boot.nut", kBoot}},
       1,
       "tavi: run error: start[2]: ロードエラー「story」: no GAME/script/story.txt nor in the game's archives; there is "
       "script/stroy.txt in the game's archives; see GAME/ERROR.txt\n",
       {"ロードエラー「story」: no GAME/script/story.txt nor in the game's archives; there is script/stroy.txt in the "
        "game's archives",
        "run error: start[2]"}},
      {"a name with a .. part is refused, not missing",
       {{"script/start.txt", ".system boot.nut\n.load ../script/story\n"}, {"script/story.txt", ".quit\n"},
        {"system/boot.nut", kBoot}},
       1,
       "tavi: run error: start[2]: ロードエラー「../script/story」: " + refused + "; see GAME/ERROR.txt\n",
       {"ロードエラー「../script/story」: " + refused, "run error: start[2]"}},
      {"an absolute name is refused",
       {{"script/start.txt", ".system boot.nut\n.load /etc/passwd\n"}, {"system/boot.nut", kBoot}},
       1,
       "tavi: run error: start[2]: ロードエラー「/etc/passwd」: " + refused + "; see GAME/ERROR.txt\n",
       {"ロードエラー「/etc/passwd」: " + refused, "run error: start[2]"}},
      {"story.txt is a folder",
       with({{"script/story.txt/story.txt", ".quit\n"}}),
       1,
       "tavi: run error: start[2]: ロードエラー「story」: GAME/script/story.txt is a folder; see GAME/ERROR.txt\n",
       {"ロードエラー「story」: GAME/script/story.txt is a folder", "run error: start[2]"}},
      {"story.txt is a link to nothing",
       base,
       1,
       "tavi: run error: start[2]: ロードエラー「story」: GAME/script/story.txt is a broken link; see GAME/ERROR.txt\n",
       {"ロードエラー「story」: GAME/script/story.txt is a broken link", "run error: start[2]"},
       {},
       false,
       {{"script/story.txt", "gone.txt"}}},
      // Names as a Windows archive unpacks them: CP932 bytes on disk, in
      // any case; beside them one saved in UTF-8.
      // ﾃｽ01 in CP932 is C3 BD 30 31, valid UTF-8 too (ý01).
      {"scripts named in CP932 or UTF-8 on disk",
       with({{"script/story.txt", "; the chapters\n.call 第一章\n.call 第二章\n.call 第三章\n.call ﾃｽ01\n.quit\n"},
             {"!script/" + utf8_to_cp932("第一章") + ".txt", "; one\n"},
             {"!script/" + utf8_to_cp932("ﾃｽ01") + ".txt", "; test\n"},
             {"!script/第二章.txt", "; two\n"},
             {"!script/" + utf8_to_cp932("第三章") + ".TXT", "; three\n"}}),
       0,
       "",
       {}},
      {".call 第1章 beside 第一章.txt in CP932: the look-alike is offered",
       with({{"script/story.txt", "; the chapters\n.call 第1章\n.quit\n"},
             {"!script/" + utf8_to_cp932("第一章") + ".txt", "; one\n"}}),
       1,
       "tavi: run error: story[2]: ロードエラー「第1章」: no GAME/script/第1章.txt; there is GAME/script/第一章.txt; see "
       "GAME/ERROR.txt\n",
       {"ロードエラー「第1章」: no GAME/script/第1章.txt; there is GAME/script/第一章.txt", "run error: story[2]"}},
      {".call ﾃｽ1 beside ﾃｽ01.txt in CP932 bytes that read as UTF-8: the look-alike is offered by its CP932 name",
       with({{"script/story.txt", "; テストの章\n.call ﾃｽ1\n.quit\n"},
             {"!script/" + utf8_to_cp932("ﾃｽ01") + ".txt", "; test\n"}}),
       1,
       "tavi: run error: story[2]: ロードエラー「ﾃｽ1」: no GAME/script/ﾃｽ1.txt; there is GAME/script/ﾃｽ01.txt; see "
       "GAME/ERROR.txt\n",
       {"ロードエラー「ﾃｽ1」: no GAME/script/ﾃｽ1.txt; there is GAME/script/ﾃｽ01.txt", "run error: story[2]"}},
      {".call ﾃｽ0 beside ﾃｽ01.txt in UTF-8 and C3 BD 01.txt: offered once, as the file it opens",
       with({{"script/story.txt", "; テストの章\n.call ﾃｽ0\n.quit\n"},
             {"!script/ﾃｽ01.txt", "; kana\n"},
             {"!script/\xC3\xBD" "01.txt", "; bytes\n"}}),
       1,
       "tavi: run error: story[2]: ロードエラー「ﾃｽ0」: no GAME/script/ﾃｽ0.txt; there is GAME/script/ﾃｽ01.txt; see "
       "GAME/ERROR.txt\n",
       {"ロードエラー「ﾃｽ0」: no GAME/script/ﾃｽ0.txt; there is GAME/script/ﾃｽ01.txt", "run error: story[2]"}},
      {".call cafe beside café.txt in UTF-8: the look-alike is offered as its UTF-8 name reads",
       with({{"script/story.txt", "; the chapters\n.call cafe\n.quit\n"}, {"!script/café.txt", "; cafe\n"}}),
       1,
       "tavi: run error: story[2]: ロードエラー「cafe」: no GAME/script/cafe.txt; there is GAME/script/café.txt; see "
       "GAME/ERROR.txt\n",
       {"ロードエラー「cafe」: no GAME/script/cafe.txt; there is GAME/script/café.txt", "run error: story[2]"}},
      // ﾄｷﾒｲﾃｽ in CP932 is C4 B7 D2 B2 C3 BD: pairs that are valid UTF-8 too.
      {"a story in CP932 of half-width kana only: no UTF-8 warning",
       with({{"script/story.txt", "; ﾄｷﾒｲﾃｽ\n.quit\n"}}),
       0,
       "",
       {}},
      {"a story saved as UTF-8 with kana and Latin letters still warns",
       with({{"!script/story.txt", "; ﾃｽ café\n.quit\n"}}),
       0,
       "",
       {"story: saved as UTF-8; story scripts are CP932"}},
      // C3 BD reads as ý in UTF-8 and as ﾃｽ in CP932: the signature decides.
      {"a story saved as UTF-8 with its signature and kana pairs only still warns",
       with({{"!script/story.txt", kBom + std::string("; \xC3\xBD" "01\n.quit\n")}}),
       0,
       "",
       {"story: saved as UTF-8; story scripts are CP932"}},
      // да, мама дома.: two-byte letters of one script as words.
      {"a story saved as UTF-8 with words of one script in two-byte letters warns",
       with({{"!script/story.txt",
              "; \xD0\xB4\xD0\xB0, \xD0\xBC\xD0\xB0\xD0\xBC\xD0\xB0 \xD0\xB4\xD0\xBE\xD0\xBC\xD0\xB0.\n.quit\n"}}),
       0,
       "",
       {"story: saved as UTF-8; story scripts are CP932"}},
      {"a folder under a script's name in CP932: named as a folder",
       with({{"script/story.txt", "; the chapters\n.call 第一章\n.quit\n"},
             {"!script/" + utf8_to_cp932("第一章") + ".txt/page.txt", "; one\n"}}),
       1,
       "tavi: run error: story[2]: ロードエラー「第一章」: GAME/script/第一章.txt is a folder; see GAME/ERROR.txt\n",
       {"ロードエラー「第一章」: GAME/script/第一章.txt is a folder", "run error: story[2]"}},
      {"a script under its bare name is a link to nothing",
       with({{"script/story.txt", "; x\n.call gone\n.quit\n"}}),
       1,
       "tavi: run error: story[2]: ロードエラー「gone」: GAME/script/gone is a broken link; see GAME/ERROR.txt\n",
       {"ロードエラー「gone」: GAME/script/gone is a broken link", "run error: story[2]"},
       {},
       false,
       {{"script/gone", "nowhere"}}},
      {"two links that lead to each other: no look-alike as broken",
       with({{"script/story.txt", "; x\n.call loopA\n.quit\n"}}),
       1,
       "tavi: run error: story[2]: ロードエラー「loopA」: GAME/script/loopA.txt is a link that loops; see "
       "GAME/ERROR.txt\n",
       {"ロードエラー「loopA」: GAME/script/loopA.txt is a link that loops", "run error: story[2]"},
       {},
       false,
       {{"script/loopA.txt", "loopB.txt"}, {"script/loopB.txt", "loopA.txt"}}},
      {"a .case after a command that never takes items: no item hint",
       with({{"script/story.txt", ".wait 10\n.case 0\n.quit\n"}}),
       1,
       "tavi: run error: start[2]: compile error: story[2]: " + no_switch + "; see GAME/ERROR.txt\n",
       {no_switch, "compile error: story[2]", "run error: start[2]"}},
      {".goto nigth",
       with({{"script/story.txt", "; the night\n「夜」\n\n.goto nigth\n#night\n.quit\n"}}),
       1,
       "tavi: run error: start[2]: compile error: story[4]: 未解決ラベル「nigth」; see GAME/ERROR.txt\n",
       {"未解決ラベル「nigth」", "compile error: story[4]", "run error: start[2]"}},
      {".call ending#credit",
       with({{"script/story.txt", "; the end\n.call ending#credit\n.quit\n"}, {"script/ending.txt", "; no credit\n"}}),
       1,
       "tavi: run error: story[2]: 未定義のラベル「credit」; see GAME/ERROR.txt\n",
       {"未定義のラベル「credit」", "run error: story[2]"}},
      {".load endng",
       with({{"script/story.txt", "「一」\n「二」\n\n.load endng\n"}}),
       1,
       "tavi: run error: story[4]: ロードエラー「endng」: no GAME/script/endng.txt; see GAME/ERROR.txt\n",
       {"ロードエラー「endng」: no GAME/script/endng.txt", "run error: story[4]"}},
      // Recursions a story makes run to their end; the depth reached is
      // checked by the story itself (a missing script fails the run).
      {"a subroutine recursion 1,500 deep",
       with({{"script/story.txt", ".var G6 n\n?n = 0\n.gosub down\n.load wrong_depth if n != 1500\n.quit\n"
                                  ".sub down\n?n = n + 1\n.gosub down if n < 1500\n.end\n"}}),
       0,
       "",
       {}},
      {"a script recursion 300 deep",
       with({{"script/story.txt", ".var G6 n\n?n = 0\n.call down\n.load wrong_depth if n != 300\n.quit\n"},
             {"script/down.txt", "?n = n + 1\n.call down if n < 300\n"}}),
       0,
       "",
       {}},
      // A long story: forty chapters of 155 KB, each calling the next, and
      // a script of 389 KB that calls itself 300 deep. Beside them the one
      // that calls itself without end stops at the bound, which the
      // message names.
      {"forty chapters of 155 KB, each calling the next",
       with([] {
         // Each chapter is about 155 KB. Its .call to the next sits after the skipped text, so the
         // run reads all forty.
         auto files = chapters(40, 155'000);
         // No script named wrong_depth exists, so loading it fails the run. A chain that stops
         // short of 40 chapters thus turns the expected status 0 into a failure.
         files["script/story.txt"] = ".var G6 n\n?n = 0\n.call chapter1\n.load wrong_depth if n != 40\n.quit\n";
         return files;
       }()),
       0,
       "",
       {}},
      {"a script of 389 KB recursing 300 deep",
       with({{"script/story.txt", ".var G6 n\n?n = 0\n.call down\n.load wrong_depth if n != 300\n.quit\n"},
             {"!script/down.txt", "?n = n + 1\n.call down if n < 300\n.return\n" + test::story_text(389'000)}}),
       0,
       "",
       {}},
      {"a script that calls itself without end",
       with({{"script/story.txt", ".call loop\n"}, {"script/loop.txt", "; again\n.call loop\n"}}),
       1,
       "tavi: run error: loop[2]: スクリプトの呼び出しが深すぎる（%N 段、上限 16 MiB）：loop から loop; see GAME/ERROR.txt\n",
       {"スクリプトの呼び出しが深すぎる（%N 段、上限 16 MiB）：loop から loop", "run error: loop[2]"}},
      {"an empty game folder: the one message is not said again at the close",
       {},
       1,
       "",
       {"ロードエラー「start」: no GAME/script/start.txt; there is no folder GAME/script"}},
      {".fdae 1 after a text block and comments",
       with({{"script/story.txt", "; one\n「一」\n「二」\n; two\n\n.fdae 1\n.quit\n"}}),
       1,
       "tavi: run error: start[2]: compile error: story[6]: 未定義のコマンド「fdae」; see GAME/ERROR.txt\n",
       {"未定義のコマンド「fdae」", "compile error: story[6]", "run error: start[2]"}},
      {"a stage direction in brackets in a game without tags: the tag is named",
       with({{"script/story.txt", "; the station\n「もう行くの？」[sighs]\n\n.quit\n"}}),
       1,
       "tavi: run error: start[2]: compile error: story[2]: " + no_tags + "; see GAME/ERROR.txt\n",
       {no_tags, "compile error: story[2]", "run error: start[2]"}},
      {"a UTF-8 signature on every script",
       {{"!script/start.txt", kBom + std::string(kStart)},
        {"!system/boot.nut", kBom + std::string(kBoot)},
        {"!script/story.txt", kBom + std::string("; a comment\n.quit\n")}},
       0,
       "",
       {}},
      {"story scripts and Squirrel saved as UTF-8",
       {{"!script/start.txt", kStart},
        {"!system/boot.nut", std::string(kBoot) + "// 設定\n"},
        {"!script/story.txt", "; 物語\n.quit\n"}},
       0,
       "",
       {"boot.nut: saved as UTF-8; Squirrel files are CP932", "story: saved as UTF-8; story scripts are CP932"}},
      {"a statement indented with an ideographic space",
       with({{"script/story.txt", "「一」\n　.quit\n　.quit\n.quit\n"}}),
       0,
       "",
       {"story[2]: an ideographic space is not indentation: the line is story text"}},
      {"a missing background picture drawn every frame",
       with({{"script/story.txt",
              ".img0 nosky\n.system\nfor (local i = 0; i < 50; i++) { Screen().Update(); wait(1); }\n.end\n.quit\n"}}),
       0,
       "",
       {"画像ロードエラー： image/back/nosky", "repeated %N times: 画像ロードエラー： image/back/nosky"}},
      {"a missing movie",
       with({{"script/story.txt", "; the opening\n.movie opening.mpg\n.quit\n"}}),
       0,
       "",
       {"windows error: XVideo::Play[108] 0xFFFFFFFE No such file or directory",
        "story[2]: movie \"opening.mpg\" not played"}},
      {"a 16-bit PSD",
       with({{"script/story.txt", "; the menu\n.system\nlocal menu = Images(\"title_menu\");\n.end\n.quit\n"},
             {"!system/title_menu.psd", psd_16_bit()}}),
       1,
       "tavi: run error: story[2]: load error: title_menu.psd[26]: invalid depth 16 (read are 8 bits per channel "
       "in grayscale (1), indexed (2) and RGB (3) mode); see GAME/ERROR.txt\n",
       {"invalid depth 16 (read are 8 bits per channel in grayscale (1), indexed (2) and RGB (3) mode)",
        "load error: title_menu.psd[26]", "run error: story[2]"}},
      {"a typo in boot.nut and a story that only quits: the game plays on, each line said at once",
       with({{"system/boot.nut", std::string(kBoot) + "function Broken( {\n"}, {"script/story.txt", "; the end\n.quit\n"}}),
       0,
       "",
       {"compile error: start[1] boot.nut(9) expected 'IDENTIFIER'", "Squat::Compile: expected 'IDENTIFIER'",
        "Squat::Call: attempt to call 'null'"}},
      {".system boots.nut, a file that is not there",
       with({{"script/start.txt", ".system boots.nut\n.quit\n"}}),
       0,
       "",
       {"start[1] boots.nut: file not found"}},
      {"a syntax error in a .system block",
       with({{"script/story.txt", "; the title\n.system\nlocal a = ;\n.end\n.quit\n"}}),
       0,
       "",
       {"compile error: story[2](1) expression expected", "Squat::Compile: expression expected",
        "Squat::Call: attempt to call 'null'"}},
      {"a runtime error in the text command",
       with({{"system/boot.nut", replace_all(kBoot, "function(lines) {}", "function(lines) { ShowText(lines); }")},
             {"script/story.txt", "「こんにちは」\n.quit\n"}}),
       0,
       "",
       {"error on: start[1] boot.nut unknown(8)", "Squat::Call: the index 'ShowText' does not exist"}},
      {"a folder named static.sav in the save folder: the quit says what was lost",
       with({{"script/story.txt", ".quit\n"}, {"!save/static.sav/keep", ""}}),
       1,
       "",
       {"FIO error: static.sav",
        "GAME/save/static.sav: not saved: the read marks and global cells of this run are lost"}},
      {"a start-up unit that fails: status 1 and one line",
       base,
       1,
       "",
       {"view commands: init failed as TAVI_FAIL_UNIT asks"},
       {"TAVI_FAIL_UNIT=view commands"}},
      {"no scalable font",
       with({{"script/story.txt", ".system\nlocal g = Glyph();\ng.Put(Screen(), \"x\", 0, 0, 0);\n.end\n.quit\n"},
             {"!fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n"}}),
       1,
       "tavi: run error: story[1]: no font: no scalable font with Japanese glyphs is installed; on Debian: apt "
       "install fonts-ipafont-gothic; see GAME/ERROR.txt\n",
       {"no font: no scalable font with Japanese glyphs is installed; on Debian: apt install fonts-ipafont-gothic",
        "run error: story[1]"},
       {"FONTCONFIG_FILE=GAME/fonts.conf"}},
      {"under a debugger: every line on stderr ends, nothing in ERROR.txt",
       with({{"script/story.txt", "; x\n.system\nprint(\"one\"); print(\"two\\n\"); ShowText();\n.end\n.quit\n"}}),
       0,
       "one\ntwo\ntavi: error on: story[2] main(1)\ntavi: Squat::Call: the index 'ShowText' does not exist\n",
       {},
       {},
       true},
  };
}

// Runs the program as a debugger does: traced from its first instruction,
// its signals passed on. The exit status, or -1.
int run_traced(const std::string& program, const std::string& game, const std::vector<std::string>& env,
               const std::string& errors) {
  // The caller's variables are placed before the inherited environment in the list passed to
  // execve.
  std::vector<std::string> environment = env;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  // envp points into the strings of `environment`, so that vector must stay unchanged until
  // execve. execve needs the closing nullptr.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // argv needs non-const char*, so the program and game paths are copied into strings the test
  // owns.
  std::string program_copy = program, game_copy = game;
  char* argv[] = {program_copy.data(), game_copy.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    // In the child only: stderr goes to the file the test reads afterwards, truncated so an
    // earlier run's text does not remain.
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    // Makes the parent the child's tracer. The child then stops with SIGTRAP at its execve, as it
    // would under a debugger started with the program.
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execve(program_copy.c_str(), argv, envp.data());
    // Reached only if execve fails. _exit leaves at once, without running the test binary's exit
    // handlers in the forked copy.
    _exit(127);
  }
  int status = 0;
  // Each waitpid returns at a stop or at the end. The loop resumes the child after every stop
  // until it exits or is killed.
  while (waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A death by signal is reported as the shell does, 128 plus the signal number, so it never
    // equals a row's status of 0 or 1.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    // SIGTRAP stops come from tracing itself and are swallowed. Any other stop signal is delivered
    // on PTRACE_CONT, so the program still receives it.
    const int signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
  }
  // Reached when waitpid fails, for example when no child is left to wait for.
  return -1;
}

class AuthorMistakes : public testing::TestWithParam<Row> {};

// Writes the row's game folder under the working directory, runs the program on it without a
// display, and checks the exit status. It then checks that ERROR.txt holds the row's messages in
// order, and that stderr says each of them and then the closing lines.
TEST_P(AuthorMistakes, AreSaidOnStderrWithTheirPlace) {
  const Row& row = GetParam();
  char buf[4096];
  // getcwd fails when the path does not fit the buffer; "." is used instead.
  const std::string cwd = getcwd(buf, sizeof buf) ? buf : ".";
  const std::string game = cwd + "/game";
  fs::create_directories(game);
  for (const auto& [path, text] : row.files) {
    // A leading '!' means the bytes are written unchanged, and it is cut from the path.
    const bool raw = path[0] == '!';
    const std::string name = game + "/" + path.substr(raw ? 1 : 0);
    // Makes the parent folders of each file first, for nested paths such as
    // script/story.txt/story.txt, the row where a script is a folder.
    fs::create_directories(fs::path(name).parent_path());
    test::write_file(name, raw ? text : utf8_to_cp932(text));
  }
  // Links are made after the files. A relative target resolves against the link's own folder, so
  // "gone.txt" names a file in script/ that was never written.
  for (const auto& [path, target] : row.links) fs::create_symlink(target, game + "/" + path);
  // Dummy SDL drivers let the program run with no display or sound device. HOME and the XDG
  // folders point at the working directory so a run writes nothing outside it. Leak detection is
  // off, since a leak report would add stderr lines and change the exit status.
  std::vector<std::string> env{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + cwd,
                               "HOME=" + cwd, "XDG_DATA_HOME=" + cwd, "XDG_CONFIG_HOME=" + cwd,
                               "ASAN_OPTIONS=detect_leaks=0"};
  // Places like FONTCONFIG_FILE=GAME/fonts.conf need the absolute game path, known only at run
  // time.
  for (const std::string& variable : row.env) env.push_back(replace_all(variable, "GAME", game));
  // A traced run writes no ERROR.txt, so its whole stderr is compared byte for byte with
  // `closing`, with no "%N" and no GAME substitution.
  if (row.traced) {
    EXPECT_EQ(run_traced(TAVI_PROGRAM, game, env, cwd + "/stderr.txt"), row.status);
    EXPECT_EQ(test::read_file(cwd + "/stderr.txt"), row.closing);
    EXPECT_FALSE(fs::exists(game + "/ERROR.txt"));
    return;
  }
  const pid_t pid = test::spawn(TAVI_PROGRAM, {game}, env, "", cwd + "/stderr.txt");
  ASSERT_GT(pid, 0);
  // Generous: the forty chapters and the 500 MB game take their time under the
  // sanitizers on a busy machine.
  const int status = test::wait_exit(pid, 120000);
  if (status == -1) kill(pid, SIGKILL), test::wait_exit(pid, 10000);
  EXPECT_EQ(status, row.status);

  std::vector<std::string> logged;
  // ERROR.txt lines end in "\r\n" and are CP932. A line without its "\r\n" at the end of the file
  // is not read.
  const std::string all = test::read_file(game + "/ERROR.txt");
  size_t start = 0;
  for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
    logged.push_back(cp932_to_utf8(all.substr(start + 18, end - start - 18)));  // "YY/MM/DD hh:mm:ss "
  const std::string said = test::read_file(cwd + "/stderr.txt");
  std::vector<std::string> said_lines;
  start = 0;
  // stderr lines end in '\n'. Text after the last '\n' is not kept.
  for (size_t end; (end = said.find('\n', start)) != std::string::npos; start = end + 1)
    said_lines.push_back(said.substr(start, end - start));
  // A busy machine may spread one text's repeats over two count lines in a
  // row: seen as one, as the rows ask only that the repeats are counted.
  auto fold_counts = [](std::vector<std::string>& lines) {
    // Group 1 keeps the optional "tavi: " prefix, so one pattern serves both the log and stderr
    // lines. Group 3 is the repeated text.
    const std::regex count("^((?:tavi: )?)repeated ([0-9]+) times: (.*)$");
    std::vector<std::string> folded;
    std::smatch now, before;
    for (const std::string& line : lines) {
      // Only adjacent count lines for the same text are merged: "repeated 3 times: X" then
      // "repeated 4 times: X" become "repeated 7 times: X". A line between them keeps them apart.
      if (!folded.empty() && std::regex_match(line, now, count) && std::regex_match(folded.back(), before, count) &&
          now[3] == before[3]) {
        folded.back() = now[1].str() + "repeated " + std::to_string(std::stoll(now[2]) + std::stoll(before[2])) +
                        " times: " + now[3].str();
      } else {
        folded.push_back(line);
      }
    }
    lines = std::move(folded);
  };
  // Both lists are folded the same way, so log line i still pairs with stderr line i below.
  fold_counts(logged);
  fold_counts(said_lines);
  // ASSERT rather than EXPECT: the loop below indexes row.log and said_lines by the log's length,
  // so the test stops here when the counts differ.
  ASSERT_EQ(logged.size(), row.log.size()) << testing::PrintToString(logged);
  ASSERT_GE(said_lines.size(), row.log.size()) << said;
  std::string closing;
  // Whatever stderr says after the first log-length lines is the closing, each line with its '\n'
  // back on. It is empty when stderr says only the messages.
  for (size_t i = row.log.size(); i < said_lines.size(); ++i) closing += said_lines[i] + "\n";
  // GAME is replaced before count_pattern escapes the text, so characters such as '.' in the game
  // path are matched literally.
  EXPECT_TRUE(matches(closing, replace_all(row.closing, "GAME", game))) << closing;
  for (size_t i = 0; i < logged.size(); ++i) {
    const std::string expected = replace_all(row.log[i], "GAME", game);
    EXPECT_TRUE(matches(logged[i], expected)) << logged[i];
    // An exact match, checked after folding: a message that differs between ERROR.txt and stderr
    // fails here even when both match the row.
    EXPECT_EQ(said_lines[i], "tavi: " + logged[i]) << "each message is said on stderr as it is logged";
  }
}

// Test names are made from `what` up to its first ':'. Any character that is not an ASCII letter
// or digit becomes '_', including each byte of a UTF-8 letter. The index prefix keeps names
// unique, for example "0_a_typo_in_story_txt".
std::string row_name(const testing::TestParamInfo<Row>& info) {
  std::string name;
  for (const char* p = info.param.what; *p && *p != ':'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return std::to_string(info.index) + "_" + name;
}

// rows() runs once, when the suite is registered. Each Row becomes one test, named by row_name.
INSTANTIATE_TEST_SUITE_P(Rows, AuthorMistakes, testing::ValuesIn(rows()), row_name);

// Many different mistakes met in turn, each many times: the log says each
// text once at its first meeting and counts every repeat in a later line,
// at most about 100 lines for 30 s of the game whatever the mix, on stderr
// as in ERROR.txt. Each game runs its frames and quits by itself.
struct Flood {
  // Names the case in failures and in the test's generated name.
  const char* what;
  // The whole story.txt; it is written as UTF-8 converted to CP932.
  std::string story;
  // The texts, each said first, in this order, and then only counted.
  std::vector<std::string> texts;
  // How many times each is met in the run.
  int times;
  // Texts met once during the flood, said at once (their own line).
  std::vector<std::string> once = {};
  // Files added to the game, keyed as in Row::files: '!' means written raw, and a key equal to a
  // standard file replaces it.
  std::map<std::string, std::string> more_files = {};
};

// Lets googletest print a failing Flood by its `what` alone.
void PrintTo(const Flood& flood, std::ostream* out) { *out << flood.what; }

// Slots .img0 to .img9 set to pictures that are not there.
std::string missing_slots(int first, int count) {
  // Sets `count` consecutive slots from `first`, each to a name that is not there. For example,
  // missing_slots(1, 2) gives ".img1 gone1\n.img2 gone2\n".
  std::string story;
  for (int slot = first; slot < first + count; ++slot)
    story += ".img" + std::to_string(slot) + " gone" + std::to_string(slot) + "\n";
  return story;
}

// The messages that match missing_slots over the same slots. Slot 0 names image/back and every
// other slot names image/actor, so slot 3 gives "画像ロードエラー： image/actor/gone3".
std::vector<std::string> missing_texts(int first, int count) {
  std::vector<std::string> texts;
  for (int slot = first; slot < first + count; ++slot)
    texts.push_back(std::string(slot == 0 ? "画像ロードエラー： image/back/gone" : "画像ロードエラー： image/actor/gone") +
                    std::to_string(slot));
  return texts;
}

// A Squirrel loop drawing the screen `frames` times, a frame apart.
std::string frames(int count, const std::string& in_frame = "") {
  // The loop variable i is in scope for `in_frame`, which runs before each Update. A row uses this
  // to act once, on frame 150. The trailing .quit makes the game end by itself.
  return ".system\nfor (local i = 0; i < " + std::to_string(count) + "; i++) { " + in_frame +
         "Screen().Update(); wait(16); }\n.end\n.quit\n";
}

std::vector<Flood> floods() {
  // Each frame meets the missing pictures twice (the first once): drawn by
  // Update and again by the wait.
  constexpr int kFrames = 300, kMet = 2 * kFrames - 1;
  return {
      {"nine missing pictures drawn every frame", missing_slots(1, 9) + frames(kFrames), missing_texts(1, 9), kMet},
      {"a menu drawing ten missing parts every frame", missing_slots(0, 10) + frames(kFrames), missing_texts(0, 10),
       kMet},
      {"a scene with nine missing pictures held by .wait 0.1",
       ".var G6 n\n?n = 0\n" + missing_slots(1, 9) + "..\n.loop\n.wait 0.1\n?n = n + 1\n.break if n >= 100\n.end\n.quit\n",
       missing_texts(1, 9), 101},
      {"one missing picture every frame, the largest real input", missing_slots(0, 1) + frames(kFrames),
       missing_texts(0, 1), kMet},
      {"a new mistake during a flood of nine is said at once",
       missing_slots(1, 9) + frames(kFrames, "if (i == 150) data(\"late.txt\"); "), missing_texts(1, 9), kMet,
       {"late.txt: saved as UTF-8; data files are CP932"},
       {{"!system/late.txt", "日本語\n"}}},
  };
}

class ManyMistakes : public testing::TestWithParam<Flood> {};

// Runs a game that meets the same missing pictures hundreds of times. It checks that each text is
// logged once before any count, that the counts add up to the times met, that the log stays within
// about 100 lines per 30 s, and that stderr repeats the log line for line.
TEST_P(ManyMistakes, AreEachSaidAtOnceAndCountedWithinTheLogsPace) {
  const Flood& flood = GetParam();
  char buf[4096];
  const std::string cwd = getcwd(buf, sizeof buf) ? buf : ".";
  const std::string game = cwd + "/game";
  fs::create_directories(game);
  // The same base files as AuthorMistakes, plus the flood's story. These paths have no '!', so
  // they are converted to CP932.
  std::map<std::string, std::string> files = {{"script/start.txt", kStart}, {"system/boot.nut", kBoot},
                                              {"script/story.txt", flood.story}};
  for (const auto& [path, bytes] : flood.more_files) files[path] = bytes;
  for (const auto& [path, text] : files) {
    const bool raw = path[0] == '!';
    const std::string name = game + "/" + path.substr(raw ? 1 : 0);
    fs::create_directories(fs::path(name).parent_path());
    test::write_file(name, raw ? text : utf8_to_cp932(text));
  }
  // The same base environment as AuthorMistakes: no display, no sound device, no files written
  // outside the working directory, and no leak report.
  const std::vector<std::string> env{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + cwd,
                                     "HOME=" + cwd, "XDG_DATA_HOME=" + cwd, "XDG_CONFIG_HOME=" + cwd,
                                     "ASAN_OPTIONS=detect_leaks=0"};
  // Timed from before the spawn, so start-up counts toward the seconds that set the line bound.
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = test::spawn(TAVI_PROGRAM, {game}, env, "", cwd + "/stderr.txt");
  ASSERT_GT(pid, 0);
  // 300 s: the longest floods draw hundreds of frames under sanitizers. On timeout the child is
  // killed, and the status -1 fails the check below.
  const int status = test::wait_exit(pid, 300000);
  if (status == -1) kill(pid, SIGKILL), test::wait_exit(pid, 10000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(status, 0);

  std::vector<std::string> logged;
  const std::string all = test::read_file(game + "/ERROR.txt");
  size_t start = 0;
  // Read as in AuthorMistakes: CRLF lines, an 18-byte time stamp cut off each line, then CP932
  // converted to UTF-8.
  for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
    logged.push_back(cp932_to_utf8(all.substr(start + 18, end - start - 18)));  // "YY/MM/DD hh:mm:ss "
  const std::string said = test::read_file(cwd + "/stderr.txt");
  std::vector<std::string> said_lines;
  start = 0;
  for (size_t end; (end = said.find('\n', start)) != std::string::npos; start = end + 1)
    said_lines.push_back(said.substr(start, end - start));

  // The bound is per 30 s of the run, however slowly the machine ran it.
  const size_t bound = 100 * std::max<size_t>(1, static_cast<size_t>((seconds + 29.999) / 30));
  EXPECT_LE(logged.size(), bound) << seconds << " s";
  // Unlike AuthorMistakes, a flood exits with status 0 and has no closing lines, so stderr must
  // hold exactly the log's lines.
  ASSERT_EQ(said_lines.size(), logged.size()) << "every line of the log is said on stderr";
  for (size_t i = 0; i < logged.size(); ++i) EXPECT_EQ(said_lines[i], "tavi: " + logged[i]);
  // The first lines must be the texts themselves, in the flood's order. Any count line before them
  // fails this check.
  ASSERT_GE(logged.size(), flood.texts.size());
  EXPECT_EQ(std::vector<std::string>(logged.begin(), logged.begin() + flood.texts.size()), flood.texts)
      << "each text said at its first meeting, before any count";
  // Each flood text is expected `times` times. Each `once` text is expected exactly once and must
  // also appear as its own line, not only inside a count.
  std::map<std::string, int> expected;
  for (const std::string& text : flood.texts) expected[text] = flood.times;
  for (const std::string& text : flood.once) {
    expected[text] = 1;
    EXPECT_NE(std::find(logged.begin(), logged.end(), text), logged.end()) << "said on its own line";
  }
  // test::times_met(logged) is compared with the map of each text to the times it is met. The
  // logged line count is printed with a failure.
  EXPECT_EQ(test::times_met(logged), expected) << logged.size() << " lines";
}

INSTANTIATE_TEST_SUITE_P(Floods, ManyMistakes, testing::ValuesIn(floods()),
                         [](const testing::TestParamInfo<Flood>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return std::to_string(info.index) + "_" + name;
                         });

}  // namespace
