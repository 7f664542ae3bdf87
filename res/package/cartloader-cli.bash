# bash completion for cartloader-cli: its commands, its options, and for
# --port the serial devices present (or, with $CARTLOADER_SERIAL_DIR set, the
# entries of that folder, as --port auto and --port all see them).

_cartloader_cli_ports() {
    if [[ -n ${CARTLOADER_SERIAL_DIR-} ]]; then
        local entry
        for entry in "$CARTLOADER_SERIAL_DIR"/*; do
            [[ -e $entry || -L $entry ]] && printf '%s\n' "$entry"
        done
        return
    fi
    local device name type
    for device in /dev/ttyUSB* /dev/ttyACM* /dev/ttyS* /dev/serial/by-id/*; do
        [[ -e $device ]] || continue
        name=${device##*/}
        # A built-in port of UART type 0 is only reserved by the kernel.
        if [[ $name == ttyS* && -r /sys/class/tty/$name/type ]]; then
            read -r type < "/sys/class/tty/$name/type"
            [[ $type == 0 ]] && continue
        fi
        printf '%s\n' "$device"
    done
}

_cartloader_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="probe download upload ports station"
    local sim="--sim --sim-card --sim-erase-ms --sim-paced --sim-upload-units --sim-latency-ms
               --sim-corrupt --sim-fail-port --sim-fault"
    COMPREPLY=()

    case $prev in
        --port)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "auto"$'\n'"all"$'\n'"COM1"$'\n'"COM2"$'\n'"$(_cartloader_cli_ports)" -- "$cur"))
            return
            ;;
        --language)
            COMPREPLY=($(compgen -W "zh en" -- "$cur"))
            return
            ;;
        --sim-card)
            COMPREPLY=($(compgen -W "sub32 sub64 master: none unsupported" -- "$cur"))
            return
            ;;
        --report)
            local IFS=$'\n'
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --sim-erase-ms | --sim-upload-units | --sim-latency-ms | --sim-corrupt | --sim-fail-port | --sim-fault | \
            --count | --sim-boxes | --sim-swap)
            return
            ;;
    esac

    local command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            probe | download | upload | ports | station)
                command=${COMP_WORDS[i]}
                break
                ;;
        esac
    done

    local options
    case $command in
        "") options="--help --version --language" ;;
        # After a command, --version is left out: "--ve" completes to --verify.
        probe) options="--port --help --language $sim" ;;
        download) options="--port --verify --help --language $sim" ;;
        upload) options="--port --help --language $sim" ;;
        ports) options="--help --language $sim" ;;
        station) options="--port --verify --report --count --help --language $sim --sim-boxes --sim-swap" ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    elif [[ $command == download || $command == upload || $command == station ]]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

complete -o filenames -F _cartloader_cli cartloader-cli
