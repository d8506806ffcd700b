// A private folder for one file test, and helpers to name files in it the way
// Windows callers do (backslashes, wide text).
#pragma once

#include <string>

namespace winplat_test {

class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The POSIX path of `name` (a relative path with '/') inside the folder.
    std::string Posix(const std::string& name) const;
    // The same path written with backslashes, as a Windows caller writes it.
    std::string Windows(const std::string& name) const;
    std::wstring Wide(const std::string& name) const;

  private:
    std::string m_root;
};

void WriteText(const std::string& posixPath, const std::string& text);
std::string ReadText(const std::string& posixPath);
bool Exists(const std::string& posixPath);

}  // namespace winplat_test
