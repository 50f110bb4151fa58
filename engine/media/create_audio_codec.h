#pragma once

#include <memory>

#include "media/audio_codec.h"
#include "media/codec_id.h"

namespace CrvMedia {

// Makes the codec for an identifier, or nullptr when the engine has no codec for
// it (the caller then treats the call as having no usable codec). Any thread.
std::unique_ptr<AudioCodec> CreateAudioCodec(CodecId id);

}  // namespace CrvMedia
