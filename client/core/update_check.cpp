#include "update_check.h"

#include <QUrl>

#include "check_for_updates_thread.h"
#include "global_phone_variables.h"

namespace {
// Logged, never on the status bar's level of errors the user must act on.
constexpr int kFailureLogLevel = 2;
}  // namespace

TUpdateCheck::TUpdateCheck(TGlobalPhoneVariables& vars, const QString& engineVersion, int timeoutMs)
    : vars_(vars), engineVersion_(engineVersion), timeoutMs_(timeoutMs) {
    daily_.setInterval(kIntervalMs);
    connect(&daily_, &QTimer::timeout, this, &TUpdateCheck::StartUpdateCheck);
}

TUpdateCheck::~TUpdateCheck() {
    for (TCheckForUpdatesThread* thread : threads_) thread->requestInterruption();
    for (TCheckForUpdatesThread* thread : threads_) {
        thread->wait();
        delete thread;
    }
}

void TUpdateCheck::StartUpdateCheck() {
    if (!daily_.isActive()) daily_.start();
    if (!vars_.CheckForUpdates) return;
    auto* thread =
        new TCheckForUpdatesThread(QUrl(vars_.UpdateAddress), engineVersion_, timeoutMs_);
    threads_.append(thread);
    connect(thread, &TCheckForUpdatesThread::Checked, this,
            [this](bool available, const QString& address) {
                if (!available) return;
                vars_.NewVersionAvailable = true;
                vars_.NewVersionUrl = address;
            });
    connect(thread, &TCheckForUpdatesThread::Failed, this, [this](const QString& reason) {
        vars_.LogSystem.Log(QStringLiteral("Update check: ") + reason, kFailureLogLevel);
    });
    connect(thread, &QThread::finished, this, [this, thread] {
        threads_.removeOne(thread);
        thread->deleteLater();
        emit CheckEnded();
    });
    thread->start(QThread::LowPriority);
}
