// The host's PIN as the settings keep it: salted, iterated, and checked
// without giving away where a wrong PIN differs.
#include <gtest/gtest.h>

#include <string>

#include "remote/PinHash.h"

namespace {

TEST(PinHash, StoredFormHoldsNoPinAndANewSaltEachTime) {
    const std::string a = remote::HashPin("4321"), b = remote::HashPin("4321");
    ASSERT_TRUE(remote::IsPinHash(a)) << a;
    EXPECT_EQ(a.find("4321"), std::string::npos);
    EXPECT_EQ(a.rfind("sha256i$" + std::to_string(remote::kPinIterations) + "$", 0), 0u);
    EXPECT_NE(a, b);  // the same PIN twice is not recognisable in the file
    EXPECT_TRUE(remote::PinMatches("4321", a));
    EXPECT_TRUE(remote::PinMatches("4321", b));
}

TEST(PinHash, OnlyThePinMatches) {
    const std::string salt(32, 'c');
    const std::string stored = remote::HashPin("20481733", salt, 100);
    const char* const wrong[] = {"", "2048173", "204817334", "20481734", "30481733", " 20481733", "20481733\n"};
    for (const char* w : wrong) EXPECT_FALSE(remote::PinMatches(w, stored)) << '"' << w << '"';
    EXPECT_TRUE(remote::PinMatches("20481733", stored));
}

TEST(PinHash, DigestIsFixedBySaltAndIterations) {
    // Pinned so that a file written by this version is read by every later one.
    // The figures are Python's hashlib over the hexadecimal texts.
    EXPECT_EQ(remote::HashPin("4321", "000102030405060708090a0b0c0d0e0f", 1),
              "sha256i$1$000102030405060708090a0b0c0d0e0f$"
              "56af73b9a466c257f37e1c2aadde8a97cff823aa330d8221125cd612c24c8037");
    EXPECT_EQ(remote::HashPin("4321", "000102030405060708090a0b0c0d0e0f", 3),
              "sha256i$3$000102030405060708090a0b0c0d0e0f$"
              "46077c7b826d74fc3249d50102327228dee6db3de4bfd6c4ce82a1bc722a5053");
}

TEST(PinHash, MalformedStoredFormsMatchNothing) {
    const std::string good = remote::HashPin("4321", std::string(32, 'a'), 10);
    const std::string bad[] = {
        "",
        "4321",                                   // a PIN in clear is not the stored form
        "sha256$10$" + std::string(32, 'a') + "$" + good.substr(good.size() - 64),
        "sha256i$0$" + std::string(32, 'a') + "$" + good.substr(good.size() - 64),
        "sha256i$x$" + std::string(32, 'a') + "$" + good.substr(good.size() - 64),
        "sha256i$10$" + std::string(31, 'a') + "$" + good.substr(good.size() - 64),
        "sha256i$10$" + std::string(32, 'A') + "$" + good.substr(good.size() - 64),
        good.substr(0, good.size() - 1),
        good + "0",
        "sha256i$99999999$" + std::string(32, 'a') + "$" + good.substr(good.size() - 64),
    };
    for (const std::string& b : bad) {
        EXPECT_FALSE(remote::IsPinHash(b)) << b;
        EXPECT_FALSE(remote::PinMatches("4321", b)) << b;
    }
    EXPECT_TRUE(remote::IsPinHash(good));
}

TEST(PinHash, PinsAreFourToEightDigits) {
    for (const char* ok : {"0000", "4321", "12345678"}) EXPECT_TRUE(remote::ValidPin(ok)) << ok;
    for (const char* no : {"", "123", "123456789", "12a4", "12 34", "１２３４"}) EXPECT_FALSE(remote::ValidPin(no)) << no;
}

}  // namespace
