// The smoke program's checks: one line per check, and a closing count.
#pragma once

#include <cstdio>

#include "win32.h"

class SmokeTally {
  public:
    // Records one check; prints "ok" or "FAIL" with what was checked.
    bool Expect(bool passed, const char* adapter, const char* what) {
        std::printf("%s - %s: %s\n", passed ? "ok  " : "FAIL", adapter, what);
        ++(passed ? m_passed : m_failed);
        return passed;
    }

    bool ExpectHr(HRESULT actual, HRESULT expected, const char* adapter, const char* what) {
        const bool passed = actual == expected;
        std::printf("%s - %s: %s (hr 0x%08lx, expected 0x%08lx)\n", passed ? "ok  " : "FAIL",
                    adapter, what, static_cast<unsigned long>(actual),
                    static_cast<unsigned long>(expected));
        ++(passed ? m_passed : m_failed);
        return passed;
    }

    // Prints "N passed, M failed" and gives the program's exit code.
    int Close() const {
        std::printf("%u passed, %u failed\n", m_passed, m_failed);
        std::fflush(stdout);
        return m_failed == 0 && m_passed > 0 ? 0 : 1;
    }

  private:
    unsigned m_passed = 0;
    unsigned m_failed = 0;
};
