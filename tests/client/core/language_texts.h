#pragma once

#include <QFile>

#include "text_source.h"

// The built-in language texts read from the source tree, for tests below the skin layer.
class TLanguageTexts : public TTextSource {
  public:
    TLanguageTexts() {
        QFile file(QStringLiteral(RINGOVA_SOURCE_DIR "/client/ui/resources/language.xml"));
        if (file.open(QIODevice::ReadOnly)) data_.Load(file.readAll().toStdString());
    }
    QString GetText(const QString& key) const override {
        return QString::fromStdString(data_.GetText(key.toStdString()));
    }

  private:
    TCvLanguageData data_;
};
