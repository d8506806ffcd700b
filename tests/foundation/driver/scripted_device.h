// A device behind a platform handle whose driver answers every request from one
// script line, for the tests of the driver-request helpers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "win32.h"
#include "winplat_host.h"

// Fills `bytes` of the output with `fill` and completes with `error`, at once
// or, with `pend`, when the test calls Complete.
struct ScriptedDriver {
    DWORD error = ERROR_SUCCESS;
    DWORD bytes = 0;
    uint8_t fill = 0xAB;
    bool pend = false;
    std::atomic<WINPLAT_IO_REQUEST*> pending{nullptr};
    std::vector<DWORD> codes;
    std::vector<WINPLAT_IO_REQUEST> requests;  // as dispatched

    static void Dispatch(void* context, WINPLAT_IO_REQUEST* request) {
        auto* self = static_cast<ScriptedDriver*>(context);
        self->codes.push_back(request->IoControlCode);
        self->requests.push_back(*request);
        if (self->pend) {
            self->pending = request;
            return;
        }
        self->Complete(request);
    }
    void Complete(WINPLAT_IO_REQUEST* request) {
        const DWORD n = bytes < request->OutputBufferLength ? bytes : request->OutputBufferLength;
        if (n > 0) {
            std::memset(request->OutputBuffer, fill, n);
        }
        WinplatCompleteRequest(request, error, n);
    }
};

class ScriptedDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WINPLAT_DRIVER binding{};
        binding.Context = &driver;
        binding.Dispatch = &ScriptedDriver::Dispatch;
        device = WinplatOpenDevice(&binding);
        ASSERT_NE(device, INVALID_HANDLE_VALUE);
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(overlapped.hEvent, nullptr);
    }
    void TearDown() override {
        CloseHandle(overlapped.hEvent);
        CloseHandle(device);
    }

    ScriptedDriver driver;
    HANDLE device = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
};
