#!/usr/bin/env python3
"""Reads real (emulated) SATA disks through a real Linux kernel.

Boots Debian's amd64 kernel in QEMU with a small busybox initramfs, two SATA
disks on an AHCI controller and one virtio disk. Inside, therminel-report and
smartctl read the same disks; here the two are compared. One boot serves all
checks. Any failure, including a VM that does not boot, fails the test.

The kernel package is fetched with `apt-get download` and unpacked with
`dpkg-deb -x`, never installed; the kernel and the few modules needed are kept
under --work so that later runs need no download.
"""

import argparse
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import time
from pathlib import Path

MODULES = ["ahci", "sd_mod", "sg", "virtio_pci", "virtio_blk"]
# Model and serial of the AHCI disks on ports 0 and 1.
AHCI_DISKS = [
    ("THERMINEL VM DISK ALPHA", "TMNLVM0001"),
    ("THERMINEL VM DISK BRAVO 2", "TMNLVM0002"),
]
DISK_BYTES = 64 * 1024 * 1024
# What sat-probe must find: 1 where the driver's DeviceIoControl succeeds.
PROBE_EXPECTED = {
    "open": "1", "identify": "1", "read_data": "1",
    "read_data_while_disabled": "0",  # the drive aborted it: ATA error in the sense data
    "enable": "1", "read_data_after_enable": "1",
    "virtio_open": "1", "virtio_identify": "0",
}
TEMPERATURE_IDS = (194, 227)
QEMU_TIMEOUT_S = 240
HERE = Path(__file__).resolve().parent


class TestFailure(Exception):
    pass


def log(message):
    print(f"vm test: {message}", flush=True)


def run(cmd, **kwargs):
    try:
        return subprocess.run(cmd, check=True, capture_output=True, text=True, **kwargs)
    except FileNotFoundError:
        raise TestFailure(f"'{cmd[0]}' is not installed (run scripts/deps.sh)")
    except subprocess.CalledProcessError as e:
        raise TestFailure(f"{' '.join(map(str, cmd))} failed ({e.returncode}): {e.stderr.strip()[-2000:]}")


# --- the kernel ---------------------------------------------------------------

def current_kernel_package():
    """Name of the image package that linux-image-amd64 points at, or None."""
    try:
        out = subprocess.run(["apt-cache", "depends", "linux-image-amd64"],
                             capture_output=True, text=True).stdout
    except FileNotFoundError:
        return None
    match = re.search(r"Depends:\s*(linux-image-\S+-amd64)\s", out)
    return match.group(1) if match else None


def prepare_kernel(cache):
    """Returns the folder holding vmlinuz, the needed modules and load.order."""
    cache.mkdir(parents=True, exist_ok=True)
    package = current_kernel_package()
    if package is None and os.geteuid() == 0 and not any(cache.glob("*/ready")):
        log("apt has no package lists; running apt-get update")
        run(["apt-get", "update", "-q"])
        package = current_kernel_package()
    if package is None:
        ready = sorted(cache.glob("*/ready"), key=lambda p: p.stat().st_mtime)
        if not ready:
            raise TestFailure("cannot find Debian's kernel package linux-image-amd64 (apt-cache depends)")
        return ready[-1].parent
    target = cache / package
    if (target / "ready").exists():
        return target

    log(f"fetching {package} (once; kept in {cache})")
    download = cache / "download"
    shutil.rmtree(download, ignore_errors=True)
    download.mkdir()
    run(["apt-get", "download", "-q", "-o", "APT::Sandbox::User=root", package], cwd=download)
    debs = list(download.glob(f"{package}_*.deb"))
    if len(debs) != 1:
        raise TestFailure(f"apt-get download left {len(debs)} packages for {package}")
    tree = download / "tree"
    run(["dpkg-deb", "-x", str(debs[0]), str(tree)])
    versions = [p.name for p in (tree / "lib" / "modules").iterdir()]
    if len(versions) != 1:
        raise TestFailure(f"{package} holds {len(versions)} module trees")
    version = versions[0]
    # The package ships no modules.dep: make one, then let modprobe order the loads.
    run(["depmod", "-b", str(tree), version])
    order = []
    for module in MODULES:
        out = run(["modprobe", "-d", str(tree), "-S", version, "--show-depends", module]).stdout
        for line in out.splitlines():
            words = line.split()
            if len(words) >= 2 and words[0] == "insmod" and words[1] not in order:
                order.append(words[1])

    shutil.rmtree(target, ignore_errors=True)
    (target / "modules").mkdir(parents=True)
    shutil.copy(tree / "boot" / f"vmlinuz-{version}", target / "vmlinuz")
    names = []
    for path in order:
        name = Path(path).name
        shutil.copy(path, target / "modules" / name)
        names.append(name)
    (target / "load.order").write_text("\n".join(names) + "\n")
    (target / "version").write_text(version + "\n")
    shutil.rmtree(download)
    (target / "ready").write_text("")
    return target


