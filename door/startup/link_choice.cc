// The choice of the caller's link and the words the sysop is told about it.
#include "door/startup/link_choice.h"

#include "common/strings.h"
#include "platform/links/serial_port.h"

namespace qb {

LinkChoice ChooseCallerLink(const CallerInfo& caller, const NodeConfig& config) {
  LinkChoice link;
  // Both run types return the default link, kNone without telnet, so neither stdioLink nor TELNET
  // ON has any effect on them.
  if (config.dropFileType == kDropLocalLogon || config.dropFileType == kDropMaintenance) {
    return link;
  }
  if (config.stdioLink) {
    link.kind = LinkKind::kStdio;
  } else if (config.connectPort != 0) {
    link.kind = LinkKind::kConnect;
  } else if (caller.localMode) {
    return link;
  } else if (caller.line == CallerLine::kSocket) {
    link.kind = LinkKind::kSocket;
  } else {
    link.kind = LinkKind::kSerial;
  }
  // Taken from the kind that won above, not from caller.line: under kAuto a socket caller
  // overridden by stdioLink gets no telnet.
  const bool telnet_by_default = link.kind == LinkKind::kSocket;
  link.telnet =
      config.telnet == OnOffAuto::kOn || (config.telnet == OnOffAuto::kAuto && telnet_by_default);
  return link;
}

std::string ComOpenFailureLine(int com_port) {
  const std::string port = "COM" + DecimalText(com_port);
  const platform::ComOpenFailure failure = platform::LastComOpenFailure();
  // The platform keeps the last failure, which may belong to another port; its device and reason
  // are quoted only when the port matches.
  if (failure.port != com_port || failure.device.empty()) {
    return port + " is not a port this door can open.";
  }
  // The port text also completes the setting's name: port 2 gives QUORBAR_COM2.
  return port + ": " + failure.device + " did not open: " + failure.reason + " (set QUORBAR_" +
         port + " to the caller's line).";
}

}  // namespace qb
