/*
 * Returns one fixed path without checking that the directory exists.
 */
#include "platform/links/ca_store.h"

namespace platform {

std::string SystemCaDirectory() { return "/etc/ssl/certs"; }

}  // namespace platform
