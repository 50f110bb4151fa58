#pragma once

#include <QString>
#include <memory>

#include "cv_skin_data_parser.h"
#include "global_phone_variables.h"
#include "log_outputs.h"

// The skin parser, owned ahead of the shared state that reads its texts.
struct TSkinHolder {
    explicit TSkinHolder(std::unique_ptr<TCvSkinDataParser> skin) : SkinParser(std::move(skin)) {}
    std::unique_ptr<TCvSkinDataParser> SkinParser;
};

// The shared state as the windows see it: the state itself, the skin and language data
// it takes its texts and layout from, and where the log's lines are shown. Created once
// at start-up; UI thread only.
class TSkinnedPhoneVariables : private TSkinHolder, public TGlobalPhoneVariables {
  public:
    // The built-in skin for the application directory. Throws TCvSkinLoadError when the
    // built-in data cannot be used.
    explicit TSkinnedPhoneVariables(const QString& appPath);
    // The same with a skin parser of the caller's choosing (taken over, not null).
    TSkinnedPhoneVariables(const QString& appPath, std::unique_ptr<TCvSkinDataParser> skin);

    TCvSkinDataParser& Skin() { return *SkinParser; }

    TLogOutputs LogOutputs;
};
