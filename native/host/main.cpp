// The program's entry point; start-up lives in application.cpp.
#include "host/application.h"
#include "host/command_table.h"

int main(int argc, char** argv) { return tc::run_application(tc::command_table(), argc, argv); }
