#pragma once

#include <QString>
#include <QStringList>

#include "engine_entry_names.h"
#include "ringova_engine.h"

// The voice engine as the client reaches it: the shared library mapped into the process
// and one pointer per export, each bound by its name. A library that lacks one name is
// not used at all, so no entry is ever null once Load succeeded. UI thread only; the
// entries stay valid until the object is destroyed.
class TCorvaneVoipLibrary {
  public:
    static constexpr const char* kFileName = "libringova_engine.so";

    TCorvaneVoipLibrary() = default;
    ~TCorvaneVoipLibrary();
    TCorvaneVoipLibrary(const TCorvaneVoipLibrary&) = delete;
    TCorvaneVoipLibrary& operator=(const TCorvaneVoipLibrary&) = delete;

    // Where the program looks for the engine, in order: beside the executable, then the
    // installed library directory.
    static QStringList Candidates(const QString& executableDir);
    // Maps the first candidate that exists (the last one when none does, so the loader
    // names the failure) and binds every entry. On failure the library is unloaded and
    // error holds the loader's words; for a missing name it starts with the fixed text
    // "An error occoured while loading the dll: ".
    bool Load(const QStringList& candidates, QString& error);
    bool IsLoaded() const { return handle_ != nullptr; }

#define RINGOVA_ENTRY_POINTER(name) decltype(&::name) name = nullptr;
    RINGOVA_ENGINE_ENTRIES(RINGOVA_ENTRY_POINTER)
#undef RINGOVA_ENTRY_POINTER

  private:
    void Unload();

    void* handle_ = nullptr;
};
