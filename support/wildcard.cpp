/*
 * Lowers A to Z in both pattern and name, then walks the two together one character at a time. A
 * star hands the rest of the work to a run matcher. That matcher tries the remaining pattern at
 * each later name position by recursing into the main matcher, and stops early when the star's set
 * refuses a character. Results other than a match say which side ran out first or what differed.
 */
#include "support/wildcard.h"

#include <bitset>
#include <optional>
#include <string>

namespace {

using R = TMatchResult;

struct TCharSet {
  std::bitset<256> Members;
  bool Negated = false;
  // A member is accepted unless the set is negated; a non-member is accepted only when it is.
  bool Accepts(char c) const { return Members[static_cast<unsigned char>(c)] != Negated; }
};

std::string Lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return result;
}

void AddRange(TCharSet& set, char first, char last) {
  // The counter is unsigned, so a range ending at 255 still stops; a reversed range such as "z-a"
  // adds nothing.
  for (unsigned c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c)
    set.Members.set(c);
}

// Reads the set after "*<" starting at p; on return p is past its ">". An unclosed set comes
// back empty.
TCharSet ParseStarSet(std::string_view pattern, size_t& p) {
  TCharSet set;
  if (p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^')) {
    set.Negated = true;
    ++p;
  }
  while (p < pattern.size() && pattern[p] != '>') {
    if (p + 2 < pattern.size() && pattern[p + 1] == '-') {
      AddRange(set, pattern[p], pattern[p + 2]);
      p += 3;
    } else {
      AddRange(set, pattern[p], pattern[p]);
      ++p;
    }
  }
  // No ">" closed the set; the caller treats the empty set as a refusal.
  if (p >= pattern.size()) return TCharSet{};
  ++p;
  return set;
}

// Tests c against the one-character set at p ("<"); on acceptance p moves past its ">".
R MatchOneSet(std::string_view pattern, size_t& p, char c) {
  size_t q = p + 1;
  bool negated = false;
  if (q < pattern.size() && (pattern[q] == '!' || pattern[q] == '^')) {
    negated = true;
    ++q;
  }
  // "<>" and "<!>" hold no member and are malformed.
  if (q >= pattern.size() || pattern[q] == '>') return R::mrBadPattern;
  const auto ch = static_cast<unsigned char>(c);
  bool accepted = false;
  while (!accepted) {
    if (q >= pattern.size()) return R::mrBadPattern;
    if (pattern[q] == '>') break;
    const auto first = static_cast<unsigned char>(pattern[q]);
    if (q + 1 < pattern.size() && pattern[q + 1] == '-') {
      if (q + 2 >= pattern.size() || pattern[q + 2] == '>') return R::mrBadPattern;
      accepted = first <= ch && ch <= static_cast<unsigned char>(pattern[q + 2]);
      q += 3;
    } else {
      accepted = first == ch;
      ++q;
    }
  }
  while (q < pattern.size() && pattern[q] != '>') ++q;
  if (q >= pattern.size()) return R::mrBadPattern;
  // Acceptance must differ from negation: "b" against "<!a-c>" is accepted by the range and so
  // refused.
  if (accepted == negated) return R::mrSetMismatch;
  p = q + 1;
  return R::mrMatch;
}

R MatchLowered(std::string_view pattern, std::string_view text);

// The run of a star. pattern starts at the star itself, or after the star's set (which may
// leave it empty); starSet limits the characters the run takes.
R MatchStarRun(std::string_view pattern, std::string_view text, const TCharSet* starSet) {
  size_t p = 0;
  size_t t = 0;
  for (; p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?'); ++p) {
    // Further stars add nothing, and each "?" claims one name character before the run begins.
    if (pattern[p] == '?' && t++ >= text.size()) return R::mrTextEnd;
  }
  if (t >= text.size()) return R::mrTextEnd;
  // A pattern of only stars and question marks swallows whatever name remains.
  if (!pattern.empty() && p == pattern.size()) return R::mrMatch;
  const std::string_view rest = pattern.substr(p);
  std::optional<R> lastAttempt;
  for (; t < text.size(); ++t) {
    if (!rest.empty() && (rest[0] == text[t] || rest[0] == '<')) {
      lastAttempt = MatchLowered(rest, text.substr(t));
      if (lastAttempt == R::mrMatch) return R::mrMatch;
    }
    // The set is checked after the attempt, so the rest may begin on a refused character:
    // "*<0-9>x" reaches "x" in "12x" and matches there.
    if (starSet && !starSet->Accepts(text[t])) return R::mrTextEnd;
  }
  // An empty rest means the star's set closed the pattern and every remaining character passed it.
  if (rest.empty()) return R::mrMatch;
  return lastAttempt.value_or(R::mrTextEnd);
}

R MatchStar(std::string_view pattern, size_t p, std::string_view text) {
  if (p + 1 < pattern.size() && pattern[p + 1] == '<') {
    size_t q = p + 2;
    const TCharSet set = ParseStarSet(pattern, q);
    if (set.Members.none()) return R::mrTextEnd;
    return MatchStarRun(pattern.substr(q), text, &set);
  }
  // Without a set, the run gets the star itself, which its first loop skips.
  return MatchStarRun(pattern.substr(p), text, nullptr);
}

R MatchLowered(std::string_view pattern, std::string_view text) {
  if (pattern == "*") return R::mrMatch;
  size_t p = 0;
  size_t t = 0;
  while (p < pattern.size()) {
    // With the name used up, only a single trailing star can still match.
    if (t >= text.size())
      return pattern[p] == '*' && p + 1 == pattern.size() ? R::mrMatch : R::mrTextEnd;
    switch (pattern[p]) {
      case '*':
        return MatchStar(pattern, p, text.substr(t));
      case '<': {
        const R result = MatchOneSet(pattern, p, text[t]);
        if (result != R::mrMatch) return result;
        ++t;
        break;
      }
      case '?':
        ++p;
        ++t;
        break;
      default:
        if (pattern[p] != text[t]) return R::mrCharMismatch;
        ++p;
        ++t;
    }
  }
  return t == text.size() ? R::mrMatch : R::mrPatternEnd;
}

}  // namespace

TMatchResult MatchCode(std::string_view pattern, std::string_view name) {
  // Both sides are lowered once here, so the matchers compare bytes exactly.
  return MatchLowered(Lowered(pattern), Lowered(name));
}

bool PatternMatches(std::string_view pattern, std::string_view name) {
  return MatchCode(pattern, name) == TMatchResult::mrMatch;
}
