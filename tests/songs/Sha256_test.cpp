// The digest that recognises an imported source: the published test vectors
// of SHA-256, whole and fed in pieces across block boundaries.
#include <gtest/gtest.h>

#include <string>

#include "songs/Sha256.h"

namespace {

TEST(Sha256, PublishedVectors) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.size());
        songs::Sha256 whole;
        whole.Add(c.input);
        EXPECT_EQ(whole.HexDigest(), c.digest);
        songs::Sha256 pieces;
        for (size_t at = 0, step = 1; at < c.input.size(); at += step, step = step % 97 + 13)
            pieces.Add(c.input.data() + at, std::min(step, c.input.size() - at));
        EXPECT_EQ(pieces.HexDigest(), c.digest);
    }
}

}  // namespace
