// The control-unit slots: which codes each accepts, what reaches the driver,
// and the outputs cleared and filled.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// One row of the test. The defaults describe an attached pipeline, a 16-byte receive buffer and a
// call that succeeds with zeroed outputs, so a row names only what differs. A set answer has two
// uses: it scripts the driver, and it tells the test to expect exactly one request. Without it the
// test expects none.
struct ControlCase {
    std::string name;
    bool privileged;
    ULONG code;
    bool attached = true;
    SIZE_T receiveSize = 16;
    std::optional<DriverAnswer> answer;  // the driver's answer, when the request is sent
    HRESULT expected = S_OK;
    SIZE_T received = 0;
    ULONG operationStatus = 0;
    std::string logLine;
};

// gtest names a case by its name rather than by its bytes.
void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds three rows for each of the three known codes, then seven single rows for refusals,
// cancellation and empty buffers, sixteen in all.
std::vector<ControlCase> ControlCases() {
    std::vector<ControlCase> cases;
    // The name goes into the gtest case name, while the word is what the slot prints in its
    // failure line. They differ, as in DownloadFw and FwDownload.
    const struct {
        const char* name;
        ULONG code;
        const char* word;
    } known[] = {{"IdentifyTime", IOCTL_VENDOR_GETIDENTIFYTIME, "GetIdentifyTime"},
                 {"VerifyTime", IOCTL_VENDOR_GETVERIFYTIME, "GetVerifyTime"},
                 {"DownloadFw", IOCTL_VENDOR_DOWNLOADFW, "FwDownload"}};
    for (const auto& k : known) {
        const std::string name = k.name;
        // Unprivileged: accepted, nothing sent, no context needed.
        cases.push_back(
            {.name = "Plain" + name, .privileged = false, .code = k.code, .attached = false});
        // The driver returns four bytes into a 16-byte buffer, so received must be 4 and not the
        // buffer size.
        cases.push_back({.name = "Privileged" + name,
                         .privileged = true,
                         .code = k.code,
                         .answer = DriverAnswer{.bytes = {0x78, 0x00, 0x00, 0x00}},
                         .received = 4,
                         .logLine = std::string("IOCTL_VENDOR_") +
                                    (k.code == IOCTL_VENDOR_GETIDENTIFYTIME ? "GETIDENTIFYTIME"
                                     : k.code == IOCTL_VENDOR_GETVERIFYTIME ? "GETVERIFYTIME"
                                                                            : "DOWNLOADFW")});
        // A failed request keeps the raw driver error in operationStatus while the slot returns
        // the mapped HRESULT. The received count stays at its default of 0.
        cases.push_back({.name = "Privileged" + name + "Fails",
                         .privileged = true,
                         .code = k.code,
                         .answer = DriverAnswer{.error = ERROR_GEN_FAILURE},
                         .expected = WINBIO_E_DEVICE_FAILURE,
                         .operationStatus = ERROR_GEN_FAILURE,
                         .logLine = std::string(k.word) + " IoControl fail. LastErr:31"});
    }
    // The sizes in the log line come from the test body and the defaults: 4 bytes sent and 16
    // (0x10) to receive. The plain slot prints no space after its colons, but the privileged slot
    // does, so the two expected lines cannot be shared.
    cases.push_back({.name = "PlainForeignCode",
                     .privileged = false,
                     .code = IOCTL_VENDOR_ACCEPTSAMPLE,
                     .expected = E_INVALIDARG,
                     .logLine = "ControlCode:0x442054 SendBufferSize:0x4 ReceiveBufferSize:0x10"});
    cases.push_back(
        {.name = "PrivilegedForeignCode",
         .privileged = true,
         .code = IOCTL_VENDOR_ACCEPTSAMPLE,
         .expected = E_INVALIDARG,
         .logLine = "ControlCode: 0x442054 SendBufferSize: 0x4 ReceiveBufferSize: 0x10"});
    // Both the context and the code are bad here. The state error shows that the context is tested
    // first; the other order would give E_INVALIDARG.
    cases.push_back({.name = "PrivilegedNoContextBeforeCode",
                     .privileged = true,
                     .code = IOCTL_VENDOR_ACCEPTSAMPLE,
                     .attached = false,
                     .expected = WINBIO_E_INVALID_DEVICE_STATE});
    // With an accepted code the missing context is the only reason left to refuse. The plain slot
    // takes the same code without a context.
    cases.push_back({.name = "PrivilegedNoContext",
                     .privileged = true,
                     .code = IOCTL_VENDOR_GETVERIFYTIME,
                     .attached = false,
                     .expected = WINBIO_E_INVALID_DEVICE_STATE});
    // An abort maps to WINBIO_E_CANCELED, unlike the general failure above, which maps to
    // WINBIO_E_DEVICE_FAILURE.
    cases.push_back({.name = "PrivilegedCancelledAtOnce",
                     .privileged = true,
                     .code = IOCTL_VENDOR_GETVERIFYTIME,
                     .answer = DriverAnswer{.error = ERROR_OPERATION_ABORTED},
                     .expected = WINBIO_E_CANCELED,
                     .operationStatus = ERROR_OPERATION_ABORTED});
    // An empty receive buffer has no first byte to clear; the caller's sizes still go through.
    cases.push_back({.name = "PlainEmptyReceiveBuffer",
                     .privileged = false,
                     .code = IOCTL_VENDOR_GETVERIFYTIME,
                     .receiveSize = 0});
    // The empty DriverAnswer still sets the optional, so the test expects one request, with an
    // output size of 0.
    cases.push_back({.name = "PrivilegedEmptyReceiveBuffer",
                     .privileged = true,
                     .code = IOCTL_VENDOR_DOWNLOADFW,
                     .receiveSize = 0,
                     .answer = DriverAnswer{}});
    return cases;
}

