// A program an upgrade registers: appends "program" and its arguments to the
// file RENEWICK_TEST_MARKER names, and exits with 1 when RENEWICK_TEST_FAIL
// is "program".
#include <cstdlib>
#include <cstring>
#include <fstream>

int main(int argc, char** argv)
{
    if (const char* marker = std::getenv("RENEWICK_TEST_MARKER")) {
        std::ofstream out(marker, std::ios::app);
        out << "program";
        for (int i = 1; i < argc; ++i)
            out << ' ' << argv[i];
        out << '\n';
    }
    const char* fail = std::getenv("RENEWICK_TEST_FAIL");
    return fail && std::strcmp(fail, "program") == 0 ? 1 : 0;
}
