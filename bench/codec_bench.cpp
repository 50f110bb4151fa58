// Cost of each codec per 20 ms of audio through the engine's wrapper, next to the
// same work done by calling the codec library directly, plus the two other
// per-packet costs of the media path: mixing 16 sources into one 128-sample
// device buffer, and one jitter buffer put and get per frame.
#include <benchmark/benchmark.h>
#include <gsm.h>
#include <speex/speex.h>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "media/create_audio_codec.h"
#include "media/jitter_buffer.h"
#include "media/media_source_table.h"

namespace {

using CrvMedia::CodecId;

constexpr int kSamples = 160;  // 20 ms at 8 kHz

// 20 ms blocks of a voiced, speech-like signal, so the codecs do real work.
const std::vector<int16_t>& Voice() {
    static const std::vector<int16_t> voice = [] {
        std::vector<int16_t> out(kSamples * 50);
        for (size_t n = 0; n < out.size(); ++n) {
            double value = 0;
            for (int h = 1; h <= 8; ++h)
                value += 5000.0 / h * std::sin(2 * std::numbers::pi * 130 * h * n / 8000.0 + h);
            out[n] = static_cast<int16_t>(value * (0.6 + 0.4 * std::sin(n / 700.0)));
        }
        return out;
    }();
    return voice;
}

const int16_t* Block(int64_t i) {
    return Voice().data() + (i % 50) * kSamples;
}

// ---- through the wrapper ----

void WrapperEncode(benchmark::State& state) {
    auto codec = CrvMedia::CreateAudioCodec(static_cast<CodecId>(state.range(0)));
    uint8_t out[512];
    int64_t i = 0;
    for (auto _ : state) {
        int32_t count = kSamples;
        int32_t room = sizeof out;
        codec->Encode(&count, Block(i++), &room, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(codec->Name());
}

void WrapperDecode(benchmark::State& state) {
    auto encoder = CrvMedia::CreateAudioCodec(static_cast<CodecId>(state.range(0)));
    auto decoder = CrvMedia::CreateAudioCodec(static_cast<CodecId>(state.range(0)));
    std::vector<std::vector<uint8_t>> packets;
    for (int b = 0; b < 50; ++b) {
        uint8_t out[512];
        int32_t count = kSamples;
        int32_t room = sizeof out;
        encoder->Encode(&count, Block(b), &room, out);
        packets.emplace_back(out, out + sizeof out - room);
    }
    int16_t pcm[kSamples];
    int64_t i = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& packet = packets[i++ % 50];
        int32_t length = static_cast<int32_t>(packet.size());
        int32_t room = kSamples;
        decoder->Decode(&length, packet.data(), &room, pcm);
        benchmark::DoNotOptimize(pcm);
    }
    state.SetLabel(decoder->Name());
}

BENCHMARK(WrapperEncode)->Arg(0)->Arg(6)->Arg(1)->Arg(16)->Arg(24)->Arg(26);
BENCHMARK(WrapperDecode)->Arg(0)->Arg(6)->Arg(1)->Arg(16)->Arg(24)->Arg(26);

// One codec frame per iteration (iLBC 20: 160 samples, iLBC 30: 240), with GSM
// (160) and G.729 (80) in the same run for comparison.
const int16_t* FrameAt(int64_t i, int32_t samples) {
    const int64_t frames = static_cast<int64_t>(Voice().size()) / samples;
    return Voice().data() + (i % frames) * samples;
}

void FrameEncode(benchmark::State& state) {
    auto codec = CrvMedia::CreateAudioCodec(static_cast<CodecId>(state.range(0)));
    const int32_t samples = codec->FrameSamples();
    uint8_t out[512];
    int64_t i = 0;
    for (auto _ : state) {
        int32_t count = samples;
        int32_t room = sizeof out;
        codec->Encode(&count, FrameAt(i++, samples), &room, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(std::string(codec->Name()) + " " + std::to_string(samples / 8) + " ms");
}

void FrameDecode(benchmark::State& state) {
    auto encoder = CrvMedia::CreateAudioCodec(static_cast<CodecId>(state.range(0)));
    auto decoder = CrvMedia::CreateAudioCodec(static_cast<CodecId>(state.range(0)));
    const int32_t samples = encoder->FrameSamples();
    std::vector<std::vector<uint8_t>> packets;
    for (int b = 0; b < 30; ++b) {
        uint8_t out[512];
        int32_t count = samples;
        int32_t room = sizeof out;
        encoder->Encode(&count, FrameAt(b, samples), &room, out);
        packets.emplace_back(out, out + sizeof out - room);
    }
    std::vector<int16_t> pcm(samples);
    int64_t i = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& packet = packets[i++ % packets.size()];
        int32_t length = static_cast<int32_t>(packet.size());
        int32_t room = samples;
        decoder->Decode(&length, packet.data(), &room, pcm.data());
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetLabel(std::string(decoder->Name()) + " " + std::to_string(samples / 8) + " ms");
}

BENCHMARK(FrameEncode)->Arg(28)->Arg(27)->Arg(1)->Arg(16);
BENCHMARK(FrameDecode)->Arg(28)->Arg(27)->Arg(1)->Arg(16);

// ---- the libraries called directly, with the same settings ----

void GsmLibraryEncode(benchmark::State& state) {
    gsm g = gsm_create();
    gsm_byte out[33];
    int64_t i = 0;
    for (auto _ : state) {
        gsm_encode(g, const_cast<gsm_signal*>(Block(i++)), out);
        benchmark::DoNotOptimize(out);
    }
    gsm_destroy(g);
}

void GsmLibraryDecode(benchmark::State& state) {
    gsm encoder = gsm_create();
    gsm decoder = gsm_create();
    std::vector<std::array<gsm_byte, 33>> packets(50);
    for (int b = 0; b < 50; ++b)
        gsm_encode(encoder, const_cast<gsm_signal*>(Block(b)), packets[b].data());
    gsm_signal pcm[kSamples];
    int64_t i = 0;
    for (auto _ : state) {
        gsm_decode(decoder, packets[i++ % 50].data(), pcm);
        benchmark::DoNotOptimize(pcm);
    }
    gsm_destroy(encoder);
    gsm_destroy(decoder);
}

void G729LibraryEncode(benchmark::State& state) {
    auto* encoder = initBcg729EncoderChannel(0);
    uint8_t out[20];
    uint8_t length = 0;
    int64_t i = 0;
    for (auto _ : state) {
        const int16_t* block = Block(i++);
        bcg729Encoder(encoder, block, out, &length);
        bcg729Encoder(encoder, block + 80, out + 10, &length);
        benchmark::DoNotOptimize(out);
    }
    closeBcg729EncoderChannel(encoder);
}

void G729LibraryDecode(benchmark::State& state) {
    auto* encoder = initBcg729EncoderChannel(0);
    auto* decoder = initBcg729DecoderChannel();
    std::vector<std::array<uint8_t, 20>> packets(50);
    uint8_t length = 0;
    for (int b = 0; b < 50; ++b) {
        bcg729Encoder(encoder, Block(b), packets[b].data(), &length);
        bcg729Encoder(encoder, Block(b) + 80, packets[b].data() + 10, &length);
    }
    int16_t pcm[kSamples];
    int64_t i = 0;
    for (auto _ : state) {
        const uint8_t* packet = packets[i++ % 50].data();
        bcg729Decoder(decoder, packet, 10, 0, 0, 0, pcm);
        bcg729Decoder(decoder, packet + 10, 10, 0, 0, 0, pcm + 80);
        benchmark::DoNotOptimize(pcm);
    }
    closeBcg729EncoderChannel(encoder);
    closeBcg729DecoderChannel(decoder);
}

void* SpeexEncoder(int bitRate) {
    void* encoder = speex_encoder_init(&speex_nb_mode);
    int complexity = 3, quality = 4;
    speex_encoder_ctl(encoder, SPEEX_SET_COMPLEXITY, &complexity);
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(encoder, SPEEX_SET_BITRATE, &bitRate);
    return encoder;
}

void SpeexLibraryEncode(benchmark::State& state) {
    void* encoder = SpeexEncoder(static_cast<int>(state.range(0)));
    SpeexBits bits;
    speex_bits_init(&bits);
    char out[512];
    int16_t frame[kSamples];
    int64_t i = 0;
    for (auto _ : state) {
        speex_bits_reset(&bits);
        std::memcpy(frame, Block(i++), sizeof frame);
        speex_encode_int(encoder, frame, &bits);
        speex_bits_pack(&bits, 15, 5);
        benchmark::DoNotOptimize(speex_bits_write(&bits, out, sizeof out));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
}

void SpeexLibraryDecode(benchmark::State& state) {
    void* encoder = SpeexEncoder(static_cast<int>(state.range(0)));
    void* decoder = speex_decoder_init(&speex_nb_mode);
    int enhancement = 1;
    speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhancement);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<std::vector<char>> packets;
    int16_t frame[kSamples];
    for (int b = 0; b < 50; ++b) {
        char out[512];
        speex_bits_reset(&bits);
        std::memcpy(frame, Block(b), sizeof frame);
        speex_encode_int(encoder, frame, &bits);
        speex_bits_pack(&bits, 15, 5);
        packets.emplace_back(out, out + speex_bits_write(&bits, out, sizeof out));
    }
    int64_t i = 0;
    for (auto _ : state) {
        const std::vector<char>& packet = packets[i++ % 50];
        speex_bits_read_from(&bits, packet.data(), static_cast<int>(packet.size()));
        speex_decode_int(decoder, &bits, frame);
        benchmark::DoNotOptimize(frame);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    speex_decoder_destroy(decoder);
}

BENCHMARK(GsmLibraryEncode);
BENCHMARK(GsmLibraryDecode);
BENCHMARK(G729LibraryEncode);
BENCHMARK(G729LibraryDecode);
BENCHMARK(SpeexLibraryEncode)->Arg(8000)->Arg(32000);
BENCHMARK(SpeexLibraryDecode)->Arg(8000)->Arg(32000);

// ---- mixing and jitter buffer ----

class ConstantSource : public CrvMedia::MediaStreamSource {
  public:
    explicit ConstantSource(int16_t value) : MediaStreamSource(8000, kBoth), value_(value) {}
    Result Read(uint8_t* buffer, int32_t* length) override {
        for (int32_t i = 0; i + 1 < *length; i += 2) std::memcpy(buffer + i, &value_, 2);
        return Result::Ok;
    }

  private:
    int16_t value_;
};

void MixSixteenSources(benchmark::State& state) {
    std::vector<std::unique_ptr<ConstantSource>> sources;
    CrvMedia::MediaSourceTable table;
    for (int i = 0; i < state.range(0); ++i) {
        sources.push_back(std::make_unique<ConstantSource>(static_cast<int16_t>(i * 2000 - 16000)));
        table.Attach(sources.back().get(), 8000, nullptr);
    }
    int16_t buffer[128];
    for (auto _ : state) {
        std::memset(buffer, 0, sizeof buffer);
        table.MixInto(buffer, 128);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(MixSixteenSources)->Arg(1)->Arg(16);

void JitterBufferPutAndGet(benchmark::State& state) {
    CrvMedia::JitterBuffer buffer;
    int32_t timestamp = 0;
    int32_t now = 1000;
    int payload = 0;
    void* frame = nullptr;
    for (auto _ : state) {
        buffer.Put(&payload, 20, timestamp, now);
        timestamp += 20;
        now += 20;
        benchmark::DoNotOptimize(buffer.Get(&frame, now, 20));
    }
}
BENCHMARK(JitterBufferPutAndGet);

}  // namespace

BENCHMARK_MAIN();
