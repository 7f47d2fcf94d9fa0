/*
 * Walks the program arguments with one shared position: Next takes an option, then Text, Number or
 * Integer takes its value from the same place. A bad value is recorded instead of thrown.
 */
#include "Commandline.h"

#include <cmath>
#include <cstdlib>

TCommandLine::TCommandLine(int argc, char** argv) : arguments_(argv + 1, argv + argc) {}

std::string TCommandLine::ProgramName(const char* argv0) {
    const std::string path = argv0 != nullptr ? argv0 : "";
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool TCommandLine::Next(std::string& argument) {
    if (next_ >= arguments_.size() || Failed()) {
        return false;
    }
    argument = arguments_[next_++];
    return true;
}

void TCommandLine::Fail(const std::string& message) {
    // Keeps the first message: for a missing value, Text reports it and Number's own complaint is
    // then dropped.
    if (error_.empty()) {
        error_ = message;
    }
}

std::string TCommandLine::Text(const std::string& option) {
    if (next_ >= arguments_.size()) {
        Fail(option + " needs a value");
        return {};
    }
    return arguments_[next_++];
}

double TCommandLine::Number(const std::string& option) {
    const std::string text = Text(option);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // "12x" stops at x and fails; "inf" and "1e999" fail as not finite.
    if (text.empty() || *end != '\0' || !std::isfinite(value)) {
        Fail(option + ": not a number: " + text);
        return 0;
    }
    return value;
}

int TCommandLine::Integer(const std::string& option) {
    const double value = Number(option);
    // The 2e9 limit is below the 32-bit maximum of 2147483647, so the cast cannot overflow.
    if (value != std::floor(value) || std::fabs(value) > 2e9) {
        Fail(option + ": not an integer");
        return 0;
    }
    return static_cast<int>(value);
}
