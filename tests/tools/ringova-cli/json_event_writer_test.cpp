#include "json_event_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace {

TEST(JsonEventWriterTest, EveryTextBecomesAValidStringThatReadsBack) {
    const struct {
        std::string text;
        std::string readsBack;
    } cases[] = {
        {"plain", "plain"},
        {"quote \" and \\ backslash", "quote \" and \\ backslash"},
        {"line\nbreak\r\ttab", "line\nbreak\r\ttab"},
        {std::string("nul\0bell\a", 9), std::string("nul\0bell\a", 9)},
        {"\x7f", "\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x9e", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x9e"},
        // Broken UTF-8: a lone continuation byte, a cut sequence, an
        // overlong form, a surrogate.
        {"a\x80z", "a\xef\xbf\xbdz"},
        {"\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        const std::string quoted = JsonEventWriter::Quote(c.text);
        const auto parsed = nlohmann::json::parse(quoted, nullptr, false);
        ASSERT_TRUE(parsed.is_string()) << quoted;
        EXPECT_EQ(parsed.get<std::string>(), c.readsBack) << quoted;
    }
}

TEST(JsonEventWriterTest, WritesOneObjectALine) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    JsonEventWriter writer(out);
    writer.Write("call_created",
                 {{"call", std::int64_t{7}}, {"from", std::string("\"Eve\"\n<sip:e@x>")}});
    writer.Write("exit", {{"status", std::int64_t{-1}}});
    std::fclose(out);
    const std::string text(buffer, size);
    free(buffer);

    const auto newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    const auto first = nlohmann::json::parse(text.substr(0, newline));
    EXPECT_EQ(first, (nlohmann::json{
                         {"event", "call_created"}, {"call", 7}, {"from", "\"Eve\"\n<sip:e@x>"}}));
    const auto second = nlohmann::json::parse(text.substr(newline + 1));
    EXPECT_EQ(second, (nlohmann::json{{"event", "exit"}, {"status", -1}}));
}

}  // namespace
