/*
 * Tests the base64 codec and the password scrambler built on it. TStringFormat_MIME64 is checked
 * against the standard vectors, and for how its decoder skips or stops on unexpected text.
 * TCipher::Scramble turns n bytes into the base64 of 2n bytes, where only the even-position bytes
 * carry the password, and Unscramble reverses it. Scramble always gives the same output for the
 * same input, so pinned pairs fix the format of saved passwords.
 */
#include "config/PasswordScrambler.h"

#include "config/StringFormatMIME64.h"

#include <gtest/gtest.h>
#include <random>

using namespace korvane;

TEST(MIME64, EncodesAndDecodesTheStandardVectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    TStringFormat_MIME64 mime;
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(mime.Encode(plain), encoded) << plain;
        EXPECT_EQ(mime.Decode(encoded), plain) << encoded;
    }
}

TEST(MIME64, DecodeIsLenient) {
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9vYg", "foob"},       // padding missing
        {"Zm9v\r\nYmE", "fooba"}, // line break skipped
        {" Z*m-9.v!", "foo"},     // characters outside the alphabet skipped
        {"Zg==Zm9v", "f"},        // the first "=" ends the data
        {"Z", ""},                // six bits make no byte
        {"Zm9vY", "foo"},         // a dangling character adds nothing
    };
    TStringFormat_MIME64 mime;
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(mime.Decode(text), bytes) << text;
}

TEST(Cipher, RoundTripsRandomBytesWithTheDocumentedLength) {
    std::mt19937 rng(20240613);
    TCipher cipher;
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    for (int round = 0; round < 40; ++round) {
        for (std::size_t n = 0; n <= 64; ++n) {
            std::string plain(n, '\0');
            for (char& c : plain)
                c = static_cast<char>(rng() & 0xFF);
            std::string scrambled = cipher.Scramble(plain);
            // Base64 of 2n bytes takes 4 * ceil(2n / 3) characters, written here as 4 * ((2n + 2)
            // / 3): for "abc", n = 3 gives 6 bytes and 8 characters, and n = 1 gives 4 characters
            // with one pad.
            ASSERT_EQ(scrambled.size(), 4 * ((2 * n + 2) / 3)) << n;
            ASSERT_EQ(scrambled.find_first_not_of(alphabet), std::string::npos);
            ASSERT_EQ(cipher.Unscramble(scrambled), plain) << scrambled;
            // Scrambling the same input twice gives the same text, so an unchanged password is
            // saved unchanged.
            ASSERT_EQ(cipher.Scramble(plain), scrambled);
        }
    }
}

// Pins the key: if these change, every password saved so far becomes unreadable.
TEST(Cipher, OutputIsPinned) {
    const std::pair<std::string, std::string> pinned[] = {
        {"", ""},
        {"a", "q+E="},
        {"abc", "M7EYRR+G"},
        {"secret", "E94xzw0uTMJaBzXu"},
        {"P\xe4ssw\xf6rd!", "gh0ccfeqWdT9EYBxfE5I3MkV"},
    };
    TCipher cipher;
    for (const auto& [plain, scrambled] : pinned) {
        EXPECT_EQ(cipher.Scramble(plain), scrambled);
        EXPECT_EQ(cipher.Unscramble(scrambled), plain);
    }
}

TEST(Cipher, OddBytesAreNoiseAndAnOddCountGivesNothing) {
    TCipher cipher;
    TStringFormat_MIME64 mime;
    std::string bytes = mime.Decode(cipher.Scramble("hunter2"));
    // Flipping every odd-position byte leaves the result intact, while changing the first byte
    // does not.
    for (std::size_t i = 1; i < bytes.size(); i += 2)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    EXPECT_EQ(cipher.Unscramble(mime.Encode(bytes)), "hunter2");
    bytes[0] = static_cast<char>(bytes[0] ^ 0x01);
    EXPECT_NE(cipher.Unscramble(mime.Encode(bytes)), "hunter2");

    // An odd byte count, here one or three, unscrambles to an empty string rather than to part of
    // a password.
    EXPECT_EQ(cipher.Unscramble(mime.Encode("x")), "");
    EXPECT_EQ(cipher.Unscramble(mime.Encode("xyz")), "");
    EXPECT_EQ(cipher.Unscramble(""), "");
    EXPECT_EQ(cipher.Unscramble("!!!!"), ""); // nothing of the alphabet: no bytes
}
