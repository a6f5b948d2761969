// SPDX-License-Identifier: MIT
// Reading one captures file: the platform's part of the captured driver
// (capture_file_posix.cpp, capture_file_win32.cpp; the build picks one).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>



namespace device {

// How reading one captures file went.
struct FileRead {
    enum class State {
        Read,        // all bytes.size() bytes are in `bytes`
        Missing,     // no such file
        Dangling,    // a symlink to nothing
        Loop,        // a symlink loop
        Symlink,     // a symlink to something that exists
        NotRegular,  // a folder, FIFO, socket or device node
        WrongSize,   // a regular file of `size` bytes
        Unreadable,  // `error` (0: it became shorter while it was read)
    };
    State state = State::Read;
    std::uintmax_t size = 0;
    int error = 0;
};

// Opens `file` once, never through a symlink and never waiting for another
// process, checks what it opened (a regular file of exactly bytes.size()
// bytes) and reads it through the same open file, so that nothing swapped
// in after the check is read.
FileRead ReadRegularFile(const std::filesystem::path& file, std::span<std::uint8_t> bytes);

}  // namespace device
