// SPDX-License-Identifier: MIT
// Encoding and decoding of the helper's frames.
#include "protocol.h"

#include <utility>

namespace device::remote {
namespace {

// Builds and parses the frames that pass between the window and the helper. Apart from RawFrame, a
// builder starts with Begin, appends its fields in a fixed order and hands the buffer to Finish,
// which can fill in the length only once the body is complete. The parsers take a body without its
// header, check that the fixed fields are present before reading them, and copy what they keep, so
// a result never refers to the caller's bytes. A builder's field order and the offsets in the
// matching parser must change together.
void PutU32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// The caller must have checked that four bytes exist from `at`, since span indexing does not. Each
// byte is widened to unsigned before the shift, so the top one cannot land in an int's sign bit.
// The bytes 30 02 00 00 give 0x230, or 560.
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

// The length counts the type byte and the fields but not the header itself: a Close frame is 9
// bytes long and its header reads 05 00 00 00.
Bytes Finish(Bytes frame) {
    const auto size = static_cast<std::uint32_t>(frame.size() - kHeaderSize);
    for (std::size_t i = 0; i < kHeaderSize; ++i) frame[i] = static_cast<BYTE>(size >> (8 * i));
    return frame;
}

// The request inside keeps its defaults, whose type is Open, so callers must look at `error`
// before using it.
ParsedRequest Refuse(ErrorCode code) {
    ParsedRequest parsed;
    parsed.error = code;
    return parsed;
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
    // The path carries no length or terminator; it runs to the end of the body and so has to be
    // the last field.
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

// The body already begins with its type byte, so Begin, which would add another, is not used. An
// empty body gives just a zero header.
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
    // A byte that names no enumerator is still a valid value of this enum, and it reaches the
    // default case together with the answer types.
    switch (static_cast<FrameType>(body[0])) {
    case FrameType::Open: {
        constexpr std::size_t kFixed = 12;
        if (args.size() < kFixed) return Refuse(ErrorCode::Malformed);
        const auto path = args.subspan(kFixed);
        // The limit is in UTF-16 units: 260 units are 520 bytes, which with the type and the fixed
        // fields make a body of 533, within kMaxBody.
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
        // The block's size is not sent but follows from the body: 46 bytes less the type and 12
        // fixed bytes leave a block of 33.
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
        // Magic and version are only copied here; comparing them with kMagic and kVersion is left
        // to the caller.
        a.magic = GetU32(args, 0);
        a.version = GetU32(args, 4);
        return a;
    case FrameType::Opened:
        if (args.size() != 4) return std::nullopt;
        a.handle = GetU32(args, 0);
        return a;
    case FrameType::Controlled:
        // The block may have any length up to kMaxBlock, because the size that was asked for is
        // known only to the caller, which has to compare it.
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

// The value is returned unchecked; ReadFrame holds it against kMaxBody before it sizes a buffer
// with it.
std::uint32_t AnnouncedBodySize(std::span<const BYTE, kHeaderSize> header) { return GetU32(header, 0); }

}  // namespace device::remote
