/*
 * Tests the line logger. FormatLine turns a Line (level, timestamp text, caller text, message and
 * key-value Fields) into one text line, optionally with ANSI styling, and ChooseStyle picks the
 * styling from terminal and environment inputs. The process-wide functions Debug through Fatal,
 * and Basic, filter by level and pass finished lines to a sink. Level, timestamps and caller
 * reporting are shared global state, so the Logger fixture installs a capturing sink and restores
 * those settings afterwards. The last test writes from several threads to a redirected standard
 * error to check that each line arrives whole.
 */
#include "platform/log.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace platform::log {
namespace {

using ::testing::ElementsAre;

// The line with every digit replaced by 'D', to check a timestamp's shape.
std::string DigitsMasked(std::string line) {
  for (char& c : line) {
    if (c >= '0' && c <= '9') c = 'D';
  }
  return line;
}

std::string Format(std::string_view message, std::initializer_list<Field> fields,
                   Style style = Style::kNone) {
  // Builds an Info line with no timestamp and no caller, so the expected text starts with the
  // level label. The span points into the initializer list, which lives until the full expression
  // ends.
  return FormatLine(Line{Level::Info, "", "", message, std::span(fields.begin(), fields.size())},
                    style);
}

TEST(FormatLine, ValueQuotingAndEscaping) {
  struct Case {
    std::string value;
    std::string want;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\\b", "a\\b"},
      {"café", "café"},
      {"日本😀", "日本😀"},
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"a=b", R"("a=b")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {"\a\b\t\r\f\v", R"("\a\b\t\r\f\v")"},
      {"\x01\x1b[0m", R"("\x01\x1b[0m")"},
      {"\x7f", R"("\u007f")"},
      {std::string("nul\0", 4), R"("nul\x00")"},
      {"a\u00a0b", R"("a\u00a0b")"},
      {"\u3000", R"("\u3000")"},
      {"\u0085", R"("\u0085")"},
      {"\u00ad\u200b\u202e\ufeff", R"("\u00ad\u200b\u202e\ufeff")"},
      {"\ue000", R"("\ue000")"},
      {"\U000F0001", R"("\U000f0001")"},
      {"\U000E0041", R"("\U000e0041")"},
      {"\ufffd", "\"\ufffd\""},
      {"bad\xff", "\"bad\ufffd\""},
      {"\xc3", "\"\ufffd\""},
      {"\xc0\xaf", "\"\ufffd\ufffd\""},
      {"\xed\xa0\x80", "\"\ufffd\ufffd\ufffd\""},
      {"\xf4\x90\x80\x80", "\"\ufffd\ufffd\ufffd\ufffd\""},
  };
  for (const Case& c : cases) {
    // Each value is placed in a one-pair line with an empty message, so the expected text is just
    // the label, the key and the value.
    EXPECT_EQ(Format("", {{"k", c.value}}), "INFO k=" + c.want + "\n") << c.value;
  }
}

TEST(FormatLine, Layout) {
  struct Case {
    const char* name;
    std::string line;
    std::string want;
  };
  // A multi-line value gets its own block: the key alone on an indented line, then each inner line
  // after two spaces and │, with a final line feed dropped. A later pair resumes on a line
  // starting with one space. Tabs become four spaces, and empty-key pairs are left out even when
  // they are all that follows a block.
  const Case cases[] = {
      {"no message, no pairs", Format("", {}), "INFO\n"},
      {"pairs in order",
       Format("m", {{"count", 3}, {"ok", true}, {"err", platform::Error::New("x y")}}),
       "INFO m count=3 ok=true err=\"x y\"\n"},
      {"empty key left out", Format("m", {{"", "x"}, {"a", 1}}), "INFO m a=1\n"},
      {"tabs in message and key", Format("a\tb", {{"k\tk", "v"}}), "INFO a    b k    k=v\n"},
      {"multi-line last", Format("done", {{"report", "1 created\n0 updated\n0 deleted"}}),
       "INFO done\n  report=\n  │ 1 created\n  │ 0 updated\n  │ 0 deleted\n"},
      {"multi-line then pair", Format("m", {{"v", "a\nb"}, {"took", "1s"}}),
       "INFO m\n  v=\n  │ a\n  │ b\n took=1s\n"},
      {"trailing line feed then pair", Format("m", {{"v", "a\nb\n"}, {"took", "1s"}}),
       "INFO m\n  v=\n  │ a\n  │ b\n took=1s\n"},
      {"trailing line feed last", Format("m", {{"v", "a\nb\n"}}), "INFO m\n  v=\n  │ a\n  │ b\n"},
      {"empty inner line", Format("m", {{"v", "a\n\nb"}}), "INFO m\n  v=\n  │ a\n  │ \n  │ b\n"},
      {"multi-line escapes without quoting", Format("m", {{"v", "say \"x\" a=b\n\tz\x01"}}),
       "INFO m\n  v=\n  │ say \"x\" a=b\n  │ \\tz\\x01\n"},
      {"only an empty-key pair follows", Format("m", {{"v", "a\nb"}, {"", "z"}}),
       "INFO m\n  v=\n  │ a\n  │ b\n"},
      {"pair before multi-line", Format("m", {{"n", 1}, {"v", "a\nb"}}),
       "INFO m n=1\n  v=\n  │ a\n  │ b\n"},
      {"timestamp and caller",
       FormatLine(Line{Level::Warn, "2024/04/02 15:01:46", "sync/accountsync.cpp:42", "msg", {}}),
       "2024/04/02 15:01:46 WARN <sync/accountsync.cpp:42> msg\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.line, c.want) << c.name;
  }
}

TEST(FormatLine, LevelLabels) {
  // Every label is four letters, so messages line up across levels.
  const std::pair<Level, const char*> labels[] = {{Level::Debug, "DEBU\n"},
                                                  {Level::Info, "INFO\n"},
                                                  {Level::Warn, "WARN\n"},
                                                  {Level::Error, "ERRO\n"},
                                                  {Level::Fatal, "FATA\n"}};
  for (const auto& [level, want] : labels) {
    EXPECT_EQ(FormatLine(Line{level, "", "", "", {}}), want);
  }
}

// Removes everything from each ESC byte up to the next m, which is the shape of an SGR color
// sequence.
std::string StripEscapes(const std::string& styled) {
  std::string plain;
  for (std::size_t i = 0; i < styled.size(); ++i) {
    if (styled[i] == '\x1b') {
      i = styled.find('m', i);
    } else {
      plain += styled[i];
    }
  }
  return plain;
}

TEST(FormatLine, StylingChangesNoCharacter) {
  const std::initializer_list<Field> fields = {{"k", "v"}, {"report", "a\nb"}, {"t", "x"}};
  const Line line{Level::Error, "2024/04/02 15:01:46", "a/b.cpp:1", "msg",
                  std::span(fields.begin(), fields.size())};
  const std::string plain = FormatLine(line);
  // Styling may only add escape sequences; removing them must give back the plain line exactly,
  // for both styles.
  for (const Style style : {Style::kBasic, Style::k256}) {
    const std::string styled = FormatLine(line, style);
    EXPECT_NE(styled, plain);
    EXPECT_EQ(StripEscapes(styled), plain);
  }
  EXPECT_THAT(FormatLine(line, Style::k256), ::testing::HasSubstr("\x1b[1;38;5;204mERRO\x1b[0m"));
  EXPECT_THAT(FormatLine(line, Style::k256), ::testing::HasSubstr("\x1b[2m│\x1b[0m"));
}

TEST(ChooseStyle, EnvironmentSwitches) {
  struct Case {
    bool tty;
    const char* no_color;
    const char* clicolor;
    const char* force;
    const char* term;
    Style want;
  };
  // As the cases show, a non-empty no_color value wins over everything. A force value other than
  // "0" gives basic colors even without a terminal. A clicolor of "0" turns color off. Otherwise a
  // terminal with a TERM set and not dumb gets 256 colors.
  const Case cases[] = {
      {true, nullptr, nullptr, nullptr, "xterm", Style::k256},
      {false, nullptr, nullptr, nullptr, "xterm", Style::kNone},
      {true, nullptr, nullptr, nullptr, "dumb", Style::kNone},
      {true, nullptr, nullptr, nullptr, nullptr, Style::kNone},
      {true, "1", nullptr, nullptr, "xterm", Style::kNone},
      {true, "", nullptr, nullptr, "xterm", Style::k256},
      {true, nullptr, "0", nullptr, "xterm", Style::kNone},
      {true, nullptr, "0", "0", "xterm", Style::kNone},
      {true, nullptr, "1", nullptr, "xterm", Style::k256},
      {false, nullptr, "0", "1", nullptr, Style::kBasic},
      {false, nullptr, nullptr, "yes", nullptr, Style::kBasic},
      {true, "1", nullptr, "1", "xterm", Style::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseStyle(c.tty, c.no_color, c.clicolor, c.force, c.term), c.want)
        << c.tty << " " << (c.no_color ? c.no_color : "-") << " " << (c.clicolor ? c.clicolor : "-")
        << " " << (c.force ? c.force : "-");
  }
}

TEST(CallerText, LastTwoComponents) {
  // Only the last two path components and the line are kept, so absolute and relative paths give
  // the same text.
  EXPECT_EQ(CallerText("/work/main/src/sync/accountsync.cpp", 7), "sync/accountsync.cpp:7");
  EXPECT_EQ(CallerText("sync/accountsync.cpp", 7), "sync/accountsync.cpp:7");
  EXPECT_EQ(CallerText("main.cpp", 12), "main.cpp:12");
}

TEST(ParseLevel, ExactNamesInAnyCase) {
  // Matching ignores case and nothing else: no trimming, aliases or prefixes.
  EXPECT_EQ(ParseLevel("debug"), Level::Debug);
  EXPECT_EQ(ParseLevel("INFO"), Level::Info);
  EXPECT_EQ(ParseLevel("Warn"), Level::Warn);
  EXPECT_EQ(ParseLevel("error"), Level::Error);
  EXPECT_EQ(ParseLevel("FaTaL"), Level::Fatal);
  for (const char* bad : {"", " info", "info ", "warning", "trace", "err"}) {
    EXPECT_EQ(ParseLevel(bad), std::nullopt) << bad;
  }
}

// Captures the process-wide logger's lines and restores its defaults afterwards.
class Logger : public ::testing::Test {
 protected:
  void SetUp() override {
    // Timestamps are off so captured lines can be compared literally; tests that need them turn
    // them on again.
    SetSinkForTesting([this](std::string_view line) { lines.emplace_back(line); });
    SetTimestamps(false);
  }
  void TearDown() override {
    // Puts back the settings other tests rely on: no capturing sink, Info level, timestamps on and
    // no caller.
    SetSinkForTesting(nullptr);
    SetLevel(Level::Info);
    SetTimestamps(true);
    SetReportCaller(false);
  }
  std::vector<std::string> lines;
};

TEST_F(Logger, StartsAtInfoWithTimestamps) {
  SetTimestamps(true);
  // Debug lies below the starting Info level, so only one line is captured.
  Debug("hidden");
  Info("shown", {{"n", 1}});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(DigitsMasked(lines[0]), "DDDD/DD/DD DD:DD:DD INFO shown n=D\n");
}

TEST_F(Logger, LinesBelowTheLevelAreDropped) {
  SetLevel(Level::Warn);
  Debug("d");
  Info("i");
  Warn("w");
  Error("e");
  // A lowered level takes effect from the very next call.
  SetLevel(Level::Debug);
  Debug("d2");
  EXPECT_THAT(lines, ElementsAre("WARN w\n", "ERRO e\n", "DEBU d2\n"));
}

TEST_F(Logger, CallerReportingNamesTheCallSite) {
  SetReportCaller(true);
  // The caller is the line just below, shown by its last two path components.
  const int line = __LINE__ + 1;
  Info("here");
  SetReportCaller(false);
  Info("there");
  EXPECT_THAT(lines, ElementsAre("INFO <platform/log_test.cpp:" + std::to_string(line) + "> here\n",
                                 "INFO there\n"));
}

TEST_F(Logger, BasicLinesHaveNoLevelAndNoQuoting) {
  // Basic joins its parts with single spaces, writes no level label and quotes nothing; an Error
  // prints as its text.
  Basic({"[crmkit]", "failed to process http request,", "a \"b\""});
  Basic("[crmkit]", "count", 3, platform::Error::New("boom"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(DigitsMasked(lines[0]),
            "DDDD/DD/DD DD:DD:DD [crmkit] failed to process http request, a \"b\"\n");
  EXPECT_EQ(DigitsMasked(lines[1]), "DDDD/DD/DD DD:DD:DD [crmkit] count D boom\n");
}

TEST(LoggerDeathTest, FatalWritesWhateverTheLevelAndExitsWithOne) {
  // Fatal ignores the level threshold, writes to standard error and exits with status 1. The
  // pattern allows a leading timestamp because this test runs outside the fixture, and the second
  // block shows that the Fatal level still drops Error.
  EXPECT_EXIT(Fatal("bye", {{"k", "v"}}), ::testing::ExitedWithCode(1), "FATA bye k=v\n");
  EXPECT_EXIT(
      {
        SetLevel(Level::Fatal);
        Error("dropped");
        Fatal("still written");
      },
      ::testing::ExitedWithCode(1), "^[0-9/: ]*FATA still written\n$");
}

// Lines from many threads written to the real standard error, redirected to a file, must each
// arrive whole.
TEST(LoggerOutput, ConcurrentLinesNeverInterleave) {
  // mkstemp fills in the X's in place, so path must be a writable array.
  char path[] = "/tmp/log_test_XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  // The real standard error is saved so it can be restored once every writer has joined.
  const int saved_stderr = dup(STDERR_FILENO);
  ASSERT_EQ(dup2(file, STDERR_FILENO), STDERR_FILENO);
  SetTimestamps(false);

  constexpr int kThreads = 8;
  constexpr int kLinesEach = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      // Each thread writes 3000 copies of its own letter, so mixed lines would show up as a wrong
      // length or a foreign letter.
      const std::string payload(3000, static_cast<char>('a' + t));
      for (int i = 0; i < kLinesEach; ++i) Warn("w", {{"p", payload}});
    });
  }
  for (std::thread& w : writers) w.join();

  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr);
  close(file);
  SetTimestamps(true);

  std::ifstream in(path);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    // 9 bytes of "WARN w p=" plus the 3000-byte payload, with no timestamp; getline drops the line
    // feed.
    ASSERT_EQ(line.size(), 3009u);
    ASSERT_EQ(line.substr(0, 9), "WARN w p=");
    // Every byte after the prefix must equal the first payload byte.
    ASSERT_EQ(line.find_first_not_of(line[9], 9), std::string::npos);
  }
  EXPECT_EQ(count, kThreads * kLinesEach);
  std::remove(path);
}

}  // namespace
}  // namespace platform::log
