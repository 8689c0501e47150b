// Feeds arbitrary argument lists to the renderer's command-line parser, as a
// user's typing or a batch script's expansion might: the input bytes split at
// NUL bytes into arguments. What must hold for any input: no crash, no
// exception; either one error message, or options whose every value lies in
// its parameter's range and names a real parameter once at most, and whose
// "auto" parameters are ones that take it and have no value besides.

#include <CommandLine.h>
#include <ParameterOptions.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "options fuzzer: %s\n", what);
    std::abort();
}

const std::vector<korvane::render::ParameterOption>& parameterOptions()
{
    static const auto options = korvane::render::describePluginParameters();
    return options;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace korvane::render;

    std::vector<std::string> arguments (1);
    for (std::size_t i = 0; i < size && arguments.size() <= 64; ++i)
    {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back ((char) data[i]);
    }

    const auto& parameters = parameterOptions();
    const auto result = parseCommandLine (arguments, parameters);

    if (! result.options.has_value())
    {
        if (result.error.empty())
            fail ("a refused command line without a message");
        return 0;
    }

    const auto& options = *result.options;

    if (options.blockSize < 1 || options.blockSize > largestBlockSize)
        fail ("block size outside its range");

    if (options.channel < 0)
        fail ("negative channel");

    std::set<std::string> seen;

    for (const auto& id : options.automatic)
    {
        bool takesAuto = false;
        for (const auto& p : parameters)
            takesAuto = takesAuto || (p.id == id && p.acceptsAuto);

        if (! takesAuto)
            fail ("\"auto\" for a parameter that does not take it");
        if (! seen.insert (id).second)
            fail ("a parameter both given and automatic, or automatic twice");
    }

    for (const auto& setting : options.settings)
    {
        const ParameterOption* definition = nullptr;
        for (const auto& p : parameters)
            if (p.id == setting.id)
                definition = &p;

        if (definition == nullptr)
            fail ("a setting for an unknown parameter");
        if (! seen.insert (setting.id).second)
            fail ("two settings for one parameter");
        if (! std::isfinite (setting.value))
            fail ("a non-finite value");

        const auto highest = definition->kind == ParameterOption::Kind::choice ? (double) definition->choices.size() - 1.0
                           : definition->kind == ParameterOption::Kind::toggle ? 1.0
                                                                               : definition->maximum;
        const auto lowest = definition->kind == ParameterOption::Kind::number ? definition->minimum : 0.0;

        if (setting.value < lowest || setting.value > highest)
            fail ("a value outside its parameter's range");

        if (describeSetting (*definition, setting.value).empty())
            fail ("a setting that cannot be described");
    }

    return 0;
}
