// list, delete, erase and db dump: the template database.
#include "command_support.h"
#include "confirmation.h"
#include "commands.h"
#include "database_dump.h"
#include "demo_cast.h"
#include "finger_signature.h"
#include "identity_text.h"

namespace wbiohost {

int RunList(const CommandOptions& options, Reporter& reporter) {
    std::unique_ptr<Session> session = StartSession(options, reporter, DatabaseUse::Open);
    if (!session) {
        return kExitError;
    }
    const qorservice::RecordsOutcome listedRecords = session->Service().ListRecords();
    const HRESULT listed = listedRecords.result;
    const std::vector<qorservice::StoredRecord>& records = listedRecords.records;
    for (const qorservice::StoredRecord& record : records) {
        Fields fields = IdentityFields(record.identity, record.subFactor);
        fields["payload"] = HexText(record.payload.data(), record.payload.size());
        reporter.Item("record",
                      "record: " + DescribeIdentity(record.identity) + ", " +
                          FingerName(record.subFactor) + " (" + std::to_string(record.subFactor) +
                          ")",
                      fields);
    }
    reporter.Result("list", "QueryByContent, FirstRecord, GetCurrentRecord, NextRecord", listed,
                    {{"records", records.size()}});
    return FinishSession(*session, reporter, ExitStatusOf(listed));
}

int RunDelete(const CommandOptions& options, Reporter& reporter) {
    WINBIO_IDENTITY user;
    if (!UserOf(options, reporter, &user)) {
        return kExitError;
    }
    if (options.finger == 0 && !options.allFingers) {
        reporter.Error("say which record: --finger N, or --all for every finger of the user");
        return kExitError;
    }
    if (options.allFingers) {
        if (const std::optional<int> status =
                Unconfirmed(options, reporter, "delete --all",
                            "every finger of " + options.user +
                                ": the records and their templates on the chip")) {
            return *status;
        }
    }
    std::unique_ptr<Session> session = StartSession(options, reporter, DatabaseUse::Open);
    if (!session) {
        return kExitError;
    }
    const WINBIO_IDENTITY identity = options.authenticated ? SecureIdentityOf(user) : user;
    const WINBIO_BIOMETRIC_SUBTYPE subFactor =
        options.allFingers ? WINBIO_SUBTYPE_ANY
                           : static_cast<WINBIO_BIOMETRIC_SUBTYPE>(options.finger);
    // The storage says only whether something went: the count is the user's
    // records before the call less those still there after it.
    const auto recordsOfUser = [&] {
        size_t count = 0;
        for (const qorservice::StoredRecord& record : session->Service().ListRecords().records) {
            count += demo::SameIdentity(record.identity, identity) ? 1 : 0;
        }
        return count;
    };
    const size_t before = options.allFingers ? recordsOfUser() : 0;
    const HRESULT deleted = session->Service().DeleteTemplate(identity, subFactor);
    Fields fields = IdentityFields(identity, subFactor);
    if (options.allFingers) {
        const size_t after = recordsOfUser();
        fields["records deleted"] = before > after ? before - after : 0;
    }
    reporter.Result("delete", "DeleteRecord", deleted, fields);
    return FinishSession(*session, reporter, ExitStatusOf(deleted));
}

int RunErase(const CommandOptions& options, Reporter& reporter) {
    if (const std::optional<int> status =
            Unconfirmed(options, reporter, "erase",
                        "every record of the template database and this host's templates on "
                        "the chip")) {
        return *status;
    }
    std::unique_ptr<Session> session = StartSession(options, reporter, DatabaseUse::Erase);
    if (!session) {
        return kExitError;
    }
    const HRESULT erased = session->Service().EraseDatabase();
    // What the chip holds after the call, not what a successful erase would leave.
    const size_t left = session->HostTemplatesOnChip();
    const std::string chip = left == 0
                                 ? "no template of this host left; other hosts' kept"
                                 : std::to_string(left) + " template" + (left == 1 ? "" : "s") +
                                       " of this host still on the chip";
    reporter.Result("erase", "EraseDatabase", erased,
                    {{"database", session->Paths().databaseFile}, {"chip", chip}});
    return FinishSession(*session, reporter, ExitStatusOf(erased));
}

int RunDatabaseCreate(const CommandOptions& options, Reporter& reporter) {
    if (const std::optional<int> status =
            Unconfirmed(options, reporter, "db create",
                        "this host's templates on the chip (a new database has no record of "
                        "them)")) {
        return *status;
    }
    std::unique_ptr<Session> session = StartSession(options, reporter, DatabaseUse::Create);
    if (!session) {
        return kExitError;
    }
    reporter.Result("db create", "OpenDatabase, CreateDatabase", S_OK,
                    {{"database", session->Paths().databaseFile},
                     {"chip", "this host's templates deleted; other hosts' kept"}});
    return FinishSession(*session, reporter, kExitSuccess);
}

int RunDatabaseRecover(const CommandOptions& options, Reporter& reporter) {
    if (const std::optional<int> status =
            Unconfirmed(options, reporter, "db recover",
                        "this host's templates on the chip (the damaged database is kept aside "
                        "and a new one, with no record of them, made)")) {
        return *status;
    }
    std::unique_ptr<Session> session = StartSession(options, reporter, DatabaseUse::Recover);
    if (!session) {
        return kExitError;
    }
    // The chip templates the new database's creation deleted are said as the
    // reconciliation's removals, one line each.
    reporter.Result("db recover", "OpenDatabase, CreateDatabase", S_OK,
                    {{"damaged database kept as", session->DamagedAside()},
                     {"database", session->Paths().databaseFile},
                     {"chip", "this host's templates deleted (listed below); other hosts' kept"}});
    return FinishSession(*session, reporter, kExitSuccess);
}

int RunDatabaseDump(const CommandOptions& options, Reporter& reporter) {
    ClaimedState claimed;
    // A reference into claimed, which is still unfilled here: the paths become usable once
    // ClaimState has succeeded.
    const SessionPaths& paths = claimed.paths;
    std::string error;
    std::vector<DumpedSlot> slots;
    // The order matters. DumpDatabase is evaluated only after a successful claim, which supplies
    // the file's path. Both write to the same error, so one report serves either failure. No
    // session is started for a dump.
    if (!ClaimState(options, reporter, &claimed, &error) ||
        !DumpDatabase(paths.databaseFile, &slots, &error)) {
        reporter.Error(error);
        return kExitError;
    }
    reporter.Note("Template database " + paths.databaseFile + ": " + std::to_string(slots.size()) +
                  " slots of 124 bytes");
    for (const DumpedSlot& slot : slots) {
        Fields fields = {{"slot", slot.number}, {"in use", slot.inUse == 1}};
        std::string text = "slot " + std::to_string(slot.number) + ": ";
        // A slot counts as free only if its in-use byte is 0 and all its other bytes are 0 too.
        // One with a 0 there but data left behind it is decoded in full, so that the leftovers can
        // be seen.
        if (slot.inUse == 0 && slot.allZero) {
            reporter.Item("database slot", text + "free", fields);
            continue;
        }
        // Reached for values above 1 and also for 0 with leftover data, which reads 'in-use byte 0
        // (neither used nor free)'. The raw byte gets a field of its own because the 'in use'
        // field is false for all of these.
        if (slot.inUse != 1) {
            text += "in-use byte " + std::to_string(slot.inUse) + " (neither used nor free), ";
            fields["in use byte"] = slot.inUse;
        }
        fields["identity"] = Shown(slot.identity, slot.identityObject);
        fields["finger"] = slot.subFactor;
        fields["account"] = Shown(slot.accountSid, slot.accountObject);
        fields["index vector"] = slot.indexVector;
        fields["template blob"] = HexText(slot.templateBlob.data(), slot.templateBlob.size());
        fields["payload blob"] = HexText(slot.payloadBlob.data(), slot.payloadBlob.size());
        text += slot.identity + ", " + FingerName(slot.subFactor) + " (" +
                std::to_string(slot.subFactor) + ")";
        // Both texts are produced by the same SID formatting when the identity is a SID, so equal
        // text means the same account and is not repeated. The 'account' field is set regardless
        // of this.
        if (!slot.accountSid.empty() && slot.accountSid != slot.identity) {
            text += ", account " + slot.accountSid;
        }
        // The two blob sizes are template first, then payload: 'blobs 20/0 bytes' is a full
        // template blob with no payload.
        text += ", " + std::to_string(slot.indexVector.size()) + " index elements, blobs " +
                std::to_string(slot.templateBlob.size()) + "/" +
                std::to_string(slot.payloadBlob.size()) + " bytes";
        reporter.Item("database slot", text, fields);
    }
    return kExitSuccess;
}

}  // namespace wbiohost
