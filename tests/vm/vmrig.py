"""The rig of the VM tests: an initramfs built from the build tree, a QEMU
guest on the distribution kernel (TCG, no KVM), simulated boxes (cartbox-sim)
on the host behind QEMU chardevs, and the QEMU monitor (QMP) to pull and put
back the USB-serial adapter.

The guest runs tests/vm/guest_init.sh: it executes the commands the host
writes on its console, each with a number and a sum so that a line that did
not arrive whole is typed again, and answers in @@ lines (see there)."""

import glob
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

# The guest's drivers: the 8250 UART (built into Debian's kernel; loaded when
# another kernel has it as a module), xHCI, usb-serial and ftdi_sio.
WANTED_MODULES = ["8250", "xhci_pci", "ftdi_sio"]


class Failure(Exception):
    """A check failed; the message says which and what was seen."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def kernel():
    """The newest distribution kernel whose modules are installed."""
    for vmlinuz in sorted(glob.glob("/boot/vmlinuz-*"), reverse=True):
        version = vmlinuz[len("/boot/vmlinuz-"):]
        if os.path.isdir("/lib/modules/" + version):
            return vmlinuz, version
    raise Failure("no kernel in /boot with modules in /lib/modules (linux-image-amd64)")


def modules_in_order(version):
    """Paths (under /lib/modules/VERSION) of the wanted modules and what they
    need, each after the modules it depends on."""
    root = "/lib/modules/" + version
    deps = {}
    with open(root + "/modules.dep") as f:
        for line in f:
            target, _, rest = line.partition(":")
            deps[target] = rest.split()
    by_name = {}
    for path in deps:
        name = os.path.basename(path).split(".ko")[0].replace("-", "_")
        by_name[name] = path
    order = []

    def add(path):
        if path in order:
            return
        for dep in reversed(deps[path]):
            add(dep)
        order.append(path)

    for name in WANTED_MODULES:
        if name in by_name:
            add(by_name[name])
        elif name != "8250":  # built in
            raise Failure("kernel module %s not found for %s" % (name, version))
    return order


def shared_libraries(program):
    """The libraries ldd names for `program`, the dynamic loader among them."""
    out = subprocess.run(["ldd", program], check=True, capture_output=True, text=True).stdout
    libs = []
    for line in out.splitlines():
        m = re.search(r"(/\S+)\s+\(0x", line)
        if m:
            libs.append(m.group(1))
    return libs


def build_initramfs(folder, programs, data_files, init_script):
    """Writes FOLDER/initramfs.cpio: busybox, the programs with their
    libraries, the kernel's serial modules, the data files under /data."""
    vmlinuz, version = kernel()
    root = os.path.join(folder, "root")
    for sub in ("bin", "data", "proc", "sys", "dev", "tmp"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)

    def put(source, target):
        dest = os.path.join(root, target.lstrip("/"))
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        shutil.copy2(source, dest)

    busybox = shutil.which("busybox") or "/bin/busybox"
    put(busybox, "/bin/busybox")
    for program in programs:
        put(program, "/bin/" + os.path.basename(program))
        for lib in shared_libraries(program):
            put(os.path.realpath(lib), lib)
    mods = modules_in_order(version)
    for path in mods:
        put("/lib/modules/%s/%s" % (version, path), "/lib/modules/" + path)
    with open(os.path.join(root, "modules.order"), "w") as f:
        f.write("".join(m + "\n" for m in mods))
    for name, source in data_files.items():
        put(source, "/data/" + name)
    put(init_script, "/init")
    os.chmod(os.path.join(root, "init"), 0o755)
    cpio = os.path.join(folder, "initramfs.cpio")
    names = subprocess.run(["find", "."], cwd=root, check=True, capture_output=True).stdout
    with open(cpio, "wb") as out:
        subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=names,
                       stdout=out, check=True)
    return vmlinuz, cpio


