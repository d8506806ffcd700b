// The faults the sweep arms for one driver request: each error class the
// driver may fail a request with, and an answer shorter than the request's.
#pragma once

#include <string>
#include <vector>

#include "sim/simulated_sensor.h"
#include "win32.h"

namespace driversweep {

struct Fault {
    enum class Kind { Error, ShortAnswer };
    Kind kind = Kind::Error;
    DWORD error = 0;  // the Win32 error, for Kind::Error
    DWORD bytes = 0;  // the bytes answered, for Kind::ShortAnswer
    // An overlapped request (the capture, a forwarded control-unit request)
    // fails when it completes, after the driver pended it. Otherwise the driver
    // fails the request at once, inside its dispatch: as on Windows, nothing is
    // then written into the caller's OVERLAPPED and its event is never set.
    bool atCompletion = false;

    std::string Name() const;
};

// The bytes a full answer to the journalled request holds: the output buffer,
// except for the capture, whose answer is the simulator's sample.
DWORD AnswerSize(const qorsim::JournalEntry& request);

// Every fault tried on `request`: the error classes (at dispatch and, for an
// overlapped request, at completion too), an empty answer and one byte short
// of a full one, where those differ from a full answer and from each other.
// `notSupportedToo`: also the two errors of a driver that does not know the
// request (ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION).
std::vector<Fault> FaultsFor(const qorsim::JournalEntry& request, bool notSupportedToo);

// Arms `fault` for the `n`th request from now, which is `request` again; one
// failing at completion is held back a little, so that the adapter waits for it.
void Arm(qorsim::SimulatedSensor& sim, uint32_t n, const qorsim::JournalEntry& request,
         const Fault& fault);

// "IOCTL_VENDOR_ACCEPTSAMPLE" and the like, for failure messages.
std::string RequestName(DWORD code);

}  // namespace driversweep
