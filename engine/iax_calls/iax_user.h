#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "iax_api.h"
#include "user.h"

// One IAX2 account: host is the server ("host[:port]"), userName and
// password the registration's and the calls' credentials, domain the dial
// context, callerId the caller name and number the caller number. Kept by
// value in the manager's users registry, like every User; the sessions it
// names belong to the protocol layer and are used under the manager's
// layer lock.
class IaxUser : public User {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kDefaultRefresh{60};

    explicit IaxUser(std::int32_t id) : User(id) {}

    // Whether the texts can travel in a dial string and a registration
    // unchanged: a user name without ':', '@' or '/', a secret without '/',
    // a server without '@' or '/'. Anything else would move the request to
    // another peer or number.
    bool HasUsableTexts() const;
    // "user[:secret]@server/number[@context]", or "server/number" without a
    // user name. number must already be checked (IsDialable).
    std::string DialString(const std::string& number) const;
    // A dialled number that cannot change the dial string's other parts.
    static bool IsDialable(const std::string& number);

    const std::string& callerNumber() const { return callerNumber_; }
    void setCallerNumber(std::string value) { callerNumber_ = std::move(value); }

    std::chrono::seconds refresh() const { return refresh_; }
    void setRefresh(std::chrono::seconds value) { refresh_ = value; }
    // Registration: the session of the request in flight or granted.
    iax_session* registration() const { return registration_; }
    void setRegistration(iax_session* session, Clock::time_point at) {
        registration_ = session;
        registeredAt_ = at;
    }
    bool RefreshDue(Clock::time_point now) const {
        return registrationState() == Registered && now - registeredAt_ >= refresh_;
    }

  private:
    std::string callerNumber_;
    std::chrono::seconds refresh_ = kDefaultRefresh;
    iax_session* registration_ = nullptr;
    Clock::time_point registeredAt_{};
};
