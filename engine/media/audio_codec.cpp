#include "media/audio_codec.h"

#include <cstring>

#include "media/payload_table.h"

namespace CrvMedia {

AudioCodec::AudioCodec(CodecId id, int32_t frameSamples) : id_(id), frameSamples_(frameSamples) {
    if (const PayloadTableEntry* entry = FindPayloadEntry(id)) {
        std::strncpy(name_, entry->encodingName, kNameCapacity - 1);
    }
}

}  // namespace CrvMedia
