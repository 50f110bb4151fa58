#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "hint.h"

// The hints file: any root element, each child element one hint with the children name,
// xpos, ypos (integers, 0 when not a number) and text. UI thread only.
class THintsFile {
  public:
    static constexpr const char* kFileName = "hints.xml";

    struct LoadResult {
        bool Found = false;  // false: no file, no hints
        QString Error;       // why reading stopped early; the hints before it stay
    };

    // Appends the file's hints to the list.
    static LoadResult Load(const QString& path, std::vector<THint>& hints);
    static LoadResult Read(const QByteArray& text, std::vector<THint>& hints);
};
