#include "single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDataStream>
#include <QLocalSocket>
#include <memory>

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 3000;
// Far more than a few parameters of kMaxParameterLength; a client sending more is cut off.
constexpr qint64 kMaxMessageBytes = 1 << 20;

bool SameUser(qintptr descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == getuid();
}

}  // namespace

QString TSingleInstance::ServerName() {
    return QStringLiteral("ringova-%1").arg(getuid());
}

TSingleInstance::TSingleInstance(QString name) : name_(std::move(name)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
}

bool TSingleInstance::Claim() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(kConnectTimeoutMs)) return false;
        // Nobody answers: whatever socket file is there was left by a dead instance.
        QLocalServer::removeServer(name_);
        if (server_.listen(name_)) return true;
    }
    return false;
}

bool TSingleInstance::HandOver(const QString& name, const QStringList& parameters) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    for (const QString& parameter : parameters) out << parameter.left(kMaxParameterLength);
    socket.write(message);
    if (!socket.waitForBytesWritten(kWriteTimeoutMs) && socket.bytesToWrite() > 0) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteTimeoutMs);
    return true;
}

void TSingleInstance::Accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        if (!SameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto received = std::make_shared<QByteArray>();
        auto tooLong = std::make_shared<bool>(false);
        connect(socket, &QLocalSocket::readyRead, socket, [socket, received, tooLong] {
            received->append(socket->readAll());
            if (received->size() > kMaxMessageBytes) {
                *tooLong = true;
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, received, tooLong] {
            received->append(socket->readAll());
            socket->deleteLater();
            if (*tooLong) return;
            QDataStream in(*received);
            while (!in.atEnd()) {
                QString parameter;
                in >> parameter;
                if (in.status() != QDataStream::Ok) break;
                emit ParameterReceived(parameter.left(kMaxParameterLength));
            }
        });
    }
}
