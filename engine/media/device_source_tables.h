#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "media/media_source_table.h"
#include "media/media_stream_source.h"
#include "media/result.h"
#include "media/sample_rate_converter.h"

namespace CrvMedia {

// The device layer's three source tables (speaker, ring device, microphone) and
// the device rate they are matched to, guarded by the one device mutex.
//
// Every member except Mutex() expects the caller to hold Mutex(): attaches and
// detaches on the API thread, and the device callback for its whole run, so a
// table never changes during a mix. Sources are referred to, never owned.
class DeviceSourceTables {
  public:
    enum Table : int32_t { kSpeaker = 0, kRing = 1, kMicrophone = 2 };
    static constexpr int32_t kTableCount = 3;

    DeviceSourceTables(uint32_t deviceRate, SampleRateConverterFactory makeConverter);

    std::mutex& Mutex() { return mutex_; }

    // InvalidArgument no source or no such table, NotAvailable the table is
    // full. A source faster than the device first raises the device rate and
    // remakes every container for it; the caller compares DeviceRate() before
    // and after to reopen the device.
    Result Attach(int32_t table, MediaStreamSource* source);
    // NotAvailable when the table holds no such source (or there is no such
    // table).
    Result Detach(int32_t table, int32_t sourceId);

    // The highest rate the device can run at: a faster source is then
    // resampled to the device instead of raising it. Unlimited at first.
    void SetRateCeiling(uint32_t rate) { rateCeiling_ = rate; }
    uint32_t RateCeiling() const { return rateCeiling_; }

    MediaSourceTable& operator[](Table table) { return tables_[table]; }
    uint32_t DeviceRate() const { return deviceRate_; }
    bool AllEmpty() const;

  private:
    std::mutex mutex_;
    std::array<MediaSourceTable, kTableCount> tables_;
    uint32_t deviceRate_;
    uint32_t rateCeiling_ = UINT32_MAX;
    SampleRateConverterFactory makeConverter_;
};

}  // namespace CrvMedia
