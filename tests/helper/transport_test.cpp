// SPDX-License-Identifier: MIT
// Whole frames on a descriptor: what a reader makes of every way a peer can
// stop or overrun, and that a writer to a peer that has gone fails the call,
// not the process.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "device/remote/protocol.h"
#include "device/remote/transport.h"

namespace {

using namespace device;
using namespace device::remote;

// Only there so that a broken reader fails instead of hanging the test.
constexpr int kPatienceMs = 10'000;

struct SocketPair {
    int ends[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
    ~SocketPair() {
        for (int fd : ends)
            if (fd >= 0) ::close(fd);
    }
    void closeWriter() {
        ::close(ends[1]);
        ends[1] = -1;
    }
    void send(const Bytes& bytes) const {
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FrameTransport, EachWayAPeerStopsOrOverrunsHasItsOwnStatus) {
    const Bytes hello = HelloFrame();
    struct Case {
        const char* what;
        Bytes sent;
        bool thenClose;
        ReadStatus expected;
        std::uint32_t announced;
    };
    const Case cases[] = {
        {"a whole frame", hello, false, ReadStatus::Frame, 9},
        {"a whole frame, then the end", hello, true, ReadStatus::Frame, 9},
        {"an empty body", RawFrame({}), false, ReadStatus::Frame, 0},
        {"the end before any byte", {}, true, ReadStatus::End, 0},
        {"the end inside the header", {0x09, 0x00}, true, ReadStatus::Cut, 0},
        {"the end inside the body", Bytes(hello.begin(), hello.end() - 3), true, ReadStatus::Cut, 9},
        {"a body of kMaxBody", RawFrame(Bytes(kMaxBody, 0x02)), false, ReadStatus::Frame, kMaxBody},
        {"a header announcing one byte over kMaxBody", {0x01, 0x04, 0x00, 0x00}, false, ReadStatus::TooLarge, 1025},
        {"a header announcing 4 GiB - 1", {0xFF, 0xFF, 0xFF, 0xFF}, true, ReadStatus::TooLarge, 0xFFFFFFFF},
        {"half a header, then silence", {0x09, 0x00}, false, ReadStatus::TimedOut, 0},
        {"nothing at all", {}, false, ReadStatus::TimedOut, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SocketPair pair;
        if (!c.sent.empty()) pair.send(c.sent);
        if (c.thenClose) pair.closeWriter();
        Bytes body{0xAA};
        std::uint32_t announced = 0;
        // Only the silent peers run into the time limit.
        const int timeout = c.expected == ReadStatus::TimedOut ? 50 : kPatienceMs;
        EXPECT_EQ(ReadFrame(pair.ends[0], body, timeout, &announced), c.expected);
        EXPECT_EQ(announced, c.announced);
        if (c.expected == ReadStatus::Frame) {
            EXPECT_EQ(body, Bytes(c.sent.begin() + kHeaderSize, c.sent.end()));
        }
    }
}

TEST(FrameTransport, AFrameArrivingInPiecesIsReadWhole) {
    SocketPair pair;
    const Bytes frame = ControlFrame(7, SMART_RCV_DRIVE_DATA, Bytes(kRequestSize, 0x5A), kDataAnswerSize);
    std::thread writer([&] {
        for (BYTE b : frame) {
            ASSERT_EQ(::write(pair.ends[1], &b, 1), 1);
            std::this_thread::yield();
        }
    });
    Bytes body;
    EXPECT_EQ(ReadFrame(pair.ends[0], body, kPatienceMs), ReadStatus::Frame);
    writer.join();
    EXPECT_EQ(body, Bytes(frame.begin() + kHeaderSize, frame.end()));
}

TEST(FrameTransport, AnOversizedFrameCanBeSkippedAndTheNextOneRead) {
    SocketPair pair;
    const Bytes big = RawFrame(Bytes(5000, 0x33));
    std::thread writer([&] { EXPECT_TRUE(WriteFrame(pair.ends[1], Concat(big, ClosedFrame()), kPatienceMs)); });
    Bytes body;
    std::uint32_t announced = 0;
    ASSERT_EQ(ReadFrame(pair.ends[0], body, kPatienceMs, &announced), ReadStatus::TooLarge);
    ASSERT_EQ(announced, 5000u);
    EXPECT_TRUE(SkipBytes(pair.ends[0], announced));
    EXPECT_EQ(ReadFrame(pair.ends[0], body, kPatienceMs), ReadStatus::Frame);
    EXPECT_EQ(body, Bytes{static_cast<BYTE>(FrameType::Closed)});
    writer.join();

    // Input that ends before the announced bytes do.
    pair.send({1, 2, 3});
    pair.closeWriter();
    EXPECT_FALSE(SkipBytes(pair.ends[0], 4));
}

TEST(FrameTransport, WritingToAPeerThatHasGoneFailsTheCall) {
    {
        // A socket: no SIGPIPE, whatever the process does with the signal.
        SocketPair pair;
        ::close(pair.ends[0]);
        pair.ends[0] = -1;
        EXPECT_FALSE(WriteFrame(pair.ends[1], HelloFrame(), kPatienceMs));
    }
    {
        // A pipe, with SIGPIPE ignored as the helper's callers do.
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        const auto previous = ::signal(SIGPIPE, SIG_IGN);
        EXPECT_FALSE(WriteFrame(ends[1], HelloFrame(), kPatienceMs));
        ::signal(SIGPIPE, previous);
        ::close(ends[1]);
    }
    {
        // A peer that never reads: the write gives up at its time limit.
        SocketPair pair;
        const Bytes frame = RawFrame(Bytes(kMaxBody, 0));
        bool written = true;
        for (int i = 0; i < 10'000 && written; ++i) written = WriteFrame(pair.ends[1], frame, 50);
        EXPECT_FALSE(written);
    }
}

}  // namespace
