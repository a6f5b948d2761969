// SPDX-License-Identifier: MIT
// The driver of the window process when the disks are behind therminel-helper:
// CreateFileW, DeviceIoControl and CloseHandle travel to the helper as frames;
// GetVersionExW is answered here (the helper serves the NT family's paths).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "device/device.h"

namespace device {

class RemoteDriver : public DeviceDriver {
public:
    // Longest wait for one answer: well above what the Linux driver lets a
    // disk take for its commands, so only a helper that is stuck runs into it.
    static constexpr int kAnswerTimeoutMs = 120'000;

    // `socket` is a connected stream socket whose other end a helper serves,
    // past its Hello. `helper` is the helper's process id (or -1), reaped at
    // the end. Takes ownership of both.
    explicit RemoteDriver(int socket, pid_t helper = -1, int answerTimeoutMs = kAnswerTimeoutMs);
    ~RemoteDriver() override;
    RemoteDriver(const RemoteDriver&) = delete;
    RemoteDriver& operator=(const RemoteDriver&) = delete;

    // False once the helper has gone, answered out of turn or run out of
    // time; from then on every open fails at once.
    bool connected() const;

    // Closes the connection, so that the helper sees its input end, and waits
    // up to `waitMs` for it to exit. Its exit status, or -1 (still running,
    // killed by a signal, or no process).
    int disconnect(int waitMs);

    DWORD platformId() const override { return VER_PLATFORM_WIN32_NT; }
    HANDLE open(std::u16string_view path, DWORD access, DWORD share, DWORD disposition) override;
    BOOL control(HANDLE handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                 DWORD* returned) override;
    void close(HANDLE handle) override;

private:
    // Sends one frame and reads its answer; false (and the connection
    // dropped) when the exchange failed.
    bool exchange(const std::vector<BYTE>& frame, std::vector<BYTE>& body);
    void drop(const char* why);

    mutable std::mutex mutex_;
    int socket_;
    pid_t helper_;
    int timeoutMs_;
};

}  // namespace device
