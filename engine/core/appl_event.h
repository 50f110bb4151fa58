#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "event_kind.h"
#include "ringova_engine.h"

// One engine event on its way to the client: a kind and six argument words.
// Which word carries what is fixed per kind by the dispatcher
// (appl_event_dispatch.cpp); the positions are those every producer uses.
//
// A word holds a number, a double, a text, an opaque pointer or an audio
// buffer. The record owns its texts and buffers, so they live exactly as long
// as the record: the dispatcher hands them to the callback and frees them
// with the record afterwards, and a queue that is destroyed with records
// still in it frees them the same way. Doubles that the wire layout spreads
// over two words (w2-w3, w4-w5) sit in the first word of the pair.
//
// Made on any producer thread, then handed to an ApplEventQueue; never
// shared between threads after posting.
class ApplEvent {
  public:
    static constexpr std::size_t kWordCount = 6;

    explicit ApplEvent(EventKind kind) : kind_(static_cast<std::int32_t>(kind)) {}

    std::int32_t kind() const { return kind_; }

    // Setters answer the record so that producers can chain them. An index
    // of 6 or more throws std::out_of_range.
    ApplEvent& setNumber(std::size_t index, std::int32_t value);
    ApplEvent& setReal(std::size_t index, double value);
    // Copies the text; a null text leaves the word reading as a null text.
    ApplEvent& setText(std::size_t index, const char* text);
    ApplEvent& setPointer(std::size_t index, void* pointer);
    // Takes the sample bytes of a send-audio or receive-audio record.
    ApplEvent& setAudio(std::size_t index, std::vector<std::uint8_t> samples);

    // Getters read a word as the given type; a word holding something else
    // reads as 0, 0.0 or null.
    std::int32_t number(std::size_t index) const;
    double real(std::size_t index) const;
    const char* text(std::size_t index) const;
    void* pointer(std::size_t index) const;
    RingovaAudioBuffer* audio(std::size_t index) const;

  private:
    struct AudioBufferRecord {
        std::vector<std::uint8_t> bytes;
        RingovaAudioBuffer view{};
    };
    using Word =
        std::variant<std::int32_t, double, std::string, void*, std::unique_ptr<AudioBufferRecord>>;

    std::int32_t kind_;
    std::array<Word, kWordCount> words_{};
};
