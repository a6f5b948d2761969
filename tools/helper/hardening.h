// SPDX-License-Identifier: MIT
// What therminel-helper does to itself before it serves a single frame: its
// standard descriptors made safe, every capability but the disks' own
// dropped for good, and a system-call filter that kills it on anything the
// serving loop and the Linux driver never do.
#pragma once

#include <sys/capability.h>

#include <string>
#include <vector>

#include "device/linux/disks.h"

namespace helper {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is not open, so
// that no disk opened later can become the standard error that the C and
// C++ runtimes write their messages to. False when /dev/null cannot be
// opened there. Must run before anything else opens a file.
[[nodiscard]] bool OpenStandardDescriptors();

// The capabilities the helper needs for `disks`: CAP_SYS_RAWIO, which the
// kernel asks for ATA PASS-THROUGH over SG_IO, and CAP_SYS_ADMIN only when an
// NVMe disk is among them (the NVMe admin pass-through ioctl asks for it).
std::vector<cap_value_t> NeededCapabilities(const std::vector<device::WholeDisk>& disks);

// Keeps exactly `keep` in the permitted and effective sets and in the
// bounding set, empties the inheritable and ambient sets, and locks the
// securebits so that neither an exec nor a change of user id can give any
// capability back. Needs CAP_SETPCAP (a root process has it). Returns what
// went wrong, or an empty text.
[[nodiscard]] std::string KeepOnlyCapabilities(const std::vector<cap_value_t>& keep);

// Installs the helper's seccomp filter for this process (every thread): the
// calls of the serving loop (poll, read, write, send on the connected
// socket), of the Linux driver (openat read-only, fstat and stat, folder
// reads, ioctl with SG_IO or NVME_IOCTL_ADMIN_CMD only, close) and of the C
// and C++ runtimes (memory, futex, signal masks, clocks, exit). Any other
// call, or one of these with other arguments, kills the process with
// SIGSYS. Sets no_new_privs. Returns what went wrong, or an empty text.
[[nodiscard]] std::string InstallSyscallFilter();

}  // namespace helper
