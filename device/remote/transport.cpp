// SPDX-License-Identifier: MIT
// Reading and writing the helper's frames on a descriptor, with poll() for
// the time limit.
#include "transport.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

namespace device::remote {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, for poll(); -1 when there is none.
int Remaining(const std::optional<Clock::time_point>& deadline) {
    if (!deadline) return -1;
    // The cast drops fractions, so with 0.4 ms left poll() gets 0 and only checks what is ready.
    // The cap keeps the value within an int.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Callers work this out once per frame and pass it to every wait, so a peer that sends a byte at a
// time cannot stretch the limit. A timeout of 0 accepts only what is ready at once.
std::optional<Clock::time_point> DeadlineOf(int timeoutMs) {
    if (timeoutMs < 0) return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

enum class Got { Done, End, TimedOut, Failed };

// Reads exactly `size` bytes into `into`.
Got ReadExactly(int fd, BYTE* into, std::size_t size, const std::optional<Clock::time_point>& deadline) {
    // A size of 0 returns Done without polling, which is how a frame with an empty body completes.
    std::size_t done = 0;
    while (done < size) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, Remaining(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Got::Failed;
        }
        if (ready == 0) return Got::TimedOut;
        // No more than the missing bytes are requested, so the start of a following frame stays in
        // the descriptor. poll() also wakes for a hang-up or an error, and the result of read()
        // tells these apart.
        const ssize_t n = ::read(fd, into + done, size - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Got::Failed;
        }
        if (n == 0) return Got::End;
        done += static_cast<std::size_t>(n);
    }
    return Got::Done;
}

}  // namespace

// Only Frame leaves a usable body. After Cut, TimedOut or Failed the stream may stand in the
// middle of a frame, so the next bytes cannot be taken for a header.
ReadStatus ReadFrame(int fd, Bytes& body, int timeoutMs, std::uint32_t* announced) {
    const auto deadline = DeadlineOf(timeoutMs);
    BYTE header[kHeaderSize];
    // The first byte decides between a clean end and a cut frame.
    switch (ReadExactly(fd, header, 1, deadline)) {
    case Got::Done: break;
    case Got::End: return ReadStatus::End;
    case Got::TimedOut: return ReadStatus::TimedOut;
    case Got::Failed: return ReadStatus::Failed;
    }
    switch (ReadExactly(fd, header + 1, kHeaderSize - 1, deadline)) {
    case Got::Done: break;
    case Got::End: return ReadStatus::Cut;
    case Got::TimedOut: return ReadStatus::TimedOut;
    case Got::Failed: return ReadStatus::Failed;
    }
    const std::uint32_t size = AnnouncedBodySize(header);
    // Set before the size test so that a caller told TooLarge knows how much to pass to SkipBytes:
    // the header 00 08 00 00 announces 2048 bytes, over the limit of 1024.
    if (announced) *announced = size;
    if (size > kMaxBody) return ReadStatus::TooLarge;
    body.assign(size, 0);
    switch (ReadExactly(fd, body.data(), size, deadline)) {
    case Got::Done: return ReadStatus::Frame;
    case Got::End: return ReadStatus::Cut;
    case Got::TimedOut: return ReadStatus::TimedOut;
    case Got::Failed: return ReadStatus::Failed;
    }
    return ReadStatus::Failed;
}

// Waits without a time limit. A count of 10000 is read as 4096, 4096 and 1808, so it never goes
// past the bytes to be dropped.
bool SkipBytes(int fd, std::uint64_t count) {
    BYTE scratch[4096];
    while (count > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof scratch));
        if (ReadExactly(fd, scratch, chunk, std::nullopt) != Got::Done) return false;
        count -= chunk;
    }
    return true;
}

// False can mean that part of the frame has already gone out, so no other frame may follow on the
// same stream; RemoteDriver drops its connection then.
bool WriteFrame(int fd, std::span<const BYTE> frame, int timeoutMs) {
    const auto deadline = DeadlineOf(timeoutMs);
    std::size_t done = 0;
    while (done < frame.size()) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, Remaining(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (ready == 0) return false;
        // A closed peer must end the call, not the process: send() with
        // MSG_NOSIGNAL on sockets; on a pipe the caller ignores SIGPIPE.
        ssize_t n = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, frame.data() + done, frame.size() - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        // A send may accept only part of the frame; the loop goes on from there under the same
        // deadline.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace device::remote
