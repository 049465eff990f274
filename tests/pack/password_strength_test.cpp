// The password-strength estimate on passwords people pick and on random ones: the common
// ones, patterns and dates fall among the weak whatever their length; a random string costs
// what guessing every string over its characters costs, and a generated password is strong.

#include "pack/password_strength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "pack/password_generator.h"

namespace {

struct TRatingCase {
  const char* Password;
  TPasswordRating Rating;
};

TEST(PasswordStrength, RatesWhatPeoplePickAndRandomStrings) {
  using enum TPasswordRating;
  const TRatingCase cases[] = {
      {"", Weak},
      {"123", Weak},
      {"123456789", Weak},
      {"password", Weak},
      {"Password1", Weak},
      {"p@ssw0rd", Weak},
      {"PASSWORD2024", Weak},
      {"abcde", Weak},             // five letters: minutes
      {"abcdefghijklmnop", Weak},  // one sequence, however long
      {"zyxwvutsrq", Weak},        // backwards too
      {"qwertyuiop", Weak},        // a keyboard row
      {"aaaaaaaaaaaaaaaaaaaa", Weak},
      {"19900101", Weak},  // a birthday
      {"woaini1314", Weak},
      {"pass word", Weak},
      {"kfzqmxwb", Weak},    // eight random letters: a day of one graphics card
      {"k3fz9qmx", Medium},  // letters and digits
      {"密码是我的口令", Medium},
      {"k3fz9qmxT7", Strong},
      {"Xk7pQ-m4Rt9-Wc2Hv", Strong},
      {"correct horse battery staple", Strong},
  };
  for (const TRatingCase& c : cases) {
    const TPasswordStrength strength = EstimatePasswordStrength(c.Password);
    EXPECT_EQ(strength.Rating, c.Rating) << c.Password << ": " << strength.Guesses;
  }
}

// With no word or pattern to use, the estimate is the count of strings over the classes of
// characters the password uses, and the time is that count at the stated rate.
TEST(PasswordStrength, ARandomStringCostsEveryStringOverItsCharacters) {
  struct TCase {
    const char* Password;
    double Pool;
    int Length;
  } const cases[] = {
      {"kfzqmxwb", 26, 8}, {"k3fz9qmx", 36, 8}, {"kF3z", 62, 4},
      {"k#F3z9", 95, 6},   {"口令", 100, 2},
  };
  for (const TCase& c : cases) {
    const TPasswordStrength strength = EstimatePasswordStrength(c.Password);
    EXPECT_NEAR(std::log10(strength.Guesses), c.Length * std::log10(c.Pool), 1e-9) << c.Password;
    EXPECT_DOUBLE_EQ(strength.Seconds, strength.Guesses / kGuessesPerSecond) << c.Password;
  }
}

// Patterns never make a password look stronger than guessing it character by character.
TEST(PasswordStrength, NeverExceedsGuessingCharacterByCharacter) {
  for (const char* password : {"1234", "aaaa", "asdf", "2024", "p@ss", "Aa1!"}) {
    const TPasswordStrength strength = EstimatePasswordStrength(password);
    EXPECT_LE(strength.Guesses, std::pow(95.0, 4) * 1.000001) << password;
  }
  // More of the same kind never costs the guesser less.
  EXPECT_LT(EstimatePasswordStrength("kfzq").Guesses, EstimatePasswordStrength("kfzqm").Guesses);
  EXPECT_LT(EstimatePasswordStrength("password").Guesses,
            EstimatePasswordStrength("password!x").Guesses);
}

TEST(GeneratedPassword, IsThreeGroupsOfUnambiguousCharactersWithAtLeast80Bits) {
  EXPECT_GE(GeneratedPasswordBits(), 80.0);
  const std::regex shape("[2-9a-zA-Z]{5}-[2-9a-zA-Z]{5}-[2-9a-zA-Z]{5}");
  const std::string alphabet = kGeneratedAlphabet;
  std::set<std::string> seen;
  std::map<char, int> counts;
  for (int i = 0; i < 2000; ++i) {
    const std::string password = GeneratePassword();
    ASSERT_TRUE(std::regex_match(password, shape)) << password;
    EXPECT_EQ(password.find_first_of("01OoIil"), std::string::npos) << password;
    for (const char c : password)
      if (c != '-') ++counts[c];
    seen.insert(password);
    if (i < 20) {
      EXPECT_EQ(EstimatePasswordStrength(password).Rating, TPasswordRating::Strong) << password;
    }
  }
  EXPECT_EQ(seen.size(), 2000u) << "no password comes twice";
  // 30 000 draws over 55 characters: about 545 each; a character never or far too often
  // drawn would be a biased draw.
  EXPECT_EQ(counts.size(), alphabet.size());
  for (const auto& [c, count] : counts) {
    EXPECT_GT(count, 400) << c;
    EXPECT_LT(count, 700) << c;
  }
}

}  // namespace
