/*
 * Checks MatchCode, which compares a pattern with a name and reports how the comparison ended, and
 * PatternMatches, which is true only when that result is mrMatch. mrPatternEnd means the name had
 * characters left over after the pattern, and mrTextEnd means the pattern needed more of the name.
 * mrCharMismatch and mrSetMismatch say which kind of element failed, and mrBadPattern reports a
 * set that is empty, unterminated or ends in a dash. Stars cross backslashes, letters compare
 * without case, and a set in angle brackets takes ranges and a leading "!" or "^" to negate it.
 */
#include "support/wildcard.h"

#include <gtest/gtest.h>

namespace {

using R = TMatchResult;

struct Case {
  const char* pattern;
  const char* name;
  R expected;
};

// Prints the case in failure messages so that the failing parameter can be identified.
std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << "\"" << c.pattern << "\" vs \"" << c.name << "\"";
}

class Wildcard : public testing::TestWithParam<Case> {};

TEST_P(Wildcard, GivesTheExpectedCode) {
  const Case& c = GetParam();
  EXPECT_EQ(MatchCode(c.pattern, c.name), c.expected) << c;
  EXPECT_EQ(PatternMatches(c.pattern, c.name), c.expected == R::mrMatch) << c;
}

// A star that ends the pattern may match nothing, as "abc*" matches "abc". A star followed by more
// pattern, even another star, needs at least one character: "abc**" needs a fourth character, and
// "a*?" needs two after the "a".
INSTANTIATE_TEST_SUITE_P(
    EmptyAndStar, Wildcard,
    testing::Values(Case{"", "", R::mrMatch}, Case{"", "a", R::mrPatternEnd},
                    Case{"*", "", R::mrMatch}, Case{"*", "anything\\at\\all", R::mrMatch},
                    Case{"?", "", R::mrTextEnd}, Case{"?", "x", R::mrMatch},
                    Case{"?", "xy", R::mrPatternEnd}, Case{"abc*", "abc", R::mrMatch},
                    Case{"abc**", "abc", R::mrTextEnd}, Case{"abc**", "abcd", R::mrMatch},
                    Case{"**", "", R::mrTextEnd}, Case{"a*?", "a", R::mrTextEnd},
                    Case{"a*?", "ab", R::mrTextEnd}, Case{"a*?", "abc", R::mrMatch}));

// Letter case is ignored only for ASCII letters; the last pair of bytes above 0x7F is not treated
// as one letter.
INSTANTIATE_TEST_SUITE_P(Literals, Wildcard,
                         testing::Values(Case{"abc", "abc", R::mrMatch},
                                         Case{"abc", "abd", R::mrCharMismatch},
                                         Case{"abc", "ab", R::mrTextEnd},
                                         Case{"ab", "abc", R::mrPatternEnd},
                                         Case{"README.TXT", "readme.txt", R::mrMatch},
                                         Case{"readme.txt", "README.TXT", R::mrMatch},
                                         Case{"\xC4", "\xE4", R::mrCharMismatch}));

// The end of the name must match what follows the star. "a.txt.bak" ends in the wrong characters,
// while "banana" fails to end in "an" and yields mrTextEnd rather than a mismatch.
INSTANTIATE_TEST_SUITE_P(
    StarsCrossDirectories, Wildcard,
    testing::Values(Case{"*.txt", "dir\\sub\\a.txt", R::mrMatch},
                    Case{"dir\\*.txt", "dir\\sub\\a.txt", R::mrMatch},
                    Case{"*.txt", "a.txt.bak", R::mrCharMismatch},
                    Case{"*.txt", "a.doc", R::mrCharMismatch}, Case{"a*b*c", "axxbyyc", R::mrMatch},
                    Case{"a*b*c", "axxbyy", R::mrTextEnd}, Case{"*a", "banana", R::mrMatch},
                    Case{"*an", "banana", R::mrTextEnd}, Case{"*?", "x", R::mrTextEnd},
                    Case{"*?", "xy", R::mrMatch}, Case{"*.?", "a.b", R::mrMatch}));

// Ranges are inclusive and ignore letter case, and a reversed range like <z-a> matches nothing,
// not even its ends. Inside a set, "*", "?" and "<" are plain characters, and so is a lone "-". A
// bad set is reported only when there is a character to test, so "<>" against an empty name gives
// mrTextEnd. Bytes compare as unsigned, so the range 0x80 to 0xFF contains 0xE9.
INSTANTIATE_TEST_SUITE_P(
    Sets, Wildcard,
    testing::Values(Case{"<a-c>x", "bx", R::mrMatch}, Case{"<a-c>x", "dx", R::mrSetMismatch},
                    Case{"<!a-c>x", "dx", R::mrMatch}, Case{"<!a-c>x", "bx", R::mrSetMismatch},
                    Case{"<^a-c>x", "dx", R::mrMatch}, Case{"<A-C>x", "BX", R::mrMatch},
                    Case{"<z-a>", "m", R::mrSetMismatch}, Case{"<z-a>", "z", R::mrSetMismatch},
                    Case{"<abc>", "c", R::mrMatch}, Case{"<*?<>", "?", R::mrMatch},
                    Case{"<->", "-", R::mrMatch}, Case{"<a->", "a", R::mrBadPattern},
                    Case{"<b->", "a", R::mrBadPattern}, Case{"<>", "a", R::mrBadPattern},
                    Case{"<!>", "a", R::mrBadPattern}, Case{"<abc", "x", R::mrBadPattern},
                    Case{"<abc", "a", R::mrBadPattern}, Case{"<a-", "z", R::mrBadPattern},
                    Case{"<>", "", R::mrTextEnd}, Case{"<\x80-\xFF>", "\xE9", R::mrMatch}));

// A star before a set matches a run of characters from that set, possibly empty, as ".log" shows,
// and a character outside the set ends the run. After a star, an empty, reversed or unterminated
// set yields mrTextEnd rather than mrBadPattern or a set mismatch.
INSTANTIATE_TEST_SUITE_P(
    StarSets, Wildcard,
    testing::Values(Case{"*<0-9>.log", "123.log", R::mrMatch},
                    Case{"*<0-9>.log", ".log", R::mrMatch},
                    Case{"*<0-9>.log", "12a.log", R::mrTextEnd}, Case{"*<x>", "xx", R::mrMatch},
                    Case{"*<x>", "xy", R::mrTextEnd}, Case{"abc*<x>", "abc", R::mrTextEnd},
                    Case{"abc*<x>", "abcxx", R::mrMatch}, Case{"*<!0-9>", "abc", R::mrMatch},
                    Case{"*<!0-9>", "ab1", R::mrTextEnd}, Case{"*<>", "a", R::mrTextEnd},
                    Case{"*<z-a>", "a", R::mrTextEnd}, Case{"*<abc", "a", R::mrTextEnd},
                    // The star's set covers what the run takes after a failed inner attempt.
                    Case{"*<ab>b", "abab", R::mrMatch}, Case{"*<a>b", "abab", R::mrTextEnd},
                    // A "?" right after the set is taken before the run and ignores the set;
                    // the run itself then needs at least one more character.
                    Case{"*<a>?", "z", R::mrTextEnd}, Case{"*<a>?", "zz", R::mrMatch}));

}  // namespace
