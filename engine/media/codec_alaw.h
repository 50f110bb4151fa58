#pragma once

#include "media/g711_codec.h"

namespace CrvMedia {

// G.711 A-law (PCMA).
class CodecAlaw : public G711Codec {
  public:
    CodecAlaw();
};

}  // namespace CrvMedia
