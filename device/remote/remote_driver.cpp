// SPDX-License-Identifier: MIT
// Forwarding the device operations to therminel-helper.
#include "remote_driver.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "helper_process.h"
#include "protocol.h"
#include "transport.h"

namespace device {
namespace {

// Helper handles are non-zero 32-bit numbers; anything else was never given out.
bool ToHelperHandle(HANDLE handle, std::uint32_t& id) {
    const std::uintptr_t value = IndexFromHandle(handle);
    // The range is tested before the narrowing cast: a value of 0x100000001 would otherwise be cut
    // to 1 and reach a different handle.
    if (value == 0 || value > std::numeric_limits<std::uint32_t>::max()) return false;
    id = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace

RemoteDriver::RemoteDriver(int socket, pid_t helper, int answerTimeoutMs)
    : socket_(socket), helper_(helper), timeoutMs_(answerTimeoutMs) {}

RemoteDriver::~RemoteDriver() {
    // A helper that is still inside a disk command ends when it returns and
    // reads the end of its input; it is not waited for long.
    disconnect(1000);
}

bool RemoteDriver::connected() const {
    std::lock_guard lock(mutex_);
    return socket_ >= 0;
}

// The socket is closed before the wait, since the helper ends when its input does; the other way
// round the wait would run out. May be called again: a closed socket is skipped. The lock also
// makes it wait for an exchange in progress.
int RemoteDriver::disconnect(int waitMs) {
    std::lock_guard lock(mutex_);
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    const int status = ReapProcess(helper_, waitMs);
    // The process id is kept after a failed wait so that a later call can try again, and forgotten
    // after a successful one because the system may reuse the number.
    if (status >= 0) helper_ = -1;
    return status;
}

// Callers hold the mutex and the socket is still open. The helper process is not reaped here; that
// is left to disconnect().
void RemoteDriver::drop(const char* why) {
    std::fprintf(stderr, "therminel: the disk helper %s; the disks are no longer read\n", why);
    ::close(socket_);
    socket_ = -1;
}

// The caller holds the mutex across both the write and the read, because frames carry no request
// number and an answer is matched to its request by order alone. This is why a timeout ends the
// connection: a late answer would be taken for that of the next request. The time limit applies to
// the write and the read separately, so one exchange can take up to twice timeoutMs_.
bool RemoteDriver::exchange(const std::vector<BYTE>& frame, std::vector<BYTE>& body) {
    if (socket_ < 0) return false;
    if (!remote::WriteFrame(socket_, frame, timeoutMs_)) {
        drop("is gone");
        return false;
    }
    switch (remote::ReadFrame(socket_, body, timeoutMs_)) {
    case remote::ReadStatus::Frame:
        return true;
    case remote::ReadStatus::TimedOut:
        drop("did not answer in time");
        return false;
    case remote::ReadStatus::TooLarge:
        drop("sent a frame that is too large");
        return false;
    default:
        drop("is gone");
        return false;
    }
}

HANDLE RemoteDriver::open(std::u16string_view path, DWORD access, DWORD share, DWORD disposition) {
    if (path.empty() || path.size() > remote::kMaxPathUnits) return INVALID_HANDLE_VALUE;
    std::lock_guard lock(mutex_);
    std::vector<BYTE> body;
    if (!exchange(remote::OpenFrame(path, access, share, disposition), body)) return INVALID_HANDLE_VALUE;
    const auto answer = remote::ParseAnswer(body);
    // Handle 0 is the driver's refusal of the path, turned here into the value that CreateFileW's
    // callers test for.
    if (answer && answer->type == remote::FrameType::Opened)
        return answer->handle == 0 ? INVALID_HANDLE_VALUE : HandleFromIndex(answer->handle);
    // An Error is a well-formed answer in its proper turn, so only this request fails and the
    // connection stays usable.
    if (answer && answer->type == remote::FrameType::Error) return INVALID_HANDLE_VALUE;
    drop("answered out of turn");
    return INVALID_HANDLE_VALUE;
}

BOOL RemoteDriver::control(HANDLE handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                           DWORD* returned) {
    *returned = 0;
    std::uint32_t id = 0;
    if (!ToHelperHandle(handle, id)) return FALSE;
    // Sizes the helper refuses are refused here, without a round trip.
    if (!remote::IsRequestBlockSize(inSize) || outSize > remote::kMaxBlock) return FALSE;
    if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) return FALSE;
    std::lock_guard lock(mutex_);
    std::vector<BYTE> body;
    const std::span<const BYTE> request(static_cast<const BYTE*>(in), inSize);
    if (!exchange(remote::ControlFrame(id, code, request, outSize), body)) return FALSE;
    const auto answer = remote::ParseAnswer(body);
    if (answer && answer->type == remote::FrameType::Error) return FALSE;
    // The block must match outSize exactly, as the copy below reads that many bytes from it. An
    // answer that does not fit the request means the two sides are out of step, so the connection
    // is dropped.
    if (!answer || answer->type != remote::FrameType::Controlled || answer->block.size() != outSize ||
        answer->returned > outSize) {
        drop("answered out of turn");
        return FALSE;
    }
    // The answer buffer comes back whole, as the driver left it.
    if (outSize != 0) std::memcpy(out, answer->block.data(), outSize);
    *returned = answer->returned;
    // Any non-zero result becomes TRUE. The buffer and the count have been filled in even when the
    // result is FALSE.
    return answer->result != FALSE ? TRUE : FALSE;
}

void RemoteDriver::close(HANDLE handle) {
    std::uint32_t id = 0;
    if (!ToHelperHandle(handle, id)) return;
    std::lock_guard lock(mutex_);
    std::vector<BYTE> body;
    if (!exchange(remote::CloseFrame(id), body)) return;
    const auto answer = remote::ParseAnswer(body);
    // An Error is accepted as well, for example for a handle that the helper no longer knows; the
    // caller is not told.
    if (!answer || (answer->type != remote::FrameType::Closed && answer->type != remote::FrameType::Error))
        drop("answered out of turn");
}

}  // namespace device
