/*
 * Checks a library wrapper that binds named symbols to function pointers on the first Load and not
 * at construction. The pointers are handed over in the constructor's table and filled in by Load,
 * so they must outlive the wrapper's use. Load reports success as a bool and keeps its outcome,
 * and Error holds the reason for a failure.
 */
#include "platform/QyrDynLib.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <thread>
#include <vector>

namespace {

using TVersionFn = const char*();

TEST(DynLib, PresentLibraryResolvesOnceForAllThreads)
{
    TVersionFn* version = nullptr;
    TQyrDynLib lib("libz.so.1", "the zlib library", {{"zlibVersion", version}});
    EXPECT_EQ(version, nullptr) << "nothing is loaded before the first use";
    std::vector<std::thread> threads;
    // Char and not bool: vector<bool> packs its elements into shared bits, so threads writing
    // neighbouring ones would race.
    std::vector<char> ok(8, 0);
    for (std::size_t i = 0; i < ok.size(); ++i)
        threads.emplace_back([&, i] { ok[i] = lib.Load(); });
    for (std::thread& t : threads)
        t.join();
    for (const char loaded : ok)
        EXPECT_TRUE(loaded);
    // Asserted, because the next line calls through the pointer.
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(QByteArray(version()).startsWith("1.")) << version();
    EXPECT_TRUE(lib.Error().isEmpty());
}

TEST(DynLib, MissingLibraryOrSymbolGivesClearError)
{
    TVersionFn* fn = nullptr;
    TQyrDynLib missing("libqyr-absent.so.9", "the absent library", {{"zlibVersion", fn}});
    EXPECT_FALSE(missing.Load());
    EXPECT_FALSE(missing.Load()) << "the outcome stays the same";
    EXPECT_TRUE(missing.Error().startsWith(QStringLiteral("cannot load the absent library libqyr-absent.so.9: ")))
        << missing.Error().toStdString();
    EXPECT_TRUE(missing.Error().contains(QStringLiteral("cannot open shared object file"))) << missing.Error().toStdString();
    EXPECT_EQ(fn, nullptr);

    TVersionFn* version = nullptr;
    // One symbol exists and one does not: a single missing name fails the whole load, and the
    // error names it.
    TQyrDynLib partial("libz.so.1", "the zlib library",
                       {{"zlibVersion", version}, {"qyrNoSuchFunction", fn}});
    EXPECT_FALSE(partial.Load());
    EXPECT_TRUE(partial.Error().startsWith(QStringLiteral("cannot load the zlib library libz.so.1: ")));
    EXPECT_TRUE(partial.Error().contains(QStringLiteral("qyrNoSuchFunction"))) << partial.Error().toStdString();
}

}  // namespace
