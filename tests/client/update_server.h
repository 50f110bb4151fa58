#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <optional>

// An HTTP server on 127.0.0.1 that answers every request with one body, or never answers.
class UpdateServer {
  public:
    explicit UpdateServer(std::optional<QByteArray> body) : body_(std::move(body)) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n") || !body_) return;
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                        QByteArray::number(body_->size()) + "\r\nConnection: close\r\n\r\n" +
                        *body_);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString Address() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
    }
    QByteArray Request() const { return request_; }

  private:
    QTcpServer server_;
    std::optional<QByteArray> body_;
    QByteArray request_;
};
