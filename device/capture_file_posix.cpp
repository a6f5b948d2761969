// SPDX-License-Identifier: MIT
// Reading one captures file on POSIX systems.
#include "capture_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace device {

// Never waiting for a FIFO's writer: O_NONBLOCK. The lstat before the open
// only keeps device nodes from being opened at all; the fstat on the
// descriptor is what counts.
FileRead ReadRegularFile(const std::filesystem::path& file, std::span<std::uint8_t> bytes) {
    using State = FileRead::State;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return {State::Missing};
        return {State::Unreadable, 0, errno};
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return {State::NotRegular};
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return {State::Missing};
        if (error != ELOOP) return {State::Unreadable, 0, error};
        // The name is a symlink; where it leads only words the message.
        if (::stat(file.c_str(), &st) == 0) return {State::Symlink};
        if (errno == ENOENT) return {State::Dangling};
        if (errno == ELOOP) return {State::Loop};
        return {State::Symlink};
    }
    FileRead result;
    if (::fstat(fd, &st) != 0) {
        result = {State::Unreadable, 0, errno};
    } else if (!S_ISREG(st.st_mode)) {
        result = {State::NotRegular};
    } else if (static_cast<std::uintmax_t>(st.st_size) != bytes.size()) {
        result = {State::WrongSize, static_cast<std::uintmax_t>(st.st_size)};
    } else {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result = {State::Unreadable, 0, errno};
                break;
            }
            if (n == 0) {
                result = {State::Unreadable, 0, 0};
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return result;
}

}  // namespace device
