// A file handle from CreateFileA: an open descriptor, closed with the last
// reference so a write in progress on another thread finishes first.
#pragma once

#include <unistd.h>

#include "handle_table.h"

namespace winplat {

class FileObject : public HandleObject {
  public:
    static constexpr HandleKind kKind = HandleKind::File;

    FileObject(int descriptor, bool writable)
        : HandleObject(kKind), m_descriptor(descriptor), m_writable(writable) {}
    ~FileObject() override { ::close(m_descriptor); }

    int Descriptor() const { return m_descriptor; }
    bool Writable() const { return m_writable; }

  private:
    const int m_descriptor;
    const bool m_writable;
};

}  // namespace winplat
