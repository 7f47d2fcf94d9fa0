// A small reader of "--name value" command lines, shared by the example programs.
#pragma once

#include <string>
#include <vector>

class TCommandLine {
public:
    TCommandLine(int argc, char** argv);

    // The name the program was started by, without its folder: "acqsim" in the build tree,
    // "arventa-acqsim" where it is installed. Usage lines and messages name the program so.
    static std::string ProgramName(const char* argv0);

    // Takes the next argument; false at the end.
    bool Next(std::string& argument);
    // The value after an option; records an error when it is missing.
    std::string Text(const std::string& option);
    double Number(const std::string& option);
    int Integer(const std::string& option);

    void Fail(const std::string& message);
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

private:
    std::vector<std::string> arguments_;
    size_t next_ = 0;
    std::string error_;
};
