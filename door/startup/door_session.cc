#include "door/startup/door_session.h"

namespace qb {

DoorSession door;

}  // namespace qb
