#!/bin/busybox sh
# /init of the VM tests' guest. Loads the serial drivers, then runs what the
# host sends on the console, one command a line, and answers in lines the
# host can read apart from anything else on the console:
#   @@OUT <id> <line>   @@ERR <id> <line>   @@EXIT <id> <status>
# "start <id> CMD..." runs CMD in the background (pid in @@PID <id> <pid>),
# "finish <id>" waits for it and reports it as above.
# Each line comes with a number and a sum (vm_tty line checks them): the guest
# answers @@GOT <number> before it runs the command and @@DONE after it, or
# @@AGAIN <what arrived> for a line that did not arrive whole, which the host
# then types again.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /tmp && mount -t tmpfs tmpfs /tmp
dmesg -n 1
while read -r module; do insmod "/lib/modules/$module" || echo "@@FAIL insmod $module"; done </modules.order
# Raw both ways: what the host types reaches vm_tty byte for byte (no line
# editing, no signal characters) and is not echoed; lines end in LF.
stty raw -echo

report() {
    while IFS= read -r line; do echo "@@OUT $1 $line"; done <"/tmp/$1.out"
    while IFS= read -r line; do echo "@@ERR $1 $line"; done <"/tmp/$1.err"
    echo "@@EXIT $1 $2"
}
run() {
    id=$1; shift
    "$@" >"/tmp/$id.out" 2>"/tmp/$id.err" </dev/null
    report "$id" $?
}
start() {
    id=$1; shift
    vm_tty sigdfl "$@" >"/tmp/$id.out" 2>"/tmp/$id.err" </dev/null &
    eval "pid_$id=$!"
    echo "@@PID $id $!"
}
finish() {
    eval "wait \$pid_$1"
    report "$1" $?
}
echo "@@READY $(uname -r)"
# Not the shell's read: a background job that ends while it reads a line
# (SIGCHLD) makes it lose what it had read of that line.
while :; do
    line=$(vm_tty line)
    case $? in
        0) ;;
        3) echo "@@AGAIN $line"; continue ;;
        *) break ;;
    esac
    echo "@@GOT ${line%% *}"
    eval "${line#* }"
    echo "@@DONE"
done
echo "@@CONSOLE-CLOSED"
poweroff -f
