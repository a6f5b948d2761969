// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes as the peer's frames to the helper's serving loop,
// which runs the Linux driver over a stand-in kernel that aborts on any CDB
// that is not one of the program's fixed ones. Input: 32 bytes of the
// kernel's answers (then every command succeeds), then the frames as the
// peer writes them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <fcntl.h>

#include "checking_system.h"
#include "device/linux/linux_driver.h"
#include "serve.h"

namespace {

constexpr std::size_t kAnswerBytes = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t answers = std::min(size, kAnswerBytes);
    fuzzing::Tape tape({data, answers});
    const int in = memfd_create("frames", MFD_CLOEXEC);
    static const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (in < 0 || out < 0) std::abort();
    for (std::size_t done = answers; done < size;) {
        const ssize_t n = ::write(in, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    if (::lseek(in, 0, SEEK_SET) != 0) std::abort();
    {
        auto system = std::make_shared<fuzzing::CheckingSystem>(tape);
        device::LinuxDriver driver({.sysBlock = fuzzing::FakeSysBlock(), .devDir = "/nonexistent", .system = system});
        if (helper::ServeFrames(in, out, driver) != 0) std::abort();  // /dev/null takes every answer
    }  // every handle is closed by now; the stand-in checks it
    ::close(in);
    return 0;
}
