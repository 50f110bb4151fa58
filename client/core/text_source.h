#pragma once

#include <QString>

#include "cv_language_data.h"

// Where the client's words come from: the language data, looked up by key each time a
// text is shown. UI thread only.
class TTextSource {
  public:
    virtual ~TTextSource() = default;
    // The key's text; empty for an unknown key.
    virtual QString GetText(const QString& key) const = 0;

    // Replaces every "%<number>" in the text by the value.
    static QString Subst(int number, const QString& value, const QString& text) {
        return QString::fromStdString(
            TCvLanguageData::Subst(number, value.toStdString(), text.toStdString()));
    }
};
