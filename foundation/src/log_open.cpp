// Opening and closing the log file of an Attach, named after the adapter and
// the local time, in the fixed log folder under the common application data
// folder. The folder itself is the installer's job.
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/adapter_log.h"
#include "foundation/log.h"
#include "foundation/log_retention.h"

namespace {

constexpr char kLogFolderUnderAppData[] = "\\Velmora\\WBDI";

// Fills `folder` with the log folder. False when it does not fit.
bool BuildLogFolder(char (&folder)[kLogPathBufferSize]) noexcept {
    const HRESULT folderResult =
        SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    if (FAILED(folderResult)) {
        // Without the folder the path starts with the log folder's own part.
        folder[0] = '\0';
    }
    folder[sizeof folder - 1] = '\0';

    const size_t folderLength = strlen(folder);
    if (folderLength + sizeof kLogFolderUnderAppData > sizeof folder) {
        return false;
    }
    memcpy(folder + folderLength, kLogFolderUnderAppData, sizeof kLogFolderUnderAppData);
    return true;
}

// Fills `path` with the log file path for `prefix` at the current local time.
// Returns false when the whole path does not fit: a cut path would name some
// other file, possibly in some other folder.
bool BuildLogFilePath(char (&path)[kLogPathBufferSize], const char* folder,
                      const char* prefix) noexcept {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const int length =
        snprintf(path, sizeof path, "%s\\%s_%04d%02d%02d%02d%02d%02d.txt", folder, prefix,
                 now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    return length > 0 && static_cast<size_t>(length) < sizeof path;
}

}  // namespace

AdapterLogTicket OpenAdapterLog(const char* prefix) noexcept {
    const DWORD lastError = GetLastError();
    if (prefix == nullptr) {
        prefix = "";
    }
    char folder[kLogPathBufferSize] = {};
    char path[kLogPathBufferSize] = {};
    const bool haveFolder = BuildLogFolder(folder);
    const bool havePath = haveFolder && BuildLogFilePath(path, folder, prefix);
    const AdapterLogTicket ticket = CMsg::GetInstance()->OpenAttachFile(havePath ? path : nullptr);
    if (haveFolder) {
        // After this Attach's own file is there, so that it counts as the newest.
        PruneAdapterLogs(folder, prefix, kLogFilesKept);
    }
    SetLastError(lastError);
    return ticket;
}

void CloseAdapterLog(AdapterLogTicket ticket) noexcept {
    const DWORD lastError = GetLastError();
    CMsg::GetInstance()->CloseAttachFile(ticket);
    SetLastError(lastError);
}
