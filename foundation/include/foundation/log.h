// Diagnostic log shared by every adapter library: a process-wide logger (one
// per library, since each library is built with hidden visibility) that
// formats a message and hands it to its sinks, a file sink and a debugger sink.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <list>
#include <mutex>

#include "win32.h"

enum : int32_t {
    LOG_LEVEL_ERROR = 0,  // failures; always written
    LOG_LEVEL_TRACE = 2,  // entry and exit lines, parameters, results
};

// Fixed buffer sizes; every log call formats into these on the caller's stack.
inline constexpr size_t kLogMessageBufferSize = 2048;
inline constexpr size_t kLogFileLineBufferSize = 1024;
inline constexpr size_t kLogDebugLineBufferSize = 2048;
inline constexpr size_t kLogPathBufferSize = MAX_PATH;

// A sink. Sinks never throw and never allocate when called.
class IResponder {
public:
    virtual ~IResponder() = default;
    virtual void OnLog(int32_t level, const char* function, int32_t line, const char* message);
    virtual void OnCount(const char* name, uint32_t count);
    virtual void OnProgress(int32_t progress);
};

// Writes lines to the debugger output; passes levels up to its threshold (2).
class CDbgViewResponder : public IResponder {
public:
    explicit CDbgViewResponder(const char* tag);
    void OnLog(int32_t level, const char* function, int32_t line, const char* message) override;
    void OnCount(const char* name, uint32_t count) override;
    void OnProgress(int32_t progress) override;

private:
    int32_t m_threshold;
    const char* m_tag;  // not owned
};

// Writes lines to a new file; passes levels from its threshold up.
class CLogResPonder : public IResponder {
public:
    CLogResPonder(const char* path, const char* mode, int32_t threshold);
    ~CLogResPonder() override;
    CLogResPonder(const CLogResPonder&) = delete;
    CLogResPonder& operator=(const CLogResPonder&) = delete;
    void OnLog(int32_t level, const char* function, int32_t line, const char* message) override;

    bool HasFile() const { return m_file != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_file;
    int32_t m_threshold;
};

class CMsgBase {
public:
    CMsgBase() = default;
    ~CMsgBase();
    CMsgBase(const CMsgBase&) = delete;
    CMsgBase& operator=(const CMsgBase&) = delete;

    // Appends a sink and takes ownership. A null sink is refused (returns false).
    bool AddResponder(IResponder* responder);
    void Log(int32_t level, const char* function, int32_t line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    void LogV(int32_t level, const char* function, int32_t line, const char* format,
              va_list args);
    void Count(const char* name, uint32_t count);
    void Progress(int32_t progress);

    size_t ResponderCount() const;

private:
    std::list<IResponder*> m_responders;
    size_t m_count = 0;
    mutable std::mutex m_mutex;
};

class CMsg : public CMsgBase {
public:
    // The library's logger, created on first use and destroyed at unload.
    static CMsg* GetInstance();
};

// Opens the per-Attach log file "<common app data>\Velmora\WBDI\<prefix>_<local
// time>.txt" and appends its sink to the logger. `prefix` is "Sensor", "Engine"
// or "Storage". Never fails the caller: a file that cannot be created leaves a
// silent sink.
void OpenAdapterLog(const char* prefix);

// Shorthand for a log line under the caller's operation name and source line.
#define QLOG(level, function, ...) CMsg::GetInstance()->Log((level), (function), __LINE__, __VA_ARGS__)
