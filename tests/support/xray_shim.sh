#!/bin/sh
# Test stand-in for the xray program over v2ray 4.34: translates the three command lines the
# client uses. `exec` keeps the pid the client records the proxy's own.
#   run -test -config F            -> v2ray -test -config F
#   run -config F                  -> v2ray -config F  ($TARNEK_SHIM_SIDECAR instead, when set)
#   api statsquery --server=S      -> v2ctl api --server=S StatsService.QueryStats, printed as
#                                     {"stat":[{"name":...,"value":"188"}]}
set -u
v2ray=${TARNEK_SHIM_V2RAY:-v2ray}
v2ctl=${TARNEK_SHIM_V2CTL:-v2ctl}

case "${1:-}" in
  run)
    shift
    if [ "${1:-}" = "-test" ]; then
      shift
      exec "$v2ray" -test "$@"
    fi
    if [ -n "${TARNEK_SHIM_SIDECAR:-}" ]; then
      exec "$TARNEK_SHIM_SIDECAR" ${TARNEK_SHIM_SIDECAR_ARG:+"$TARNEK_SHIM_SIDECAR_ARG"}
    fi
    exec "$v2ray" "$@"
    ;;
  api)
    if [ "${2:-}" = "statsquery" ]; then
      server=127.0.0.1:10810
      for arg in "$@"; do
        case "$arg" in --server=*) server=${arg#--server=} ;; esac
      done
      text=$("$v2ctl" api --server="$server" StatsService.QueryStats 'pattern: "" reset: false') || exit $?
      # Protobuf text: one "stat: <" block per counter, "name:" and (when not zero) "value:".
      printf '%s\n' "$text" | awk '
        function emit() {
          if (count++) printf ","
          printf "{\"name\":%s", name
          if (value != "") printf ",\"value\":\"%s\"", value
          printf "}"
          open = 0
        }
        BEGIN { printf "{\"stat\":[" }
        /^[ \t]*name:/ {
          if (open) emit()
          name = $0; sub(/^[ \t]*name:[ \t]*/, "", name); value = ""; open = 1
        }
        /^[ \t]*value:/ { value = $0; sub(/^[ \t]*value:[ \t]*/, "", value) }
        /^[ \t]*>/ { if (open) emit() }
        END { if (open) emit(); print "]}" }'
      exit 0
    fi
    ;;
esac
echo "xray shim: unsupported arguments: $*" >&2
exit 2
