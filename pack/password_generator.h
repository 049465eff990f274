#pragma once
// A password made for the user: drawn from the system's random source over characters that
// cannot be mistaken for one another when read off a screen or paper (no 0/O/o, 1/l/I/i), in
// groups of five joined by "-" for reading aloud. Toolkit-free: every window and the command
// line offer the same.

#include <string>

// The characters drawn from, each equally likely.
inline constexpr char kGeneratedAlphabet[] =
    "23456789abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
inline constexpr int kGeneratedGroups = 3;
inline constexpr int kGeneratedGroupLength = 5;

// Bits of randomness in one password: 15 draws from 55 characters, about 86.7.
double GeneratedPasswordBits();

// Throws std::runtime_error when the random source fails (nothing weaker is ever offered).
std::string GeneratePassword();
