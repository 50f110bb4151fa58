// The export surface: every documented name resolves by dlopen/dlsym, and
// the dynamic symbol table holds nothing else.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "callback_entries.h"
#include "ringova_engine.h"

extern "C" const char* ringova_header_check_version(void);

namespace {

std::set<std::string> documentedExports() {
    std::ifstream list(RINGOVA_EXPORT_LIST);
    std::set<std::string> names;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.front() != '#') {
            names.insert(line);
        }
    }
    return names;
}

std::set<std::string> dynamicSymbols() {
    const std::string command = std::string("nm -D --defined-only ") + RINGOVA_ENGINE_LIBRARY;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::set<std::string> names;
    std::array<char, 512> line{};
    while (pipe && fgets(line.data(), static_cast<int>(line.size()), pipe.get()) != nullptr) {
        char type = 0;
        std::array<char, 256> name{};
        if (std::sscanf(line.data(), "%*s %c %255s", &type, name.data()) == 2) {
            names.insert(name.data());
        }
    }
    return names;
}

TEST(Exports, ListHoldsEveryFamily) {
    const auto names = documentedExports();
    EXPECT_EQ(names.size(), 157U);
    for (const char* name : {"InitCallManager", "SetAudioMicBoostChangedCbk", "AddStunServer",
                             "SetDefaultSTUNPeriod", "GenerateDTMF", "AESDecryptDataInCBCMode",
                             "GetNumberOfCallsInConference", "SetCallECState"}) {
        EXPECT_EQ(names.count(name), 1U) << name;
    }
}

TEST(Exports, EveryNameResolvesThroughDlopen) {
    void* library = dlopen(RINGOVA_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& name : documentedExports()) {
        EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    }
    dlclose(library);
}

TEST(Exports, DynamicSymbolTableHoldsExactlyTheDocumentedNames) {
    EXPECT_EQ(dynamicSymbols(), documentedExports());
}

// The registration exports are generated from the entry table; its order
// must be the documented one, which the export list keeps independently.
TEST(Exports, CallbackSettersFillTheirDocumentedEntries) {
    std::vector<std::string> documented;
    std::ifstream list(RINGOVA_EXPORT_LIST);
    bool inFamily = false;
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line.front() == '#') {
            inFamily = line == "# Callback registration";
        } else if (inFamily) {
            documented.push_back(line);
        }
    }
    std::vector<std::string> byEntry;
#define RINGOVA_ENTRY_NAME(entry, setter, type)                            \
    EXPECT_EQ(static_cast<std::size_t>(entry), byEntry.size()) << #setter; \
    byEntry.push_back(#setter);
    RINGOVA_CALLBACK_ENTRIES(RINGOVA_ENTRY_NAME)
#undef RINGOVA_ENTRY_NAME
    EXPECT_EQ(byEntry, documented);
}

TEST(Exports, HeaderWorksFromC) {
    EXPECT_STREQ(ringova_header_check_version(), "226");
}

}  // namespace
