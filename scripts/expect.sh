# Sourced by the scripts that check built artefacts from outside (package,
# LV2 hosts, Windows module): `expect LABEL COMMAND...` runs one check,
# prints "ok" or "FAIL" with its label and counts it in passed / failed.
passed=0
failed=0
expect() {   # label, then a command that must succeed
    local label=$1; shift
    if "$@"; then
        passed=$((passed + 1)); echo "ok   $label"
    else
        failed=$((failed + 1)); echo "FAIL $label"
    fi
}
