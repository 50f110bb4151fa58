#pragma once

#include <QObject>

// Tells when the machine has woken from suspend, whatever reports it. UI thread only.
class TPowerEvents : public QObject {
    Q_OBJECT
  signals:
    void Resumed();
};
