// A file handle from CreateFileA/CreateFileW: an open descriptor, closed with
// the last reference so a read or write in progress on another thread finishes
// first. It keeps the absolute path it was opened with, for the fault scope,
// and its place among the file's open handles, given up when the handle closes.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>

#include "handle_table.h"
#include "open_files.h"

namespace winplat {

class FileObject : public HandleObject {
  public:
    static constexpr HandleKind kKind = HandleKind::File;

    FileObject(int descriptor, bool readable, bool writable, std::string path, ShareClaim claim)
        : HandleObject(kKind),
          m_descriptor(descriptor),
          m_readable(readable),
          m_writable(writable),
          m_path(std::move(path)),
          m_claim(std::move(claim)) {}
    ~FileObject() override { ::close(m_descriptor); }
    // As on Windows, the file's sharing (and a pending delete) ends with the
    // handle, even while a read or write on another thread still runs.
    void OnClose() override { m_claim.Release(); }

    int Descriptor() const { return m_descriptor; }
    bool Readable() const { return m_readable; }
    bool Writable() const { return m_writable; }
    const std::string& Path() const { return m_path; }

  private:
    const int m_descriptor;
    const bool m_readable;
    const bool m_writable;
    const std::string m_path;
    ShareClaim m_claim;
};

}  // namespace winplat
