// The ordered start-up of the program.
#pragma once

namespace varnolek::app {

// Runs the program with the process's arguments and returns its exit code.
int main(int argc, char** argv);

}  // namespace varnolek::app
