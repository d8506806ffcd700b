// The message of a log call. A first pass checks that every conversion in the
// format is one of the simple ones; only then are the arguments read here.
// Otherwise, or for a null %s (whose text is the C runtime's to choose),
// vsnprintf formats the whole message from a copy of the arguments taken
// before any was read.
#include "foundation/log_message.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool IsSimpleConversion(char conversion) {
    return conversion == 's' || conversion == 'd' || conversion == 'u' || conversion == 'x' ||
           conversion == '%';
}

// True when every '%' of `format` starts "%s", "%d", "%u", "%x", "%#x" or "%%".
bool HasOnlySimpleConversions(const char* format) {
    for (const char* c = format; *c != '\0'; ++c) {
        if (*c != '%') {
            continue;
        }
        ++c;
        if (*c == '#' && c[1] == 'x') {
            ++c;
        }
        if (!IsSimpleConversion(*c)) {
            return false;
        }
    }
    return true;
}

// Appends to a buffer, cutting what does not fit before the terminating zero.
class MessageWriter {
  public:
    MessageWriter(char* buffer, size_t size) : m_buffer(buffer), m_room(size - 1) {}

    void Char(char c) {
        if (m_length < m_room) {
            m_buffer[m_length++] = c;
        }
    }
    void Text(const char* text) {
        for (; *text != '\0' && m_length < m_room; ++text) {
            m_buffer[m_length++] = *text;
        }
    }
    void Number(uint64_t value, unsigned base, const char* prefix) {
        static constexpr char kDigits[] = "0123456789abcdef";
        char digits[24];
        int count = 0;
        do {
            digits[count++] = kDigits[value % base];
            value /= base;
        } while (value != 0);
        Text(prefix);
        while (count > 0) {
            Char(digits[--count]);
        }
    }
    size_t Finish() {
        m_buffer[m_length] = '\0';
        return m_length;
    }

  private:
    char* m_buffer;
    size_t m_room;
    size_t m_length = 0;
};

// Formats a format that HasOnlySimpleConversions accepted. False, with the
// arguments partly read, when a %s argument is null.
bool FormatSimple(MessageWriter& out, const char* format, va_list args) {
    for (const char* c = format; *c != '\0'; ++c) {
        if (*c != '%') {
            out.Char(*c);
            continue;
        }
        switch (*++c) {
            case '%':
                out.Char('%');
                break;
            case 's': {
                const char* text = va_arg(args, const char*);
                if (text == nullptr) {
                    return false;
                }
                out.Text(text);
                break;
            }
            case 'd': {
                const int value = va_arg(args, int);
                if (value < 0) {
                    out.Char('-');
                }
                out.Number(value < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(value))
                                     : static_cast<uint64_t>(value),
                           10, "");
                break;
            }
            case 'u':
                out.Number(va_arg(args, unsigned), 10, "");
                break;
            case 'x':
                out.Number(va_arg(args, unsigned), 16, "");
                break;
            default: {  // "#x": the prefix only for a value other than 0
                const unsigned value = va_arg(args, unsigned);
                out.Number(value, 16, value != 0 ? "0x" : "");
                ++c;
                break;
            }
        }
    }
    return true;
}

size_t FormatWithRuntime(char* buffer, size_t size, const char* format, va_list args) {
    const int written = vsnprintf(buffer, size, format, args);
    // Some runtimes leave a cut message without its zero. A conversion that
    // fails (a wide text that has no multibyte form) keeps what came before it.
    buffer[size - 1] = '\0';
    if (written < 0) {
        return strlen(buffer);
    }
    return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

}  // namespace

size_t FormatLogMessage(char* buffer, size_t size, const char* format, va_list args) noexcept {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    if (format == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    if (HasOnlySimpleConversions(format)) {
        va_list simpleArgs;
        va_copy(simpleArgs, args);
        MessageWriter out(buffer, size);
        const bool done = FormatSimple(out, format, simpleArgs);
        va_end(simpleArgs);
        if (done) {
            return out.Finish();
        }
    }
    return FormatWithRuntime(buffer, size, format, args);
}
