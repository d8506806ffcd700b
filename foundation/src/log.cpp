// The logger and its two sinks. Every message and line is formatted into a
// buffer on the caller's stack, so a log call never touches the heap, and text
// that does not fit is cut rather than written past the end. The buffers are
// not cleared first: each formatter writes its terminating zero, and a 3 KB
// clear per line would cost more than the line's own bytes.
#include "foundation/log.h"

#include "foundation/log_message.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char* TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// Builds a line in `buffer` as snprintf would with the layouts below, without
// parsing a format for every line. Text that does not fit is cut, keeping the
// last two bytes for the line feed and the terminating zero; a buffer of fewer
// than two bytes gets no line at all.
class LineBuilder {
  public:
    LineBuilder(char* buffer, size_t size) noexcept
        : m_buffer(size >= 2 ? buffer : nullptr), m_room(m_buffer != nullptr ? size - 2 : 0) {
        if (buffer != nullptr && size == 1) {
            buffer[0] = '\0';
        }
    }

    LineBuilder& Text(const char* text) noexcept {
        for (const char* c = TextOrEmpty(text); *c != '\0' && m_length < m_room; ++c) {
            m_buffer[m_length++] = *c;
        }
        return *this;
    }

    // "%0*u": decimal digits, zero padded to `width`.
    LineBuilder& Unsigned(uint64_t value, int width) noexcept {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count < width && count < static_cast<int>(sizeof digits)) {
            digits[count++] = '0';
        }
        while (count > 0 && m_length < m_room) {
            m_buffer[m_length++] = digits[--count];
        }
        return *this;
    }

    // "%0*d": the sign, then the digits padded to the rest of `width`.
    LineBuilder& Signed(int64_t value, int width) noexcept {
        if (value >= 0) {
            return Unsigned(static_cast<uint64_t>(value), width);
        }
        Text("-");
        return Unsigned(0 - static_cast<uint64_t>(value), width - 1);
    }

    // Ends the line with its line feed; returns its length without the zero.
    size_t Finish() noexcept {
        if (m_buffer == nullptr) {
            return 0;
        }
        m_buffer[m_length] = '\n';
        m_buffer[m_length + 1] = '\0';
        return m_length + 1;
    }

  private:
    char* m_buffer;  // null when there is no room for a line
    size_t m_room;
    size_t m_length = 0;
};

// "[pid][tid][hh:mm:ss mmm]", the start both layouts share.
LineBuilder& IdsAndTime(LineBuilder& line, DWORD processId, DWORD threadId,
                        const SYSTEMTIME& time) noexcept {
    // Ids are unsigned so that one above INT_MAX is still printed in full.
    return line.Text("[")
        .Unsigned(processId, 5)
        .Text("][")
        .Unsigned(threadId, 5)
        .Text("][")
        .Signed(time.wHour, 2)
        .Text(":")
        .Signed(time.wMinute, 2)
        .Text(":")
        .Signed(time.wSecond, 2)
        .Text(" ")
        .Signed(time.wMilliseconds, 3)
        .Text("]");
}

}  // namespace

// "[%05u][%05u][%02d:%02d:%02d %03d][%s@%d] %s\n"
size_t FormatFileLogLine(char* buffer, size_t size, DWORD processId, DWORD threadId,
                         const SYSTEMTIME& time, const char* function, int32_t line,
                         const char* message) noexcept {
    LineBuilder text(buffer, size);
    IdsAndTime(text, processId, threadId, time)
        .Text("[")
        .Text(function)
        .Text("@")
        .Signed(line, 0)
        .Text("] ")
        .Text(message);
    return text.Finish();
}

// "[%05u][%05u][%02d:%02d:%02d %03d][%s][%s@%d] %s\n"
size_t FormatDebugLogLine(char* buffer, size_t size, DWORD processId, DWORD threadId,
                          const SYSTEMTIME& time, const char* tag, const char* function,
                          int32_t line, const char* message) noexcept {
    LineBuilder text(buffer, size);
    IdsAndTime(text, processId, threadId, time)
        .Text("[")
        .Text(tag)
        .Text("][")
        .Text(function)
        .Text("@")
        .Signed(line, 0)
        .Text("] ")
        .Text(message);
    return text.Finish();
}

// --- IResponder -----------------------------------------------------------

void IResponder::OnLog(int32_t, const char*, int32_t, const char*) {}
void IResponder::OnCount(const char*, uint32_t) {}
void IResponder::OnProgress(int32_t) {}

// --- CDbgViewResponder ----------------------------------------------------

CDbgViewResponder::CDbgViewResponder(const char* tag) noexcept : m_threshold(2), m_tag(tag) {}