class Sim:
    """cartbox-sim on a pseudo-terminal of the host; its --verbose trace is
    the record of the frames it received."""

    def __init__(self, program, folder, name, args):
        self.log_path = os.path.join(folder, name + ".log")
        self.args = list(args)
        self._log = open(self.log_path, "w")
        self.proc = subprocess.Popen([program, "--verbose"] + self.args, stdout=subprocess.PIPE,
                                     stderr=self._log, text=True)
        self.path = self.proc.stdout.readline().strip()
        check(self.path.startswith("/dev/"), "cartbox-sim %s did not start" % " ".join(args))

    def frames(self):
        """The frames received, as their first two bytes ("84 00")."""
        with open(self.log_path) as f:
            return [" ".join(line.split()[1:3]) for line in f if line.startswith("<-")]

    def wait_frames(self, predicate, timeout, what):
        until = time.monotonic() + timeout
        while time.monotonic() < until:
            if predicate(self.frames()):
                return
            time.sleep(0.05)
        raise Failure("the box never received %s; it received %s" % (what, self.frames()[-12:]))

    def expect_frames(self, expected, timeout=30, compress=None):
        """Waits until the frames received (or `compress` of them) are
        `expected`: the last frames may still be on their way when the
        loader has ended."""
        shown = compress or (lambda frames: frames)
        until = time.monotonic() + timeout
        while shown(self.frames()) != expected:
            if time.monotonic() > until:
                raise Failure("frames: %s, expected %s" % (shown(self.frames()), expected))
            time.sleep(0.05)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._log.close()


class Qmp:
    """A small client of the QEMU monitor's machine protocol."""

    def __init__(self, path, timeout):
        until = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > until:
                    raise Failure("the QEMU monitor did not come up")
                time.sleep(0.1)
        self.sock.settimeout(60)
        self.file = self.sock.makefile("rw")
        self.events = []
        self._read()  # the greeting
        self.execute("qmp_capabilities")

    def _read(self):
        line = self.file.readline()
        if not line:
            raise Failure("the QEMU monitor closed")
        return json.loads(line)

    def execute(self, command, **arguments):
        message = {"execute": command}
        if arguments:
            message["arguments"] = arguments
        self.file.write(json.dumps(message) + "\n")
        self.file.flush()
        while True:
            reply = self._read()
            if "event" in reply:
                self.events.append(reply)
                continue
            if "error" in reply:
                raise Failure("monitor: %s: %s" % (command, reply["error"]["desc"]))
            return reply.get("return")

    def wait_event(self, name, timeout):
        until = time.monotonic() + timeout
        while not any(e["event"] == name for e in self.events):
            left = until - time.monotonic()
            if left <= 0:
                raise Failure("monitor: no %s event" % name)
            self.sock.settimeout(left)
            try:
                self.events.append(self._read())
            except socket.timeout:
                pass
            finally:
                self.sock.settimeout(60)
        self.events = [e for e in self.events if e["event"] != name]


def _ahead_of_builds():
    """The emulated UART must keep the box's deadlines (400 ms for an upload
    packet's body) as a real one would; a host busy with compilers starved
    QEMU past them. Where allowed (root, as in CI), QEMU runs a little ahead
    of them."""
    try:
        os.nice(-5)
    except OSError:
        pass


class Result:
    def __init__(self, status, out, err):
        self.status = status
        self.out = out
        self.err = err

    def __repr__(self):
        return "exit %s, stdout %s, stderr %s" % (self.status, self.out, self.err)


