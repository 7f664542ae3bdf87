#!/usr/bin/env python3
"""cartloader-cli on the kernel's real serial drivers: a QEMU guest (TCG) on
the distribution kernel, its 8250 UART (/dev/ttyS1) and an emulated FTDI
adapter (/dev/ttyUSB0, ftdi_sio on xHCI), each behind a cartbox-sim on the
host.

    vm_test.py --build BUILD --cli CLI --tool VM_TTY --sim SIM --group uart|ftdi|station

Each case prints "CASE <group>/<name> ok" or "CASE <group>/<name> FAILED: why";
the exit status is 1 when any failed."""

import argparse
import os
import shutil
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vmrig  # noqa: E402
from vmrig import Failure, check  # noqa: E402

# The log lines the cases look for.
CONNECTED = "接连串口下载器成功！"
COM1_OPENED = "打开串口1成功！"
SUB32 = "此卡盒的类型是32Mb子卡！"
DOWNLOAD_DONE = "下载文件完毕！"
UPLOAD_DONE = "上传文件完毕！"
DOWNLOAD_ABORTED = "<<----------------下载数据中止！---------------->>"
UPLOAD_ABORTED = "<<----------------上传数据中止！---------------->>"
ERASE_ERROR = "在擦除时传输数据出错！"
DOWNLOAD_ERROR = "在下载中传输数据出错！"
UPLOAD_ERROR = "上传中传输数据出错！"

IMAGE_SIZE = 20000          # 39 whole blocks and 32 bytes
LONG_IMAGE_SIZE = 64 * 1024  # 128 blocks: about 6 s on a paced box
LONG_ERASE = ["--erase-ms", "120000"]  # an erase that is still running when the case acts
QUICK = 30                  # "at once": well inside the long erase, on a busy machine


def pattern(size, seed):
    out = bytearray(size)
    x = seed * 2654435761 & 0xFFFFFFFF
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = x >> 16 & 0xFF
    return bytes(out)


def runs(frames):
    """Consecutive equal frame heads as [head, count] pairs."""
    out = []
    for f in frames:
        if out and out[-1][0] == f:
            out[-1][1] += 1
        else:
            out.append([f, 1])
    return out


def blocks(size):
    return (size + 511) // 512


