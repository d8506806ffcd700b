// Diagnostic log shared by every adapter library: a process-wide logger (one
// per library, since each library is built with hidden visibility) that
// formats a message and hands it to its sinks, a file sink and a debugger sink.
//
// Nothing here throws out of a call, and a log call allocates nothing on the
// heap: every message and line is formatted into a fixed buffer on the
// caller's stack. Text that does not fit is cut; a cut line still ends with
// its line feed.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

#include "win32.h"

// Formats are checked on Linux, where the stand-in's DWORD and ULONG have the
// same 32 bits as on Windows. There they are `unsigned long`, which the checker
// would hold against every "%u" and "%#x" although the widths agree.
#if defined(__GNUC__) && !defined(_WIN32)
#define QOR_LOG_PRINTF_FORMAT(formatIndex, firstArgIndex) \
    __attribute__((format(printf, formatIndex, firstArgIndex)))
#else
#define QOR_LOG_PRINTF_FORMAT(formatIndex, firstArgIndex)
#endif

enum : int32_t {
    LOG_LEVEL_ERROR = 0,  // failures; always written
    LOG_LEVEL_TRACE = 2,  // entry and exit lines, parameters, results
};

// Fixed buffer sizes; every log call formats into these on the caller's stack.
inline constexpr size_t kLogMessageBufferSize = 2048;
inline constexpr size_t kLogFileLineBufferSize = 1024;
inline constexpr size_t kLogDebugLineBufferSize = 2048;
inline constexpr size_t kLogPathBufferSize = MAX_PATH;

// First and last bytes of every log file that could be created.
inline constexpr char kLogFileStartLine[] = ">>>>>>Velmora Log Start \n";
inline constexpr char kLogFileEndLine[] = ">>>>>>End \n\r";

// A sink. The defaults do nothing. The logger calls a sink with its mutex
// held, so a sink must not log itself.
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
    explicit CDbgViewResponder(const char* tag) noexcept;
    void OnLog(int32_t level, const char* function, int32_t line,
               const char* message) noexcept override;
    void OnCount(const char* name, uint32_t count) noexcept override;
    void OnProgress(int32_t progress) noexcept override;

  private:
    int32_t m_threshold;
    const char* m_tag;  // not owned
};

// How a file sink gets its file: always a new one, except for an Attach whose
// name this library's own earlier file, now closed, already holds: that file is
// written again, after its end line, at its end only.
enum class LogFileOpening { CreateNew, AppendToOwnFile };

// Writes lines to a file it creates (never one it did not create); passes
// levels from its threshold up. Without a file it stays silent.
class CLogResPonder : public IResponder {
  public:
    CLogResPonder(const char* path, const char* mode, int32_t threshold,
                  LogFileOpening opening = LogFileOpening::CreateNew) noexcept;
    ~CLogResPonder() override;
    CLogResPonder(const CLogResPonder&) = delete;
    CLogResPonder& operator=(const CLogResPonder&) = delete;
    void OnLog(int32_t level, const char* function, int32_t line,
               const char* message) noexcept override;

    bool HasFile() const { return m_file != INVALID_HANDLE_VALUE; }

  private:
    HANDLE m_file;
    int32_t m_threshold;
};

// The logger: owns its sinks and delivers to them in the order they were
// added, one call at a time. Log, Count and Progress leave the calling
// thread's last error as they found it.
class CMsgBase {
  public:
    CMsgBase() = default;
    ~CMsgBase();
    CMsgBase(const CMsgBase&) = delete;
    CMsgBase& operator=(const CMsgBase&) = delete;

    // Appends a sink and takes ownership. A null sink is refused (returns
    // false); a sink that cannot be stored is destroyed (returns false).
    bool AddResponder(IResponder* responder) noexcept;
    void Log(int32_t level, const char* function, int32_t line, const char* format, ...) noexcept
        QOR_LOG_PRINTF_FORMAT(5, 6);
    void LogV(int32_t level, const char* function, int32_t line, const char* format,
              va_list args) noexcept;
    void Count(const char* name, uint32_t count) noexcept;
    void Progress(int32_t progress) noexcept;

    size_t ResponderCount() const noexcept;

    // Deletes every sink, as unloading the library does. For a program that
    // links the adapters' code in and stands in for unloading and loading them
    // again between runs, so that sinks do not pile up across runs.
    void RemoveResponders() noexcept;

    // The file sink of one Attach (adapter_log.h): added here, taken out again
    // and closed by CloseAttachFile with the ticket returned (0: none).
    uint64_t OpenAttachFile(const char* path) noexcept;
    void CloseAttachFile(uint64_t ticket) noexcept;

  private:
    // A file sink and the Attach calls that write to it: units attached in the
    // same second share the one file their names allow.
    struct AttachFile {
        uint64_t ticket = 0;
        char path[kLogPathBufferSize] = {};
        IResponder* sink = nullptr;  // listed in m_responders
        unsigned holders = 0;
    };

    // Appends or removes a sink under the delivery mutex.
    bool ListResponder(IResponder* responder) noexcept;
    bool UnlistResponder(IResponder* responder) noexcept;
    IResponder* NewAttachSink(const char* path) noexcept;
    bool CreatedEarlier(const char* path) const noexcept;
    void RememberCreated(const char* path) noexcept;

    // Calls `call` on each sink in order under the mutex; keeps the last error.
    template <typename Call>
    void Deliver(const Call& call) noexcept;

    std::list<IResponder*> m_responders;
    size_t m_count = 0;
    mutable std::mutex m_mutex;

    // Held over a whole open or close of an Attach's file, before m_mutex.
    std::mutex m_attachMutex;
    std::list<AttachFile> m_attachFiles;
    uint64_t m_lastTicket = 0;
    // The newest files this library created: a name taken by one of them is
    // this library's own file to write again. A few, since a process that
    // links several adapters in shares one logger.
    static constexpr size_t kRememberedFiles = 4;
    char m_created[kRememberedFiles][kLogPathBufferSize] = {};
    size_t m_nextCreated = 0;
};

class CMsg : public CMsgBase {
  public:
    // The library's logger, created on first use and destroyed at unload.
    static CMsg* GetInstance() noexcept;
};

// The line layouts of the two sinks, with the ids and time given. Each writes
// a zero-terminated line that ends with exactly one line feed, cut to fit
// `size` (at least 2), and returns its length without the terminating zero.
size_t FormatFileLogLine(char* buffer, size_t size, DWORD processId, DWORD threadId,
                         const SYSTEMTIME& time, const char* function, int32_t line,
                         const char* message) noexcept;
size_t FormatDebugLogLine(char* buffer, size_t size, DWORD processId, DWORD threadId,
                          const SYSTEMTIME& time, const char* tag, const char* function,
                          int32_t line, const char* message) noexcept;

// Shorthand for a log line under the caller's operation name and source line.
#define QLOG(level, function, ...) \
    CMsg::GetInstance()->Log((level), (function), __LINE__, __VA_ARGS__)
