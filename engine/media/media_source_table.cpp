#include "media/media_source_table.h"

#include <algorithm>
#include <cstdlib>

namespace CrvMedia {
namespace {

constexpr int32_t kChunk = MediaStreamContainer::kMaxSamples;

}  // namespace

MediaSourceTable::MediaSourceTable()
    : source_(kChunk), signedSquares_(kChunk), magnitudes_(kChunk) {}

Result MediaSourceTable::Attach(MediaStreamSource* source, uint32_t deviceRate,
                                const SampleRateConverterFactory& makeConverter) {
    if (source == nullptr) return Result::InvalidArgument;
    if (count_ == kCapacity) return Result::NotAvailable;
    entries_[count_] = std::make_unique<MediaStreamContainer>(source, deviceRate, makeConverter);
    ++count_;
    return Result::Ok;
}

Result MediaSourceTable::Detach(int32_t sourceId) {
    for (int32_t i = 0; i < count_; ++i) {
        if (entries_[i]->Source()->GetId() != sourceId) continue;
        std::move(entries_.begin() + i + 1, entries_.begin() + count_, entries_.begin() + i);
        --count_;
        entries_[count_].reset();
        return Result::Ok;
    }
    return Result::NotAvailable;
}

void MediaSourceTable::SetDeviceRate(uint32_t deviceRate,
                                     const SampleRateConverterFactory& makeConverter) {
    // Make all new containers before replacing any, so a failure leaves the table whole.
    std::array<std::unique_ptr<MediaStreamContainer>, kCapacity> remade;
    for (int32_t i = 0; i < count_; ++i) {
        remade[i] = std::make_unique<MediaStreamContainer>(entries_[i]->Source(), deviceRate,
                                                           makeConverter);
    }
    entries_ = std::move(remade);
}

bool MediaSourceTable::Contains(int32_t sourceId) const {
    return std::any_of(entries_.begin(), entries_.begin() + count_, [sourceId](const auto& entry) {
        return entry->Source()->GetId() == sourceId;
    });
}

uint32_t MediaSourceTable::HighestSampleRate() const {
    uint32_t highest = 0;
    for (int32_t i = 0; i < count_; ++i) {
        highest = std::max<uint32_t>(highest, entries_[i]->Source()->GetSampleRate());
    }
    return highest;
}

void MediaSourceTable::MixInto(int16_t* buffer, int32_t samples) {
    if (buffer == nullptr || samples <= 0 || count_ == 0) return;
    std::array<bool, kCapacity> ended = {};
    for (int32_t done = 0; done < samples; done += kChunk) {
        MixChunk(buffer + done, std::min(kChunk, samples - done), ended);
    }
    for (int32_t i = count_ - 1; i >= 0; --i) {
        if (ended[i]) Detach(entries_[i]->Source()->GetId());
    }
}

void MediaSourceTable::MixChunk(int16_t* buffer, int32_t samples,
                                std::array<bool, kCapacity>& ended) {
    // Sixteen full-scale squares plus the buffer's own need 35 bits.
    for (int32_t n = 0; n < samples; ++n) {
        const int64_t x = buffer[n];
        signedSquares_[n] = x < 0 ? -x * x : x * x;
        magnitudes_[n] = std::abs(x);
    }
    for (int32_t i = 0; i < count_; ++i) {
        MediaStreamContainer& entry = *entries_[i];
        const Result result = entry.Read(source_.data(), samples);
        if (result != Result::Ok && entry.Source()->IsSound()) ended[i] = true;
        for (int32_t n = 0; n < samples; ++n) {
            const int64_t x = source_[n];
            signedSquares_[n] += x < 0 ? -x * x : x * x;
            magnitudes_[n] += std::abs(x);
        }
    }
    for (int32_t n = 0; n < samples; ++n) {
        buffer[n] = magnitudes_[n] == 0 ? int16_t{0}
                                        : static_cast<int16_t>(signedSquares_[n] / magnitudes_[n]);
    }
}

void MediaSourceTable::WriteToAll(const int16_t* buffer, int32_t samples) {
    if (buffer == nullptr || samples <= 0) return;
    for (int32_t i = 0; i < count_; ++i) {
        for (int32_t done = 0; done < samples; done += kChunk) {
            entries_[i]->Write(buffer + done, std::min(kChunk, samples - done));
        }
    }
}

}  // namespace CrvMedia