class Guest:
    """The QEMU guest. `serials` are the chardev ids behind ttyS1, ttyS2, ...;
    `usb` the chardev id behind the FTDI adapter (or None)."""

    CONSOLE_TAIL = 60
    # How long the guest may take to answer a line typed on its console (a
    # slow guest on a host whose cores are all busy), and how often a line
    # that arrived cut is typed again.
    TAKE_TIMEOUT = 120
    RETYPES = 5

    def __init__(self, folder, vmlinuz, initramfs, boxes, serials, usb, boot_timeout=300):
        self.folder = folder
        self.console = []
        self.raw = open(os.path.join(folder, "console.log"), "wb")
        self.cond = threading.Condition()
        self.ids = 0
        self.lines = 0  # commands typed on the console
        self.running = set()  # started and not finished
        self.usb_chardev = usb
        qmp_path = os.path.join(folder, "qmp.sock")
        cmd = ["qemu-system-x86_64", "-machine", "pc,accel=tcg", "-m", "256", "-smp", "1",
               "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot",
               "-kernel", vmlinuz, "-initrd", initramfs,
               "-append", "console=ttyS0 quiet loglevel=1 panic=-1 mitigations=off nokaslr rdinit=/init",
               "-chardev", "stdio,id=con,signal=off",
               "-qmp", "unix:%s,server=on,wait=off" % qmp_path,
               "-serial", "chardev:con"]
        for chardev, path in boxes.items():
            cmd += ["-chardev", "serial,id=%s,path=%s" % (chardev, path)]
        for chardev in serials:
            cmd += ["-serial", "chardev:" + chardev]
        if usb:
            cmd += ["-device", "qemu-xhci,id=xhci",
                    "-device", "usb-serial,id=usb0,bus=xhci.0,chardev=" + usb]
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, preexec_fn=_ahead_of_builds)
        self.reader = threading.Thread(target=self._read_console, daemon=True)
        self.reader.start()
        self.qmp = Qmp(qmp_path, 30)
        self.expect(lambda line: line.startswith("@@READY"), boot_timeout, "the guest's start")
        self.fail_lines = [l for l in self.console if l.startswith("@@FAIL")]
        check(not self.fail_lines, "guest: %s" % self.fail_lines)

    def _read_console(self):
        pending = b""
        while True:
            chunk = self.proc.stdout.read1(4096)
            if not chunk:
                break
            self.raw.write(chunk)
            self.raw.flush()
            pending += chunk
            *lines, pending = re.split(rb"\r?\n", pending)
            # What else reaches the console (a kernel message, a program that
            # writes to it) can run into the start of the next @@ line.
            decoded = [l.decode("utf-8", "replace").replace("\r", "") for l in lines]
            decoded = [l[l.find("@@"):] if l.find("@@") > 0 else l for l in decoded]
            with self.cond:
                self.console += decoded
                self.cond.notify_all()
        with self.cond:
            self.console.append("@@QEMU-ENDED")
            self.cond.notify_all()

    def tail(self):
        with self.cond:
            return "\n".join(self.console[-self.CONSOLE_TAIL:])

    def expect(self, predicate, timeout, what, start=0):
        """Waits for a console line from index `start` on; returns its index."""
        until = time.monotonic() + timeout
        with self.cond:
            while True:
                for i in range(start, len(self.console)):
                    if predicate(self.console[i]):
                        return i
                    if self.console[i] == "@@QEMU-ENDED":
                        raise Failure("QEMU ended while waiting for %s; console tail:\n%s"
                                      % (what, "\n".join(self.console[-self.CONSOLE_TAIL:])))
                left = until - time.monotonic()
                if left <= 0:
                    raise Failure("timed out (%d s) waiting for %s; console tail:\n%s"
                                  % (timeout, what, "\n".join(self.console[-self.CONSOLE_TAIL:])))
                self.cond.wait(left)

    def _line(self, command):
        """`command` as the guest's vm_tty line takes it: "<sum> <number>
        <command>", the sum being the FNV-1a of "<number> <command>"."""
        self.lines += 1
        body = ("%d %s" % (self.lines, command)).encode()
        check(b"\n" not in body, "a command of more than one line: %r" % command)
        return self.lines, b"%08x " % fnv1a(body) + body + b"\n"

    def send(self, command):
        """Types `command` on the guest's console and waits until the guest
        has taken it whole (@@GOT); a line that arrived cut (@@AGAIN) is typed
        again. Returns the index of the console line from which the command's
        answers come."""
        number, line = self._line(command)
        for _ in range(self.RETYPES + 1):
            with self.cond:
                mark = len(self.console)
            self.proc.stdin.write(line)
            self.proc.stdin.flush()
            at = self.expect(lambda l: l.startswith(("@@GOT ", "@@AGAIN ")), self.TAKE_TIMEOUT,
                             "the guest taking '%s'" % command, mark)
            with self.cond:
                answer = self.console[at]
            if answer == "@@GOT %d" % number:
                return at + 1
            check(answer.startswith("@@AGAIN "),
                  "the guest took line %s for line %d ('%s')" % (answer, number, command))
            print("  the guest's console: line %d arrived as %r; typed again"
                  % (number, answer[len("@@AGAIN "):]), flush=True)
        raise Failure("the guest's console: '%s' never arrived whole in %d tries"
                      % (command, self.RETYPES + 1))

    def _collect(self, rid, mark, timeout, what):
        end = self.expect(lambda l: l.startswith("@@EXIT %s " % rid), timeout, what, mark)
        with self.cond:
            lines = self.console[mark:end + 1]
        out = [l[len("@@OUT %s " % rid):] for l in lines if l.startswith("@@OUT %s " % rid)]
        err = [l[len("@@ERR %s " % rid):] for l in lines if l.startswith("@@ERR %s " % rid)]
        self.expect(lambda l: l == "@@DONE", timeout, "the guest's prompt", end)
        return Result(int(lines[-1].split()[2]), out, err)

    def _id(self):
        self.ids += 1
        return "r%d" % self.ids

    def run(self, command, timeout=180):
        """Runs `command` (shell words) in the guest; its Result."""
        rid = self._id()
        mark = self.send("run %s %s" % (rid, command))
        return self._collect(rid, mark, timeout, "'%s' in the guest" % command)

    def start(self, command, timeout=60):
        """Starts `command` in the background; a handle for finish()."""
        rid = self._id()
        mark = self.send("start %s %s" % (rid, command))
        self.expect(lambda l: l.startswith("@@PID %s " % rid), timeout, "the start of " + command,
                    mark)
        self.expect(lambda l: l == "@@DONE", timeout, "the guest's prompt", mark)
        self.running.add(rid)
        return rid

    def finish(self, rid, timeout=180):
        self.running.discard(rid)
        mark = self.send("finish %s" % rid)
        return self._collect(rid, mark, timeout, "the end of " + rid)

    def reap(self):
        """Ends what a failed case left running."""
        for rid in sorted(self.running):
            self.signal_job(rid, "KILL")
            self.finish(rid, 60)

    def shell(self, command, timeout=60):
        """A shell command in the guest's own shell (e.g. kill %1 ...)."""
        return self.run("sh -c '%s'" % command.replace("'", "'\\''"), timeout)

    def signal_job(self, rid, sig="INT"):
        mark = self.send("kill -%s $pid_%s" % (sig, rid))
        self.expect(lambda l: l == "@@DONE", 60, "the guest's prompt", mark)

    # The FTDI adapter on the monitor.
    def unplug(self):
        self.qmp.execute("device_del", id="usb0")
        self.qmp.wait_event("DEVICE_DELETED", 60)

    def plug(self):
        self.qmp.execute("device_add", driver="usb-serial", id="usb0", bus="xhci.0",
                         chardev=self.usb_chardev)

    def wait_usb(self, present=True):
        """Waits until /dev/ttyUSB0 is there (or gone)."""
        test = "-e" if present else "! -e"
        r = self.shell("i=0; while ! [ %s /dev/ttyUSB0 ] && [ $i -lt 600 ]; do sleep 0.1; "
                       "i=$((i+1)); done; [ %s /dev/ttyUSB0 ]" % (test, test))
        check(r.status == 0, "/dev/ttyUSB0 %s" % ("never came" if present else "never went"))

    def rewire_usb(self, path):
        """Another box behind the adapter: QEMU's usb-serial cannot change
        its chardev while plugged, so the adapter is pulled, re-wired and put
        back."""
        self.unplug()
        self.wait_usb(present=False)
        self.swap_box(self.usb_chardev, path)
        self.plug()
        self.wait_usb()

    def swap_box(self, chardev, path):
        """Puts another simulated box behind `chardev`."""
        self.qmp.execute("chardev-change", id=chardev,
                         backend={"type": "serial", "data": {"device": path}})

    def close(self):
        try:
            if self.proc.poll() is None:
                # QEMU does not pass on the end of its input: the guest is
                # told to power off.
                self.proc.stdin.write(self._line("poweroff -f")[1])
                self.proc.stdin.close()
                self.proc.wait(20)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
        self.raw.close()


def fnv1a(data):
    """FNV-1a, 32 bits (as vm_tty's Sum)."""
    value = 2166136261
    for byte in data:
        value = (value ^ byte) * 16777619 & 0xFFFFFFFF
    return value


def temp_folder(parent):
    os.makedirs(parent, exist_ok=True)
    return tempfile.mkdtemp(prefix="vm-", dir=parent)
