#pragma once

#include <cstdint>

#include "media/codec_id.h"

namespace CrvMedia {

// One call's encoder and decoder for one codec, made by CreateAudioCodec.
//
// Every count argument is in/out: the operation decrements it by what it consumed
// (input) or produced (output room). Encode and Decode never write past the room
// given; they stop at the first step that does not fit and still answer 0, so the
// counts tell how far they got. A null pointer argument answers -1.
//
// Threads: one object belongs to one media source and is used by one thread at a
// time (the source's media thread); it has no lock of its own.
class AudioCodec {
  public:
    static constexpr int32_t kNameCapacity = 32;

    virtual ~AudioCodec() = default;
    AudioCodec(const AudioCodec&) = delete;
    AudioCodec& operator=(const AudioCodec&) = delete;

    // Encodes whole frames of 8 kHz PCM. pcmCount in samples, room in bytes.
    virtual int Encode(int32_t* pcmCount, const int16_t* pcm, int32_t* room, uint8_t* out) = 0;
    // Decodes one packet. inputLength in bytes, room in samples.
    virtual int Decode(int32_t* inputLength, const uint8_t* input, int32_t* room, int16_t* pcm) = 0;
    // Writes synthetic audio for frames that never arrived; count in samples.
    virtual int Conceal(int32_t* count, int16_t* pcm) = 0;

    virtual int32_t EncodedBytesToSamples(int32_t bytes) const = 0;
    virtual int32_t SamplesToEncodedBytes(int32_t samples) const = 0;
    virtual int32_t EncodedBytesToMilliseconds(int32_t bytes) const = 0;

    // The payload table's encoding name, zero-terminated.
    const char* Name() const { return name_; }
    CodecId Id() const { return id_; }
    int32_t FrameSamples() const { return frameSamples_; }

  protected:
    AudioCodec(CodecId id, int32_t frameSamples);

    // The frame loop of Encode and Decode: step(in, out) turns one frame of
    // inStep input units into outStep output units, and is run while both a
    // whole input frame and room for its output are left, advancing the
    // counts as the contract above says. A step that answers false stops the
    // loop with -1.
    template <typename In, typename Out, typename Step>
    static int ForEachFrame(int32_t* inCount, const In* in, int32_t inStep, int32_t* room, Out* out,
                            int32_t outStep, Step step) {
        while (*inCount >= inStep && *room >= outStep) {
            if (!step(in, out)) return -1;
            in += inStep;
            out += outStep;
            *inCount -= inStep;
            *room -= outStep;
        }
        return 0;
    }

  private:
    char name_[kNameCapacity] = {};
    CodecId id_;
    int32_t frameSamples_;
};

}  // namespace CrvMedia
