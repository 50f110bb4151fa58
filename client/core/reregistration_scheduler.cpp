#include "reregistration_scheduler.h"

#include <algorithm>

TReregistrationScheduler::TReregistrationScheduler(std::function<void()> reregister, int settleMs,
                                                   int minIntervalMs)
    : reregister_(std::move(reregister)), settleMs_(settleMs), minIntervalMs_(minIntervalMs) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TReregistrationScheduler::Run);
}

void TReregistrationScheduler::Request() {
    if (timer_.isActive()) return;
    qint64 delay = settleMs_;
    if (sinceLast_.isValid()) {
        delay = std::max<qint64>(delay, minIntervalMs_ - sinceLast_.elapsed());
    }
    timer_.start(static_cast<int>(delay));
}

void TReregistrationScheduler::Run() {
    sinceLast_.restart();
    reregister_();
}
