// SHGetFolderPathA: $PROGRAMDATA or the fixed default, bounded by MAX_PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "win32.h"

namespace {

constexpr int kCsidlAppData = 0x001A;  // the per-user folder: not provided

// The environment belongs to the whole process, so the fixture puts PROGRAMDATA back after each
// test.
class ShellFolder : public ::testing::Test {
  protected:
    // An unset variable leaves saved without a value, which TearDown tells apart from a variable
    // set to an empty string.
    void SetUp() override {
        if (const char* value = std::getenv("PROGRAMDATA")) {
            // Copied into a string, because a later setenv may invalidate the pointer getenv
            // returned.
            saved = value;
        }
    }
    void TearDown() override {
        if (saved) {
            setenv("PROGRAMDATA", saved->c_str(), 1);
        } else {
            unsetenv("PROGRAMDATA");
        }
    }
    std::optional<std::string> saved;
};

TEST_F(ShellFolder, CommonAppDataComesFromProgramData) {
    struct Case {
        const char* name;
        std::optional<std::string> programData;
        HRESULT result;
        std::string path;
    };
    // The buffer holds MAX_PATH characters including the terminator: with 260, a path of 259 fits
    // and one of 260 does not.
    const std::string longest(MAX_PATH - 1, 'a');
    const Case cases[] = {
        {"unset", std::nullopt, S_OK, "/tmp/ProgramData"},
        {"empty", "", S_OK, "/tmp/ProgramData"},
        {"set", "/srv/programdata", S_OK, "/srv/programdata"},
        {"trailing separators dropped", "/srv/programdata//", S_OK, "/srv/programdata"},
        {"root kept", "/", S_OK, "/"},
        {"longest that fits", longest, S_OK, longest},
        {"too long", std::string(MAX_PATH, 'a'), HRESULT_FROM_WIN32(206), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.programData) {
            setenv("PROGRAMDATA", c.programData->c_str(), 1);
        } else {
            unsetenv("PROGRAMDATA");
        }
        char path[MAX_PATH];
        // Without a terminator in the preset, the comparison below works only if the call writes
        // one, in the failing row too.
        std::fill(std::begin(path), std::end(path), 'X');
        EXPECT_EQ(
            SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path),
            c.result);
        EXPECT_EQ(std::string(path), c.path);
    }
}

TEST_F(ShellFolder, OtherFoldersAreNotProvided) {
    setenv("PROGRAMDATA", "/srv/programdata", 1);
    // The preset shows that a refused call still empties the caller's buffer.
    char path[MAX_PATH] = "stale";
    EXPECT_EQ(SHGetFolderPathA(nullptr, kCsidlAppData, nullptr, SHGFP_TYPE_CURRENT, path),
              E_INVALIDARG);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, nullptr),
              E_INVALIDARG);
}

}  // namespace
