#pragma once
// Wildcard patterns over byte strings, ignoring the case of A to Z: "*" any run, "?" one
// character, "<set>" one character of a set ("<!set>" or "<^set>": one not in it), and
// "*<set>" a run of characters of the set. A set lists characters and ranges ("a-z").
// Separators have no meaning of their own: "*" crosses backslashes.

#include <cstdint>
#include <string_view>

enum class TMatchResult : uint8_t {
  mrMatch = 1,
  mrPatternEnd = 2,    // the pattern ended while name characters remained
  mrTextEnd = 3,       // the name ended while pattern remained, or a star's set refused
  mrSetMismatch = 4,   // a set did not accept the name's character
  mrCharMismatch = 5,  // a literal character differed
  mrBadPattern = 6,    // a malformed set
};

// True only for mrMatch.
bool PatternMatches(std::string_view pattern, std::string_view name);
TMatchResult MatchCode(std::string_view pattern, std::string_view name);
