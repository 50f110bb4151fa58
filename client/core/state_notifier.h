#pragma once

#include <QObject>

#include "history_entry.h"

// Tells the windows that a piece of shared state they show has changed. UI thread only.
class TStateNotifier : public QObject {
    Q_OBJECT
  signals:
    // The missed-call or voice-message counters changed.
    void HistoryHintChanged();
    // Something happened that leaves an entry in the call history.
    void HistoryEntryAdded(const THistoryEntry& entry);
    // The hint of this name should be shown, when hints are on.
    void ContextHintRequested(const QString& name);
};
