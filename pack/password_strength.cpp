#include "pack/password_strength.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// The commonest passwords of published leak lists, the likeliest first; an attacker tries
// them before anything else. Lower case: case changes are counted apart.
constexpr std::string_view kCommon[] = {
    "123456",    "password",   "123456789", "12345678",   "12345",     "qwerty",      "1234567",
    "111111",    "123123",     "abc123",    "1234567890", "000000",    "1234",        "iloveyou",
    "password1", "qwerty123",  "1q2w3e4r",  "666666",     "888888",    "654321",      "123321",
    "5201314",   "woaini",     "a123456",   "qq123456",   "1qaz2wsx",  "aa123456",    "qwe123",
    "123qwe",    "woaini1314", "1314520",   "7758521",    "147258369", "987654321",   "11111111",
    "88888888",  "112233",     "121212",    "159753",     "147258",    "520520",      "abcd1234",
    "zxcvbnm",   "asdfgh",     "qazwsx",    "dragon",     "monkey",    "letmein",     "football",
    "baseball",  "sunshine",   "princess",  "shadow",     "superman",  "master",      "welcome",
    "admin",     "admin123",   "root",      "login",      "passw0rd",  "p@ssw0rd",    "secret",
    "hello",     "hello123",   "michael",   "jordan",     "charlie",   "computer",    "trustno1",
    "starwars",  "whatever",   "freedom",   "batman",     "flower",    "hunter",      "killer",
    "lovely",    "love",       "pass",      "test",       "test123",   "changeme",    "china",
    "wang",      "zhang",      "liu",       "chen",       "aaaaaa",    "abcdef",      "asdf",
    "qwer",      "zxcv",       "1qaz",      "q1w2e3r4",   "welcome1",  "password123", "iloveyou1",
    "mima",      "mima123",    "wodemima",  "aini",
};

constexpr std::string_view kKeyboardRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};

enum class TClass { Lower, Upper, Digit, Symbol, Other };

// How many characters each class offers a guesser. Letters beyond ASCII are many, but the
// few hundred common ones carry most passwords that use them.
double ClassSize(TClass c) {
  switch (c) {
    case TClass::Lower:
    case TClass::Upper:
      return 26;
    case TClass::Digit:
      return 10;
    case TClass::Symbol:
      return 33;  // the printable ASCII punctuation and the blank
    default:
      return 100;
  }
}

TClass ClassOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return TClass::Lower;
  if (c >= 'A' && c <= 'Z') return TClass::Upper;
  if (c >= '0' && c <= '9') return TClass::Digit;
  if (c < 0x80) return TClass::Symbol;
  return TClass::Other;
}

// A broken sequence counts byte by byte, as a guesser would meet it.
std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80       ? 1
                          : lead >> 5 == 6  ? 2
                          : lead >> 4 == 14 ? 3
                          : lead >> 3 == 30 ? 4
                                            : 0;
    bool whole = length > 0 && i + length <= utf8.size();
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    for (size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      whole = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    out.push_back(whole ? c : lead);
    i += whole ? length : 1;
  }
  return out;
}

char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The letter a common substitution stands for ("p@ssw0rd"), or 0.
char32_t Unleet(char32_t c) {
  switch (c) {
    case '0':
      return 'o';
    case '1':
      return 'i';
    case '3':
      return 'e';
    case '4':
    case '@':
      return 'a';
    case '5':
    case '$':
      return 's';
    case '7':
      return 't';
    default:
      return 0;
  }
}

double Log10Binomial(int n, int k) {
  return (std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0)) / std::log(10.0);
}

// The cost (log10 of guesses) of a common word at text[at..], or infinity when it is not
// there: its rank, times the case changes and substitutions a guesser tries with it.
double WordCost(const std::u32string& text, size_t at, std::string_view word, size_t rank) {
  if (at + word.size() > text.size()) return std::numeric_limits<double>::infinity();
  int upper = 0, substituted = 0;
  for (size_t k = 0; k < word.size(); ++k) {
    const char32_t c = text[at + k];
    const auto w = static_cast<char32_t>(word[k]);
    if (Lower(c) == w) {
      upper += c != w;
    } else if (Unleet(c) == w) {
      ++substituted;
    } else {
      return std::numeric_limits<double>::infinity();
    }
  }
  const int length = static_cast<int>(word.size());
  double cost = std::log10(static_cast<double>(rank));
  const bool firstOrAll = upper == length || (upper == 1 && Lower(text[at]) != text[at]);
  if (upper > 0)
    cost += firstOrAll ? std::log10(2.0) : Log10Binomial(length, upper) + std::log10(2.0);
  if (substituted > 0) cost += Log10Binomial(length, substituted) + std::log10(2.0);
  return cost;
}

bool ValidDate(int month, int day) { return month >= 1 && month <= 12 && day >= 1 && day <= 31; }

