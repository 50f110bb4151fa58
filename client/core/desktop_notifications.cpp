#include "desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The server's "critical" urgency: a ringing call should not time out on its own.
constexpr uchar kCriticalUrgency = 2;

}  // namespace

TDesktopNotifications::TDesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
    if (!bus_.isConnected()) return;
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(OnClosed(uint, uint)));
}

TDesktopNotifications::~TDesktopNotifications() {
    for (const uint id : std::as_const(shown_)) Close(id);
}

void TDesktopNotifications::ShowIncomingCall(int callId, const Texts& texts) {
    if (!bus_.isConnected()) {
        emit Unavailable(callId);
        return;
    }
    const uint replaces = shown_.value(callId, 0);
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QStringList actions{QString::fromLatin1(kAnswerAction), texts.answer,
                              QString::fromLatin1(kRejectAction), texts.reject};
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(kCriticalUrgency)},
                            {QStringLiteral("category"), QStringLiteral("x-ringova.call")},
                            {QStringLiteral("desktop-entry"), QStringLiteral("ringova")}};
    notify << QStringLiteral("Ringova") << replaces << QStringLiteral("call-start") << texts.summary
           << texts.body << actions << hints << 0;
    pending_.insert(callId, false);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, callId](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                const bool withdrawn = pending_.take(callId);
                if (reply.isError()) {
                    shown_.remove(callId);
                    if (!withdrawn) emit Unavailable(callId);
                    return;
                }
                if (withdrawn) {
                    Close(reply.value());
                } else {
                    shown_.insert(callId, reply.value());
                }
            });
}

void TDesktopNotifications::Withdraw(int callId) {
    if (pending_.contains(callId)) pending_[callId] = true;
    if (const auto shown = shown_.find(callId); shown != shown_.end()) {
        Close(*shown);
        shown_.erase(shown);
    }
}

void TDesktopNotifications::Close(uint id) {
    bus_.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                  QStringLiteral("CloseNotification"))
                   << id);
}

void TDesktopNotifications::OnActionInvoked(uint id, const QString& action) {
    const int callId = shown_.key(id, -1);
    if (callId == -1) return;
    // Servers keep an acted-on notice up unless told otherwise.
    Withdraw(callId);
    if (action == QLatin1String(kAnswerAction)) emit AnswerRequested(callId);
    if (action == QLatin1String(kRejectAction)) emit RejectRequested(callId);
}

void TDesktopNotifications::OnClosed(uint id, uint /*reason*/) {
    const int callId = shown_.key(id, -1);
    if (callId != -1) shown_.remove(callId);
}
