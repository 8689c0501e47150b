#!/bin/sh
# expect-refusal.sh MESSAGE COMMAND [ARGUMENT...]: passes when COMMAND exits
# with a failure of its own (not 0, not killed by a signal) and says MESSAGE.
message=$1
shift
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"

if [ "$status" -eq 0 ] || [ "$status" -gt 128 ]; then
    echo "expected a refusal (exit 1 to 128), got exit $status" >&2
    exit 1
fi

case $output in
    *"$message"*) exit 0 ;;
esac

echo "expected \"$message\" in the output" >&2
exit 1
