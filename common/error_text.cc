/*
 * Looks a code up in the header's tables and falls back to the bare number when no message
 * matches.
 */
#include "common/error_text.h"

#include "common/strings.h"

namespace qb {

std::string ErrorText(int code) {
  // Kept when no range matches, as for 0 or 250.
  std::string_view label = kUnknownErrorLabel;
  for (const ErrorCategory& category : kErrorCategories) {
    if (code >= category.lo && code <= category.hi) label = category.label;
  }
  for (const ErrorMessage& message : kErrorMessages) {
    if (message.code == code) return std::string(label) + std::string(message.text);
  }
  // Code 18 ends here as "DOS ERROR      :18".
  return std::string(label) + DecimalText(code);
}

std::string ErrorReason(int code) {
  std::string reason = "error " + DecimalText(code);
  for (const ErrorMessage& message : kErrorMessages) {
    if (message.code == code) reason += " (" + std::string(message.text) + ")";
  }
  return reason;
}

}  // namespace qb
