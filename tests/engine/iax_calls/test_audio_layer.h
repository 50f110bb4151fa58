#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "media/media_stream_source.h"
#include "stub_audio_layer.h"

namespace IaxCallsTest {

// A sound layer without a device: the test plays the device, writing what
// the microphone hears into the sources of the microphone table and reading
// what the speaker table plays. Its lock plays the device lock, so a source
// is never used while it is being detached.
class TestAudioLayer final : public StubAudioLayer {
  public:
    Result Attach(std::int32_t table, CrvMedia::MediaStreamSource* source) override {
        const std::lock_guard lock(mutex_);
        if (table < 0 || table > 2) return Result::NotAvailable;
        tables_[table].push_back(source);
        return Result::Ok;
    }
    Result Detach(std::int32_t table, std::int32_t sourceId) override {
        const std::lock_guard lock(mutex_);
        if (table < 0 || table > 2) return Result::NotAvailable;
        auto& sources = tables_[table];
        for (auto it = sources.begin(); it != sources.end(); ++it) {
            if ((*it)->GetId() != sourceId) continue;
            sources.erase(it);
            return Result::Ok;
        }
        return Result::NotAvailable;
    }

    // Sources in a table now (0 speaker, 2 microphone).
    std::size_t Count(std::int32_t table) const {
        const std::lock_guard lock(mutex_);
        return tables_[table].size();
    }
    // What the microphone hears goes to every source of its table.
    void Capture(const std::vector<std::int16_t>& samples) {
        const std::lock_guard lock(mutex_);
        for (auto* source : tables_[2]) {
            source->Write(reinterpret_cast<const std::uint8_t*>(samples.data()),
                          static_cast<std::int32_t>(samples.size() * 2));
        }
    }
    // count samples of what the first speaker source plays; silence without one.
    std::vector<std::int16_t> Play(std::size_t count) {
        std::vector<std::int16_t> samples(count, 0);
        const std::lock_guard lock(mutex_);
        if (tables_[0].empty()) return samples;
        auto length = static_cast<std::int32_t>(count * 2);
        tables_[0].front()->Read(reinterpret_cast<std::uint8_t*>(samples.data()), &length);
        return samples;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<CrvMedia::MediaStreamSource*> tables_[3];
};

}  // namespace IaxCallsTest
