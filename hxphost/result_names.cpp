/*
 * Turns the plug-in's result codes into text and exit statuses, separately for check and cure
 * because RESULT_VIRUS is a finding for one and a success for the other.
 */
#include "hxphost/result_names.h"

namespace hxphost {

std::string ResultText(HXP_RESULT result) {
  const char* name = result == RESULT_OK              ? "RESULT_OK"
                     : result == RESULT_VIRUS         ? "RESULT_VIRUS"
                     : result == RESULT_NOT_SUPPORTED ? "RESULT_NOT_SUPPORTED"
                     : result == RESULT_NOT_CURED     ? "RESULT_NOT_CURED"
                     : result == RESULT_FAILED        ? "RESULT_FAILED"
                                                      : "unknown result";
  // The number follows even an unknown name, so a stray 7 reads "unknown result (7)".
  return std::string(name) + " (" + std::to_string(result) + ")";
}

std::string CheckMeaning(HXP_RESULT result) {
  switch (result) {
    case RESULT_OK: return "clean";
    case RESULT_VIRUS: return "virus found";
    case RESULT_FAILED: return "no verdict (run 'hxphost doctor')";
    // RESULT_NOT_SUPPORTED and RESULT_NOT_CURED end here too.
    default: return "not a result of a check";
  }
}

std::string CureMeaning(HXP_RESULT result) {
  switch (result) {
    case RESULT_OK: return "nothing to cure (clean)";
    case RESULT_VIRUS: return "a virus was found and cured";
    case RESULT_NOT_CURED: return "still infected, or no verdict on the re-check";
    case RESULT_FAILED: return "no verdict (run 'hxphost doctor')";
    default: return "not a result of a cure";
  }
}

int CheckStatus(HXP_RESULT result) {
  // Unexpected codes fall through to 2, so none passes as clean.
  return result == RESULT_OK ? 0 : result == RESULT_VIRUS ? 1 : 2;
}

int CureStatus(HXP_RESULT result) {
  // RESULT_NOT_CURED gives 1 even when the re-check merely reached no verdict.
  return result == RESULT_OK || result == RESULT_VIRUS ? 0 : result == RESULT_NOT_CURED ? 1 : 2;
}

}  // namespace hxphost