def download_frames(size, verify):
    """What a box receives for a download of `size` bytes (and its read-back):
    the identification, the erase, one data frame a block, the last frame
    (the first block, written last), the close, then the upload of the image's
    length in 1024-byte packets."""
    frames = [["81 00", 1], ["84 00", 1], ["88 20", blocks(size)], ["89 20", 1], ["88 00", 1]]
    if verify:
        frames += [["82 00", 1], ["8A 00", 1], ["8A 02", (size + 1023) // 1024 - 1], ["8F 01", 1]]
    return frames


class Rig:
    def __init__(self, args, group):
        self.args = args
        self.group = group
        self.folder = vmrig.temp_folder(os.path.join(args.build, "vm"))
        self.data = {}
        for name, size, seed in (("image.bin", IMAGE_SIZE, 1), ("long.bin", LONG_IMAGE_SIZE, 2),
                                 ("cart1m.bin", 1 << 20, 3)):
            path = os.path.join(self.folder, name)
            with open(path, "wb") as f:
                f.write(pattern(size, seed))
            self.data[name] = path
        self.sims = []
        self.serial_sim = self.new_sim("serial")
        self.usb_sim = self.new_sim("usb")
        started = time.monotonic()
        vmlinuz, initramfs = vmrig.build_initramfs(
            self.folder, [args.cli, args.tool, args.window], self.data,
            os.path.join(os.path.dirname(os.path.abspath(__file__)), "guest_init.sh"))
        self.guest = vmrig.Guest(self.folder, vmlinuz, initramfs,
                                 {"boxS": self.serial_sim.path, "boxU": self.usb_sim.path},
                                 ["boxS"], "boxU")
        print("guest up in %.1f s (%s)" % (time.monotonic() - started, vmlinuz), flush=True)
        self.wait_usb()

    def new_sim(self, name, *options):
        sim = vmrig.Sim(self.args.sim, self.folder, "%s-%d" % (name, len(self.sims)), options)
        self.sims.append(sim)
        return sim

    def wait_usb(self, present=True):
        self.guest.wait_usb(present)

    def box(self, dev, *options):
        """A fresh simulated box with `options` behind `dev`."""
        if dev == "/dev/ttyS1":
            sim = self.new_sim("serial", *options)
            self.guest.swap_box("boxS", sim.path)
            old, self.serial_sim = self.serial_sim, sim
        else:
            sim = self.new_sim("usb", *options)
            self.guest.rewire_usb(sim.path)
            old, self.usb_sim = self.usb_sim, sim
        old.stop()
        return sim

    def replug(self, *options):
        """With the adapter pulled: a fresh box behind it, and the adapter
        put back."""
        sim = self.new_sim("usb", *options)
        self.guest.swap_box("boxU", sim.path)
        self.guest.plug()
        self.wait_usb()
        self.usb_sim.stop()
        self.usb_sim = sim
        return sim

    def recover(self):
        """After a failed case: nothing of it left running, the adapter in."""
        self.guest.reap()
        if self.guest.run("test -e /dev/ttyUSB0").status != 0:
            try:
                self.guest.plug()
            except Failure:
                pass  # still in, and the device not yet there
            self.wait_usb()

    def close(self):
        self.guest.close()
        for sim in self.sims:
            sim.stop()


def expect_lines(result, status, contains=(), last=None):
    check(result.status == status, "expected exit %d: %r" % (status, result))
    for line in contains:
        check(line in result.out, "no line %r: %r" % (line, result))
    if last is not None:
        check(result.out and result.out[-1] == last, "last line not %r: %r" % (last, result))


def cli(rig, command):
    return rig.guest.run("cartloader-cli " + command)


# The cases on each driver. `dev` is the guest's device.

def case_probe(rig, dev):
    sim = rig.box(dev)
    r = cli(rig, "probe --port " + dev)
    check(r.status == 0 and r.out == [CONNECTED, SUB32] and r.err == [], repr(r))
    sim.expect_frames(["80 00", "81 00", "8F 01"])


def case_download_verify(rig, dev):
    cartridge = os.path.join(rig.folder, "cartridge-%s.bin" % rig.group)
    sim = rig.box(dev, "--cartridge", cartridge)
    r = cli(rig, "download /data/image.bin --verify --port " + dev)
    expect_lines(r, 0, [DOWNLOAD_DONE], "verify: ok (%d bytes)" % IMAGE_SIZE)
    sim.expect_frames(download_frames(IMAGE_SIZE, True), compress=runs)
    with open(cartridge, "rb") as f:
        written = f.read(IMAGE_SIZE)
    with open(rig.data["image.bin"], "rb") as f:
        check(written == f.read(), "the cartridge does not hold the image")


def case_upload(rig, dev):
    sim = rig.box(dev, "--card", "master:1", "--cartridge", rig.data["cart1m.bin"])
    r = cli(rig, "upload /tmp/copy.bin --port " + dev)
    expect_lines(r, 0, [UPLOAD_DONE])
    r = rig.guest.run("cmp /data/cart1m.bin /tmp/copy.bin")
    check(r.status == 0, "the upload differs from the cartridge: %r" % r)
    check(rig.guest.run("test -e /tmp/copy.bin.part").status == 1, "a .part is left")
    sim.expect_frames([["82 00", 1], ["8A 00", 1], ["8A 02", 1024]], compress=runs)
    rig.guest.run("rm -f /tmp/copy.bin")


def wait_erase(sim):
    sim.wait_frames(lambda f: "84 00" in f, 120, "the erase (84 00)")


def wait_data(sim, count=3):
    sim.wait_frames(lambda f: f.count("88 20") >= count, 120, "%d data frames" % count)


def interrupted(rig, dev, options, image, wait, status, line, act):
    """Starts a download, waits for `wait`, does `act`; the run must end
    quickly with `status` and `line`, and 8F 01 as the box's last frame."""
    sim = rig.box(dev, *options)
    job = rig.guest.start("cartloader-cli download /data/%s --port %s" % (image, dev))
    wait(sim)
    acted = time.monotonic()
    act(job)
    r = rig.guest.finish(job, timeout=120)
    took = time.monotonic() - acted
    expect_lines(r, status, [line] if line else [], DOWNLOAD_ABORTED)
    check(took < QUICK, "the run took %.1f s to end" % took)
    return sim, r


def case_sigint_erase(rig, dev):
    sim, _ = interrupted(rig, dev, LONG_ERASE, "image.bin", wait_erase, 130, None,
                         lambda job: rig.guest.signal_job(job))
    sim.wait_frames(lambda f: f[-1:] == ["8F 01"], 30, "8F 01 as the last frame")


def case_sigint_data(rig, dev):
    sim, _ = interrupted(rig, dev, ["--paced"], "long.bin", wait_data, 130, None,
                         lambda job: rig.guest.signal_job(job))
    sim.wait_frames(lambda f: f[-1:] == ["8F 01"], 30, "8F 01 as the last frame")


def case_box_fault(rig, dev):
    sim = rig.box(dev, "--fault", "data:reply:A8:02@3")
    r = cli(rig, "download /data/image.bin --port " + dev)
    expect_lines(r, 1, [DOWNLOAD_ERROR], DOWNLOAD_ABORTED)
    sim.expect_frames([["81 00", 1], ["84 00", 1], ["88 20", 4], ["8F 01", 1]], compress=runs)


def flags(rig, dev):
    r = rig.guest.run("vm_tty flags " + dev)
    check(r.status == 0 and len(r.out) == 1, repr(r))
    return dict(field.split("=") for field in r.out[0].split())


def latency_timer(rig):
    r = rig.guest.run("cat /sys/bus/usb-serial/devices/ttyUSB0/latency_timer")
    check(r.status == 0, repr(r))
    return int(r.out[0])


def case_held_port(rig, dev):
    """While a download holds the port: what the driver reports (low latency,
    exclusive use), a second program kept out, and after the end the port as
    it was."""
    usb = dev.startswith("/dev/ttyUSB")
    sim = rig.box(dev, *LONG_ERASE)
    before = flags(rig, dev)
    timer_before = latency_timer(rig) if usb else None
    job = rig.guest.start("cartloader-cli download /data/image.bin --port " + dev)
    wait_erase(sim)
    during = flags(rig, dev)
    timer_during = latency_timer(rig) if usb else None
    # A second cartloader-cli: the lock keeps it out, also as root.
    second = cli(rig, "probe --port " + dev)
    # Another program as an ordinary user: TIOCEXCL keeps it out.
    rig.guest.run("chmod 666 " + dev)
    other = rig.guest.run("vm_tty open-as %s 65534" % dev)
    rig.guest.signal_job(job)
    r = rig.guest.finish(job)
    after = flags(rig, dev)
    timer_after = latency_timer(rig) if usb else None
    print("  %s: ASYNC_LOW_LATENCY before/during/after %s/%s/%s, TIOCGEXCL during/after %s/%s%s"
          % (dev, before["lowlat"], during["lowlat"], after["lowlat"], during["excl"], after["excl"],
             ", latency_timer before/during/after %s/%s/%s ms"
             % (timer_before, timer_during, timer_after) if usb else ""), flush=True)
    check(r.status == 130, "the held download: %r" % r)
    check(second.status == 1 and len(second.err) == 1 and second.err[0].startswith(
        "cartloader-cli: cannot open %s: in use by another program: cartloader-cli (pid " % dev),
        "second cartloader-cli: %r" % second)
    check(other.out == ["open=EBUSY"], "another program opened the held port: %r" % other)
    check(during["excl"] == "1" and after["excl"] == "0", "TIOCGEXCL: %s, then %s" % (during, after))
    check(before["lowlat"] == "0" and during["lowlat"] == "1" and after["lowlat"] == "0",
          "ASYNC_LOW_LATENCY: %s, %s, %s" % (before, during, after))
    if usb:
        # ftdi_sio answers ASYNC_LOW_LATENCY with the chip's shortest timer.
        check(timer_during == 1 and timer_after == timer_before,
              "latency_timer %s ms, while held %s ms, after the run %s ms"
              % (timer_before, timer_during, timer_after))


COMMON_CASES = [case_probe, case_download_verify, case_upload, case_sigint_erase,
                case_sigint_data, case_box_fault, case_held_port]


# The FTDI adapter pulled (device_del on the monitor) and put back.

def pulled_then_next_run(rig, dev):
    """After the adapter came back, the next run on the same device works."""
    rig.wait_usb(present=False)
    sim = rig.replug()
    r = cli(rig, "download /data/image.bin --verify --port " + dev)
    expect_lines(r, 0, [DOWNLOAD_DONE], "verify: ok (%d bytes)" % IMAGE_SIZE)
    sim.expect_frames(download_frames(IMAGE_SIZE, True), compress=runs)


def case_pulled_during_erase(rig, dev):
    interrupted(rig, dev, LONG_ERASE, "image.bin", wait_erase, 1, ERASE_ERROR,
                lambda job: rig.guest.unplug())
    pulled_then_next_run(rig, dev)


def case_pulled_during_data(rig, dev):
    interrupted(rig, dev, ["--paced"], "long.bin", wait_data, 1, DOWNLOAD_ERROR,
                lambda job: rig.guest.unplug())
    pulled_then_next_run(rig, dev)


def case_pulled_during_upload(rig, dev):
    sim = rig.box(dev, "--paced", "--card", "master:1")
    rig.guest.run("rm -f /tmp/up.bin")
    job = rig.guest.start("cartloader-cli upload /tmp/up.bin --port " + dev)
    sim.wait_frames(lambda f: f.count("8A 02") >= 3, 120, "upload packets")
    pulled = time.monotonic()
    rig.guest.unplug()
    r = rig.guest.finish(job, timeout=120)
    took = time.monotonic() - pulled
    expect_lines(r, 1, [UPLOAD_ERROR], UPLOAD_ABORTED)
    check(took < QUICK, "the upload took %.1f s to end" % took)
    left = rig.guest.run("ls /tmp")
    check("up.bin" not in left.out and "up.bin.part" not in left.out,
          "left behind: %s" % left.out)
    pulled_then_next_run(rig, dev)


def case_pulled_while_idle(rig, dev):
    rig.box(dev)
    rig.guest.unplug()
    rig.wait_usb(present=False)
    r = cli(rig, "probe --port " + dev)
    check(r.status == 1 and r.err == ["cartloader-cli: cannot open %s: no such device" % dev],
          "probe without the adapter: %r" % r)
    rig.guest.plug()
    rig.wait_usb()
    r = cli(rig, "probe --port " + dev)
    check(r.status == 0 and r.out == [CONNECTED, SUB32], "probe after the replug: %r" % r)


def case_window_replug(rig, dev):
    """The window's controller: the first port button pointed at the adapter
    from its menu, a download cut by the adapter pulled out; the adapter back
    under its name (so the controller let go of it), and the next Download
    opens it again by itself and writes the cartridge."""
    sim = rig.box(dev, "--paced")
    rig.guest.run("mkfifo /tmp/go")
    job = rig.guest.start("vm_window %s /data/long.bin /data/image.bin /tmp/go" % dev)
    sim.wait_frames(lambda f: f.count("88 20") >= 3, 120, "data frames")
    rig.guest.unplug()
    r = rig.guest.shell("i=0; while ! grep -q \"^first download ended\" /tmp/%s.out && "
                        "[ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; "
                        "grep -q \"^first download ended\" /tmp/%s.out" % (job, job))
    check(r.status == 0, "the cut download never ended")
    rig.wait_usb(present=False)
    sim = rig.replug()
    rig.guest.shell("echo go >/tmp/go")
    r = rig.guest.finish(job, timeout=300)
    check(r.status == 0, "the second download: %r" % r)
    first = r.out.index("first download ended")
    # The start on COM1, which the guest lacks, then the menu's choice.
    check(COM1_OPENED in r.out[:first], "the choice did not open the adapter: %r" % r.out[:first])
    check(r.out[first - 2:first] == [DOWNLOAD_ERROR, DOWNLOAD_ABORTED],
          "the cut download's end: %r" % r.out[:first])
    after = r.out[first:]
    check(COM1_OPENED in after and r.out[-2] == DOWNLOAD_DONE
          and after.index(COM1_OPENED) < after.index(DOWNLOAD_DONE),
          "the download after the replug: %r" % after)
    sim.expect_frames(download_frames(IMAGE_SIZE, False), compress=runs)


FTDI_CASES = [case_pulled_during_erase, case_pulled_during_data, case_pulled_during_upload,
              case_pulled_while_idle, case_window_replug]


# Finding the box among /dev/ttyS0..3 and /dev/ttyUSB0: ttyS0 is the guest's
# console (listed, marked, and never asked), ttyS2 and ttyS3 are ports the
# kernel reserves with no UART behind; QEMU's FTDI adapter shows a latency
# timer of 0 ms.

def case_ports(rig, dev):
    r = cli(rig, "ports")
    check(r.status == 0, repr(r))
    listed = [line.strip() for line in r.out if line.startswith("  /dev/")]
    check(listed == ["/dev/ttyS0  (console, not searched)", "/dev/ttyS1",
                     "/dev/ttyUSB0  (latency timer 0 ms)"], "ports: %r" % r)


def line_settings(rig):
    """`stty -g` of each port the search asks."""
    settings = {}
    for port in ("/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"):
        r = rig.guest.run("stty -F %s -g" % port)
        check(r.status == 0 and len(r.out) == 1, "stty %s: %r" % (port, r))
        settings[port] = r.out[0]
    return settings


def case_port_auto(rig, dev):
    rig.box("/dev/ttyS1")
    rig.box("/dev/ttyUSB0", "--fault", "connect:noreply@all")
    before = line_settings(rig)
    started = time.monotonic()
    r = cli(rig, "probe --port auto")
    took = time.monotonic() - started
    check(r.status == 0 and r.out == [CONNECTED, SUB32], "probe --port auto: %r" % r)
    check(took < QUICK, "--port auto took %.1f s" % took)
    # Every port asked is as it was, the guest's console among them.
    after = line_settings(rig)
    for port in before:
        check(after[port] == before[port], "%s: settings %s before the search, %s after"
              % (port, before[port], after[port]))
    # Neither answers: the search fails and names what it tried.
    rig.box("/dev/ttyS1", "--fault", "connect:noreply@all")
    r = cli(rig, "probe --port auto")
    check(r.status == 1 and r.err and "/dev/ttyS1 (no answer)" in r.err[-1]
          and "/dev/ttyUSB0 (no answer)" in r.err[-1] and "/dev/ttyS0" not in r.err[-1],
          "nobody answers: %r" % r)


def case_port_all(rig, dev):
    serial = rig.box("/dev/ttyS1")
    usb = rig.box("/dev/ttyUSB0")
    r = cli(rig, "download /data/image.bin --verify --port all")
    check(r.status == 0, repr(r))
    for port in ("/dev/ttyS1", "/dev/ttyUSB0"):
        check("[%s] verify: ok (%d bytes)" % (port, IMAGE_SIZE) in r.out, "%s: %r" % (port, r))
    summary = r.out[r.out.index("summary:") + 1:] if "summary:" in r.out else []
    check(len(summary) == 2 and all(line.endswith("  ok") for line in summary), "summary: %r" % r)
    for sim in (serial, usb):
        sim.expect_frames([["80 00", 1]] + download_frames(IMAGE_SIZE, True), compress=runs)


DISCOVERY_CASES = [case_ports, case_port_auto, case_port_all]


# The station: the adapter pulled and put back under it, it goes on writing.

def case_station_replug(rig, dev):
    # An operator who takes each cartridge out once it is written and puts
    # the next one in a second later.
    sim = rig.box(dev, "--swap", "used:out,1s:in,loop")
    job = rig.guest.start("cartloader-cli station /data/image.bin --port %s --count 2" % dev)
    sim.wait_frames(lambda f: "89 20" in f, 180, "the first cartridge written")
    rig.guest.unplug()
    rig.wait_usb(present=False)
    time.sleep(2)
    rig.guest.plug()
    r = rig.guest.finish(job, timeout=300)
    check(r.status == 0, "the station after the replug: %r" % r)
    check(any(line.startswith(dev + "  unplugged") for line in r.err),
          "the station never showed the box unplugged: %r" % r)
    check(sim.frames().count("89 20") == 2, "not two cartridges written: %s"
          % runs(sim.frames()))


GROUPS = {
    "uart": ("/dev/ttyS1", COMMON_CASES + DISCOVERY_CASES),
    "ftdi": ("/dev/ttyUSB0", COMMON_CASES + FTDI_CASES),
    "station": ("/dev/ttyUSB0", [case_station_replug]),
}


def main():
    parser = argparse.ArgumentParser()
    for option in ("--build", "--cli", "--tool", "--window", "--sim"):
        parser.add_argument(option, required=True)
    parser.add_argument("--group", choices=sorted(GROUPS), required=True)
    parser.add_argument("--only", help="run only the cases whose names contain this")
    args = parser.parse_args()
    dev, cases = GROUPS[args.group]
    if args.only:
        cases = [c for c in cases if args.only in c.__name__]
    started = time.monotonic()
    try:
        rig = Rig(args, args.group)
    except Failure as e:
        print("CASE %s/boot FAILED: %s" % (args.group, e), flush=True)
        return 1
    failed = []
    try:
        for case in cases:
            name = case.__name__[len("case_"):]
            t = time.monotonic()
            try:
                case(rig, dev)
                print("CASE %s/%s ok (%.1f s)" % (args.group, name, time.monotonic() - t),
                      flush=True)
            except Failure as e:
                failed.append(name)
                print("CASE %s/%s FAILED: %s" % (args.group, name, e), flush=True)
            except Exception:  # a fault of the driver itself is a failure too
                failed.append(name)
                print("CASE %s/%s FAILED:\n%s" % (args.group, name, traceback.format_exc()),
                      flush=True)
            else:
                continue
            try:
                rig.recover()
            except Failure as e:
                print("%s: the guest did not recover (%s); the cases after %s are not run"
                      % (args.group, e, name), flush=True)
                failed.append("recovery")
                break
    finally:
        rig.close()
    print("%s: %d cases, %d failed, %.1f s; console and box traces in %s"
          % (args.group, len(cases), len(failed), time.monotonic() - started, rig.folder))
    if not failed:
        shutil.rmtree(rig.folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