class ControlUnits : public EngineFixture, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlUnits, AcceptForwardAndReport) {
    const ControlCase& c = GetParam();
    // Without this call pipeline.EngineContext stays null, which is what the rows without a
    // context need.
    if (c.attached) {
        ASSERT_EQ(Attach(), S_OK);
    }
    if (c.answer) {
        driver.Answer(c.code, *c.answer);
    }
    // Drops whatever Attach sent, so that the count below covers the slot's own requests.
    driver.ClearRequests();
    log.Mark();

    uint8_t send[4] = {9, 8, 7, 6};
    // The receive buffer sits in a larger one: a size of 0 must leave every byte alone.
    uint8_t storageBytes[32];
    std::memset(storageBytes, 0xEE, sizeof(storageBytes));
    // The slot gets the middle of the storage. With the default size of 16 it may write bytes 8 to
    // 23, and with a size of 0 none of the 32.
    uint8_t* receive = storageBytes + 8;
    // Both outputs start non-zero, so rows that expect 0 prove that the slot clears them even when
    // it refuses the code or finds no context.
    SIZE_T received = 0x1234;
    ULONG status = 0x5678;
    const auto slot = c.privileged ? engine->ControlUnitPrivileged : engine->ControlUnit;
    EXPECT_EQ(
        slot(&pipeline, c.code, send, sizeof(send), receive, c.receiveSize, &received, &status),
        c.expected);

    EXPECT_EQ(received, c.received);
    EXPECT_EQ(status, c.operationStatus);
    const auto sent = driver.Requests();
    if (c.answer) {
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, c.code);
        // The input must arrive unchanged: the same four bytes, in order.
        EXPECT_EQ(sent[0].input, Bytes(std::begin(send), std::end(send)));
        EXPECT_EQ(sent[0].outputSize, c.receiveSize);
        EXPECT_TRUE(sent[0].overlapped);
    } else {
        EXPECT_TRUE(sent.empty());
    }
    // Any byte that is no longer 0xEE means that the slot wrote through a pointer whose size was
    // 0.
    if (c.receiveSize == 0) {
        for (uint8_t byte : storageBytes) {
            ASSERT_EQ(byte, 0xEE);
        }
    } else if (!c.answer || c.answer->bytes.empty()) {
        EXPECT_EQ(receive[0], 0);  // cleared before any test
    } else {
        // Comparing vectors checks length and content together: c.received must equal the size of
        // the scripted answer.
        EXPECT_EQ(Bytes(receive, receive + c.received), c.answer->bytes);
    }
    const char* fn =
        c.privileged ? "EngineAdapterControlUnitPrivileged" : "EngineAdapterControlUnit";
    if (!c.logLine.empty()) {
        EXPECT_TRUE(log.Has(fn, c.logLine)) << c.logLine;
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, ControlUnits, ::testing::ValuesIn(ControlCases()),
                         [](const auto& info) { return info.param.name; });

using ControlUnitArguments = EngineFixture;

// Passes null for one pointer at a time with the rest valid, so each E_POINTER can only come from
// the argument under test.
TEST_F(ControlUnitArguments, EveryPointerIsTested) {
    ASSERT_EQ(Attach(), S_OK);
    driver.ClearRequests();
    uint8_t send[1] = {}, receive[1] = {0x77};
    SIZE_T received = 5;
    ULONG status = 5;
    const ULONG code = IOCTL_VENDOR_GETVERIFYTIME;
    // The two slots have the same signature, so one loop can hold both function pointers.
    for (const auto slot : {engine->ControlUnit, engine->ControlUnitPrivileged}) {
        EXPECT_EQ(slot(nullptr, code, send, 1, receive, 1, &received, &status), E_POINTER);
        EXPECT_EQ(slot(&pipeline, code, nullptr, 1, receive, 1, &received, &status), E_POINTER);
        EXPECT_EQ(slot(&pipeline, code, send, 1, nullptr, 1, &received, &status), E_POINTER);
        EXPECT_EQ(slot(&pipeline, code, send, 1, receive, 1, nullptr, &status), E_POINTER);
        EXPECT_EQ(slot(&pipeline, code, send, 1, receive, 1, &received, nullptr), E_POINTER);
    }
    // The pointer tests come before the clearing. After ten refused calls the outputs keep their
    // first values, whereas a refused code does clear them.
    EXPECT_EQ(receive[0], 0x77);
    EXPECT_EQ(received, 5u);
    EXPECT_EQ(status, 5u);
    EXPECT_TRUE(driver.Requests().empty());
}

}  // namespace
}  // namespace enginetest
