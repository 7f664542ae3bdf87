#!/usr/bin/env python3
"""Table 8 of make bench: a 256 KiB download through the kernel's drivers in
the QEMU guest of the VM tests (8250 UART, FTDI adapter on ftdi_sio), the box
paced at 115200 baud, against the line-rate bound, next to the same download
on a pseudo-terminal of this machine in the same run. The same downloads to a
box that answers at once show what the emulated path itself costs.

    vm_bench.py --build BUILD --cli CLI --tool VM_TTY --sim SIM [--runs N]"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "vm"))
import vmrig  # noqa: E402

BLOCK = 512
BLOCKS = 512  # 256 KiB


def line_bound_seconds(blocks):
    """Every frame of the download and every reply at 10 bits a byte, 115200
    baud, one after the other (as table 4 counts them)."""
    sent = 2 + 4 + blocks * (BLOCK + 4) + (BLOCK + 4) + 2
    replies = 2 + 2 + blocks * 2 + 2
    return (sent + replies) * 10 / 115200


def host_run(args, folder, image, paced):
    sim = vmrig.Sim(args.sim, folder, "host-%s" % ("paced" if paced else "unpaced"),
                    ["--paced"] if paced else [])
    try:
        started = time.monotonic()
        r = subprocess.run([args.cli, "download", image, "--port", sim.path],
                           capture_output=True, text=True)
        took = time.monotonic() - started
        vmrig.check(r.returncode == 0, "host download: %s %s" % (r.stdout, r.stderr))
        return took
    finally:
        sim.stop()


def guest_run(guest, dev, chardev, sim_path):
    if chardev == "boxS":
        guest.swap_box(chardev, sim_path)
    else:
        guest.rewire_usb(sim_path)
    # Timed inside the guest: the console's round trip stays out.
    r = guest.run("sh -c 'read a b </proc/uptime; cartloader-cli download /data/bench.bin "
                  "--port %s >/dev/null; s=$?; read c d </proc/uptime; echo $a $c; exit $s'" % dev)
    vmrig.check(r.status == 0 and len(r.out) == 1, "guest download on %s: %r" % (dev, r))
    start, end = (float(x) for x in r.out[0].split())
    return end - start


def main():
    parser = argparse.ArgumentParser()
    for option in ("--build", "--cli", "--tool", "--sim"):
        parser.add_argument(option, required=True)
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    folder = vmrig.temp_folder(os.path.join(args.build, "vm"))
    image = os.path.join(folder, "bench.bin")
    with open(image, "wb") as f:
        f.write(bytes((i * 7 + (i >> 9)) & 0xFF for i in range(BLOCKS * BLOCK)))
    with open("/proc/loadavg") as f:
        load = f.read().split()[:2]

    sims = []

    def sim(name, paced):
        s = vmrig.Sim(args.sim, folder, "%s-%d" % (name, len(sims)), ["--paced"] if paced else [])
        sims.append(s)
        return s

    times = {}
    first_serial, first_usb = sim("serial", False), sim("usb", False)
    vmlinuz, initramfs = vmrig.build_initramfs(
        folder, [args.cli, args.tool], {"bench.bin": image},
        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "vm",
                     "guest_init.sh"))
    guest = vmrig.Guest(folder, vmlinuz, initramfs,
                        {"boxS": first_serial.path, "boxU": first_usb.path}, ["boxS"], "boxU")
    try:
        guest.wait_usb()
        for _ in range(args.runs):
            for paced in (True, False):
                times.setdefault(("pty", paced), []).append(host_run(args, folder, image, paced))
                for dev, chardev in (("/dev/ttyS1", "boxS"), ("/dev/ttyUSB0", "boxU")):
                    s = sim(chardev, paced)
                    times.setdefault((dev, paced), []).append(
                        guest_run(guest, dev, chardev, s.path))
    finally:
        guest.close()
        for s in sims:
            s.stop()
    with open("/proc/loadavg") as f:
        load_after = f.read().split()[:2]

    bound = line_bound_seconds(BLOCKS)
    print("### 8. The kernel's serial drivers in a QEMU guest\n")
    print("256 KiB (%d blocks) downloaded by `cartloader-cli` without --verify; the box\n"
          "(`cartbox-sim`) on this machine, paced at 115200 baud or answering at once.\n"
          "In the guest (QEMU TCG, no KVM, %s) through its 8250 UART and through\n"
          "the emulated FTDI adapter on ftdi_sio, QEMU passing the bytes to the box's\n"
          "pseudo-terminal; timed inside the guest. On the host straight on the box's\n"
          "pseudo-terminal. Medians of %d run(s); load average %s at the start, %s at\n"
          "the end.\n" % (BLOCKS, os.path.basename(vmlinuz), args.runs, "/".join(load),
                          "/".join(load_after)))
    print("Line-rate bound: **%.3f s** (as in table 4).\n" % bound)
    print("| Path | Paced | Share of the bound | Over the bound | Unpaced | Unpaced, over the pty |")
    print("|---|---:|---:|---:|---:|---:|")
    pty_unpaced = statistics.median(times[("pty", False)])
    for key, name in (("pty", "pseudo-terminal (host)"), ("/dev/ttyS1", "8250 UART (guest)"),
                      ("/dev/ttyUSB0", "FTDI, ftdi_sio (guest)")):
        paced = statistics.median(times[(key, True)])
        unpaced = statistics.median(times[(key, False)])
        print("| %s | %.3f s | %.1f %% | %+.3f s | %.3f s | %+.3f s |"
              % (name, paced, 100 * bound / paced, paced - bound, unpaced, unpaced - pty_unpaced))
    pty_paced = statistics.median(times[("pty", True)])
    print()
    print("The gap to the bound splits into what the pty run loses too (this machine's\n"
          "load, the box's pacing and the loader on the host: %.3f s) and what only the\n"
          "guest loses, which is the emulator (TCG, the emulated device, the guest's\n"
          "driver, QEMU's chardev):\n" % (pty_paced - bound))
    for key, name in (("/dev/ttyS1", "8250"), ("/dev/ttyUSB0", "FTDI")):
        paced = statistics.median(times[(key, True)])
        gap = paced - bound
        emulator = paced - pty_paced
        print("- %s: %.3f s over the bound, of which %.3f s (%.0f %%) is the emulator. Unpaced the\n"
              "  emulated path moves 256 KiB in %.3f s (%.1f KiB/s against the line's %.1f KiB/s),\n"
              "  so most of its cost hides behind the box's pacing."
              % (name, gap, emulator, 100 * emulator / gap if gap > 0 else 0,
                 statistics.median(times[(key, False)]),
                 256 / statistics.median(times[(key, False)]), 11520 / 1024))
    print()
    shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
