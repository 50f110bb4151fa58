#pragma once

#include <QObject>

// Tells the windows that a piece of shared state they show has changed. UI thread only.
class TStateNotifier : public QObject {
    Q_OBJECT
  signals:
    // The missed-call or voice-message counters changed.
    void HistoryHintChanged();
};
