#pragma once

#include <QString>
#include <QThread>
#include <QUrl>

// One update check: an HTTP GET of the endpoint's counter path on its own thread with its
// own network access, bounded by a timeout. Its only way out is one of its two signals,
// delivered to the UI thread; it touches no shared state. Stops early, without a result,
// when interruption is requested.
class TCheckForUpdatesThread : public QThread {
    Q_OBJECT
  public:
    // endpoint: scheme, host and port of the update server; engineVersion: the engine's
    // version text.
    TCheckForUpdatesThread(const QUrl& endpoint, const QString& engineVersion, int timeoutMs,
                           QObject* parent = nullptr);

    // The address asked: the endpoint's "/counter/" with both versions in the query.
    static QUrl RequestUrl(const QUrl& endpoint, const QString& engineVersion);

  signals:
    // The endpoint answered and its answer was read.
    void Checked(bool available, const QString& address);
    // Nothing to tell the user; the reason is for the log.
    void Failed(const QString& reason);

  protected:
    void run() override;

  private:
    QUrl endpoint_;
    QString engineVersion_;
    int timeoutMs_;
};
