// Common ground of the engine tests: the engine's interface table, a pipeline
// over a scripted driver, a recording storage table, a log reader, and
// builders for identities and chip answers.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine_context.h"
#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"
#include "log_reader.h"
#include "recording_storage.h"
#include "scripted_driver.h"
#include "wbf.h"

extern "C" HRESULT WbioQueryEngineInterface(PWINBIO_ENGINE_INTERFACE* EngineInterface);

namespace enginetest {

// A reject detail the slot under test must leave as the caller set it.
inline constexpr WINBIO_REJECT_DETAIL kUntouched = 0xDEADBEEF;

using Bytes = std::vector<uint8_t>;
using IdentityField = std::array<uint8_t, kIdentityValueSize>;

// Bytes 1, 2, 3, ... starting at `first`.
IdentityField Counting(uint8_t first, size_t count = kIdentityValueSize);

WINBIO_IDENTITY SidIdentity(ULONG size, uint8_t first = 0x10);
// A well-formed account SID of `size` bytes (8 + 4n, n up to 15): revision 1 and
// n, then the bytes first + 2, first + 3, ... as SidIdentity has them there.
// The commit takes only such SIDs, of at most 28 bytes.
WINBIO_IDENTITY AccountSid(ULONG size, uint8_t first = 0x10);
// Its bytes, then zeros: the identity field the chip keeps for it.
IdentityField AccountSidField(ULONG size, uint8_t first = 0x10);
WINBIO_IDENTITY SecureIdentity(uint8_t first = 0x40);
WINBIO_IDENTITY GuidIdentity(const GUID& guid);
WINBIO_IDENTITY WildcardIdentity();

// 34-byte match answer (IDENTIFYFEATURE, CHECKFORDUPLICATE).
Bytes MatchAnswerBytes(uint8_t status, uint8_t subFactor, const IdentityField& identity);
// 66-byte IDENTIFYAUTH answer.
Bytes AuthAnswerBytes(uint8_t status, uint8_t subFactor, const IdentityField& secureId,
                      const IdentityField& authentication);

// One template-table entry (35 or 52 bytes).
Bytes TemplateEntry(bool hostForm, bool inUse, uint8_t subFactor, const IdentityField& identity,
                    const std::array<uint8_t, kHostUuidSize>& host = {});
Bytes EmptyTable(size_t fingers, bool hostForm);

class EngineFixture : public ::testing::Test {
  protected:
    EngineFixture();
    ~EngineFixture() override;

    HRESULT Attach();
    WINIBIO_ENGINE_CONTEXT* Context() const { return pipeline.EngineContext; }
    void AnswerEnrollNum(uint8_t enrollCount, uint8_t fingers, uint8_t hostFlag);
    // A chip with room that begins, checks and commits enrollments without fuss
    // and whose template table is empty.
    void ScriptHealthyChip();

    ScriptedDriver driver;
    RecordingStorage storage;
    WINBIO_PIPELINE pipeline = {};
    const WINBIO_ENGINE_INTERFACE* engine = nullptr;
    WINBIO_PIPELINE scratch = {};  // attached for the test's life: its log file
    bool scratchAttached = false;
    LogReader log;
};

}  // namespace enginetest
