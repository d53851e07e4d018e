/*
 * Tests `Parse`, which turns env-file text read from a stream into a map of variables, and
 * `detail::parseLine` for a single line. Table cases run through one parameterised test that needs
 * a successful parse and an exact, order-free match of the resulting map. The standalone tests
 * cover failures: a missing separator stops parsing but returns the variables read before it,
 * while an overlong line is refused before any line is read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "envfile/envfile.h"
#include "envfile/line.h"

namespace envfile {
namespace {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Wraps the text in a stream because `Parse` reads from a stream, not from a string.
platform::Result<Variables> parseText(const std::string& text) {
  std::istringstream stream(text);
  return Parse(stream);
}

// `what` labels the case in failure messages, since all cases in a suite share one test name.
struct Case {
  const char* what;
  std::string input;
  Variables expected;
};

class ParseCases : public ::testing::TestWithParam<Case> {};

TEST_P(ParseCases, GiveVariables) {
  const auto [variables, error] = parseText(GetParam().input);
  ASSERT_TRUE(error.ok()) << GetParam().what << ": " << error.text();
  EXPECT_THAT(variables, UnorderedElementsAreArray(GetParam().expected)) << GetParam().what;
}

// "export" is removed only when a blank follows it; glued to the name it stays part of the name.
// An empty name is accepted.
INSTANTIATE_TEST_SUITE_P(
    Names, ParseCases,
    ::testing::Values(
        Case{"export prefix", "export KEY=value", {{"KEY", "value"}}},
        Case{"export glued to the name", "exportKEY=value", {{"exportKEY", "value"}}},
        Case{"blanks around name and value", "  export \t KEY  =  value  ", {{"KEY", "value"}}},
        // The name is trimmed of ASCII blanks only; the value of every Unicode space.
        Case{"unicode spaces", "\u00a0K=\u00a0 v \u3000", {{"\u00a0K", "v"}}},
        Case{"empty name", "=value", {{"", "value"}}}));

// Whichever of '=' or ':' comes first splits the line; every later one, of either kind, stays in
// the value.
INSTANTIATE_TEST_SUITE_P(Separators, ParseCases,
                         ::testing::Values(Case{"colon", "KEY: value", {{"KEY", "value"}}},
                                           Case{"equals before colon", "URL=a:b", {{"URL", "a:b"}}},
                                           Case{"colon before equals", "A:B=C", {{"A", "B=C"}}},
                                           Case{
                                               "further separators", "K=a=b:c", {{"K", "a=b:c"}}}));

// Outside quotes, '#' starts a comment even with no blank before it. Lines that are blank or hold
// only a comment are skipped, including after an ideographic space. A final line feed is optional,
// and "\r" before it is removed. In the last case B reads A as 1 because expansion uses the values
// known at that line.
INSTANTIATE_TEST_SUITE_P(
    LinesAndComments, ParseCases,
    ::testing::Values(
        Case{"comment after blank", "KEY=value # note", {{"KEY", "value"}}},
        Case{"comment glued to value", "KEY=value#note", {{"KEY", "value"}}},
        Case{"hash in double quotes", "KEY=\"a # b\"", {{"KEY", "a # b"}}},
        Case{"hash in single quotes then comment", "KEY='a # b' # c", {{"KEY", "a # b"}}},
        Case{"comment and blank lines",
             "# header\n\n   # indented\n\u3000# after a wide space\nA=1\n  \t\n",
             {{"A", "1"}}},
        Case{"CRLF", "A=1\r\nB='x y'\r\nC=\"z\"\r\n", {{"A", "1"}, {"B", "x y"}, {"C", "z"}}},
        Case{"last line without line feed", "A=1\nB=2", {{"A", "1"}, {"B", "2"}}},
        Case{"later definition wins; lines between see the earlier one",
             "A=1\nB=$A\nA=2",
             {{"A", "2"}, {"B", "1"}}}));

INSTANTIATE_TEST_SUITE_P(
    Quotes, ParseCases,
    ::testing::Values(Case{"single quotes literal", R"(K='a\nb $X')", {{"K", R"(a\nb $X)"}}},
                      Case{"double quotes newline", R"(K="a\nb")", {{"K", "a\nb"}}},
                      Case{"double quotes carriage return", R"(K="a\rb")", {{"K", "a\rb"}}},
                      Case{"escaped backslash", R"(K="a\\nb")", {{"K", R"(a\nb)"}}},
                      Case{"escaped quote", R"(K="say \"hi\"")", {{"K", R"(say "hi")"}}},
                      Case{"unquoted keeps backslashes", R"(K=a\nb)", {{"K", R"(a\nb)"}}},
                      Case{"mismatched quotes stay", R"(K='a")", {{"K", R"('a")"}}},
                      Case{"empty", "A=\nB=''\nC=\"\"", {{"A", ""}, {"B", ""}, {"C", ""}}},
                      Case{"lone quote", "K=\"", {{"K", "\""}}},
                      Case{"bytes that are not UTF-8", "K=\"a\xff\"", {{"K", "a\xff"}}}));

// Only variables defined earlier in the same text expand, so a later definition or a name from the
// environment gives "". A backslash keeps the next "$" literal. "$lower", a lone "$" and "${" are
// not names and stay as written. "$(A)" expands A and leaves the ")" behind, while "$(cmd)" stays
// literal.
INSTANTIATE_TEST_SUITE_P(
    Expansion, ParseCases,
    ::testing::Values(
        Case{"braces", "A=x\nB=${A}y", {{"A", "x"}, {"B", "xy"}}},
        Case{"brace variants", "A=x\nB=$A-${A-$A}", {{"A", "x"}, {"B", "x-x-x"}}},
        Case{"in double quotes", "A=x\nB=\"<$A>\"", {{"A", "x"}, {"B", "<x>"}}},
        Case{"defined later", "B=$A\nA=x", {{"A", "x"}, {"B", ""}}},
        Case{"environment not consulted", "B=$PATH", {{"B", ""}}},
        Case{"escaped dollar", "A=x\nB=\\$A \\${A}", {{"A", "x"}, {"B", "$A ${A}"}}},
        Case{"escaped dollar in double quotes", "A=x\nB=\"\\$A\"", {{"A", "x"}, {"B", "$A"}}},
        Case{"no name", "B=$lower $ ${", {{"B", "$lower $ ${"}}},
        Case{"parenthesis with a name", "A=x\nB=$(A)", {{"A", "x"}, {"B", "x)"}}},
        Case{"parenthesis without a name", "B=$(cmd)", {{"B", "$(cmd)"}}}));

TEST(Parse, LineWithoutSeparatorStopsWithEarlierVariables) {
  // Parsing stops at "broken", so C is never read, but A and B come back next to the error.
  const auto [variables, error] = parseText("A=1\nB=2\nbroken\nC=3\n");
  EXPECT_EQ(error.text(), "Can't separate key from value");
  EXPECT_THAT(variables, UnorderedElementsAreArray(Variables{{"A", "1"}, {"B", "2"}}));
}

TEST(Parse, SeparatorInsideACommentDoesNotCount) {
  // The "=" lies inside the comment, so the line has no separator.
  EXPECT_EQ(parseText("novalue # a=b").error.text(), "Can't separate key from value");
}

TEST(Parse, LineLengthLimitCountsTheCarriageReturn) {
  // "K=" plus 65533 bytes makes a 65535-byte line, which is accepted. Adding "\r" or one more byte
  // makes 65536, which is refused, so the limit counts every byte before the line feed.
  const std::string longest = "K=" + std::string(65533, 'v');
  const auto accepted = parseText(longest + "\n");
  ASSERT_TRUE(accepted.error.ok()) << accepted.error.text();
  EXPECT_EQ(accepted.value.at("K").size(), 65533u);

  for (const std::string& tooLong : {longest + "\r\n", longest + "v", longest + "v\n"}) {
    // Refused before any line is interpreted, so even the valid first line is not returned.
    const auto [variables, error] = parseText("A=1\n" + tooLong);
    EXPECT_EQ(error.text(), "line too long");
    EXPECT_THAT(variables, IsEmpty());
  }
}

TEST(ParseLine, RefusesAnEmptyLine) {
  // An empty line reaching `parseLine` is an error; `Parse` skips blank lines before they get this
  // far, as the comment cases show.
  EXPECT_EQ(detail::parseLine("", {}).error.text(), "zero length string");
}

}  // namespace
}  // namespace envfile
