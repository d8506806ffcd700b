#include "database_sequences.h"

#include <cstring>

namespace wbiohost {

namespace {

const WINBIO_STORAGE_INTERFACE* Storage(BiometricUnit& unit) {
    return unit.Pipeline()->StorageInterface;
}

constexpr const wchar_t* kConnectString = L"";

}  // namespace

HRESULT CreateDatabase(BiometricUnit& unit, const DatabaseLocation& database) {
    WINBIO_UUID id = database.id;
    WINBIO_UUID format = database.format;
    return Storage(unit)->CreateDatabase(unit.Pipeline(), &id, WINBIO_TYPE_FINGERPRINT, &format,
                                         database.path.c_str(), kConnectString, 0, 0);
}

HRESULT OpenDatabase(BiometricUnit& unit, const DatabaseLocation& database) {
    WINBIO_UUID id = database.id;
    return Storage(unit)->OpenDatabase(unit.Pipeline(), &id, database.path.c_str(), kConnectString);
}

HRESULT CloseDatabase(BiometricUnit& unit) {
    return Storage(unit)->CloseDatabase(unit.Pipeline());
}

HRESULT EraseDatabase(BiometricUnit& unit, const DatabaseLocation& database) {
    const HRESULT created = CreateDatabase(unit, database);
    if (FAILED(created) && created != WINBIO_E_DATABASE_ALREADY_EXISTS) {
        return created;
    }
    WINBIO_UUID id = database.id;
    return Storage(unit)->EraseDatabase(unit.Pipeline(), &id, database.path.c_str(),
                                        kConnectString);
}

EnrollOutcome Enroll(BiometricUnit& unit, const WINBIO_IDENTITY& identity,
                     WINBIO_BIOMETRIC_SUBTYPE subFactor, const EnrollHooks& hooks,
                     const std::vector<uint8_t>& payload) {
    WINBIO_PIPELINE* p = unit.Pipeline();
    const WINBIO_ENGINE_INTERFACE& engine = *p->EngineInterface;
    EnrollOutcome outcome;
    outcome.stage = "EngineAdapterCreateEnrollment";
    outcome.result = engine.CreateEnrollment(p);
    if (FAILED(outcome.result)) {
        return outcome;
    }
    HRESULT progress = WINBIO_I_MORE_DATA;
    for (unsigned capture = 1; progress == WINBIO_I_MORE_DATA; ++capture) {
        if (capture > hooks.maximumCaptures) {
            engine.DiscardEnrollment(p);
            outcome.stage = "enrollment";
            outcome.result = WINBIO_E_BAD_CAPTURE;
            return outcome;
        }
        if (hooks.present) {
            hooks.present(capture);
        }
        const CaptureOutcome sample = unit.Capture(WINBIO_PURPOSE_ENROLL);
        if (sample.result == WINBIO_E_BAD_CAPTURE || sample.result == WINBIO_E_NO_CAPTURE_DATA) {
            continue;  // the service asks for the finger again
        }
        if (FAILED(sample.result)) {
            engine.DiscardEnrollment(p);
            outcome.stage = sample.stage;
            outcome.result = sample.result;
            outcome.rejectDetail = sample.rejectDetail;
            return outcome;
        }
        outcome.stage = "EngineAdapterUpdateEnrollment";
        progress = engine.UpdateEnrollment(p, &outcome.rejectDetail);
        if (FAILED(progress)) {
            engine.DiscardEnrollment(p);
            outcome.result = progress;
            return outcome;
        }
        ++outcome.samples;
        if (hooks.progress) {
            SIZE_T hint = 0;
            // The engine's hint is the number of samples an enrollment takes.
            engine.QuerySampleHint(p, &hint);
            const unsigned left = progress == S_OK || hint <= outcome.samples
                                      ? 0
                                      : static_cast<unsigned>(hint - outcome.samples);
            hooks.progress(outcome.samples, left);
        }
    }

    WINBIO_IDENTITY holder = {};
    WINBIO_BIOMETRIC_SUBTYPE holderFinger = 0;
    BOOLEAN duplicate = FALSE;
    outcome.stage = "EngineAdapterCheckForDuplicate";
    outcome.result = engine.CheckForDuplicate(p, &holder, &holderFinger, &duplicate);
    if (FAILED(outcome.result)) {
        engine.DiscardEnrollment(p);
        return outcome;
    }
    if (duplicate) {
        engine.DiscardEnrollment(p);
        outcome.duplicate = true;
        outcome.duplicateOf = holder;
        outcome.result = WINBIO_E_DUPLICATE_ENROLLMENT;
        return outcome;
    }
    WINBIO_IDENTITY committed = identity;
    std::vector<uint8_t> blob = payload;
    outcome.stage = "EngineAdapterCommitEnrollment";
    outcome.result = engine.CommitEnrollment(p, &committed, subFactor,
                                             blob.empty() ? nullptr : blob.data(), blob.size());
    if (FAILED(outcome.result)) {
        engine.DiscardEnrollment(p);
    }
    return outcome;
}

HRESULT ListRecords(BiometricUnit& unit, std::vector<StoredRecord>* records) {
    WINBIO_PIPELINE* p = unit.Pipeline();
    const WINBIO_STORAGE_INTERFACE& storage = *p->StorageInterface;
    records->clear();
    HRESULT hr = storage.QueryByContent(p, WINBIO_SUBTYPE_ANY, nullptr, 0);
    if (hr == WINBIO_E_DATABASE_NO_RESULTS) {
        return S_OK;
    }
    if (FAILED(hr) || FAILED(hr = storage.FirstRecord(p))) {
        return hr;
    }
    for (;;) {
        WINBIO_STORAGE_RECORD record = {};
        hr = storage.GetCurrentRecord(p, &record);
        if (FAILED(hr)) {
            return hr;
        }
        StoredRecord stored;
        if (record.Identity != nullptr) {
            stored.identity = *record.Identity;
        }
        stored.subFactor = record.SubFactor;
        if (record.PayloadBlob != nullptr) {
            stored.payload.assign(record.PayloadBlob, record.PayloadBlob + record.PayloadBlobSize);
        }
        records->push_back(stored);
        hr = storage.NextRecord(p);
        if (hr == WINBIO_E_DATABASE_NO_MORE_RECORDS) {
            return S_OK;
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
}

HRESULT DeleteRecord(BiometricUnit& unit, const WINBIO_IDENTITY& identity,
                     WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    WINBIO_IDENTITY asked = identity;
    return Storage(unit)->DeleteRecord(unit.Pipeline(), &asked, subFactor);
}

}  // namespace wbiohost
