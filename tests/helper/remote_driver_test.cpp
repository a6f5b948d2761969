// SPDX-License-Identifier: MIT
// The remote driver against helpers that misbehave: none of them may hang
// the window or be taken for a disk's answer.
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "device/remote/protocol.h"
#include "device/remote/remote_driver.h"
#include "device/remote/transport.h"

namespace {

using namespace device;
using namespace device::remote;

// Plays the helper's side of a socket pair to see how RemoteDriver copes. In the first test a
// thread reads one request and sends the row's prepared bytes, and the test checks the call's
// result, its outputs and whether the driver still counts as connected. The second test passes
// unacceptable arguments and then reads the far end to show that no byte was sent. The timeout is
// far below the thread's 20,000 ms waits, so the driver is the first to give up.
constexpr int kShortTimeoutMs = 300;

enum class Call { Open, Control };

struct Peer {
    const char* what;
    Call call;
    // An empty value is not the same as none: with it the thread closes its end right after the
    // request.
    std::optional<Bytes> reply;  // none: say nothing until the window hangs up
    bool stillConnected;
    BOOL result;  // of the control call
};

// Parentheses choose the count-and-value constructor; braces would be read as a list of bytes.
Bytes Filled(std::size_t size, BYTE value) { return Bytes(size, value); }

// Frames start with a four-byte length, so four 0xFF bytes announce 4,294,967,295 bytes with none
// following. A full data answer is 528 bytes, which makes a claimed 600 impossible.
const Peer kPeers[] = {
    {"never answers an open", Call::Open, std::nullopt, false, FALSE},
    {"never answers a control", Call::Control, std::nullopt, false, FALSE},
    {"hangs up instead of answering", Call::Open, Bytes{}, false, FALSE},
    {"answers an open with Closed", Call::Open, ClosedFrame(), false, FALSE},
    {"answers with an unknown frame type", Call::Open, RawFrame(Bytes{0x42, 1, 0, 0, 0}), false, FALSE},
    {"announces a frame over the limit", Call::Open, Bytes{0xFF, 0xFF, 0xFF, 0xFF}, false, FALSE},
    {"answers a control with a short block", Call::Control, ControlledFrame(TRUE, 16, Filled(16, 0)), false, FALSE},
    {"says it returned more than was asked", Call::Control, ControlledFrame(TRUE, 600, Filled(kDataAnswerSize, 0)),
     false, FALSE},
    {"answers a control with an Opened", Call::Control, OpenedFrame(5), false, FALSE},
    // Answers that keep the connection.
    {"refuses the request", Call::Control, ErrorFrame(ErrorCode::UnknownHandle), true, FALSE},
    {"reports a failed request", Call::Control, ControlledFrame(FALSE, 0, Filled(kDataAnswerSize, 0xAB)), true, FALSE},
    {"answers the request", Call::Control, ControlledFrame(TRUE, 528, Filled(kDataAnswerSize, 0xCD)), true, TRUE},
};

TEST(RemoteDriverFaults, AMisbehavingHelperCostsAFailedCallAtMost) {
    for (const Peer& peer : kPeers) {
        SCOPED_TRACE(peer.what);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        std::thread helper([&] {
            Bytes body;
            if (ReadFrame(ends[1], body, 20'000) == ReadStatus::Frame && peer.reply)
                WriteFrame(ends[1], *peer.reply, 20'000);
            // Keeping this end open means a lost connection in these rows is the driver's own
            // decision, not the result of a hang-up.
            if (!peer.reply || !peer.reply->empty()) {
                // Wait for the window to hang up (or for a second request).
                ReadFrame(ends[1], body, 20'000);
            }
            ::close(ends[1]);
        });
        {
            // The inner scope destroys the driver before the join, which ends the thread's second
            // read; otherwise the join could wait out its 20 seconds.
            RemoteDriver driver(ends[0], -1, kShortTimeoutMs);
            if (peer.call == Call::Open) {
                EXPECT_EQ(driver.open(u"\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING),
                          INVALID_HANDLE_VALUE);
            } else {
                Bytes out(kDataAnswerSize, 0);
                const Bytes in(kRequestSize, 0);
                // Starts at 99 so that the zero expected after a failure must have been written by
                // the call.
                DWORD returned = 99;
                EXPECT_EQ(driver.control(HandleFromIndex(1), SMART_RCV_DRIVE_DATA, in.data(), kRequestSize,
                                         out.data(), kDataAnswerSize, &returned),
                          peer.result);
                if (peer.result) {
                    EXPECT_EQ(returned, kDataAnswerSize);
                    EXPECT_EQ(out, Filled(kDataAnswerSize, 0xCD));
                }
                if (!peer.result) {
                    EXPECT_EQ(returned, 0u);
                }
                // A failed request's answer buffer comes back as the driver left it.
                if (peer.stillConnected && !peer.result && (*peer.reply)[4] == BYTE(FrameType::Controlled)) {
                    EXPECT_EQ(out, Filled(kDataAnswerSize, 0xAB));
                }
            }
            EXPECT_EQ(driver.connected(), peer.stillConnected);
            if (!peer.stillConnected) {
                // Once dropped, the driver asks nobody.
                EXPECT_EQ(driver.open(u"\\\\.\\PhysicalDrive0", 0, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
            }
        }
        helper.join();
    }
}

TEST(RemoteDriverFaults, HandlesAndSizesTheHelperWouldRefuseNeverLeave) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // One driver serves all the cases, so a refusal that dropped the connection would show in the
    // last check.
    RemoteDriver driver(ends[0], -1, kShortTimeoutMs);
    // Both buffers are as large as the biggest sizes in the table, 1024 and 64 bytes.
    Bytes out(1024, 0);
    const Bytes in(64, 0);
    DWORD returned = 0;
    // Each row spoils one argument and keeps the others valid; 1 << 40, for instance, does not fit
    // in 32 bits.
    const struct {
        const char* what;
        HANDLE handle;
        DWORD inSize, outSize;
    } cases[] = {
        {"handle 0", HandleFromIndex(0), kRequestSize, kDataAnswerSize},
        {"a handle over 32 bits", HandleFromIndex(std::uintptr_t{1} << 40), kRequestSize, kDataAnswerSize},
        {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE, kRequestSize, kDataAnswerSize},
        {"a 32-byte request", HandleFromIndex(1), kRequestSize - 1, kDataAnswerSize},
        {"a 64-byte request", HandleFromIndex(1), 64, kDataAnswerSize},
        {"a 1024-byte answer", HandleFromIndex(1), kRequestSize, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(driver.control(c.handle, SMART_RCV_DRIVE_DATA, in.data(), c.inSize, out.data(), c.outSize, &returned),
                  FALSE);
    }
    EXPECT_EQ(driver.open(std::u16string(261, u'a'), 0, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(driver.open(u"", 0, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    // This call gives no result to check, so the read below has to show that it sent nothing.
    driver.close(HandleFromIndex(0));
    // Nothing reached the other end, and the connection stands.
    ::shutdown(ends[0], SHUT_WR);
    BYTE byte;
    // The shutdown makes this read return 0 at end of file instead of blocking; a frame that had
    // slipped out would give 1.
    EXPECT_EQ(::read(ends[1], &byte, 1), 0);
    EXPECT_TRUE(driver.connected());
    ::close(ends[1]);
}

}  // namespace
