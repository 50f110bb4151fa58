#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

class TCheckForUpdatesThread;
class TGlobalPhoneVariables;

// Starts the update checks (now and then once a day, while check for updates is on) and
// takes their results on the UI thread: a newer version sets the shared state's report,
// a failure is only logged. Checks still running when it is destroyed are stopped and
// waited for. UI thread only; the shared state must outlive it.
class TUpdateCheck : public QObject {
    Q_OBJECT
  public:
    static constexpr int kIntervalMs = 24 * 60 * 60 * 1000;
    static constexpr int kDefaultTimeoutMs = 15000;

    TUpdateCheck(TGlobalPhoneVariables& vars, const QString& engineVersion,
                 int timeoutMs = kDefaultTimeoutMs);
    ~TUpdateCheck() override;

    // One check when check for updates is on; the daily timer runs from the first call.
    void StartUpdateCheck();
    int Running() const { return static_cast<int>(threads_.size()); }

  signals:
    // A check has ended, with or without a report.
    void CheckEnded();

  private:
    TGlobalPhoneVariables& vars_;
    QString engineVersion_;
    int timeoutMs_;
    QTimer daily_;
    QList<TCheckForUpdatesThread*> threads_;
};
