#pragma once
// How long a password holds out against guessing. An attacker who has a packed copy tries
// passwords offline, the likeliest first: the commonest passwords, then words and digits
// with the usual patterns (runs of one character, sequences such as "abc" or "987", keyboard
// rows, years and dates), and only then every string over the characters used. The estimate
// is the number of guesses the cheapest of those ways needs, and the time it takes at a
// stated rate. Toolkit-free, so every window and the command line rate a password alike.

#include <string>

enum class TPasswordRating { Weak, Medium, Strong };

// The rate the times are stated at: one current graphics card on WinZip AES-256 (PBKDF2-HMAC-
// SHA1 with 1000 rounds). hashcat on one CPU core manages about 23 000 a second.
constexpr double kGuessesPerSecond = 1e7;
// Below this many guesses (about a day at the rate above) a password is weak: the packer asks
// before using it. From the next bound (about three years) on it is strong.
constexpr double kMediumGuesses = 1e12;
constexpr double kStrongGuesses = 1e15;

struct TPasswordStrength {
  double Guesses = 1;  // the estimated number of guesses, at least 1
  double Seconds = 0;  // Guesses at kGuessesPerSecond
  TPasswordRating Rating = TPasswordRating::Weak;
};

// password is UTF-8 as typed; an empty one is weak with one guess.
TPasswordStrength EstimatePasswordStrength(const std::string& password);
