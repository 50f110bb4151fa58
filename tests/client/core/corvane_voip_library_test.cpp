#include "corvane_voip_library.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

TEST(CorvaneVoipLibrary, EveryEntryOfTheEngineIsBound) {
    TCorvaneVoipLibrary library;
    QString error;
    ASSERT_TRUE(library.Load({QStringLiteral(RINGOVA_ENGINE_PATH)}, error)) << error.toStdString();
    int bound = 0;
#define RINGOVA_COUNT_BOUND(name) bound += library.name != nullptr ? 1 : 0;
    RINGOVA_ENGINE_ENTRIES(RINGOVA_COUNT_BOUND)
#undef RINGOVA_COUNT_BOUND
    EXPECT_EQ(bound, 144);
    EXPECT_STREQ(library.GetLibraryVersion(), "226");
}

TEST(CorvaneVoipLibrary, TheFirstCandidateThatExistsIsTaken) {
    QTemporaryDir empty;
    TCorvaneVoipLibrary library;
    QString error;
    ASSERT_TRUE(library.Load({empty.filePath("libringova_engine.so"), RINGOVA_ENGINE_PATH}, error));
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_EQ(TCorvaneVoipLibrary::Candidates("/opt/x").first(), "/opt/x/libringova_engine.so");
}

TEST(CorvaneVoipLibrary, AMissingLibraryOrNameLeavesNothingBound) {
    QTemporaryDir empty;
    struct Case {
        const char* what;
        QString path;
        const char* errorStart;
    };
    const Case cases[] = {
        {"no file", empty.filePath("libringova_engine.so"), ""},
        {"PollEvents missing", RINGOVA_STUB_ENGINE_PATH,
         "An error occoured while loading the dll: "},
    };
    for (const Case& c : cases) {
        TCorvaneVoipLibrary library;
        QString error;
        EXPECT_FALSE(library.Load({c.path}, error)) << c.what;
        EXPECT_FALSE(library.IsLoaded()) << c.what;
        EXPECT_EQ(library.InitCallManager, nullptr) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_TRUE(error.startsWith(c.errorStart)) << c.what << ": " << error.toStdString();
    }
}

}  // namespace
