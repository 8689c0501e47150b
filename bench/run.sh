#!/usr/bin/env bash
# Runs the benchmarks of a Release build tree and prints the headline figures
# on one line. Usage: bench/run.sh BUILD_DIR [--callgrind]
set -euo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR [--callgrind]}
out="$build/bench"

"$out/korvane_engine_bench" --benchmark_out_format=json --benchmark_out="$out/engine.json" \
    --benchmark_min_time=0.5 >/dev/null
files=("$out/engine.json")
if [ -x "$out/korvane_plugin_bench" ]; then
    "$out/korvane_plugin_bench" --benchmark_out_format=json --benchmark_out="$out/plugin.json" \
        --benchmark_min_time=0.3 >/dev/null
    files+=("$out/plugin.json")
fi

# One benchmark per JSON object: its "name", "cpu_time", "time_unit" and the
# "x_real_time" counter where it has one.
awk '
    function value(line) { sub(/^[^:]*: */, "", line); gsub(/[",]/, "", line); return line }
    /"name":/        { name = value($0); xrt = ""; cpu = ""; unit = "" }
    /"cpu_time":/    { cpu = value($0) }
    /"time_unit":/   { unit = value($0) }
    /"x_real_time":/ { xrt = value($0) }
    /"bytes":/       { bytes = value($0) }
    /^    }/ {
        if (name ~ /^EngineVoiced\/48000/)          voiced48 = xrt
        else if (name ~ /^EngineVoiced\/44100/)     voiced44 = xrt
        else if (name ~ /^EngineVoiced\/96000/)     voiced96 = xrt
        else if (name ~ /^EngineVoiced\/192000/)    voiced192 = xrt
        else if (name ~ /^EngineSilence\/48000/)    silence48 = xrt
        else if (name ~ /^DetectorAnalysis\/0/)     detector = sprintf("%.2f %s", cpu, unit)
        else if (name ~ /^GrainSynthesis/)          grain = sprintf("%.2f %s", cpu, unit)
        else if (name ~ /^ProcessorBlocks<float>\/512/)  pfloat = xrt
        else if (name ~ /^ProcessorBlocks<double>\/512/) pdouble = xrt
        else if (name ~ /^EditorPaint.*960/)        paint = sprintf("%.2f %s", cpu, unit)
        else if (name ~ /^LiveProcessorBlocks\/64/) live64 = xrt
        else if (name ~ /^LiveProcessorMemory\/48000/) livememory48 = bytes
        else if (name ~ /^LiveEngineVoiced\/48000/) liveengine48 = xrt
        else if (name ~ /^LiveEngineMemory\/48000/ && livememory48 == "") livememory48 = bytes
        else if (name ~ /^ProcessorMemory\/48000/)  memory48 = bytes
        else if (name ~ /^ProcessorMemory\/384000/) memory384 = bytes
        else if (name ~ /^EngineMemory\/48000/ && memory48 == "")   memory48 = bytes
        else if (name ~ /^EngineMemory\/384000/ && memory384 == "") memory384 = bytes
    }
    END {
        printf "Korvane: engine %.0fx real time at 48 kHz voiced (%.3f ms CPU per s of audio; 44.1k %.0fx, 96k %.0fx, 192k %.0fx), silence %.0fx; detector %s per analysis; grain %s; block routine (512) float %s, double %s; editor paint 960x620 %s; memory per instance %.2f MB at 48 kHz, %.2f MB at 384 kHz\n",
            voiced48, 1000.0 / (voiced48 > 0 ? voiced48 : 1), voiced44, voiced96, voiced192, silence48, detector, grain,
            (pfloat == "" ? "n/a" : sprintf("%.0fx", pfloat)), (pdouble == "" ? "n/a" : sprintf("%.0fx", pdouble)), (paint == "" ? "n/a" : paint), memory48 / 1e6, memory384 / 1e6
        printf "Korvane Live: engine %.0fx real time at 48 kHz voiced (blocks of 64); block routine (64) %s; memory per instance %.2f MB at 48 kHz\n",
            liveengine48, (live64 == "" ? "n/a" : sprintf("%.0fx", live64)), livememory48 / 1e6
    }' "${files[@]}"

if [ "${2:-}" = "--callgrind" ]; then
    # Only the engine's per-sample call and what it calls are counted, not the
    # signal generation around it.
    valgrind --tool=callgrind --callgrind-out-file="$out/fixed-render.callgrind" \
        --toggle-collect='korvane::CorrectionEngine::processChunk*' \
        "$out/korvane_fixed_render" >/dev/null 2>"$out/fixed-render.log"
    total=$(grep -E "Collected" "$out/fixed-render.log" | grep -oE "[0-9,]+$" | tail -1 | tr -d ,)
    echo "Engine instructions (callgrind, fixed 10 s render at 48 kHz): $total, $((total / 10)) per second of audio"
fi
