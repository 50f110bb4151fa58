#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "media/media_stream_source.h"
#include "media/sample_rate_converter.h"

namespace RingovaTest {

// Plays a fixed sequence of samples again and again.
class PatternSource : public CrvMedia::MediaStreamSource {
  public:
    PatternSource(std::vector<int16_t> pattern, uint16_t rate = 8000)
        : MediaStreamSource(rate, kBoth), pattern_(std::move(pattern)) {}

    Result Read(uint8_t* buffer, int32_t* length) override {
        const int32_t samples = *length / 2;
        for (int32_t i = 0; i < samples; ++i) {
            const int16_t value = pattern_[position_++ % pattern_.size()];
            std::memcpy(buffer + 2 * i, &value, 2);
        }
        ++reads;
        return Result::Ok;
    }
    Result Write(const uint8_t* buffer, int32_t length) override {
        const size_t old = written.size();
        written.resize(old + length / 2);
        std::memcpy(written.data() + old, buffer, length / 2 * 2);
        return Result::Ok;
    }

    int reads = 0;
    std::vector<int16_t> written;

  private:
    std::vector<int16_t> pattern_;
    size_t position_ = 0;
};

// A one-shot sound of `samples` samples of `value`; its Read reports the end.
class OneShotSound : public CrvMedia::MediaStreamSource {
  public:
    OneShotSound(int16_t value, int32_t samples)
        : MediaStreamSource(8000, kProducer), value_(value), left_(samples) {}

    Result Read(uint8_t* buffer, int32_t* length) override {
        const int32_t given = std::min(*length / 2, left_);
        for (int32_t i = 0; i < given; ++i) std::memcpy(buffer + 2 * i, &value_, 2);
        left_ -= given;
        *length = given * 2;
        return left_ == 0 ? Result::NotAvailable : Result::Ok;
    }
    bool IsSound() const override { return true; }

  private:
    int16_t value_;
    int32_t left_;
};

// Stands in for the dsp layer's resampler: repeats samples going up, keeps every
// n-th going down. Enough to see which way and by how much a container converts.
class RepeatingConverter : public CrvMedia::SampleRateConverter {
  public:
    RepeatingConverter(uint32_t from, uint32_t to) : from_(from), to_(to) {}
    void Process(const int16_t* input, int32_t samples, int16_t* output) override {
        if (to_ >= from_) {
            const int32_t ratio = static_cast<int32_t>(to_ / from_);
            for (int32_t i = 0; i < samples * ratio; ++i) output[i] = input[i / ratio];
        } else {
            const int32_t ratio = static_cast<int32_t>(from_ / to_);
            for (int32_t i = 0; i < samples / ratio; ++i) output[i] = input[i * ratio];
        }
    }

  private:
    uint32_t from_;
    uint32_t to_;
};

inline CrvMedia::SampleRateConverterFactory RepeatingConverters() {
    return
        [](uint32_t from, uint32_t to) { return std::make_unique<RepeatingConverter>(from, to); };
}

}  // namespace RingovaTest
