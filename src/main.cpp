// src/main.cpp: the process entry does nothing but call run().
#include "lib/run.hpp"

int main(int argc, char** argv) { return velto::run({argv, static_cast<std::size_t>(argc)}); }
