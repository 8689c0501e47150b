#pragma once

// Parameter values as the command line reads and writes them: numbers with
// their units, choice texts and their short forms, on/off, and the quoting
// of the messages about them.

#include "CommandLine.h"

#include <optional>
#include <string>
#include <vector>

namespace korvane::render
{

std::string lowerCase (std::string text);
std::string upperCase (std::string text);

/** Lower case, trimmed, inner runs of spaces collapsed: what a choice is compared by. */
std::string normaliseChoiceText (const std::string& text);

bool startsWith (const std::string& text, const std::string& prefix);
std::string quoted (const std::string& text);
std::string joinQuoted (const std::vector<std::string>& items);

/** A number with one decimal. */
std::string formatNumber (double value);

/** "0.0 to 200.0 ms": a number parameter's range with its unit. */
std::string rangeText (const ParameterOption& definition);

/** Parses a whole string as a finite number, with an optional "+" and an
    optional unit suffix matching the parameter's unit ("40ms", "-3 dB"). */
std::optional<double> parseNumber (const std::string& text, const std::string& unit);

std::optional<int> parseWholeNumber (const std::string& text);

/** on/off, true/false, yes/no, 1/0, in any case. */
std::optional<bool> parseOnOff (const std::string& text);

} // namespace korvane::render
