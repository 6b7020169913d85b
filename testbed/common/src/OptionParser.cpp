#include "testbed/common/OptionParser.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace testbed {

bool ParseNumber(const std::string& text, unsigned long& number, unsigned long least, unsigned long most)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < least || value > most)
        return false;
    number = value;
    return true;
}

bool ParsePort(const std::string& text, std::uint16_t& port)
{
    unsigned long number = 0;
    if (!ParseNumber(text, number, 0, 0xFFFF))
        return false;
    port = static_cast<std::uint16_t>(number);
    return true;
}

void OptionParser::Flag(const std::string& name, std::function<void()> set)
{
    options_.push_back({name, false, [set = std::move(set)](const std::string&) {
                            set();
                            return true;
                        }});
}

void OptionParser::Flag(const std::string& name, bool& target)
{
    Flag(name, [&target] { target = true; });
}

void OptionParser::Value(const std::string& name, std::function<bool(const std::string&)> take)
{
    options_.push_back({name, true, std::move(take)});
}

void OptionParser::Text(const std::string& name, std::string& target)
{
    Value(name, [&target](const std::string& value) {
        target = value;
        return true;
    });
}

void OptionParser::Number(const std::string& name, unsigned long& target, unsigned long least, unsigned long most)
{
    Value(name, [&target, least, most](const std::string& value) { return ParseNumber(value, target, least, most); });
}

void OptionParser::Number(const std::string& name, std::uint32_t& target, unsigned long least, unsigned long most)
{
    Value(name, [&target, least, most](const std::string& value) {
        unsigned long number = 0;
        if (!ParseNumber(value, number, least, std::min(most, 0xFFFFFFFFul)))
            return false;
        target = static_cast<std::uint32_t>(number);
        return true;
    });
}

void OptionParser::Port(const std::string& name, std::uint16_t& target)
{
    Value(name, [&target](const std::string& value) { return ParsePort(value, target); });
}

void OptionParser::Port(const std::string& name, std::optional<std::uint16_t>& target)
{
    Value(name, [&target](const std::string& value) {
        std::uint16_t port = 0;
        if (!ParsePort(value, port))
            return false;
        target = port;
        return true;
    });
}

bool OptionParser::Parse(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const Option* option = nullptr;
        for (const Option& candidate : options_)
            if (candidate.name == word)
                option = &candidate;
        if (!option) {
            std::fprintf(stderr, "unknown option %s\n", word.c_str());
            return false;
        }
        std::string value;
        if (option->takesValue) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", word.c_str());
                return false;
            }
            value = argv[++i];
        }
        if (!option->take(value)) {
            std::fprintf(stderr, "%s does not take %s\n", word.c_str(), value.c_str());
            return false;
        }
    }
    return true;
}

int OptionParser::Usage() const
{
    std::fprintf(stderr, "usage: %s\n", usage_.c_str());
    return 2;
}

}  // namespace testbed
