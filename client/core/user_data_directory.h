#pragma once

#include <QString>

// The per-user data directory: $RINGOVA_HOME when set, else $XDG_CONFIG_HOME/ringova
// (~/.config/ringova when that is unset).
class TUserDataDirectory {
  public:
    static QString Path();
    // Creates the directory when missing and makes it the working directory, so that bare
    // file names land there. Returns false (with the reason) when either step fails.
    static bool Prepare(QString& path, QString& error);
};
