// Share modes under concurrent callers: opens, closes and a delete on several
// threads see one consistent file. Each open either has the whole file or is
// refused for a reason Windows gives, and the last close removes a deleted file.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "file_test_support.h"
#include "win32.h"

namespace {

TEST(ShareModeThreads, ReadersAndADeleteOnManyThreadsAgree) {
    winplat_test::ScratchFolder folder;
    winplat_test::WriteText(folder.Posix("db"), "record");
    const std::wstring path = folder.Wide("db");
    constexpr int kThreads = 4;
    constexpr int kOpensBeforeTheDelete = 200;

    std::atomic<int> opened{0};
    std::atomic<int> refused{0};
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};  // the delete failed: nothing will refuse them
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Each thread opens until the delete refuses it once.
            while (!stop.load()) {
                HANDLE file =
                    CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
                if (file == INVALID_HANDLE_VALUE) {
                    // Delete pending, or gone.
                    const DWORD error = GetLastError();
                    (error == ERROR_ACCESS_DENIED || error == ERROR_FILE_NOT_FOUND ? refused
                                                                                   : wrong)
                        .fetch_add(1);
                    return;
                }
                char text[8] = {};
                DWORD read = 0;
                if (!ReadFile(file, text, 6, &read, nullptr) || std::string(text) != "record") {
                    wrong.fetch_add(1);
                }
                opened.fetch_add(1);
                CloseHandle(file);
            }
        });
    }
    // Every reader shares delete: the delete is never refused.
    while (opened.load() < kOpensBeforeTheDelete) {
        std::this_thread::yield();
    }
    const BOOL deleted = DeleteFileW(path.c_str());
    EXPECT_TRUE(deleted);
    stop.store(!deleted);
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(refused.load(), kThreads);
    EXPECT_FALSE(winplat_test::Exists(folder.Posix("db")));
}

}  // namespace
