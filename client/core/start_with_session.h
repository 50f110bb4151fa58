#pragma once

#include <QString>

// Start with the user's session: the XDG autostart entry "ringova.desktop" in the
// autostart folder of $XDG_CONFIG_HOME (~/.config when unset), starting the program at
// its full path. UI thread only.
class TStartWithSession {
  public:
    static constexpr const char* kEntryName = "ringova.desktop";

    // The entry's full path.
    static QString EntryPath();
    // On writes the entry (creating the folder); off removes it, doing nothing when there
    // is none. False when the file system refused; error then says why.
    static bool Set(bool on, const QString& program, QString& error);
    // The entry's text for the program.
    static QByteArray EntryText(const QString& program);
};
