#include "door/session/door_session.h"

namespace qb {

DoorSession door;

}  // namespace qb
