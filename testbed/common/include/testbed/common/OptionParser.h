#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testbed {

// The command line of a double's program: flags, and options that take the
// next word as their value. Each option is declared with what it does; Parse
// goes through the words once and fails on an unknown option, a missing value
// or a value the option refuses.
class OptionParser {
public:
    // The usage text, printed by Usage (without "usage: " and the final line end).
    explicit OptionParser(std::string usage) : usage_(std::move(usage)) {}

    void Flag(const std::string& name, std::function<void()> set);
    void Flag(const std::string& name, bool& target);
    // `take` returns false for a value the option does not take.
    void Value(const std::string& name, std::function<bool(const std::string&)> take);
    void Text(const std::string& name, std::string& target);
    // A decimal number from `least` to `most`.
    void Number(const std::string& name, unsigned long& target, unsigned long least = 0,
                unsigned long most = 0xFFFF);
    void Number(const std::string& name, std::uint32_t& target, unsigned long least = 0,
                unsigned long most = 0xFFFFFFFF);
    void Port(const std::string& name, std::uint16_t& target);
    // One of the named values.
    template <class T>
    void Choice(const std::string& name, T& target, std::vector<std::pair<std::string, T>> choices)
    {
        Value(name, [&target, choices = std::move(choices)](const std::string& value) {
            for (const auto& [word, choice] : choices) {
                if (word == value) {
                    target = choice;
                    return true;
                }
            }
            return false;
        });
    }
    // A port that is there only when the option is given.
    void Port(const std::string& name, std::optional<std::uint16_t>& target);

    // False, with the reason on standard error, when the words are not right.
    bool Parse(int argc, char** argv);
    // Prints the usage text to standard error; returns the exit status 2.
    int Usage() const;

private:
    struct Option {
        std::string name;
        bool takesValue = false;
        std::function<bool(const std::string&)> take;
    };
    std::string usage_;
    std::vector<Option> options_;
};

// A decimal number from `least` to `most`, the whole text; false otherwise.
bool ParseNumber(const std::string& text, unsigned long& number, unsigned long least, unsigned long most);
// A TCP port number (0 included); false otherwise.
bool ParsePort(const std::string& text, std::uint16_t& port);

}  // namespace testbed
