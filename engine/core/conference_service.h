#pragma once

// The conference manager as the engine's lifecycle holds it: made over the
// signalling managers at start-up, destroyed before them at shut-down. Its
// operations are reached through the conference exports.
class ConferenceService {
  public:
    virtual ~ConferenceService() = default;
};
