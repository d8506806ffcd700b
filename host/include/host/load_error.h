// Why an adapter library could not be loaded or its interface table was refused.
#pragma once

#include <string>

namespace qorhost {

enum class LoadFailure {
    None,
    MissingFile,    // no file at the path
    NotALibrary,    // the loader refused the file (dlerror text in the message)
    MissingExport,  // the library lacks the kind's export
    QueryFailed,    // the export failed or handed out no table
    WrongVersion,   // interface version other than the kind's
    WrongType,      // adapter type other than the kind's
    WrongSize,      // table size other than the kind's
    EmptySlot,      // an operation slot is null
};

struct LoadError {
    LoadFailure failure = LoadFailure::None;
    std::string message;  // a sentence for a person, naming the library and the fault

    explicit operator bool() const { return failure != LoadFailure::None; }
};

}  // namespace qorhost
