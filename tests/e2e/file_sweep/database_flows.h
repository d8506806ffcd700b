// Every flow of the service that touches the template database file, with
// what each slot reports when the file cannot be read or written.
#pragma once

#include <ostream>
#include <vector>

#include "sweep_bench.h"

namespace filesweep {

// The fingers of the flows' users, as the chip sees them when touched.
inline constexpr uint32_t kAliceFinger = 11;
inline constexpr uint32_t kBobFinger = 22;
inline constexpr uint32_t kCarolFinger = 33;

// How a flow uses the file, in this order.
struct FileUse {
    bool queries = false;  // the whole file read by the subject's query of an enrollment's begin
    bool reads = false;    // the whole file read into the image
    bool saves = false;    // the image written to a temporary file and renamed over it
    bool removes = false;  // the file deleted (erase)
};

struct DatabaseFlow {
    const char* name;
    // Leaves `bench` as the flow finds it (a unit up, or none where the run
    // builds it); false when that failed.
    bool (*prepare)(Bench& bench);
    HRESULT (*run)(Bench& bench);
    FileUse use;
    HRESULT cannotRead;          // the slot's answer to a file that cannot be read
    HRESULT cannotWrite;         // and to one that cannot be written
    HRESULT cannotQuery = S_OK;  // the begin's query's to one it cannot read
};

const std::vector<DatabaseFlow>& DatabaseFlows();

// A flow shows as its name in test names and messages.
inline void PrintTo(const DatabaseFlow& flow, std::ostream* out) {
    *out << flow.name;
}

}  // namespace filesweep
