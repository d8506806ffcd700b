/*
 * Tests a control request on its way to the driver: narrowing buffer sizes to 32 bits, checking
 * and clearing the caller's arguments, then forwarding. The argument tests need no device; their
 * outputs start dirty, so a clear and a missing clear both show. The forwarding tests share the
 * fixture's driver, device and overlapped: each scripts the driver first, makes the call, then
 * reads back what the driver recorded.
 */
#include "foundation/control_unit.h"

#include <gtest/gtest.h>

#include "foundation/ioctl_codes.h"
#include "foundation/overlapped_state.h"
#include "scripted_device.h"

namespace {

TEST(ControlUnitSizes, DriverSizeSaturatesAt32Bits) {
    struct Case {
        SIZE_T size;
        DWORD expected;
    };
    const Case cases[] = {
        {0, 0},
        {32, 32},
        {0xFFFFFFFFu, 0xFFFFFFFFu},
        {SIZE_T{1} << 32, 0xFFFFFFFFu},         // cutting would give 0
        {(SIZE_T{1} << 32) + 32, 0xFFFFFFFFu},  // cutting would give 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(DriverSize(c.size), c.expected);
    }
}

// The caller's arguments, every pointer set and every output dirty.
struct CallerArgs {
    UCHAR send[1] = {1};
    UCHAR receive[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    SIZE_T received = 77;
    ULONG status = 77;
    // The pointers lead into this same object, so a copied CallerArgs would still write to the
    // original's buffers. Build a new one for each call instead.
    ControlUnitArgs args{IOCTL_VENDOR_GETVERSION, send,      sizeof(send), receive,
                         sizeof(receive),         &received, &status};
};

TEST(ControlUnitArguments, ANullPointerIsRefusedBeforeAnyOutputIsCleared) {
    WINBIO_PIPELINE pipeline{};
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer. The pipeline pointer
        // comes by reference so that a case can null it in the loop below.
        void (*spoil)(PWINBIO_PIPELINE&, ControlUnitArgs&);
    };
    const Case cases[] = {
        {"pipeline", [](PWINBIO_PIPELINE& p, ControlUnitArgs&) { p = nullptr; }},
        {"send", [](PWINBIO_PIPELINE&, ControlUnitArgs& a) { a.send = nullptr; }},
        {"receive", [](PWINBIO_PIPELINE&, ControlUnitArgs& a) { a.receive = nullptr; }},
        {"receivedSize", [](PWINBIO_PIPELINE&, ControlUnitArgs& a) { a.receivedSize = nullptr; }},
        {"operationStatus",
         [](PWINBIO_PIPELINE&, ControlUnitArgs& a) { a.operationStatus = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because spoil leaves one pointer null for good.
        CallerArgs caller;
        PWINBIO_PIPELINE p = &pipeline;
        c.spoil(p, caller.args);
        EXPECT_EQ(CheckAndClearControlUnit(p, caller.args, true), E_POINTER);
        // Read from the members, not through args, where one of these pointers may now be null.
        EXPECT_EQ(caller.received, 77u);
        EXPECT_EQ(caller.status, 77u);
        EXPECT_EQ(caller.receive[0], 0xEE);
    }
}

TEST(ControlUnitArguments, OutputsAreClearedAndTheReceiveByteOnlyWhenAsked) {
    WINBIO_PIPELINE pipeline{};
    for (const bool clearReceiveByte : {true, false}) {
        SCOPED_TRACE(clearReceiveByte);
        CallerArgs caller;
        EXPECT_EQ(CheckAndClearControlUnit(&pipeline, caller.args, clearReceiveByte), S_OK);
        EXPECT_EQ(caller.received, 0u);
        EXPECT_EQ(caller.status, 0u);
        EXPECT_EQ(caller.receive[0], clearReceiveByte ? 0x00 : 0xEE);
        // The second byte survives in both runs: the clear covers one byte, not the whole buffer.
        EXPECT_EQ(caller.receive[1], 0xEE);
    }
    // An empty receive buffer has no first byte to clear.
    CallerArgs empty;
    // Only the size says the buffer is empty; the pointer stays valid, so a null check alone would
    // not stop the write.
    empty.args.receiveSize = 0;
    ClearControlUnitOutputs(empty.args, true);
    EXPECT_EQ(empty.receive[0], 0xEE);
}

using ControlUnitForward = ScriptedDeviceTest;

TEST_F(ControlUnitForward, SendsTheCallersBuffersWithSaturatedSizes) {
    driver.bytes = 3;
    CallerArgs caller;
    caller.args.sendSize = (SIZE_T{1} << 32) + 1;  // the low 32 bits alone would read 1
    caller.args.receiveSize = 4;
    EXPECT_EQ(ForwardControlUnitRequest(device, overlapped, caller.args, "Fn", 1, "GetVersion"),
              S_OK);
    ASSERT_EQ(driver.requests.size(), 1u);
    EXPECT_EQ(driver.requests[0].IoControlCode, IOCTL_VENDOR_GETVERSION);
    EXPECT_EQ(driver.requests[0].InputBufferLength, 0xFFFFFFFFu);
    EXPECT_EQ(driver.requests[0].OutputBufferLength, 4u);
    EXPECT_TRUE(driver.requests[0].Overlapped);
    // The scripted 3 bytes come back as the received size, and status 0 is the request's own
    // result, replacing the dirty 77.
    EXPECT_EQ(caller.received, 3u);
    EXPECT_EQ(caller.status, 0u);
}

TEST_F(ControlUnitForward, IsRefusedWhileAnotherRequestOwnsTheOverlapped) {
    // The capture stays unfinished, so the fixture's overlapped is still in use when the second
    // request arrives.
    driver.pend = true;
    UCHAR capture[161] = {};
    DWORD ignored = 0;
    ASSERT_FALSE(DeviceIoControl(device, IOCTL_BIOMETRIC_CAPTURE_DATA, nullptr, 0, capture,
                                 sizeof(capture), &ignored, &overlapped));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));

    CallerArgs caller;
    EXPECT_EQ(ForwardControlUnitRequest(device, overlapped, caller.args, "Fn", 1, "GetVersion"),
              WINBIO_E_DEVICE_BUSY);
    // The single code is the capture's own.
    EXPECT_EQ(driver.codes.size(), 1u) << "nothing may reach the driver";
    EXPECT_TRUE(IsRequestOutstanding(overlapped)) << "the capture's pending mark must stay";

    driver.bytes = 161;
    // Finishes the capture while its stack buffer still exists; exchange also takes the request
    // out of the driver, so it cannot be completed twice.
    driver.Complete(driver.pending.exchange(nullptr));
    DWORD transferred = 0;
    EXPECT_TRUE(GetOverlappedResult(device, &overlapped, &transferred, TRUE));
    // The full 161 bytes show that the refused call left the capture's OVERLAPPED intact.
    EXPECT_EQ(transferred, 161u);
}

}  // namespace
