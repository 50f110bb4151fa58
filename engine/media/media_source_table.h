#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/media_stream_container.h"
#include "media/media_stream_source.h"
#include "media/result.h"
#include "media/sample_rate_converter.h"

namespace CrvMedia {

// One of the device's source tables (speaker, ring device or microphone): up to
// 16 attached sources, each behind its container, in attach order.
//
// Not locked itself: the device layer holds its one device mutex around every
// call. Attach, Detach and SetDeviceRate allocate and run on the API thread;
// MixInto and WriteToAll run in the device callback and never allocate.
class MediaSourceTable {
  public:
    static constexpr int32_t kCapacity = 16;

    MediaSourceTable();

    // InvalidArgument no source, NotAvailable the table is full (and left
    // unchanged).
    Result Attach(MediaStreamSource* source, uint32_t deviceRate,
                  const SampleRateConverterFactory& makeConverter);
    // Ok detached (later entries move down), NotAvailable no entry with that
    // source id.
    Result Detach(int32_t sourceId);
    // Remakes every container for a new device rate.
    void SetDeviceRate(uint32_t deviceRate, const SampleRateConverterFactory& makeConverter);

    int32_t Count() const { return count_; }
    bool Contains(int32_t sourceId) const;
    // The highest sample rate among the attached sources, 0 when empty.
    uint32_t HighestSampleRate() const;

    // Mixes every source into `buffer`, power-weighted together with the samples
    // already there: out = sum(sign(x) * x^2) / sum(|x|), so the result never
    // exceeds the loudest input and cannot clip. Sounds that report their end are
    // detached afterwards.
    void MixInto(int16_t* buffer, int32_t samples);
    // Hands captured audio to every source.
    void WriteToAll(const int16_t* buffer, int32_t samples);

  private:
    void MixChunk(int16_t* buffer, int32_t samples, std::array<bool, kCapacity>& ended);

    std::array<std::unique_ptr<MediaStreamContainer>, kCapacity> entries_;
    int32_t count_ = 0;
    // Per-table scratch, made once, so that the callback never allocates.
    std::vector<int16_t> source_;
    std::vector<int64_t> signedSquares_;
    std::vector<int64_t> magnitudes_;
};

}  // namespace CrvMedia
