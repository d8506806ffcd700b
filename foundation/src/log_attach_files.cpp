// The file sinks of Attach calls: each one is listed while a unit that opened
// it is attached and closed (with its end line) when the last such unit goes,
// so the sinks, open files and cost of a line follow the units attached now,
// not every Attach the process has made.
#include <cstring>
#include <new>

#include "foundation/log.h"

bool CMsgBase::ListResponder(IResponder* responder) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_responders.push_back(responder);
        ++m_count;
        return true;
    } catch (...) {
        return false;
    }
}

bool CMsgBase::UnlistResponder(IResponder* responder) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_responders.begin(); it != m_responders.end(); ++it) {
            if (*it == responder) {
                m_responders.erase(it);
                --m_count;
                return true;
            }
        }
    } catch (...) {
        // The mutex could not be taken: the sink stays listed.
    }
    return false;
}

bool CMsgBase::CreatedEarlier(const char* path) const noexcept {
    for (const char* created : m_created) {
        if (created[0] != '\0' && strcmp(created, path) == 0) {
            return true;
        }
    }
    return false;
}

void CMsgBase::RememberCreated(const char* path) noexcept {
    char* slot = m_created[m_nextCreated];
    strncpy(slot, path, kLogPathBufferSize - 1);
    slot[kLogPathBufferSize - 1] = '\0';
    m_nextCreated = (m_nextCreated + 1) % kRememberedFiles;
}

// A new file at `path`; or, when the name is taken by a file this library
// created and has closed since, that file again; or a silent sink.
IResponder* CMsgBase::NewAttachSink(const char* path) noexcept {
    auto* sink = new (std::nothrow) CLogResPonder(path, "a+", 0);
    if (sink == nullptr || path == nullptr) {
        return sink;
    }
    if (sink->HasFile()) {
        RememberCreated(path);
        return sink;
    }
    if (!CreatedEarlier(path)) {
        return sink;
    }
    auto* again = new (std::nothrow) CLogResPonder(path, "a+", 0, LogFileOpening::AppendToOwnFile);
    if (again == nullptr) {
        return sink;
    }
    delete sink;
    return again;
}

uint64_t CMsgBase::OpenAttachFile(const char* path) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(m_attachMutex);
        if (path != nullptr) {
            for (AttachFile& file : m_attachFiles) {
                if (strcmp(file.path, path) == 0) {
                    ++file.holders;
                    return file.ticket;
                }
            }
        }
        m_attachFiles.emplace_back();
        AttachFile& file = m_attachFiles.back();
        file.sink = NewAttachSink(path);
        if (file.sink == nullptr || !ListResponder(file.sink)) {
            delete file.sink;
            m_attachFiles.pop_back();
            return 0;
        }
        if (path != nullptr) {
            strncpy(file.path, path, sizeof file.path - 1);
        }
        file.ticket = ++m_lastTicket;
        file.holders = 1;
        return file.ticket;
    } catch (...) {
        return 0;  // no memory for the entry: this Attach logs nowhere
    }
}

void CMsgBase::CloseAttachFile(uint64_t ticket) noexcept {
    if (ticket == 0) {
        return;
    }
    try {
        const std::lock_guard<std::mutex> lock(m_attachMutex);
        for (auto it = m_attachFiles.begin(); it != m_attachFiles.end(); ++it) {
            if (it->ticket != ticket) {
                continue;
            }
            if (--it->holders == 0) {
                // A sink still listed is the logger's to delete at unload.
                if (UnlistResponder(it->sink)) {
                    delete it->sink;  // no delivery reaches it any more: writes the end line
                }
                m_attachFiles.erase(it);
            }
            return;
        }
    } catch (...) {
        // The mutex could not be taken: the file stays open until unload.
    }
}
