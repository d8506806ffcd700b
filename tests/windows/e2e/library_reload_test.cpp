// The service may unload the adapter DLLs and load them again while it runs
// for months, and calls them from threads that outlive each load. Each DLL
// carries its own C++ runtime, so whatever that runtime takes when the DLL
// loads, or when a service thread first calls in, must be given back when it
// unloads: after many loads the process holds what it held after the first few.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "process_measures.h"
#include "system_folders.h"

namespace {

using QueryInterface = HRESULT(WINAPI*)(void**);

// A thread of the service's that stays while the DLLs come and go: it calls
// the library's one export whenever asked.
class ServiceThread {
  public:
    ServiceThread() {
        m_go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, &ServiceThread::Run, this, 0, nullptr);
    }
    ~ServiceThread() {
        m_query = nullptr;
        SetEvent(m_go);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        CloseHandle(m_done);
        CloseHandle(m_go);
    }
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    HRESULT Call(QueryInterface query) {
        m_query = query;
        SetEvent(m_go);
        WaitForSingleObject(m_done, INFINITE);
        return m_result;
    }

  private:
    static DWORD WINAPI Run(void* self) {
        auto* thread = static_cast<ServiceThread*>(self);
        for (;;) {
            WaitForSingleObject(thread->m_go, INFINITE);
            if (thread->m_query == nullptr) {
                return 0;
            }
            void* table = nullptr;
            thread->m_result = thread->m_query(&table);
            SetEvent(thread->m_done);
        }
    }

    HANDLE m_go = nullptr;
    HANDLE m_done = nullptr;
    HANDLE m_thread = nullptr;
    QueryInterface m_query = nullptr;
    HRESULT m_result = E_FAIL;
};

struct Adapter {
    const char* file;
    const char* query;
};

class LibraryReload : public ::testing::TestWithParam<Adapter> {};

TEST_P(LibraryReload, UnloadGivesBackWhatTheLoadAndItsCallersTook) {
    const std::string path = wbiohost::ExecutableFolder() + "\\" + GetParam().file;
    ServiceThread serviceThread;
    // A load, the export called on this thread and on the service's, an unload.
    const auto loadCallUnload = [&] {
        const HMODULE library = LoadLibraryA(path.c_str());
        ASSERT_NE(library, nullptr) << path << ": error " << GetLastError();
        const auto query = reinterpret_cast<QueryInterface>(
            reinterpret_cast<void*>(GetProcAddress(library, GetParam().query)));
        ASSERT_NE(query, nullptr) << GetParam().query;
        void* table = nullptr;
        EXPECT_EQ(query(&table), S_OK);
        EXPECT_EQ(serviceThread.Call(query), S_OK);
        ASSERT_TRUE(FreeLibrary(library));
    };
    for (int i = 0; i < 3; ++i) {  // the heap's and the loader's own bookkeeping settle
        loadCallUnload();
    }
    const uint64_t heapSettled = processmeasures::HeapBytesInUse();
    const uint32_t handlesSettled = processmeasures::OpenHandles();
    ASSERT_NE(heapSettled, 0u) << "the process heaps cannot be walked";
    ASSERT_NE(handlesSettled, 0u) << "the process's handles cannot be counted";
    constexpr int kLoads = 20;
    for (int i = 0; i < kLoads; ++i) {
        loadCallUnload();
    }
    const uint64_t heapAfter = processmeasures::HeapBytesInUse();
    // A runtime that keeps its load's blocks leaves tens of kilobytes per load;
    // a few hundred bytes in all are the heap's own noise.
    EXPECT_LT(heapAfter, heapSettled + 4096)
        << kLoads << " loads kept " << (heapAfter - heapSettled) << " heap bytes";
    EXPECT_EQ(processmeasures::OpenHandles(), handlesSettled) << kLoads << " loads";
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, LibraryReload,
    ::testing::Values(Adapter{"QorSensorAdapter.dll", "WbioQuerySensorInterface"},
                      Adapter{"QorEngineAdapter.dll", "WbioQueryEngineInterface"},
                      Adapter{"QorStorageAdapter.dll", "WbioQueryStorageInterface"}),
    [](const ::testing::TestParamInfo<Adapter>& info) {
        const std::string name = info.param.file;  // Qor<Kind>Adapter.dll
        return name.substr(3, name.find("Adapter") - 3);
    });

}  // namespace
