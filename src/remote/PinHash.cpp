/*
 * Turns a PIN into its stored text and checks a PIN against that text. HashPin draws a random salt
 * and builds "scheme$iterations$salt$digest". Split parses and validates that text. Digest chains
 * SHA-256 over the previous hex digest, the salt and the PIN. IsPinHash and PinMatches both go
 * through Split, so a stored text with a bad count, salt or digest neither parses nor matches.
 */
#include "remote/PinHash.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "songs/Sha256.h"

namespace remote {

namespace {

constexpr const char* kScheme = "sha256i";
constexpr size_t kSaltDigits = 32;    // 128 bits
constexpr size_t kDigestDigits = 64;
constexpr long kIterationsMax = 10000000;

bool IsHex(const std::string& s, size_t digits) {
    if (s.size() != digits) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

struct Parts {
    long iterations = 0;
    std::string salt, digest;
};

bool Split(const std::string& text, Parts& out) {
    const std::string head = std::string(kScheme) + "$";
    if (text.compare(0, head.size(), head) != 0) return false;
    const size_t a = head.size();
    const size_t b = text.find('$', a);
    // At most eight digits come before the range check, so n cannot pass 99,999,999 while it is
    // accumulated; an empty count (b == a) is refused.
    if (b == std::string::npos || b == a || b - a > 8) return false;
    const size_t c = text.find('$', b + 1);
    if (c == std::string::npos) return false;
    long n = 0;
    for (size_t i = a; i < b; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + (text[i] - '0');
    }
    if (n < 1 || n > kIterationsMax) return false;
    out.iterations = n;
    out.salt = text.substr(b + 1, c - b - 1);
    out.digest = text.substr(c + 1);
    return IsHex(out.salt, kSaltDigits) && IsHex(out.digest, kDigestDigits);
}

// The first round hashes an empty d, so it is SHA-256(salt || pin); with 3 iterations the result
// is the third link of the chain.
std::string Digest(const std::string& pin, const std::string& salt, long iterations) {
    std::string d;
    for (long i = 0; i < iterations; ++i) {
        songs::Sha256 h;
        h.Add(d);
        h.Add(salt);
        h.Add(pin);
        d = h.HexDigest();
    }
    return d;
}

}  // namespace

bool ValidPin(const std::string& pin) {
    if (pin.size() < size_t(kPinMinDigits) || pin.size() > size_t(kPinMaxDigits)) return false;
    for (char c : pin)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsPinHash(const std::string& text) {
    Parts parts;
    return Split(text, parts);
}

std::string HashPin(const std::string& pin) {
    unsigned char bytes[kSaltDigits / 2];
    // getrandom may return fewer bytes than asked or be interrupted; the loop retries on EINTR and
    // gives an empty string on any other error.
    for (size_t got = 0; got < sizeof bytes;) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return "";
        }
        got += size_t(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string salt;
    // Each byte gives two lower-case digits, high nibble first: 0x3c gives "3c", and the 16 bytes
    // give the 32 digits IsHex expects.
    for (unsigned char b : bytes) {
        salt += kHex[b >> 4];
        salt += kHex[b & 15];
    }
    return HashPin(pin, salt, kPinIterations);
}

std::string HashPin(const std::string& pin, const std::string& saltHex, int iterations) {
    // An empty result marks a salt or count outside what Split accepts, so every non-empty text
    // returned here parses back.
    if (!IsHex(saltHex, kSaltDigits) || iterations < 1 || iterations > kIterationsMax) return "";
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + saltHex + "$" +
           Digest(pin, saltHex, iterations);
}

bool PinMatches(const std::string& given, const std::string& stored) {
    Parts parts;
    if (!Split(stored, parts)) return false;
    // The work is the same for every given text; only the digests' bytes
    // are compared, each of them, whatever the first difference.
    const std::string d = Digest(given, parts.salt, parts.iterations);
    unsigned diff = 0;
    for (size_t i = 0; i < kDigestDigits; ++i) diff |= static_cast<unsigned char>(d[i] ^ parts.digest[i]);
    return diff == 0;
}

}  // namespace remote
