// The host's PIN as the settings keep it: never in clear, but salted and
// iterated through SHA-256, so that reading the settings file does not give
// away a PIN its owner may use elsewhere too. A PIN of four to eight digits
// has few enough values that a patient attacker with the file can still try
// them all; the iterations make each try cost some milliseconds, and the
// remote's own limits (five wrong PINs, then one per 12 s) are what guard the
// PIN over the network. The server checks a PIN through the digest once and
// then remembers it, so that only a new or wrong PIN costs the iterations.
//
// Stored form: "sha256i$ITERATIONS$SALT$DIGEST", SALT 32 and DIGEST 64
// lower-case hexadecimal digits, where
//   d0 = SHA-256(SALT || PIN)
//   dn = SHA-256(dn-1 || SALT || PIN), DIGEST = d(ITERATIONS-1),
// every digest and the salt taken as their hexadecimal text.
#pragma once

#include <string>

namespace remote {

constexpr int kPinMinDigits = 4;
constexpr int kPinMaxDigits = 8;
constexpr int kPinIterations = 10000;

// Four to eight ASCII digits.
bool ValidPin(const std::string& pin);
// Whether text has the stored form (any iteration count from 1 to 10^7).
bool IsPinHash(const std::string& text);
// The stored form of pin under a new random salt; empty when the system's
// random generator fails.
std::string HashPin(const std::string& pin);
// The same with a given salt (32 hexadecimal digits) and iteration count.
std::string HashPin(const std::string& pin, const std::string& saltHex, int iterations);
// Whether given is the PIN stored: the digests are compared in constant
// time. False for a stored text that is not the stored form.
bool PinMatches(const std::string& given, const std::string& stored);

}  // namespace remote
