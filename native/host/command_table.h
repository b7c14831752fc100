// Every command the page can call, in one table.
#pragma once

#include <vector>

#include "host/command.h"

namespace tc {

const std::vector<Command>& command_table();

}  // namespace tc
