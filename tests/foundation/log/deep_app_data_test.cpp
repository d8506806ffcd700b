// An application data folder so deep that the log folder's own path no longer
// fits, or so deep that the folder query itself is refused: the log opens no
// file anywhere, yet still adds its (silent) sink, and the caller's last error
// is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "foundation/adapter_log.h"
#include "foundation/log.h"
#include "log_test_support.h"

namespace {

struct DeepCase {
    const char* name;
    size_t appDataLength;  // characters of the application data folder's path
};

class DeepAppData : public logtest::LogFolderTest, public ::testing::WithParamInterface<DeepCase> {
  protected:
    // A real folder of exactly `length` characters under the test's folder,
    // with the log folder inside, so a cut or shortened path could land a file.
    std::filesystem::path MakeDeepFolder(size_t length) {
        std::filesystem::path folder = AppDataFolder();
        while (folder.string().size() < length) {
            const size_t left = length - folder.string().size() - 1;  // one for the separator
            folder /= std::string(std::min<size_t>(left, 200), 'd');
        }
        std::filesystem::create_directories(folder / "Velmora" / "WBDI");
        return folder;
    }
};

TEST_P(DeepAppData, OpensNoFileButAddsASilentSink) {
    const DeepCase& c = GetParam();
    const std::filesystem::path deep = MakeDeepFolder(c.appDataLength);
    ASSERT_EQ(deep.string().size(), c.appDataLength);
    setenv("PROGRAMDATA", deep.c_str(), 1);

    const size_t sinksBefore = CMsg::GetInstance()->ResponderCount();
    SetLastError(ERROR_GEN_FAILURE);
    OpenAdapterLog("Engine");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    QLOG(LOG_LEVEL_ERROR, "EngineAdapterAttach", "nowhere to go");
    EXPECT_EQ(CMsg::GetInstance()->ResponderCount(), sinksBefore + 1);
    EXPECT_TRUE(FilesUnderAppData().empty());
}

// "\Velmora\WBDI" and its terminator take 14 characters of the MAX_PATH
// buffer; the folder query answers only paths shorter than MAX_PATH.
INSTANTIATE_TEST_SUITE_P(Log, DeepAppData,
                         ::testing::Values(DeepCase{"LogFolderOneTooLong", MAX_PATH - 13},
                                           DeepCase{"LongestAnsweredFolder", MAX_PATH - 1},
                                           DeepCase{"FolderQueryRefused", MAX_PATH}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
