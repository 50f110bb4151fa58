#pragma once

#include <QString>
#include <vector>

#include "system_base.h"

class TCorvaneVoipLibrary;

// One codec of a codec list: engine codec id, priority (lower first), selected.
struct TCodec {
    int Id = 0;
    int Priority = 0;
    bool Selected = false;
};

// The Speex settings kept with a codec list; stored, not passed to the engine.
struct TSpeexSettings {
    bool UseDefaults = true;
    int EnhanceDecoding = 1;
    float Quality = 4.0F;
    int Bitrate = 8;
    int VariableBitRate = 0;
    int AverageBitRate = 0;
    int Complexity = 3;
};

// An ordered codec list with its Speex settings: the global list, or an account's own.
// UI thread only.
class TCodecSystem : public TSystemBase {
  public:
    static constexpr int kTelephoneEvents = 29;

    // Starts with the default list: GSM, Speex and iLBC 30 selected, u-law and a-law not.
    explicit TCodecSystem(TLogSystem* log);

    std::vector<TCodec>& Codecs() { return codecs_; }
    const std::vector<TCodec>& Codecs() const { return codecs_; }
    TCodec* FindCodec(int id);
    // The codec's payload name for logs and files; "Unknown" for an id without one.
    static QString PayloadName(int id);
    // Pushes the selected codecs in list order, then telephone events, to the engine:
    // as the global list when userId is -1, else as that engine user's own list (a codec
    // the engine refuses for the user is logged).
    void ApplyCodecs(const TCorvaneVoipLibrary& engine, int userId) const;
    // Orders the list by ascending priority, equal priorities keeping their order.
    void SortByPriority();

    TSpeexSettings Speex;

  private:
    std::vector<TCodec> codecs_;
};
