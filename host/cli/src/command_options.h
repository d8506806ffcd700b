// Everything the command line can say, filled by the parser and read by the
// commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wbiohost {

inline constexpr unsigned kDefaultWaitSeconds = 30;

struct CommandOptions {
    // Session.
    std::string stateFolder;    // empty: the default under the user's data folder
    std::string libraryFolder;  // empty: <bin>/../lib
    std::string databasePath;   // empty: <state>/templates.db
    std::string databaseId;     // empty: the default id
    bool json = false;
    bool debug = false;
    unsigned waitSeconds = kDefaultWaitSeconds;  // for another command holding the state folder

    // The finger presented to the sensor.
    std::optional<uint32_t> fingerSignature;
    bool unknownFinger = false;
    bool badCapture = false;

    // Command arguments.
    std::string user;     // an account SID in text form
    unsigned finger = 0;  // 1..10, 0 when not given
    bool authenticated = false;
    bool allFingers = false;
    bool keepLogs = false;       // demo: its temporary log folder stays
    bool yes = false;            // a destructive command goes on without asking
    std::string controlRequest;  // version, image-size, enroll-pipe, ...
    std::string firmwareFile;
    std::string powerEvent;  // suspend, resume, power-status
    bool reset = false;
    unsigned logLines = 10;
    std::optional<unsigned> logKeep;  // log --keep N: log files kept per adapter

    // device create and chip seed.
    unsigned slots = 10;
    unsigned enrollCount = 13;
    bool hostUuidFlag = false;
    std::string hostUuid;
};

}  // namespace wbiohost
