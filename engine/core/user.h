#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "media/result.h"

// An account as the engine keeps it, the base of SipUser and IaxUser.
// Managers copy users by value into their registries and guard each copy
// with their users lock; the codec list has its own lock because the SIP
// thread reads it while building offers.
class User {
  public:
    enum RegistrationState : std::int32_t { NotRegistered = 0, Registered = 1, Failed = 2 };

    explicit User(std::int32_t id);
    User(const User& other);
    User& operator=(const User& other);
    virtual ~User() = default;

    // The technologies send the registration; the base only tracks the state.
    virtual Result Register();
    virtual Result Unregister();

    const std::string& userName() const { return userName_; }
    const std::string& password() const { return password_; }
    const std::string& host() const { return host_; }
    const std::string& domain() const { return domain_; }
    const std::string& callerId() const { return callerId_; }
    std::int32_t id() const { return id_; }
    std::int32_t registrationState() const { return registrationState_; }
    std::int32_t tag() const { return tag_; }
    std::uint8_t kindFlag() const { return kindFlag_; }
    std::uint8_t echoCancellation() const { return echoCancellation_; }

    void setUserName(std::string value) { userName_ = std::move(value); }
    void setPassword(std::string value) { password_ = std::move(value); }
    void setHost(std::string value) { host_ = std::move(value); }
    void setDomain(std::string value) { domain_ = std::move(value); }
    void setCallerId(std::string value) { callerId_ = std::move(value); }
    void setRegistrationState(std::int32_t value) { registrationState_ = value; }
    void setTag(std::int32_t value) { tag_ = value; }
    void setKindFlag(std::uint8_t value) { kindFlag_ = value; }
    void setEchoCancellation(std::uint8_t value) { echoCancellation_ = value; }

    void addCodec(std::int32_t codec);
    void clearCodecs();
    // An empty list means the manager's global list applies.
    bool hasCodecs() const;
    std::vector<std::int32_t> codecs() const;

  private:
    std::string host_;
    std::string userName_;
    std::string password_;
    std::string domain_;
    std::string callerId_;
    mutable std::mutex codecLock_;
    std::vector<std::int32_t> codecList_;
    std::int32_t registrationState_ = NotRegistered;
    std::int32_t id_;
    std::int32_t tag_ = 255;
    std::uint8_t kindFlag_ = 1;
    std::uint8_t echoCancellation_ = 0;
};
