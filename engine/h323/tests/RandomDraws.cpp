// Prints the first numbers this process's stack draws (FirstDraws). The
// random-source test starts it in pairs and compares what the two print.
#include <cstdio>
#include <exception>

#include "RandomDraws.h"

int main()
{
    try {
        std::printf("%s\n", h323::testing::FirstDraws().c_str());
        return 0;
    }
    catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
