// The DllMain of every adapter DLL.
//
// Each DLL carries its own copy of the C++ runtime. That runtime sets aside an
// emergency pool for exceptions (about 72 KB) from the heap when the DLL loads,
// and nothing frees it when the DLL is unloaded: every unload and load of the
// three adapters would leave over 200 KB behind in the service process, which
// runs for months and may reload them at will. So the pool is given back when
// the DLL is unloaded (FreeLibrary: `reserved` is null). At process exit
// nothing is freed: other threads are already gone and the system takes the
// whole heap back.
#include "win32.h"

#if defined(__GLIBCXX__)
// The runtime's own release of the pool. Nothing of this DLL runs after
// DLL_PROCESS_DETACH but its static destructors, which throw nothing, so the
// pool is not needed again.
namespace __gnu_cxx {
void __freeres();
}
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
#if defined(__GLIBCXX__)
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        __gnu_cxx::__freeres();
    }
#else
    (void)reason;
    (void)reserved;
#endif
    return TRUE;
}
