// SPDX-License-Identifier: MIT
// A therminel-helper-captured process on a pair of pipes, spoken to frame by frame.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/remote/helper_process.h"
#include "device/remote/protocol.h"
#include "device/remote/transport.h"

extern char** environ;

namespace helper_test {

// Long enough for any healthy answer; only there so that a broken helper
// fails the test instead of hanging it.
inline constexpr int kPatienceMs = 10'000;

class PipedHelper {
public:
    explicit PipedHelper(std::vector<std::string> args = {}) {
        ::signal(SIGPIPE, SIG_IGN);  // a helper that died shows as a failed write
        args.insert(args.begin(), {THERMINEL_CAPTURED_HELPER, THERMINEL_FIXTURES});
        int toHelper[2], fromHelper[2];
        if (::pipe2(toHelper, O_CLOEXEC) != 0 || ::pipe2(fromHelper, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toHelper[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromHelper[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toHelper[0]);
        ::close(fromHelper[1]);
        in_ = toHelper[1];
        out_ = fromHelper[0];
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << args[0];
            pid_ = -1;
            return;
        }
        const auto hello = read();
        EXPECT_TRUE(hello && hello->type == device::remote::FrameType::Hello) << "no Hello";
    }

    ~PipedHelper() {
        closeInput();
        if (out_ >= 0) ::close(out_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool write(const device::remote::Bytes& frame) {
        return device::remote::WriteFrame(in_, frame, kPatienceMs);
    }

    std::optional<device::remote::Answer> read() {
        device::remote::Bytes body;
        if (device::remote::ReadFrame(out_, body, kPatienceMs) != device::remote::ReadStatus::Frame)
            return std::nullopt;
        return device::remote::ParseAnswer(body);
    }

    std::optional<device::remote::Answer> exchange(const device::remote::Bytes& frame) {
        if (!write(frame)) return std::nullopt;
        return read();
    }

    void closeInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }

    // The exit status once the helper has ended, or -1 when it has not ended
    // within kPatienceMs (or was killed).
    int waitForExit() {
        const int status = device::ReapProcess(pid_, kPatienceMs);
        if (status >= 0) pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

}  // namespace helper_test
