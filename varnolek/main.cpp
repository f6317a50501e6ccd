// Entry point: runs the start-up and turns every escaping error into exit code 1.
#include "varnolek/app.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        return varnolek::app::main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "unknown error\n");
    }
    return 1;
}
