#include "stun_transaction.h"

namespace {
// The poll after the last resend, at 100 ms rounds.
constexpr std::int64_t kLastWaitMs = 100;
}  // namespace

StunTransaction::StunTransaction(const StunEndpoint& destination,
                                 const StunEndpoint& expectedSender, bool changeIp, bool changePort,
                                 std::int64_t nowMs)
    : id_(StunMessage::NewTransactionId()),
      destination_(destination),
      expectedSender_(expectedSender),
      request_(StunMessage::EncodeBindingRequest(id_, changeIp, changePort)),
      firstSentMs_(nowMs) {}

bool StunTransaction::resendDue(std::int64_t nowMs) {
    if (resends_ >= static_cast<int>(kResendAfterMs.size()) ||
        nowMs < firstSentMs_ + kResendAfterMs[static_cast<std::size_t>(resends_)]) {
        return false;
    }
    ++resends_;
    return true;
}

bool StunTransaction::timedOut(std::int64_t nowMs) const {
    return resends_ >= static_cast<int>(kResendAfterMs.size()) &&
           nowMs >= firstSentMs_ + kResendAfterMs.back() + kLastWaitMs;
}
