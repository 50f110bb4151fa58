#pragma once

#include <QObject>
#include <QString>

// The client's one message sink. A message at or below the level in force becomes a
// time-stamped line for the log displays and the bare text for the status bar; the
// windows that show them listen to the two signals. UI thread only.
class TLogSystem : public QObject {
    Q_OBJECT
  public:
    static constexpr int kDebugLevel = 3;

    void SetMaxLevel(int level) { maxLevel_ = level; }
    int MaxLevel() const { return maxLevel_; }
    QString LastStatusMessage() const { return lastStatus_; }

    void Log(const QString& message, int level);

  signals:
    void LineLogged(const QString& line);
    void StatusChanged(const QString& message);

  private:
    QString lastStatus_;
    int maxLevel_ = 2;
};
