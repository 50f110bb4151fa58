#include "skinned_phone_variables.h"

#include <QDir>

#include "cv_builtin_skin.h"

TSkinnedPhoneVariables::TSkinnedPhoneVariables(const QString& appPath)
    : TSkinnedPhoneVariables(appPath, TCvBuiltinSkin::CreateParser(QDir::cleanPath(appPath))) {}

TSkinnedPhoneVariables::TSkinnedPhoneVariables(const QString& appPath,
                                               std::unique_ptr<TCvSkinDataParser> skin)
    : TSkinHolder(std::move(skin)),
      TGlobalPhoneVariables(appPath, *SkinParser, SkinParser->LayoutStyle()),
      LogOutputs(LogSystem) {}
