#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file so that a crash or a full disk never leaves it half written: the
// bytes go to a temporary file beside it, are flushed to the disk, and only then does the
// temporary file take the old one's name (the old file's permissions are kept). Every file
// the client writes goes through here. Any thread; one writer per path at a time.
class TSafeFileWriter {
  public:
    // False leaves the old file as it was; error then says why.
    static bool Write(const QString& path, const QByteArray& bytes, QString* error = nullptr);
};
