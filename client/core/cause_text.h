#pragma once

#include <QString>

class TTextSource;

// The words for a Q.850 cause value (200: ended here). UI thread only.
class TCauseText {
  public:
    // The text of "cause_code_<low byte>" for the causes the language data names, else the
    // text of "unknown".
    static QString Of(int cause, const TTextSource& texts);
};
