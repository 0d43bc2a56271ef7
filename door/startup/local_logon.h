// Sessions without a BBS behind them: the local logon, where the person at
// the local console types the user's name, and the unattended maintenance
// run under a fixed name. ReadDropFile runs them in place of a reader.
#pragma once

#include "door/session/door_session.h"

namespace qb {

// Takes the node from the first program argument (when above 0), shows the
// logon box on the local console and asks for the name (and the last name
// when none was typed); an empty answer logs on as the sysop. Local mode,
// ANSI, 120 minutes, security 255.
CallerInfo LocalLogon(CallerInfo caller);
// SYSTEM MAINTENANCE in local mode, ANSI, 120 minutes; asks nothing.
CallerInfo MaintenanceLogon(CallerInfo caller);

}  // namespace qb
