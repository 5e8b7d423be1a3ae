/*
 * Checks that a lock file keeps a second holder out, even within one process, until the lock is
 * released, that a waiter gets it then, and that failures name the file.
 */
#include "platform/FileLock.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/Paths.h"
#include "support/TempDir.h"

namespace fyllark::platform {
namespace {

using namespace std::chrono_literals;

TEST(FileLock, AHeldLockKeepsOthersOutUntilItIsReleased)
{
    testing::TempDir dir;
    const auto lockFile = dir.Path() / "hive.reg.lock";
    std::string error;
    std::optional<FileLock> first = FileLock::Acquire(lockFile, 0ms, &error);
    ASSERT_TRUE(first) << error;
    EXPECT_TRUE(std::filesystem::exists(lockFile)) << "the lock file is created";

    EXPECT_FALSE(FileLock::Acquire(lockFile, 50ms, &error));
    EXPECT_NE(error.find(PathToUtf8(lockFile)), std::string::npos) << error;
    // A lock that was moved is still held by its new owner.
    std::optional<FileLock> moved = std::move(first);
    // The moved-from optional still holds an object; destroying it must not release the lock that
    // went to the new owner.
    first.reset();
    EXPECT_FALSE(FileLock::Acquire(lockFile, 0ms, nullptr));

    moved.reset();
    EXPECT_TRUE(FileLock::Acquire(lockFile, 0ms, &error)) << error;
}

TEST(FileLock, AWaiterGetsTheLockWhenItIsReleased)
{
    testing::TempDir dir;
    const auto lockFile = dir.Path() / "hive.reg.lock";
    std::optional<FileLock> held = FileLock::Acquire(lockFile, 0ms, nullptr);
    ASSERT_TRUE(held);
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        held.reset();
    });
    // Nothing between the start of the thread and its join may return early: destroying a joinable
    // std::thread ends the process.
    std::string error;
    const std::optional<FileLock> waited = FileLock::Acquire(lockFile, kFileLockTimeout, &error);
    releaser.join();
    EXPECT_TRUE(waited) << error;
}

TEST(FileLock, ALockFileThatCannotBeMadeIsAnError)
{
    testing::TempDir dir;
    // The parent folder does not exist, and Acquire is expected to report that instead of creating
    // it.
    const auto lockFile = dir.Path() / "missing" / "hive.reg.lock";
    std::string error;
    EXPECT_FALSE(FileLock::Acquire(lockFile, 0ms, &error));
    EXPECT_NE(error.find(PathToUtf8(lockFile)), std::string::npos) << error;
}

}  // namespace
}  // namespace fyllark::platform
