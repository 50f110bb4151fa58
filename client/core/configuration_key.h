#pragma once

#include <QByteArray>
#include <QString>

class TCorvaneVoipLibrary;

// The installation's key for the passwords in the configuration file: 32 printable
// characters drawn at random on first start and kept in a file of their own that only
// the owner may read. UI thread only.
class TConfigurationKey {
  public:
    static constexpr const char* kFileName = "ringova2.key";

    // Reads the key file in the directory, creating it first when there is none. Empty
    // (with the reason) when no key can be had.
    static QByteArray LoadOrCreate(const QString& directory, const TCorvaneVoipLibrary& library,
                                   QString& error);
};