# --- the initramfs ------------------------------------------------------------

class Cpio:
    """A newc archive, written directly so that device nodes need no root."""

    def __init__(self):
        self.data = bytearray()
        self.ino = 1

    def _entry(self, name, mode, body=b"", rdev=(0, 0)):
        name_bytes = name.encode() + b"\0"
        fields = [self.ino, mode, 0, 0, 1, 0, len(body), 0, 0, rdev[0], rdev[1], len(name_bytes), 0]
        self.ino += 1
        self.data += b"070701" + b"".join(b"%08X" % f for f in fields) + name_bytes
        self.data += b"\0" * (-len(self.data) % 4)
        self.data += body
        self.data += b"\0" * (-len(self.data) % 4)

    def directory(self, name):
        self._entry(name, stat.S_IFDIR | 0o755)

    def file(self, name, body, executable=False):
        self._entry(name, stat.S_IFREG | (0o755 if executable else 0o644), body)

    def symlink(self, name, target):
        self._entry(name, stat.S_IFLNK | 0o777, target.encode())

    def char_device(self, name, major, minor):
        self._entry(name, stat.S_IFCHR | 0o600, rdev=(major, minor))

    def finish(self):
        self._entry("TRAILER!!!", 0)
        return bytes(self.data)


def shared_libraries(binary):
    """Absolute paths of the shared libraries (and loader) a binary needs."""
    proc = subprocess.run(["ldd", str(binary)], capture_output=True, text=True)
    if proc.returncode != 0:
        return []  # a static binary
    paths = []
    for line in proc.stdout.splitlines():
        match = re.search(r"(?:=>\s*)?(/\S+)\s+\(0x", line)
        if match:
            paths.append(match.group(1))
    return paths


def build_initramfs(kernel, programs):
    archive = Cpio()
    made = set()

    def parents(path):
        parts = path.strip("/").split("/")[:-1]
        for i in range(1, len(parts) + 1):
            d = "/".join(parts[:i])
            if d not in made:
                made.add(d)
                archive.directory(d)

    for d in ["bin", "dev", "proc", "sys", "tmp", "lib", "lib/modules"]:
        parents(d + "/x")
    archive.char_device("dev/console", 5, 1)

    busybox = shutil.which("busybox") or "/bin/busybox"
    if shared_libraries(busybox):
        raise TestFailure(f"{busybox} is not static (install busybox-static)")
    archive.file("bin/busybox", Path(busybox).read_bytes(), executable=True)
    archive.symlink("bin/sh", "busybox")
    archive.file("init", (HERE / "init.sh").read_bytes(), executable=True)
    # An ordinary user, to show what therminel-report tells someone without rights.
    parents("etc/x")
    archive.file("etc/passwd", b"root:x:0:0:root:/:/bin/sh\ntester:x:1000:1000:tester:/tmp:/bin/sh\n")
    archive.file("etc/group", b"root:x:0:\ntester:x:1000:\n")

    libraries = []
    for name, path in programs.items():
        archive.file(f"bin/{name}", Path(path).read_bytes(), executable=True)
        for lib in shared_libraries(path):
            if lib not in libraries:
                libraries.append(lib)
    for lib in libraries:
        parents(lib)
        archive.file(lib.lstrip("/"), Path(lib).read_bytes(), executable=True)

    for module in (kernel / "load.order").read_text().split():
        archive.file(f"lib/modules/{module}", (kernel / "modules" / module).read_bytes())
    archive.file("lib/modules/load.order", (kernel / "load.order").read_bytes())
    return archive.finish()


