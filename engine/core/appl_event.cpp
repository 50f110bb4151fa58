#include "appl_event.h"

#include <utility>

ApplEvent& ApplEvent::setNumber(std::size_t index, std::int32_t value) {
    words_.at(index) = value;
    return *this;
}

ApplEvent& ApplEvent::setReal(std::size_t index, double value) {
    words_.at(index) = value;
    return *this;
}

ApplEvent& ApplEvent::setText(std::size_t index, const char* text) {
    if (text == nullptr) {
        words_.at(index) = std::int32_t{0};
    } else {
        words_.at(index) = std::string(text);
    }
    return *this;
}

ApplEvent& ApplEvent::setPointer(std::size_t index, void* pointer) {
    words_.at(index) = pointer;
    return *this;
}

ApplEvent& ApplEvent::setAudio(std::size_t index, std::vector<std::uint8_t> samples) {
    auto record = std::make_unique<AudioBufferRecord>();
    record->bytes = std::move(samples);
    record->view.data = record->bytes.data();
    record->view.size = static_cast<std::int32_t>(record->bytes.size());
    words_.at(index) = std::move(record);
    return *this;
}

std::int32_t ApplEvent::number(std::size_t index) const {
    const auto* value = std::get_if<std::int32_t>(&words_.at(index));
    return value != nullptr ? *value : 0;
}

double ApplEvent::real(std::size_t index) const {
    const auto* value = std::get_if<double>(&words_.at(index));
    return value != nullptr ? *value : 0.0;
}

const char* ApplEvent::text(std::size_t index) const {
    const auto* value = std::get_if<std::string>(&words_.at(index));
    return value != nullptr ? value->c_str() : nullptr;
}

void* ApplEvent::pointer(std::size_t index) const {
    const auto* value = std::get_if<void*>(&words_.at(index));
    return value != nullptr ? *value : nullptr;
}

RingovaAudioBuffer* ApplEvent::audio(std::size_t index) const {
    const auto* value = std::get_if<std::unique_ptr<AudioBufferRecord>>(&words_.at(index));
    return value != nullptr ? &(*value)->view : nullptr;
}
