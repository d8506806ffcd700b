#include "database_path_length.h"

#include <cwchar>
#include <string_view>

#include "foundation/crash_safe_file.h"
#include "foundation/log.h"

namespace {

// The length Windows counts: UTF-16 units, a character above U+FFFF taking two.
size_t Utf16Length(std::wstring_view text) {
#if WCHAR_MAX > 0xFFFF
    size_t units = 0;
    for (const wchar_t c : text) {
        units += static_cast<unsigned long>(c) > 0xFFFF ? 2 : 1;
    }
    return units;
#else
    return text.size();  // wchar_t holds UTF-16 units already
#endif
}

}  // namespace

HRESULT CheckDatabasePathLength(LPCWSTR path, const char* function, HRESULT refusal) {
    const std::wstring_view text(path);
    if (text.rfind(L"\\\\?\\", 0) == 0) {
        return S_OK;
    }
    const size_t length = Utf16Length(text);
    if (length + CrashSafeTemporarySuffixLength() < MAX_PATH) {
        return S_OK;
    }
    QLOG(LOG_LEVEL_ERROR, function, "FilePath too long for its saves: %d characters.",
         static_cast<int>(length));
    return refusal;
}
