// src/main.cpp: the process entry does nothing but call run().
#include "lib/run.hpp"

int main() { return velto::run(); }
