// The doctor's reading of what "mdl32cli --engine" says about a farm of
// clamd servers: a database older than max_db_age ("stale: ...") is a
// problem, a server that is not up ("state of S: tried last ...", or down
// just now) is worth a note.
#pragma once

#include <string>

#include "hxphost/doctor_engine.h"

namespace hxphost {

// True when `line` is one of these, with its finding in `finding`.
bool FarmFinding(const std::string& line, EngineFinding& finding);

}  // namespace hxphost
