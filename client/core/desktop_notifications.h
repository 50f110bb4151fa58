#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QString>

// Incoming-call notifications through the desktop's notification server
// (org.freedesktop.Notifications) with Answer and Reject actions, each tied to its call.
// Every bus call is asynchronous, so a slow or absent server never stalls the window.
// UI thread only.
class TDesktopNotifications : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kAnswerAction = "answer";
    static constexpr const char* kRejectAction = "reject";

    explicit TDesktopNotifications(const QDBusConnection& bus, QObject* parent = nullptr);
    ~TDesktopNotifications() override;

    struct Texts {
        QString summary, body, answer, reject;
    };
    // Shows the notice for the call, replacing an earlier one for the same call. Without
    // a server on the bus, Unavailable follows instead.
    void ShowIncomingCall(int callId, const Texts& texts);
    // Takes the call's notice away (also one still on its way to the server).
    void Withdraw(int callId);

  signals:
    void AnswerRequested(int callId);
    void RejectRequested(int callId);
    // The notice for the call could not be shown; the caller should tell the user
    // another way.
    void Unavailable(int callId);

  private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

  private:
    void Close(uint id);

    QDBusConnection bus_;
    // Server notification id by call id, while shown.
    QMap<int, uint> shown_;
    // Calls whose Notify has not been answered yet, with whether they were withdrawn
    // meanwhile.
    QMap<int, bool> pending_;
};