# --- the VM -------------------------------------------------------------------

def accelerator():
    forced = os.environ.get("THERMINEL_VM_ACCEL")
    if forced:
        return forced
    # A stock kernel hangs under /dev/kvm without hardware virtualisation.
    flags = Path("/proc/cpuinfo").read_text()
    if re.search(r"^flags\s*:.*\b(vmx|svm)\b", flags, re.M) and os.access("/dev/kvm", os.R_OK | os.W_OK):
        return "kvm"
    return "tcg"


def boot(kernel, initramfs, rundir, accel):
    disks = []
    for i in range(len(AHCI_DISKS) + 1):
        path = rundir / f"disk{i}.img"
        with open(path, "wb") as f:
            f.truncate(DISK_BYTES)
        disks.append(path)
    console = rundir / "console.log"
    results = rundir / "results.log"
    cmd = [
        "qemu-system-x86_64", "-machine", "pc", "-accel", accel, "-m", "512", "-smp", "1",
        "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot",
        "-kernel", str(kernel / "vmlinuz"), "-initrd", str(initramfs),
        "-append", "console=ttyS0 panic=-1 rdinit=/init loglevel=4",
        "-serial", f"file:{console}", "-serial", f"file:{results}",
        # The virtio disk comes first on the bus: it must not disturb the probe.
        "-drive", f"if=none,id=v0,format=raw,file={disks[-1]}",
        "-device", "virtio-blk-pci,drive=v0,serial=TMNLVIRTIO",
        "-device", "ahci,id=ahci",
    ]
    for port, (model, serial) in enumerate(AHCI_DISKS):
        cmd += ["-drive", f"if=none,id=d{port},format=raw,file={disks[port]}",
                "-device", f"ide-hd,drive=d{port},bus=ahci.{port},model={model},serial={serial}"]
    start = time.monotonic()
    try:
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    except FileNotFoundError:
        raise TestFailure("qemu-system-x86_64 is not installed (run scripts/deps.sh)")
    try:
        qemu_out, _ = proc.communicate(timeout=QEMU_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise TestFailure(f"the VM did not power off within {QEMU_TIMEOUT_S} s\n" + tail(console))
    elapsed = time.monotonic() - start
    if proc.returncode != 0:
        raise TestFailure(f"qemu exited with {proc.returncode}: {qemu_out.strip()}\n" + tail(console))
    return results, console, elapsed


def tail(path, lines=40):
    try:
        text = path.read_text(errors="replace").replace("\r", "")
    except OSError:
        return "(no console output)"
    return "--- VM console (last lines) ---\n" + "\n".join(text.splitlines()[-lines:])


def read_sections(results):
    text = results.read_text(errors="replace").replace("\r", "") if results.exists() else ""
    sections = {}
    pattern = re.compile(r"^@@BEGIN (\S+) (\d+)\n(.*?)^@@STDERR \1\n(.*?)^@@END \1$", re.M | re.S)
    for m in pattern.finditer(text):
        sections[m.group(1)] = {"rc": int(m.group(2)), "stdout": m.group(3), "stderr": m.group(4)}
    return sections, "@@DONE" in text


# --- the comparison -----------------------------------------------------------

def parse_json(section, name, problems):
    try:
        return json.loads(section["stdout"])
    except (KeyError, ValueError) as e:
        problems.append(f"{name}: output is not JSON ({e})")
        return None


def expected_temperature(table):
    """The four temperature bytes by our rule, from smartctl's attribute table."""
    temp = {"temp_raw": 0, "temp_value": 0, "temp_worst": 0, "temp_thresh": 0}
    for a in table:
        if a["id"] in TEMPERATURE_IDS:
            for key, byte in (("temp_raw", a["raw"]["value"] & 0xFF), ("temp_value", a["value"]),
                              ("temp_worst", a["worst"]), ("temp_thresh", a["thresh"])):
                if byte:
                    temp[key] = byte
    return temp


def compare_drive(number, ours, theirs, model, problems):
    """Compares one drive of therminel-report with smartctl's reading of it."""
    where = f"drive {number}"
    if ours.get("model") != model:
        problems.append(f"{where}: therminel-report model {ours.get('model')!r}, expected {model!r}")
    table = theirs.get("ata_smart_attributes", {}).get("table", [])
    if not table:
        problems.append(f"{where}: smartctl read no attributes")
    attributes = ours.get("attributes", [])
    if [a["id"] for a in attributes] != [a["id"] for a in table]:
        problems.append(f"{where}: attribute IDs {[a['id'] for a in attributes]} "
                        f"differ from smartctl's {[a['id'] for a in table]}")
    for a, t in zip(attributes, table):
        got = (a["value"], a["worst"], a["threshold"], int(a["raw"], 16))
        want = (t["value"], t["worst"], t["thresh"], t["raw"]["value"])
        if got != want:
            problems.append(f"{where}: attribute {a['id']} (value, worst, threshold, raw) "
                            f"is {got}, smartctl says {want}")
    for key, want in expected_temperature(table).items():
        if ours.get(key) != want:
            problems.append(f"{where}: {key} is {ours.get(key)}, expected {want}")
    # QEMU's table carries 190, which smartctl takes as the temperature and we don't.
    by_id = {t["id"]: t for t in table}
    if 190 in by_id and not any(i in by_id for i in TEMPERATURE_IDS):
        current = theirs.get("temperature", {}).get("current")
        if current != by_id[190]["raw"]["value"] & 0xFF or not current:
            problems.append(f"{where}: smartctl's temperature {current} does not come from attribute 190")
    return len(table)


def check(sections):
    problems = []
    for name in ["sysblock", "report", "report_virtio", "remote_report", "smartctl_sda", "smartctl_sdb",
                 "report_user", "probe"]:
        if name not in sections:
            problems.append(f"section {name} missing from the VM's results")
    if problems:
        return problems, []

    disks = sections["sysblock"]["stdout"].split()
    for name in ["sda", "sdb", "vda"]:
        if name not in disks:
            problems.append(f"the VM has no /sys/block/{name} (it has {disks})")

    report = sections["report"]
    if report["rc"] != 0:
        problems.append(f"therminel-report --json exited {report['rc']}: {report['stderr'].strip()}")
    drives = parse_json(report, "therminel-report --json", problems) or []
    numbers = [d.get("drive") for d in drives]
    if numbers != [0, 1]:
        problems.append(f"therminel-report found drives {numbers}, expected [0, 1] (sda, sdb; not vda)")

    # Drive N is the N-th disk by kernel name. The kernel names the disks in the
    # order it finds them, which varies from boot to boot, so sda may be either
    # port: the model that smartctl reads from sda is the one drive 0 must have.
    counts = []
    models = []
    for number, disk in enumerate(["sda", "sdb"]):
        theirs = parse_json(sections[f"smartctl_{disk}"], f"smartctl {disk}", problems)
        ours = next((d for d in drives if d.get("drive") == number), None)
        if theirs is None or ours is None:
            continue
        model = theirs.get("model_name")
        models.append(model)
        if theirs.get("serial_number") != dict(AHCI_DISKS).get(model):
            problems.append(f"smartctl {disk}: serial {theirs.get('serial_number')!r} does not belong to {model!r}")
        counts.append(compare_drive(number, ours, theirs, model, problems))
    if sorted(models) != sorted(m for m, _ in AHCI_DISKS):
        problems.append(f"smartctl read the models {models}, expected {[m for m, _ in AHCI_DISKS]}")

    # Through therminel-helper the drives read exactly as in-process.
    remote = sections["remote_report"]
    if remote["rc"] != 0 or parse_json(remote, "therminel-remote-report", problems) != drives:
        problems.append(f"the drives through therminel-helper differ from therminel-report --json: rc {remote['rc']}, "
                        f"{remote['stderr'].strip()!r}")

    virtio = sections["report_virtio"]
    if virtio["rc"] != 0 or parse_json(virtio, "therminel-report --json 2", problems) != []:
        problems.append(f"the virtio disk (drive 2) was reported or failed: rc {virtio['rc']}, "
                        f"{virtio['stdout'].strip()!r} {virtio['stderr'].strip()!r}")

    user = sections["report_user"]
    user_lines = [l for l in user["stderr"].splitlines() if l.strip()]
    if user["rc"] != 0 or parse_json(user, "therminel-report as a user", problems) != []:
        problems.append(f"therminel-report as a user: rc {user['rc']}, output {user['stdout'].strip()!r}")
    if len(user_lines) != 1 or "root" not in user_lines[0]:
        problems.append(f"therminel-report as a user should say once that it needs root; stderr was {user_lines}")

    # The driver on drive 0 while the drive aborts SMART READ DATA, and on the
    # virtio disk, where SG_IO fails.
    found = dict(line.split(" ", 1) for line in sections["probe"]["stdout"].splitlines() if " " in line)
    for key, want in PROBE_EXPECTED.items():
        if found.get(key) != want:
            problems.append(f"sat-probe: {key} is {found.get(key)!r}, expected {want!r}")
    return problems, counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--report", required=True, help="the therminel-report binary")
    parser.add_argument("--probe", required=True, help="the therminel_sat_probe binary")
    parser.add_argument("--helper", required=True, help="the therminel-helper binary")
    parser.add_argument("--remote-report", required=True, help="the therminel-remote-report binary")
    parser.add_argument("--work", required=True, help="folder for the kernel cache and the run's files")
    parser.add_argument("--smartctl", default=shutil.which("smartctl") or "/usr/sbin/smartctl")
    args = parser.parse_args()

    work = Path(args.work)
    rundir = work / "run"
    try:
        kernel = prepare_kernel(work / "cache")
        shutil.rmtree(rundir, ignore_errors=True)
        rundir.mkdir(parents=True)
        if not Path(args.smartctl).exists():
            raise TestFailure("smartctl is not installed (run scripts/deps.sh)")
        initramfs = rundir / "initramfs.cpio"
        initramfs.write_bytes(build_initramfs(kernel, {"therminel-report": args.report, "sat-probe": args.probe, "smartctl": args.smartctl,
                                                              "therminel-helper": args.helper,
                                                              "therminel-remote-report": args.remote_report}))
        accel = accelerator()
        log(f"booting {(kernel / 'version').read_text().strip()} (accel {accel})")
        results, console, elapsed = boot(kernel, initramfs, rundir, accel)
        sections, done = read_sections(results)
        if not done:
            raise TestFailure("the VM stopped before finishing its checks\n" + tail(console))
        problems, counts = check(sections)
        if problems:
            dmesg = sections.get("dmesg", {}).get("stdout", "")
            raise TestFailure("\n".join(problems) + "\n--- VM dmesg (last lines) ---\n"
                              + "\n".join(dmesg.splitlines()[-30:]))
    except TestFailure as e:
        print(f"vm test: FAILED: {e}", file=sys.stderr)
        return 1
    log(f"passed: {len(counts)} AHCI disks, {counts} attributes each equal to smartctl's; "
        f"the same through therminel-helper; virtio disk not reported; a user is told to run as root; VM ran {elapsed:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
