#pragma once

#include "media/g711_codec.h"

namespace CrvMedia {

// G.711 mu-law (PCMU).
class CodecUlaw : public G711Codec {
  public:
    CodecUlaw();
};

}  // namespace CrvMedia
