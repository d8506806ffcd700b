/*
 * Mirrors new adapter log lines to stderr from a polling thread for the lifetime of a DebugOutput
 * object. The constructor records the files already in the folder and then starts the thread. A
 * pass compares current file sizes with the offsets already copied and writes out the difference
 * up to the last newline.
 */
#include "debug_output.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "log_files.h"
#include "winplat_host.h"

namespace wbiohost {

namespace fs = std::filesystem;

namespace {

void DebugToStderr(void*, const char* text) {
    std::fputs(text, stderr);
}

}  // namespace

DebugOutput::DebugOutput(std::string logFolder) : m_folder(std::move(logFolder)) {
    for (const auto& file : TakeLogSnapshot(m_folder)) {
        m_earlier.insert(file.first);
    }
    WinplatSetDebugSink(&DebugToStderr, nullptr);
    m_thread = std::thread([this] { Follow(); });
}

DebugOutput::~DebugOutput() {
    m_stop = true;
    m_thread.join();
    // After the join this thread is the sole user of m_offsets, so the final pass needs no lock.
    // It picks up lines written since the last poll.
    CopyNewBytes();
    WinplatSetDebugSink(nullptr, nullptr);
}

void DebugOutput::Follow() {
    while (!m_stop) {
        CopyNewBytes();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void DebugOutput::CopyNewBytes() {
    for (const auto& [name, size] : TakeLogSnapshot(m_folder)) {
        if (m_earlier.count(name) != 0 || !IsAdapterLogName(name)) {
            continue;
        }
        uintmax_t& copied = m_offsets[name];
        if (size <= copied) {
            continue;
        }
        std::ifstream in(fs::path(m_folder) / name, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(copied));
        std::vector<char> bytes(static_cast<size_t>(size - copied));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const auto got = static_cast<size_t>(in.gcount());
        // Only whole lines: the rest is copied once its line is complete.
        size_t whole = got;
        while (whole > 0 && bytes[whole - 1] != '\n') {
            --whole;
        }
        if (whole == 0) {
            continue;
        }
        std::fwrite(bytes.data(), 1, whole, stderr);
        // With 10 new bytes and the last newline at index 6, 7 bytes are written and the other 3
        // are read again on the next pass.
        copied += whole;
    }
    std::fflush(stderr);
}

}  // namespace wbiohost
