// The faults of toml++ that the talk file's reader works around
// (slides/talk_prepass.cpp: the pre-pass makeSafeText, and the key in a
// message), shown on the raw text given to toml++ itself. Each test fails once the installed
// toml++ no longer has its fault, and says which part of the reader may go.
//
// This program holds no other copy of toml++. It is built with
// -fsanitize=unreachable, so that toml++'s branches marked unreachable end
// it with UBSan's message instead of running on undefined.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

bool parses(std::string_view text) { return bool(toml::parse(text, std::string_view("raw.toml"))); }

}  // namespace

// toml++ #190 and #295: asked whether a character beyond ASCII is white
// space, toml++ 3.3 runs into a branch it marks unreachable for U+00A1 to
// U+0499 (and others); fixed by toml++ #305.
TEST(TomlUpstream, CharactersBeyondAsciiReachAnUnreachableBranch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* where;
        std::string text;
    };
    const Case cases[] = {
        {"after a line-ending backslash (#190)", "s = \"\"\"\\\n\xC2\xA7\"\"\"\n"},
        {"alone (#295)", "\xCC\xAA"},
        {"in a bare key", "a\xC2\xA7 = 1\n"},
        {"after a value", "a = 1 \xC3\xA4\n"},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(parses(c.text), "unreachable program point")
            << c.where
            << ": toml++ no longer runs into its unreachable branch. The pre-pass of slides/talk_prepass.cpp "
            << "(makeSafeText: strings as basic strings with \\u escapes, characters beyond ASCII refused outside "
               "them) can go.";
}

// toml++ #242: keys dotted thousands of times deep run the stack out; toml++
// 3.3 takes any depth (fixed after 3.4 by TOML_MAX_DOTTED_KEYS_DEPTH).
TEST(TomlUpstream, KeysDottedDeepAreTakenAtAnyDepth) {
    std::string key = "a";
    for (int k = 0; k < 2000; ++k) key += ".a";
    EXPECT_TRUE(parses(key + " = 1\n"))
        << "toml++ now refuses keys dotted 2000 deep itself. The pre-pass's limit of dots on a line (kMaxKeyDots "
           "in slides/talk_prepass.cpp) can go once toml++'s own limit keeps to a 1 MB stack.";
}

// toml++ quotes a key it cannot redefine from a buffer that holds parts of a
// quoted key twice.
TEST(TomlUpstream, ARedefinedQuotedKeyIsShownGarbled) {
    toml::parse_result parsed = toml::parse("\"nxme\" = 1\n\"nxme\" = 2\n", std::string_view("raw.toml"));
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().description().find("'\"nxnxme\" '"), std::string_view::npos)
        << parsed.error().description()
        << "\ntoml++ now shows a quoted key as written. withKeyAsWritten in slides/talk_prepass.cpp can go.";
}
