#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

// One running client per user. The first start listens on a local socket named after the
// user; a later start hands its parameters to it and ends. Only the same user can reach
// the socket, and the server also checks the peer's user. UI thread only.
class TSingleInstance : public QObject {
    Q_OBJECT
  public:
    // A parameter longer than this is cut, as the hand-over always did.
    static constexpr int kMaxParameterLength = 4096;

    // The per-user name of the socket.
    static QString ServerName();

    explicit TSingleInstance(QString name = ServerName());

    // True when this process is now the one instance. A socket left behind by an
    // instance that died is taken over.
    bool Claim();
    // Sends each parameter to the running instance; false when none answers.
    static bool HandOver(const QString& name, const QStringList& parameters);

  signals:
    void ParameterReceived(const QString& parameter);

  private:
    void Accept();

    QString name_;
    QLocalServer server_;
};
