/*
 * Turns an HRESULT into its symbolic name, a plain explanation and a hexadecimal code for display.
 * One constant table holds the names and meanings, and the lookups go through Find. A code outside
 * the table is still printable: its name is null, its meaning depends only on success or failure,
 * and its number is shown as usual.
 */
#include "result_names.h"

#include <cstdio>

#include "wbf.h"

namespace wbiohost {

namespace {

// Both texts are string literals, so the pointers handed out by the lookups stay valid for the
// whole run.
struct NamedResult {
    HRESULT code;
    const char* name;
    const char* meaning;  // in plain words
};

// Searched from the top, so a code listed twice would only ever show its first entry. A new code
// needs just a line here, though a long name also has to fit the buffer in DescribeResult.
constexpr NamedResult kNames[] = {
    {S_OK, "S_OK", "done"},
    {S_FALSE, "S_FALSE", "done, with nothing to do"},
    {WINBIO_I_MORE_DATA, "WINBIO_I_MORE_DATA", "more samples are needed"},
    {WINBIO_E_UNKNOWN_ID, "WINBIO_E_UNKNOWN_ID", "the finger belongs to nobody enrolled"},
    {WINBIO_E_CANCELED, "WINBIO_E_CANCELED", "the operation was cancelled"},
    {WINBIO_E_NO_MATCH, "WINBIO_E_NO_MATCH", "the finger does not match"},
    {WINBIO_E_BAD_CAPTURE, "WINBIO_E_BAD_CAPTURE",
     "the sensor could not read the finger; try again"},
    {WINBIO_E_UNSUPPORTED_DATA_FORMAT, "WINBIO_E_UNSUPPORTED_DATA_FORMAT",
     "the sample is in a format the engine does not take"},
    {WINBIO_E_INVALID_DEVICE_STATE, "WINBIO_E_INVALID_DEVICE_STATE",
     "the adapter is not in a state for this operation"},
    {WINBIO_E_DATABASE_CANT_CREATE, "WINBIO_E_DATABASE_CANT_CREATE",
     "the template database cannot be created"},
    {WINBIO_E_DATABASE_CANT_ERASE, "WINBIO_E_DATABASE_CANT_ERASE",
     "the template database file cannot be removed"},
    {WINBIO_E_DATABASE_CANT_FIND, "WINBIO_E_DATABASE_CANT_FIND",
     "the template database is not there"},
    {WINBIO_E_DATABASE_ALREADY_EXISTS, "WINBIO_E_DATABASE_ALREADY_EXISTS",
     "the template database already exists"},
    {WINBIO_E_DATABASE_FULL, "WINBIO_E_DATABASE_FULL", "no template slot is free"},
    {WINBIO_E_DATABASE_CORRUPTED, "WINBIO_E_DATABASE_CORRUPTED",
     "the template database is damaged"},
    {WINBIO_E_DATABASE_NO_SUCH_RECORD, "WINBIO_E_DATABASE_NO_SUCH_RECORD", "no such record"},
    {WINBIO_E_DUPLICATE_ENROLLMENT, "WINBIO_E_DUPLICATE_ENROLLMENT",
     "this finger is already enrolled"},
    {WINBIO_E_DATABASE_READ_ERROR, "WINBIO_E_DATABASE_READ_ERROR",
     "the template database cannot be read"},
    {WINBIO_E_DATABASE_NO_RESULTS, "WINBIO_E_DATABASE_NO_RESULTS", "no record matches"},
    {WINBIO_E_DATABASE_NO_MORE_RECORDS, "WINBIO_E_DATABASE_NO_MORE_RECORDS", "no more records"},
    {WINBIO_E_DATABASE_BAD_INDEX_VECTOR, "WINBIO_E_DATABASE_BAD_INDEX_VECTOR",
     "the record's index vector does not fit the database"},
    {WINBIO_E_NO_CAPTURE_DATA, "WINBIO_E_NO_CAPTURE_DATA", "the sensor returned no capture"},
    {WINBIO_E_INVALID_SENSOR_MODE, "WINBIO_E_INVALID_SENSOR_MODE",
     "the sensor is in the wrong mode"},
    {WINBIO_E_DEVICE_FAILURE, "WINBIO_E_DEVICE_FAILURE", "the sensor or its driver failed"},
    {E_NOTIMPL, "E_NOTIMPL", "not supported"},
    {E_POINTER, "E_POINTER", "a required pointer was missing"},
    {E_FAIL, "E_FAIL", "failed"},
    {E_UNEXPECTED, "E_UNEXPECTED", "unexpected failure"},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "access denied"},
    {E_HANDLE, "E_HANDLE", "invalid handle"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "out of memory"},
    {E_INVALIDARG, "E_INVALIDARG", "an argument was refused"},
    {HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_AVAILABLE),
     "HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_AVAILABLE)", "the sensor is not available"},
};

// A linear search is enough for a table this small. Returns null when the code is not listed.
const NamedResult* Find(HRESULT hr) {
    for (const NamedResult& entry : kNames) {
        if (entry.code == hr) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// Callers have to handle null, which means the code is unknown; ResultMeaning, by contrast,
// returns text for every code.
const char* ResultName(HRESULT hr) {
    const NamedResult* entry = Find(hr);
    return entry != nullptr ? entry->name : nullptr;
}

const char* ResultMeaning(HRESULT hr) {
    const NamedResult* entry = Find(hr);
    if (entry != nullptr) {
        return entry->meaning;
    }
    // SUCCEEDED tests the sign: zero and positive codes are successes, negative ones failures.
    return SUCCEEDED(hr) ? "succeeded" : "failed with a code this program does not know";
}

std::string ResultCode(HRESULT hr) {
    char text[16];
    // HRESULT is signed while %X expects an unsigned value, hence the cast. E_FAIL gives
    // "0x80004005" and S_FALSE "0x00000001": ten characters and the terminator, well within 16.
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string DescribeResult(HRESULT hr) {
    const char* name = ResultName(hr);
    // The longest name in the table, the HRESULT_FROM_WIN32 one, has 46 characters. The code in
    // brackets adds 13 and the terminator 1, so 60 of the 96 bytes are used. A longer name would
    // be cut by snprintf, not written past the end.
    char text[96];
    std::snprintf(text, sizeof(text), "%s (0x%08X)", name != nullptr ? name : "HRESULT",
                  static_cast<unsigned>(hr));
    return text;
}

}  // namespace wbiohost
