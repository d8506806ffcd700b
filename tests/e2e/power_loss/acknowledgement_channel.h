// The child's acknowledgements reach the parent through a pipe: a line goes in
// one write(2) of less than PIPE_BUF bytes, so it arrives whole, and whatever
// the child wrote before it was killed can still be read after its death.
#pragma once

#include <chrono>
#include <string>

namespace powerloss {

class AcknowledgementWriter {
  public:
    explicit AcknowledgementWriter(int fd) : m_fd(fd) {}
    // Writes `line` and a newline. A child that cannot tell the parent what it
    // did must not go on: it ends at once.
    void Say(const std::string& line) const;

  private:
    int m_fd;
};

class AcknowledgementReader {
  public:
    explicit AcknowledgementReader(int fd) : m_fd(fd) {}

    enum class Outcome { Line, End, Timeout };
    // The next whole line (without its newline); End once the writer is gone
    // and every line was read.
    Outcome Next(std::string* line, std::chrono::milliseconds timeout);

  private:
    int m_fd;
    std::string m_pending;
};

}  // namespace powerloss
