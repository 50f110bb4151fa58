#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>

// The event stream on standard output: one JSON object a line, flushed at
// once, so that a script reading a pipe follows the call as it happens.
class JsonEventWriter {
  public:
    using Value = std::variant<std::int64_t, std::string>;

    explicit JsonEventWriter(std::FILE* out) : out_(out) {}

    // {"event":NAME, key:value, ...}
    void Write(const std::string& name,
               std::initializer_list<std::pair<const char*, Value>> fields);

    // Text as a JSON string literal; bytes that are not valid UTF-8 become
    // U+FFFD, so that a peer's odd display name never breaks a reader.
    static std::string Quote(const std::string& text);

  private:
    std::FILE* out_;
};
