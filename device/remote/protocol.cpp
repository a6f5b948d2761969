// Encoding, decoding and transport of the helper's frames.
#include "protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace device::remote {
namespace {

void PutU32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

std::uint32_t GetU32(std::span<const BYTE> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
    return value;
}

// Starts a frame: room for the header, then the type.
Bytes Begin(FrameType type) {
    Bytes frame(kHeaderSize, 0);
    frame.push_back(static_cast<BYTE>(type));
    return frame;
}

Bytes Finish(Bytes frame) {
    const auto size = static_cast<std::uint32_t>(frame.size() - kHeaderSize);
    for (std::size_t i = 0; i < kHeaderSize; ++i) frame[i] = static_cast<BYTE>(size >> (8 * i));
    return frame;
}

ParsedRequest Refuse(ErrorCode code) {
    ParsedRequest parsed;
    parsed.error = code;
    return parsed;
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, for poll(); -1 when there is none.
int Remaining(const std::optional<Clock::time_point>& deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

std::optional<Clock::time_point> DeadlineOf(int timeoutMs) {
    if (timeoutMs < 0) return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

enum class Got { Done, End, TimedOut, Failed };

// Reads exactly `size` bytes into `into`.
Got ReadExactly(int fd, BYTE* into, std::size_t size, const std::optional<Clock::time_point>& deadline) {
    std::size_t done = 0;
    while (done < size) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, Remaining(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Got::Failed;
        }
        if (ready == 0) return Got::TimedOut;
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

Bytes HelloFrame() {
    Bytes frame = Begin(FrameType::Hello);
    PutU32(frame, kMagic);
    PutU32(frame, kVersion);
    return Finish(std::move(frame));
}

Bytes OpenFrame(std::u16string_view path, DWORD access, DWORD share, DWORD disposition) {
    Bytes frame = Begin(FrameType::Open);
    PutU32(frame, access);
    PutU32(frame, share);
    PutU32(frame, disposition);
    for (char16_t c : path) {
        frame.push_back(static_cast<BYTE>(c & 0xFF));
        frame.push_back(static_cast<BYTE>(c >> 8));
    }
    return Finish(std::move(frame));
}

Bytes ControlFrame(std::uint32_t handle, DWORD code, std::span<const BYTE> request, DWORD answerSize) {
    Bytes frame = Begin(FrameType::Control);
    PutU32(frame, handle);
    PutU32(frame, code);
    PutU32(frame, answerSize);
    frame.insert(frame.end(), request.begin(), request.end());
    return Finish(std::move(frame));
}

Bytes CloseFrame(std::uint32_t handle) {
    Bytes frame = Begin(FrameType::Close);
    PutU32(frame, handle);
    return Finish(std::move(frame));
}

Bytes OpenedFrame(std::uint32_t handle) {
    Bytes frame = Begin(FrameType::Opened);
    PutU32(frame, handle);
    return Finish(std::move(frame));
}

Bytes ControlledFrame(BOOL result, DWORD returned, std::span<const BYTE> answer) {
    Bytes frame = Begin(FrameType::Controlled);
    PutU32(frame, static_cast<std::uint32_t>(result));
    PutU32(frame, returned);
    frame.insert(frame.end(), answer.begin(), answer.end());
    return Finish(std::move(frame));
}

Bytes ClosedFrame() { return Finish(Begin(FrameType::Closed)); }

Bytes ErrorFrame(ErrorCode code) {
    Bytes frame = Begin(FrameType::Error);
    frame.push_back(static_cast<BYTE>(code));
    return Finish(std::move(frame));
}

Bytes RawFrame(std::span<const BYTE> body) {
    Bytes frame(kHeaderSize, 0);
    frame.insert(frame.end(), body.begin(), body.end());
    return Finish(std::move(frame));
}

ParsedRequest ParseRequest(std::span<const BYTE> body) {
    if (body.empty()) return Refuse(ErrorCode::Malformed);
    ParsedRequest parsed;
    Request& r = parsed.request;
    const auto args = body.subspan(1);
    switch (static_cast<FrameType>(body[0])) {
    case FrameType::Open: {
        constexpr std::size_t kFixed = 12;
        if (args.size() < kFixed) return Refuse(ErrorCode::Malformed);
        const auto path = args.subspan(kFixed);
        if (path.empty() || path.size() % 2 != 0 || path.size() / 2 > kMaxPathUnits)
            return Refuse(ErrorCode::Malformed);
        r.type = FrameType::Open;
        r.access = GetU32(args, 0);
        r.share = GetU32(args, 4);
        r.disposition = GetU32(args, 8);
        for (std::size_t i = 0; i < path.size(); i += 2)
            r.path.push_back(static_cast<char16_t>(path[i] | (path[i + 1] << 8)));
        return parsed;
    }
    case FrameType::Control: {
        constexpr std::size_t kFixed = 12;
        if (args.size() < kFixed) return Refuse(ErrorCode::Malformed);
        const auto block = args.subspan(kFixed);
        r.type = FrameType::Control;
        r.handle = GetU32(args, 0);
        r.code = GetU32(args, 4);
        r.answerSize = GetU32(args, 8);
        if (!IsRequestBlockSize(block.size()) || r.answerSize > kMaxBlock)
            return Refuse(ErrorCode::BadBlockSize);
        r.block.assign(block.begin(), block.end());
        return parsed;
    }
    case FrameType::Close:
        if (args.size() != 4) return Refuse(ErrorCode::Malformed);
        r.type = FrameType::Close;
        r.handle = GetU32(args, 0);
        return parsed;
    default:
        return Refuse(ErrorCode::UnknownType);
    }
}

std::optional<Answer> ParseAnswer(std::span<const BYTE> body) {
    if (body.empty()) return std::nullopt;
    Answer a;
    const auto args = body.subspan(1);
    a.type = static_cast<FrameType>(body[0]);
    switch (a.type) {
    case FrameType::Hello:
        if (args.size() != 8) return std::nullopt;
        a.magic = GetU32(args, 0);
        a.version = GetU32(args, 4);
        return a;
    case FrameType::Opened:
        if (args.size() != 4) return std::nullopt;
        a.handle = GetU32(args, 0);
        return a;
    case FrameType::Controlled:
        if (args.size() < 8 || args.size() - 8 > kMaxBlock) return std::nullopt;
        a.result = static_cast<BOOL>(GetU32(args, 0));
        a.returned = GetU32(args, 4);
        a.block.assign(args.begin() + 8, args.end());
        return a;
    case FrameType::Closed:
        if (!args.empty()) return std::nullopt;
        return a;
    case FrameType::Error:
        if (args.size() != 1) return std::nullopt;
        a.error = static_cast<ErrorCode>(args[0]);
        return a;
    default:
        return std::nullopt;
    }
}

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
    const std::uint32_t size = GetU32(std::span<const BYTE>(header, kHeaderSize), 0);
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

bool SkipBytes(int fd, std::uint64_t count) {
    BYTE scratch[4096];
    while (count > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof scratch));
        if (ReadExactly(fd, scratch, chunk, std::nullopt) != Got::Done) return false;
        count -= chunk;
    }
    return true;
}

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
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace device::remote