int Number(const std::u32string& text, size_t at, size_t digits) {
  int value = 0;
  for (size_t k = 0; k < digits; ++k) {
    if (at + k >= text.size() || ClassOf(text[at + k]) != TClass::Digit) return -1;
    value = value * 10 + static_cast<int>(text[at + k] - '0');
  }
  return value;
}

// Years and dates people take from their lives: 1900-2039, yyyymmdd, yymmdd, mmdd.
struct TSpan {
  size_t Length;
  double Cost;
};
std::vector<TSpan> DateSpans(const std::u32string& text, size_t at) {
  std::vector<TSpan> spans;
  const int year = Number(text, at, 4);
  if (year >= 1900 && year <= 2039) spans.push_back({4, std::log10(140.0)});
  if (year >= 0 && ValidDate(year / 100, year % 100)) spans.push_back({4, std::log10(366.0)});
  const int six = Number(text, at, 6);
  if (six >= 0 && ValidDate(six / 100 % 100, six % 100))
    spans.push_back({6, std::log10(100.0 * 366)});
  const int eight = Number(text, at, 8);
  if (eight >= 0 && eight / 10000 >= 1900 && eight / 10000 <= 2039 &&
      ValidDate(eight / 100 % 100, eight % 100))
    spans.push_back({8, std::log10(140.0 * 366)});
  return spans;
}

// Runs of one character, and sequences that step by one ("abc", "987") or along a keyboard
// row ("asdf"), at text[at..]: for each, the lengths from three on.
std::vector<TSpan> PatternSpans(const std::u32string& text, size_t at) {
  std::vector<TSpan> spans;
  const TClass kind = ClassOf(text[at]);
  size_t run = 1;
  while (at + run < text.size() && text[at + run] == text[at]) ++run;
  for (size_t length = 3; length <= run; ++length)
    spans.push_back({length, std::log10(ClassSize(kind) * static_cast<double>(length))});
  for (const int step : {1, -1}) {
    size_t length = 1;
    while (at + length < text.size() && ClassOf(text[at + length]) == kind &&
           kind != TClass::Other &&
           static_cast<int64_t>(text[at + length]) - static_cast<int64_t>(text[at + length - 1]) ==
               step)
      ++length;
    for (size_t l = 3; l <= length; ++l)
      spans.push_back({l, std::log10(ClassSize(kind) * 2 * static_cast<double>(l))});
  }
  for (const std::string_view row : kKeyboardRows) {
    for (const bool backwards : {false, true}) {
      const std::string line = backwards ? std::string(row.rbegin(), row.rend()) : std::string(row);
      const size_t start =
          line.find(static_cast<char>(Lower(text[at]) < 0x80 ? Lower(text[at]) : 0));
      if (start == std::string::npos) continue;
      size_t length = 0;
      while (at + length < text.size() && start + length < line.size() &&
             Lower(text[at + length]) == static_cast<char32_t>(line[start + length]))
        ++length;
      for (size_t l = 4; l <= length; ++l)
        spans.push_back({l, std::log10(47.0 * 2 * static_cast<double>(l))});
    }
  }
  return spans;
}

}  // namespace

TPasswordStrength EstimatePasswordStrength(const std::string& password) {
  const std::u32string text = CodePoints(password);
  double pool = 0;
  bool seen[5] = {};
  for (const char32_t c : text) {
    const TClass kind = ClassOf(c);
    if (!seen[static_cast<int>(kind)]) pool += ClassSize(kind);
    seen[static_cast<int>(kind)] = true;
  }
  // cost[i]: log10 of the fewest guesses that cover text[0..i), the cheapest way of splitting
  // it into common words, patterns and characters guessed one by one from the pool.
  std::vector<double> cost(text.size() + 1, std::numeric_limits<double>::infinity());
  cost[0] = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    auto reach = [&](size_t length, double spanCost) {
      cost[at + length] = std::min(cost[at + length], cost[at] + spanCost);
    };
    reach(1, std::log10(pool));
    for (size_t rank = 1; rank <= std::size(kCommon); ++rank) {
      const std::string_view word = kCommon[rank - 1];
      // Short words turn up by chance inside anything; only the whole password is one of them.
      if (word.size() < 4 && !(at == 0 && word.size() == text.size())) continue;
      const double spanCost = WordCost(text, at, word, rank);
      if (spanCost < std::numeric_limits<double>::infinity()) reach(word.size(), spanCost);
    }
    for (const TSpan& span : PatternSpans(text, at)) reach(span.Length, span.Cost);
    for (const TSpan& span : DateSpans(text, at)) reach(span.Length, span.Cost);
  }
  TPasswordStrength strength;
  strength.Guesses = std::max(1.0, std::pow(10.0, cost.back()));
  strength.Seconds = strength.Guesses / kGuessesPerSecond;
  strength.Rating = strength.Guesses < kMediumGuesses   ? TPasswordRating::Weak
                    : strength.Guesses < kStrongGuesses ? TPasswordRating::Medium
                                                        : TPasswordRating::Strong;
  return strength;
}
