// FindFirstFileA, FindNextFileA and FindClose, and DeleteFileA.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "file_test_support.h"
#include "win32_folder.h"

namespace {

using winplat_test::Exists;
using winplat_test::ScratchFolder;
using winplat_test::WriteText;

// Every name the pattern finds, sorted; with the last error after the walk.
std::vector<std::string> Find(const std::string& pattern, DWORD* error = nullptr) {
    // An empty result can mean no match, a missing folder or a refused pattern, so callers that
    // care pass `error` and tell these apart by its value.
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    // The first call already fills `entry` with the first match. When it fails there is no search
    // to step or close, so the last error is taken straight away and the list stays empty.
    const HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        if (error != nullptr) {
            *error = GetLastError();
        }
        return names;
    }
    // The loop body runs before the first FindNextFileA, or the match that came with the handle
    // would be lost.
    do {
        names.push_back(entry.cFileName);
    } while (FindNextFileA(find, &entry));
    // Read before FindClose and the sort, since later calls may set the last error anew. It
    // belongs to the FindNextFileA that ended the walk.
    if (error != nullptr) {
        *error = GetLastError();
    }
    EXPECT_TRUE(FindClose(find));
    // Sorting makes the result independent of the order in which the folder lists its names. The
    // order is by character code, so "SENSOR_2.TXT" comes before "Sensor_1.txt": 'E' is lower than
    // 'e'.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FindFile, MatchesTheLastPartInAnyCaseAndSaysWhatEachEntryIs) {
    ScratchFolder folder;
    WriteText(folder.Posix("Sensor_1.txt"), "12345");
    WriteText(folder.Posix("SENSOR_2.TXT"), "");
    WriteText(folder.Posix("Engine_1.txt"), "");
    ASSERT_EQ(::mkdir(folder.Posix("Sensor_dir.txt").c_str(), 0700), 0);
    // The link's target does not match the pattern itself, so the link has to be listed under its
    // own name and described as a link, not as the file it leads to.
    ASSERT_EQ(::symlink("Engine_1.txt", folder.Posix("Sensor_link.txt").c_str()), 0);

    DWORD error = 0;
    EXPECT_EQ(Find(folder.Windows("sensor_*.txt"), &error),
              (std::vector<std::string>{"SENSOR_2.TXT", "Sensor_1.txt", "Sensor_dir.txt",
                                        "Sensor_link.txt"}));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_EQ(Find(folder.Windows("*")).size(), 7u);  // "." and ".." too, as on Windows

    WIN32_FIND_DATAA entry;
    // Each name serves as a pattern without wildcards. The 5 is the length of "12345"; the
    // directory and the link must report 0.
    for (const auto& [name, attributes, size] :
         {std::tuple{"Sensor_1.txt", DWORD{FILE_ATTRIBUTE_ARCHIVE}, 5u},
          std::tuple{"Sensor_dir.txt", DWORD{FILE_ATTRIBUTE_DIRECTORY}, 0u},
          std::tuple{"Sensor_link.txt", DWORD{FILE_ATTRIBUTE_REPARSE_POINT}, 0u}}) {
        const HANDLE find = FindFirstFileA(folder.Windows(name).c_str(), &entry);
        ASSERT_NE(find, INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(entry.dwFileAttributes, attributes) << name;
        EXPECT_EQ(entry.nFileSizeLow, size) << name;
        // A FILETIME counts 100 ns steps from 1601, so its high half is far from zero for a file
        // written just now; zero would mean the field was left unset.
        EXPECT_NE(entry.ftLastWriteTime.dwHighDateTime, 0u) << name;
        FindClose(find);
    }
}

TEST(FindFile, NothingFoundAndBadHandlesAreNamed) {
    ScratchFolder folder;
    DWORD error = 0;
    EXPECT_TRUE(Find(folder.Windows("*.log"), &error).empty());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(Find(folder.Windows("missing/*"), &error).empty());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    WIN32_FIND_DATAA entry;
    // An open handle of the wrong kind: being open is not enough, it has to belong to a search.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(FindNextFileA(event, &entry));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindClose(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(event);
}

TEST(DeleteFileA, FollowsTheRulesOfTheWideCall) {
    ScratchFolder folder;
    WriteText(folder.Posix("gone.txt"), "x");
    EXPECT_TRUE(DeleteFileA(folder.Windows("gone.txt").c_str()));
    EXPECT_FALSE(Exists(folder.Posix("gone.txt")));
    EXPECT_FALSE(DeleteFileA(folder.Windows("gone.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    WriteText(folder.Posix("open.txt"), "x");
    // This handle shares reading but not deleting, which is what makes the delete below fail.
    HANDLE file = CreateFileA(folder.Windows("open.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileA(folder.Windows("open.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(file);
}

}  // namespace
