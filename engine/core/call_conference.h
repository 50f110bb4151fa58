#pragma once

#include <cstdint>

namespace CrvMedia {
class MediaStreamSource;
}

// The conference a call has joined, as the call reaches it. The call calls
// these under its own lock; the conference takes only its own lock below it
// (and an event queue's), never a call's or a registry's.
class CallConference {
  public:
    virtual ~CallConference() = default;

    // The call's audio now runs through `source` (null: the call has no
    // media now). The previous source may be destroyed once this returns.
    virtual void callSourceChanged(std::int32_t callId, CrvMedia::MediaStreamSource* source) = 0;
    // The call has left (the client asked, it hung up, or the conference
    // goes): its place is freed and the client told.
    virtual void callLeft(std::int32_t callId) = 0;
};
