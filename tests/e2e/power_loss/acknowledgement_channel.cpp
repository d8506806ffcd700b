/*
 * Passes text lines through a pipe, one write per line on one side and a buffer split at newlines
 * on the other. The reader hands out lines it already holds before it waits for more, so several
 * lines arriving in one read are returned by successive calls.
 */
#include "acknowledgement_channel.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace powerloss {

void AcknowledgementWriter::Say(const std::string& line) const {
    // Leaves room for the newline, so the write is at most PIPE_BUF bytes, the most a pipe takes
    // atomically.
    std::string text = line.substr(0, PIPE_BUF - 1);
    text += '\n';
    ssize_t written = -1;
    do {
        written = write(m_fd, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    if (written != static_cast<ssize_t>(text.size())) {
        _exit(4);
    }
}

AcknowledgementReader::Outcome AcknowledgementReader::Next(std::string* line,
                                                           std::chrono::milliseconds timeout) {
    // Fixed once, so interrupted calls and partial data do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const size_t end = m_pending.find('\n'); end != std::string::npos) {
            *line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return Outcome::Line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready = {m_fd, POLLIN, 0};
        // Clamped because poll takes a negative timeout as no limit.
        const int polled = poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return Outcome::Timeout;
        }
        char buffer[4096];
        const ssize_t got = read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Each line goes in one write, so nothing is left half read.
            m_pending.clear();
            return Outcome::End;
        }
        m_pending.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace powerloss
