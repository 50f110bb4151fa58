#include "device_rate_converter.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <stdexcept>

namespace CrvMedia {
namespace {

// speexdsp's default: a stopband well below the codecs' noise at a few
// dozen multiplies per output sample.
constexpr int kQuality = SPEEX_RESAMPLER_QUALITY_DEFAULT;

SpeexResamplerState* MakeResampler(uint32_t from, uint32_t to) {
    int error = 0;
    SpeexResamplerState* made = speex_resampler_init(1, from, to, kQuality, &error);
    if (made == nullptr) throw std::invalid_argument("no resampler between these rates");
    // Without this the first output samples are the filter's zero history.
    speex_resampler_skip_zeros(made);
    return made;
}

}  // namespace

DeviceRateConverter::DeviceRateConverter(uint32_t mixRate, uint32_t deviceRate,
                                         uint32_t maxDeviceFrames)
    : mixRate_(mixRate),
      deviceRate_(deviceRate),
      blockFrames_(std::max(mixRate / 1000, 1U)),
      deviceBlockFrames_(
          static_cast<uint32_t>((uint64_t{blockFrames_} * deviceRate + mixRate - 1) / mixRate)),
      maxMixFrames_(static_cast<uint32_t>(uint64_t{maxDeviceFrames} * mixRate / deviceRate) +
                    blockFrames_),
      toMix_(MakeResampler(deviceRate, mixRate)),
      toDevice_(MakeResampler(mixRate, deviceRate)),
      // Room for a buffer's worth, its conversion's jitter and the prefill.
      captured_(2 * (maxMixFrames_ + blockFrames_ + kPrefill), 0),
      capturedCount_(blockFrames_ + kPrefill),
      played_(2 * (maxDeviceFrames + deviceBlockFrames_ + kPrefill), 0),
      playedCount_(deviceBlockFrames_ + kPrefill) {}

DeviceRateConverter::~DeviceRateConverter() {
    speex_resampler_destroy(toMix_);
    speex_resampler_destroy(toDevice_);
}

uint32_t DeviceRateConverter::MixFrames(Side side, uint32_t deviceFrames) {
    uint64_t& position = devicePosition_[side];
    const auto blocks = [this](uint64_t at) { return at * mixRate_ / deviceRate_ / blockFrames_; };
    const uint64_t before = blocks(position);
    position += deviceFrames;
    return static_cast<uint32_t>((blocks(position) - before) * blockFrames_);
}

void DeviceRateConverter::Pass(SpeexResamplerState* resampler, const int16_t* in, uint32_t inCount,
                               std::vector<int16_t>& queue, uint32_t& count, int16_t* out,
                               uint32_t outCount) {
    spx_uint32_t consumed = inCount;
    auto made = static_cast<spx_uint32_t>(queue.size()) - count;
    speex_resampler_process_int(resampler, 0, in, &consumed, queue.data() + count, &made);
    count += made;
    const uint32_t given = std::min(count, outCount);
    std::copy_n(queue.begin(), given, out);
    std::fill(out + given, out + outCount, int16_t{0});
    std::copy(queue.begin() + given, queue.begin() + count, queue.begin());
    count -= given;
}

void DeviceRateConverter::Capture(const int16_t* device, uint32_t deviceFrames, int16_t* mix,
                                  uint32_t mixFrames) {
    Pass(toMix_, device, deviceFrames, captured_, capturedCount_, mix, mixFrames);
}

void DeviceRateConverter::Play(const int16_t* mix, uint32_t mixFrames, int16_t* device,
                               uint32_t deviceFrames) {
    Pass(toDevice_, mix, mixFrames, played_, playedCount_, device, deviceFrames);
}

}  // namespace CrvMedia
