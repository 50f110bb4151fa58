#include "check_for_updates_thread.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

#include "update_response.h"

namespace {
// How often a running request looks whether it should give up.
constexpr int kInterruptCheckMs = 50;
// A version answer is a line; anything far longer is not one.
constexpr qint64 kMaxResponseBytes = 64 * 1024;
}  // namespace

TCheckForUpdatesThread::TCheckForUpdatesThread(const QUrl& endpoint, const QString& engineVersion,
                                               int timeoutMs, QObject* parent)
    : QThread(parent), endpoint_(endpoint), engineVersion_(engineVersion), timeoutMs_(timeoutMs) {}

QUrl TCheckForUpdatesThread::RequestUrl(const QUrl& endpoint, const QString& engineVersion) {
    QUrl url = endpoint;
    url.setPath(QStringLiteral("/counter/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("version"),
                       QString::fromLatin1(TUpdateResponse::kClientVersion));
    query.addQueryItem(QStringLiteral("dllversion"), engineVersion);
    url.setQuery(query);
    return url;
}

void TCheckForUpdatesThread::run() {
    bool numeric = false;
    const long long engineVersion = engineVersion_.toLongLong(&numeric);
    if (!numeric) {
        emit Failed(QStringLiteral("the engine version '%1' is not a number").arg(engineVersion_));
        return;
    }
    if (!endpoint_.isValid() || (endpoint_.scheme() != QLatin1String("http") &&
                                 endpoint_.scheme() != QLatin1String("https"))) {
        emit Failed(QStringLiteral("the update address '%1' is not an http address")
                        .arg(endpoint_.toString()));
        return;
    }
    QNetworkAccessManager network;
    QNetworkRequest request(RequestUrl(endpoint_, engineVersion_));
    request.setTransferTimeout(timeoutMs_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer interrupt;
    QObject::connect(&interrupt, &QTimer::timeout, &loop, [this, reply] {
        if (isInterruptionRequested()) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [reply](qint64 received) {
        if (received > kMaxResponseBytes) reply->abort();
    });
    interrupt.start(kInterruptCheckMs);
    if (!reply->isFinished()) loop.exec();
    interrupt.stop();

    if (reply->error() != QNetworkReply::NoError) {
        emit Failed(reply->errorString());
    } else {
        const TUpdateResponse answer =
            TUpdateResponse::Parse(QString::fromUtf8(reply->readAll()), engineVersion);
        emit Checked(answer.Available, answer.Address);
    }
    delete reply;
}
