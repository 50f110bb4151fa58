#pragma once

#include <QString>
#include <stdexcept>

// A failure that ends start-up: the language key of the text the fatal box shows (empty
// when there is no such text) and, when there are some, the system's own words about it.
class TStartupError : public std::runtime_error {
  public:
    explicit TStartupError(const char* textKey, QString detail = QString())
        : std::runtime_error(textKey),
          TextKey(QString::fromLatin1(textKey)),
          Detail(std::move(detail)) {}

    QString TextKey;
    QString Detail;
};
