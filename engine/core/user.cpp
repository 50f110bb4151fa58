#include "user.h"

User::User(std::int32_t id) : id_(id) {}

User::User(const User& other)
    : host_(other.host_),
      userName_(other.userName_),
      password_(other.password_),
      domain_(other.domain_),
      callerId_(other.callerId_),
      codecList_(other.codecs()),
      registrationState_(other.registrationState_),
      id_(other.id_),
      tag_(other.tag_),
      kindFlag_(other.kindFlag_),
      echoCancellation_(other.echoCancellation_) {}

User& User::operator=(const User& other) {
    if (this == &other) {
        return *this;
    }
    host_ = other.host_;
    userName_ = other.userName_;
    password_ = other.password_;
    domain_ = other.domain_;
    callerId_ = other.callerId_;
    std::vector<std::int32_t> codecs = other.codecs();
    {
        const std::lock_guard lock(codecLock_);
        codecList_ = std::move(codecs);
    }
    registrationState_ = other.registrationState_;
    id_ = other.id_;
    tag_ = other.tag_;
    kindFlag_ = other.kindFlag_;
    echoCancellation_ = other.echoCancellation_;
    return *this;
}

Result User::Register() {
    registrationState_ = Registered;
    return Result::Ok;
}

Result User::Unregister() {
    registrationState_ = NotRegistered;
    return Result::Ok;
}

void User::addCodec(std::int32_t codec) {
    const std::lock_guard lock(codecLock_);
    codecList_.push_back(codec);
}

void User::clearCodecs() {
    const std::lock_guard lock(codecLock_);
    codecList_.clear();
}

bool User::hasCodecs() const {
    const std::lock_guard lock(codecLock_);
    return !codecList_.empty();
}

std::vector<std::int32_t> User::codecs() const {
    const std::lock_guard lock(codecLock_);
    return codecList_;
}
