// SPDX-License-Identifier: MIT
// Reading one captures file on Windows. windows.h only for the file calls;
// nothing of the device layer's own Windows-style types is included here.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "capture_file.h"

namespace device {
namespace {

// errno-style numbers for the messages, from the Windows error.
int ErrorNumber(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED: return 13;       // EACCES
    case ERROR_SHARING_VIOLATION: return 16;   // EBUSY
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return 2;       // ENOENT
    default: return 5;                          // EIO
    }
}

}  // namespace

// The name itself is opened (FILE_FLAG_OPEN_REPARSE_POINT: a symlink or
// junction is not followed), checked on the open handle and read from it.
FileRead ReadRegularFile(const std::filesystem::path& file, std::span<std::uint8_t> bytes) {
    using State = FileRead::State;
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {State::Missing};
        return {State::Unreadable, 0, ErrorNumber(error)};
    }
    FileRead result;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) {
        result = {State::Unreadable, 0, ErrorNumber(::GetLastError())};
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A symlink or junction, whether or not it leads anywhere.
        result = {State::Symlink};
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(h) != FILE_TYPE_DISK) {
        result = {State::NotRegular};
    } else {
        const std::uintmax_t size = (std::uintmax_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
        if (size != bytes.size()) {
            result = {State::WrongSize, size};
        } else {
            std::size_t done = 0;
            while (done < bytes.size()) {
                DWORD n = 0;
                if (!::ReadFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr)) {
                    result = {State::Unreadable, 0, ErrorNumber(::GetLastError())};
                    break;
                }
                if (n == 0) {
                    result = {State::Unreadable, 0, 0};
                    break;
                }
                done += n;
            }
        }
    }
    ::CloseHandle(h);
    return result;
}

}  // namespace device
