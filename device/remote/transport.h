// SPDX-License-Identifier: MIT
// Whole frames of the helper's protocol (protocol.h) read from and written
// to a file descriptor: a pipe or a stream socket, with a time limit.
#pragma once

#include <cstdint>
#include <span>

#include "protocol.h"

namespace device::remote {

enum class ReadStatus {
    Frame,     // `body` holds one frame's body
    End,       // the peer closed before the first byte of a frame
    Cut,       // the peer closed inside a frame
    TooLarge,  // the header announced `announced` bytes, more than kMaxBody; none of them read
    TimedOut,  // the time limit passed before the whole frame arrived
    Failed,    // a read error
};
// Reads one frame into `body`. A timeout of -1 waits as long as it takes.
ReadStatus ReadFrame(int fd, Bytes& body, int timeoutMs, std::uint32_t* announced = nullptr);
// Reads and drops `count` bytes; false when the input ends first.
bool SkipBytes(int fd, std::uint64_t count);
// Writes all of `frame`; false on an error, a closed peer or the timeout.
bool WriteFrame(int fd, std::span<const BYTE> frame, int timeoutMs);

}  // namespace device::remote
