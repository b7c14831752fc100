// The program's entry point; start-up lives in application.cpp. Started through the password
// helper's link, the program is that helper and nothing else.
#include "host/application.h"
#include "host/command_table.h"
#include "terminal/askpass_helper.h"

int main(int argc, char** argv) {
    if (argc > 0 && tc::is_askpass_helper(argv[0])) return tc::run_askpass_helper(argc, argv);
    return tc::run_application(tc::command_table(), argc, argv);
}
