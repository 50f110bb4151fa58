#include "corvane_voip_library.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>

TCorvaneVoipLibrary::~TCorvaneVoipLibrary() {
    Unload();
}

QStringList TCorvaneVoipLibrary::Candidates(const QString& executableDir) {
    return {QDir(executableDir).filePath(QString::fromLatin1(kFileName)),
            QDir(QStringLiteral(RINGOVA_INSTALL_LIBDIR)).filePath(QString::fromLatin1(kFileName))};
}

bool TCorvaneVoipLibrary::Load(const QStringList& candidates, QString& error) {
    Unload();
    QString path;
    for (const QString& candidate : candidates) {
        path = candidate;
        if (QFileInfo::exists(candidate)) break;
    }
    handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        error = QString::fromLocal8Bit(dlerror());
        return false;
    }
    bool complete = true;
    const auto bind = [&](auto& entry, const char* name) {
        if (!complete) return;
        dlerror();
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(handle_, name));
        if (entry == nullptr) {
            const char* reason = dlerror();
            error =
                QStringLiteral("An error occoured while loading the dll: ") +
                (reason != nullptr ? QString::fromLocal8Bit(reason) : QString::fromLatin1(name));
            complete = false;
        }
    };
#define RINGOVA_BIND_ENTRY(name) bind(name, #name);
    RINGOVA_ENGINE_ENTRIES(RINGOVA_BIND_ENTRY)
#undef RINGOVA_BIND_ENTRY
    if (!complete) Unload();
    return complete;
}

void TCorvaneVoipLibrary::Unload() {
#define RINGOVA_CLEAR_ENTRY(name) name = nullptr;
    RINGOVA_ENGINE_ENTRIES(RINGOVA_CLEAR_ENTRY)
#undef RINGOVA_CLEAR_ENTRY
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}