void CDbgViewResponder::OnLog(int32_t level, const char* function, int32_t line,
                              const char* message) noexcept {
    if (level > m_threshold) {
        return;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[kLogDebugLineBufferSize];
    FormatDebugLogLine(text, sizeof text, GetCurrentProcessId(), GetCurrentThreadId(), now, m_tag,
                       function, line, message);
    OutputDebugStringA(text);
}

void CDbgViewResponder::OnCount(const char* name, uint32_t count) noexcept {
    char text[kLogDebugLineBufferSize] = {};
    snprintf(text, sizeof text, "%s count is %u", TextOrEmpty(name), count);
    OutputDebugStringA(text);
}

void CDbgViewResponder::OnProgress(int32_t progress) noexcept {
    char text[kLogDebugLineBufferSize] = {};
    snprintf(text, sizeof text, "Progress is %d", progress);
    OutputDebugStringA(text);
}

// --- CLogResPonder --------------------------------------------------------

CLogResPonder::CLogResPonder(const char* path, const char* mode, int32_t threshold,
                             LogFileOpening opening) noexcept
    : m_file(INVALID_HANDLE_VALUE), m_threshold(threshold) {
    // The mode only has to be there; how the file is opened does not follow it.
    if (path == nullptr || mode == nullptr) {
        return;
    }
    // Append rights alone: a file written again keeps every byte it had.
    const bool again = opening == LogFileOpening::AppendToOwnFile;
    const HANDLE file =
        CreateFileA(path, again ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    again ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) {
        return;
    }
    m_file = file;
    DWORD written = 0;
    WriteFile(m_file, kLogFileStartLine, sizeof kLogFileStartLine - 1, &written, nullptr);
}

CLogResPonder::~CLogResPonder() {
    if (m_file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(m_file, kLogFileEndLine, sizeof kLogFileEndLine - 1, &written, nullptr);
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}

void CLogResPonder::OnLog(int32_t level, const char* function, int32_t line,
                          const char* message) noexcept {
    if (level < m_threshold || m_file == INVALID_HANDLE_VALUE) {
        return;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[kLogFileLineBufferSize];
    const size_t length = FormatFileLogLine(text, sizeof text, GetCurrentProcessId(),
                                            GetCurrentThreadId(), now, function, line, message);
    // One write per line keeps lines whole in the file; a failed write is
    // not worth reporting from a diagnostic log.
    DWORD written = 0;
    WriteFile(m_file, text, static_cast<DWORD>(length), &written, nullptr);
}

// --- CMsgBase -------------------------------------------------------------

CMsgBase::~CMsgBase() {
    // Runs at unload, when nobody logs any more: no lock.
    for (IResponder* responder : m_responders) {
        delete responder;
    }
    m_responders.clear();
    m_count = 0;
}

bool CMsgBase::AddResponder(IResponder* responder) noexcept {
    if (responder == nullptr) {
        return false;
    }
    if (ListResponder(responder)) {
        return true;
    }
    // The caller handed the sink over; nobody else will free it.
    delete responder;
    return false;
}

template <typename Call>
void CMsgBase::Deliver(const Call& call) noexcept {
    // Callers log a failure and then read the last error again.
    const DWORD lastError = GetLastError();
    try {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (IResponder* responder : m_responders) {
            try {
                call(responder);
            } catch (...) {
                // One faulty sink must not silence the others.
            }
        }
    } catch (...) {
        // The mutex could not be taken: this delivery is dropped.
    }
    SetLastError(lastError);
}

void CMsgBase::Log(int32_t level, const char* function, int32_t line, const char* format,
                   ...) noexcept {
    va_list args;
    va_start(args, format);
    LogV(level, function, line, format, args);
    va_end(args);
}

void CMsgBase::LogV(int32_t level, const char* function, int32_t line, const char* format,
                    va_list args) noexcept {
    // Formatting needs no lock; only the delivery is serialised.
    char message[kLogMessageBufferSize];
    FormatLogMessage(message, sizeof message, format, args);
    Deliver([&](IResponder* responder) { responder->OnLog(level, function, line, message); });
}

void CMsgBase::Count(const char* name, uint32_t count) noexcept {
    Deliver([&](IResponder* responder) { responder->OnCount(name, count); });
}

void CMsgBase::Progress(int32_t progress) noexcept {
    Deliver([&](IResponder* responder) { responder->OnProgress(progress); });
}

size_t CMsgBase::ResponderCount() const noexcept {
    try {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    } catch (...) {
        return 0;
    }
}

void CMsgBase::RemoveResponders() noexcept {
    std::list<IResponder*> removed;
    try {
        const std::lock_guard<std::mutex> attachLock(m_attachMutex);
        const std::lock_guard<std::mutex> lock(m_mutex);
        removed.swap(m_responders);
        m_count = 0;
        m_attachFiles.clear();
        for (char* created : m_created) {
            created[0] = '\0';
        }
    } catch (...) {
        return;  // the lock could not be taken: keep the sinks
    }
    for (IResponder* responder : removed) {
        delete responder;
    }
}

// --- CMsg -----------------------------------------------------------------

namespace {

// Made when the library loads, on the loading thread, and destroyed with the
// library's other statics at unload. Not a function-local static: on Windows
// the first use of one goes through the C++ runtime's thread registry, which
// records the calling thread (a duplicated handle and an event) and releases
// that record only when the thread ends while the library is loaded, so each
// unload and load would leave one such record behind for every service thread
// that logged first. Nothing logs while the library's statics are made.
CMsg g_instance;

}  // namespace

CMsg* CMsg::GetInstance() noexcept {
    return &g_instance;
}
