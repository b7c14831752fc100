// Ending the program from the page (the damaged-catalogue page's "종료").
#pragma once

#include "common/result.h"

namespace tc {

struct App;

Status app_quit(App& app);

}  // namespace tc
